/*
 * Checks how a text becomes a line of the main log or the pump's log: which colour its keywords
 * give it, when an API error is dropped, and when a heading is written before it. AddLog and
 * AddLogPump have their own keyword orders, so the same text may get different colours or be left
 * out of one log only. The tests write through these functions and compare the files with the
 * expected dated lines, newest first. Settings are read at each call, so a test can change them
 * between two lines.
 */
#include "TextLiteral.h"
#include "LogFixture.h"

#include "services/Numbers.h"
#include "services/log/LeadLines.h"
#include "services/log/Log.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using AddLogTest = LogFixture;
using AddLogPumpTest = LogFixture;

using testsupport::S;

// Default colours (no exchange chosen yet) by the style they stand for.
const QString Plain = S(u"000000");
const QString Buy = S(u"00A45B");
const QString Sell = S(u"F75535");
const QString Freeze = S(u"5E94D0"); // also the pump's skipped pair
const QString Error = S(u"BB0004");
const QString BuyLimit = S(u"8D05A5");
const QString StopLoss = S(u"1CA303");
const QString TrailingStop = S(u"255565");

struct Case
{
    QString text;
    QString colour; // empty: nothing is written
};

} // namespace

// Several texts match two groups, and the colour shows which is tried first: buying before
// selling, selling before freezing, freezing before errors, errors before STOP LOSS, and that
// before TRAILING STOP. Letter case counts, so a lower-case "ошибка" stays plain.
TEST_F(AddLogTest, KeywordGroupsAreTriedInTheirOrder)
{
    // With API errors switched off, the table also shows when that rule applies: a rejected sell
    // order keeps its line because selling is matched earlier, while a text that is only an API
    // error is dropped.
    setCore(conf::key::LogErrorApi, S(u"false"));
    const Case cases[] = {
        {S(u"Создан ордер на покупку BTC_USDT"), Buy},
        {S(u"В БД добавлен ордер на покупку"), Buy},
        {S(u"Создан ордер на покупку после Ордер на продажу"), Buy},
        {S(u"Создан ордер на продажу"), Sell},
        {S(u"Ордер на продажу отклонён: ОШИБКА API"), Sell},
        {S(u"Куплен ордер, пара заморожена"), Sell},
        {S(u"Пара разморожена"), Freeze},
        {S(u"заморозка: ОШИБКА"), Freeze},
        {S(u"ВНИМАНИЕ STOP LOSS!"), Error},
        {S(u"EIdSocketError"), Error},
        {S(u"Стратегия выключена"), Error},
        {S(u"Доступна новая версия"), Error},
        {S(u"Включена эмуляция, покупка\\продажа ордеров виртуальная"), Plain},
        {S(u"Ограничение цены покупки"), BuyLimit},
        {S(u"STOP LOSS! TRAILING STOP!"), StopLoss},
        {S(u"TRAILING STOP!"), TrailingStop},
        {S(u"Не входить повторно в ранее найденную пару"), Plain},
        {S(u"ошибка в нижнем регистре"), Plain},
        {S(u"ОШИБКА API: nonce"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Starts each case without a file, so that the comparison sees this case's line alone, or
        // no line at all.
        std::filesystem::remove(mainPath());
        AddLog(c.text);
        EXPECT_EQ(lines(mainPath()), c.colour.isEmpty() ? QStringList() : QStringList{dated(c.colour, c.text)});
    }
}

// The pump's order differs from the main log's. API errors are dropped first, even in a text about
// a sell order, and errors, STOP LOSS, TRAILING STOP and the skipped pair all win over selling.
// Frozen pairs, the price limit and "ВНИМАНИЕ" have no colour here.
TEST_F(AddLogPumpTest, KeywordGroupsAreTriedInTheirOrder)
{
    setCore(conf::key::LogErrorApi, S(u"false"));
    const Case cases[] = {
        {S(u"Создан ордер на покупку"), Buy},
        {S(u"Ордер на продажу отклонён: ОШИБКА API"), {}},
        {S(u"Ордер на продажу: ОШИБКА"), Error},
        {S(u"Для информации! обнаружен рост цены на 12%"), Error},
        {S(u"Включена эмуляция, покупка\\продажа ордеров виртуальная"), Plain},
        {S(u"STOP LOSS! Создан ордер на продажу"), StopLoss},
        {S(u"TRAILING STOP! Куплен ордер"), TrailingStop},
        {S(u"Не входить повторно в ранее найденную пару, Ордер на продажу"), Freeze},
        {S(u"Куплен ордер"), Sell},
        {S(u"Пара заморожена"), Plain},
        {S(u"Ограничение цены покупки"), Plain},
        {S(u"ВНИМАНИЕ"), Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::filesystem::remove(pumpPath());
        AddLogPump(c.text);
        EXPECT_EQ(lines(pumpPath()), c.colour.isEmpty() ? QStringList() : QStringList{dated(c.colour, c.text)});
    }
    // None of the pump's lines may reach the main log as well.
    EXPECT_FALSE(exists(mainPath()));
}

// The comparison is exact: "False" and an empty value still log, so a mistyped setting shows
// errors rather than hiding them.
TEST_F(AddLogTest, ApiErrorsAreDroppedOnlyWhenLogErrorApiIsExactlyFalse)
{
    const QString text = S(u"ОШИБКА API: Invalid nonce");
    struct Setting
    {
        const char* name;
        QString value; // null: key absent
        bool logged;
    };
    const Setting settings[] = {
        {"absent", QString(), true}, {"false", S(u"false"), false}, {"False", S(u"False"), true},
        {"true", S(u"true"), true},  {"empty", S(u""), true},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        // Removes the key left by the previous row; otherwise "absent" would not be tested.
        writeConf({});
        if (!setting.value.isNull())
            setCore(conf::key::LogErrorApi, setting.value);
        std::filesystem::remove(mainPath());
        std::filesystem::remove(pumpPath());
        AddLog(text);
        AddLogPump(text);
        const QStringList expected = setting.logged ? QStringList{dated(Error, text)} : QStringList();
        EXPECT_EQ(lines(mainPath()), expected);
        EXPECT_EQ(lines(pumpPath()), expected);
    }
}

TEST_F(AddLogTest, KeywordsAreLookedForInOutsideFragmentsTooWhichStayEscaped)
{
    AddLog(S(u"Ответ биржи: %1"), {S(u"<b>ОШИБКА</b>")});
    EXPECT_EQ(lines(mainPath()), QStringList{dated(Error, S(u"Ответ биржи: &lt;b&gt;ОШИБКА&lt;/b&gt;"))});

    // The API-error rule sees the fragments too.
    setCore(conf::key::LogErrorApi, S(u"false"));
    // Neither fragment holds the whole keyword: "ОШИБКА API" appears only once both are put in, so
    // the rule must look at the finished text.
    AddLogPump(S(u"%1 %2"), {S(u"ОШИБКА"), S(u"API")});
    AddLog(S(u"Ответ: %1"), {S(u"ОШИБКА API")});
    EXPECT_FALSE(exists(pumpPath()));
    // The one line is the error written at the start of this test; the API error just above added
    // none.
    EXPECT_EQ(lines(mainPath()).size(), 1);
    // An error that does not mention the API is still written, although the setting is "false".
    AddLogPump(S(u"Ответ: %1"), {S(u"ОШИБКА сети")});
    EXPECT_EQ(lines(pumpPath()), QStringList{dated(Error, S(u"Ответ: ОШИБКА сети"))});
}

TEST_F(AddLogTest, ABrokenColourLosesNoLineOfEitherLog)
{
    // Not a colour that can be read. Logging must neither throw nor lose the line because of it.
    setCore(conf::key::LogColorError, S(u"красный"));
    EXPECT_NO_THROW(AddLog(S(u"ОШИБКА сети")));
    EXPECT_NO_THROW(AddLogPump(S(u"ОШИБКА сети")));
    EXPECT_EQ(lines(mainPath()), QStringList{dated(Error, S(u"ОШИБКА сети"))}) << "written in the default colour";
    EXPECT_EQ(lines(pumpPath()), QStringList{dated(Error, S(u"ОШИБКА сети"))});
}

// A heading (a pair's header, the start of a check) is written only before a line that follows it: a step that found
// nothing to say wrote its header every pass, hundreds of lines an hour about a pair held or waiting.
TEST_F(AddLogTest, ALeadLineIsWrittenOnlyBeforeALineThatFollowsIt)
{
    const QString pair = S(u"*** Выбранная валютная пара - LTC/BTC ***");
    const QString check = S(u"Проверка истории торгов на бирже");
    const QString found = S(u"Создан ордер на покупку");
    // A check within the step, headed by its own lead line; `finds` says something within it.
    const auto checkWithin = [&](bool finds) {
        const LeadLineScope inner;
        setLeadLine([&] { AddLog(check); });
        if (finds)
            AddLog(found);
    };
    const struct
    {
        const char* what;
        std::function<void()> step; // after the step's header was set
        QStringList written;        // newest first
    } cases[] = {
        {"nothing follows", [&] { AddLogPump(found); }, {}}, // the pump's log heads nothing of this step
        {"lines follow",
         [&] {
             AddLog(found);
             AddLog(found);
         },
         {dated(Buy, found), dated(Buy, found), dated(Plain, pair)}},
        {"the check finds nothing, the step says something after it",
         [&] {
             checkWithin(false);
             AddLog(found);
         },
         {dated(Buy, found), dated(Plain, pair)}},
        {"the check finds something",
         [&] { checkWithin(true); },
         {dated(Buy, found), dated(Plain, check), dated(Plain, pair)}},
        {"neither the check nor the step finds anything", [&] { checkWithin(false); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(mainPath());
        {
            // The scope closes before the files are compared, so a heading that was never needed
            // must be gone by then, not written late.
            const LeadLineScope step;
            // The heading is a function, run only when a line follows. It calls AddLog itself, and
            // that call must not ask for the same heading again.
            setLeadLine([&] { AddLog(pair); });
            c.step();
        }
        EXPECT_EQ(lines(mainPath()), c.written);
        // Nothing of the step is left over to head the next one's lines.
        std::filesystem::remove(mainPath());
        // A line outside any step: a heading left pending would show up in front of it.
        AddLog(found);
        EXPECT_EQ(lines(mainPath()), QStringList{dated(Buy, found)});
    }
}
