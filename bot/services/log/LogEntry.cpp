#include "services/log/Log.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/LogText.h"

#include <span>

namespace {

// Keywords that choose a line's style: the groups are tried in order and the first one with a hit decides.
struct KeywordGroup
{
    QStringView style;
    std::span<const QStringView> words;
};

constexpr QStringView BuyWords[] = {u"Создан ордер на покупку", u"В БД добавлен ордер на покупку"};
constexpr QStringView SellWords[] = {u"Создан ордер на продажу", u"Ордер на продажу", u"Куплен ордер"};
constexpr QStringView FreezeWords[] = {u"заморозке", u"заморожена", u"разморожена", u"заморозка", u"разморозка"};
// The emulation's notice at Start is no error: it reads in the plain style.
constexpr QStringView MainErrorWords[] = {u"ОШИБКА",             u"EId",     u"Стратегия", u"отключена на бирже",
                                          u"Доступна новая версия", u"ВНИМАНИЕ"};
constexpr QStringView BuyLimitWords[] = {u"Ограничение цены покупки"};
constexpr QStringView StopLossWords[] = {u"STOP LOSS!"};
constexpr QStringView TrailingStopWords[] = {u"TRAILING STOP!"};
constexpr QStringView PumpErrorWords[] = {u"ОШИБКА", u"EId", u"Стратегия", u"Для информации!",
                                          u"обнаружен рост цены на"};
constexpr QStringView PairSkippedWords[] = {u"Не входить повторно в ранее найденную пару"};

constexpr KeywordGroup MainKeywords[] = {
    {logstyle::Buy, BuyWords},
    {logstyle::Sell, SellWords},
    {logstyle::Freeze, FreezeWords},
    {logstyle::Error, MainErrorWords},
    {logstyle::BuyLimit, BuyLimitWords},
    {logstyle::StopLoss, StopLossWords},
    {logstyle::TrailingStop, TrailingStopWords},
};

constexpr KeywordGroup PumpKeywords[] = {
    {logstyle::Buy, BuyWords},
    {logstyle::Error, PumpErrorWords},
    {logstyle::StopLoss, StopLossWords},
    {logstyle::TrailingStop, TrailingStopWords},
    {logstyle::PairSkipped, PairSkippedWords},
    {logstyle::Sell, SellWords},
};

// The style for the text, or an empty view when the line is an API error the user does not want logged.
QStringView chooseStyle(std::span<const KeywordGroup> table, const QString& text)
{
    for (const KeywordGroup& group : table) {
        for (const QStringView word : group.words) {
            if (!text.contains(word))
                continue;
            if (group.style == logstyle::Error && text.contains(u"ОШИБКА API") &&
                GetConfValue(conf::section::core, conf::key::LogErrorApi, u"true") == u"false")
                return {};
            return group.style;
        }
    }
    return logstyle::Plain;
}

} // namespace

void AddLog(const QString& text, const QStringList& outside)
{
    try {
        const QStringView style = chooseStyle(MainKeywords, logtext::withOutside(text, outside, false));
        if (!style.isEmpty())
            WriteLogHTML(text, style, outside);
    } catch (...) {
        // The main log never fails its caller: a line that cannot be written is lost.
    }
}

void WriteLogHTMLFileOnly(const QString& text, QStringView style, const QStringList& outside)
{
    LogViewOn = false;
    WriteLogHTML(text, style, outside);
    LogViewOn = true;
}

void AddLogFileOnly(const QString& text, const QStringList& outside)
{
    LogViewOn = false;
    AddLog(text, outside);
    LogViewOn = true;
}

void AddLogPump(const QString& text, const QStringList& outside)
{
    const QStringView style = chooseStyle(PumpKeywords, logtext::withOutside(text, outside, false));
    if (!style.isEmpty())
        WriteLogPumpHTML(text, style, outside);
}
