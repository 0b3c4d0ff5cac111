#include "pump/PumpDetection.h"

#include <array>
#include <optional>

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/PumpAccessors.h"
#include "database/PumpTableAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ExchangeClock.h"
#include "positions/StopLossCommon.h"
#include "pump/PumpBands.h"
#include "pump/PumpSettings.h"
#include "pump/PumpStreams.h"
#include "services/Globals.h"
#include "services/Log.h"
#include "services/LogText.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace pump {

namespace {

const QString WherePair = QStringLiteral("where VALUTNAYAPARA=:valpar AND BIRZA=:birza");
constexpr int ShiftTries = 10;
constexpr int FullWindow = 4;
constexpr std::int64_t TradeDelaySeconds = 10;
constexpr int DefaultNextPumpMinutes = 30;

DbFailureSite siteOf(const QString& threadName, QString tag)
{
    DbFailureSite site;
    site.tag = std::move(tag);
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    return site;
}

void bindPair(fb::Query& q, const QString& pair, const QString& exchange)
{
    q.setParam(u"valpar", pair);
    q.setParam(u"birza", exchange);
}

// A stored text, or NULL for an empty one.
void bindText(fb::Query& q, QStringView name, const QString& value)
{
    if (value.isEmpty())
        q.setParamNull(name);
    else
        q.setParam(name, value);
}

std::optional<QString> field(fb::Query& q, int index)
{
    if (q.eof() || q.isNull(index))
        return std::nullopt;
    return q.asString(index);
}

// Reads `columns` of the pair's row; none after a failure (its detail line is written), NULL values as none.
template <std::size_t N>
std::optional<std::array<std::optional<QString>, N>>
readRow(TDM::Q pairOfBand, DbFailureSite site, const QString& select, const QString& pair, const QString& exchange)
{
    std::array<std::optional<QString>, N> values;
    const bool ok = accessor::runQuery(
        pairOfBand, std::move(site), {select, QStringLiteral("from PUMP"), WherePair},
        [&](fb::Query& q) { bindPair(q, pair, exchange); },
        [&](fb::Query& q) {
            for (std::size_t i = 0; i < N; ++i)
                values[i] = field(q, static_cast<int>(i));
        });
    if (!ok)
        return std::nullopt;
    return values;
}

std::optional<double> number(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return numbers::tryParse(*text);
}

// A value of the pump log's own text: escaped like an outside fragment.
QString escaped(const QString& value)
{
    return logtext::withOutside(QStringLiteral("%1"), {value}, true);
}

int nextPumpMinutes(const QString& threadName)
{
    const QString value = GetConfValue(conf::section::core, conf::key::NextPumpValue, u"30");
    bool ok = false;
    const int minutes = value.toInt(&ok);
    if (ok && minutes >= 0 && minutes <= 65535)
        return minutes;
    AddLogPump(threadName + QStringLiteral(". ОШИБКА! Значение NextPumpValue %1 не является числом минут от 0 до "
                                           "65535, взято 30"),
               {value});
    return DefaultNextPumpMinutes;
}

// The price of a full window: the newest trade 10 s after the fourth candle, else a newer candle's close from then.
QString currentPrice(const QString& pair, const QString& exchange, const QString& threadName)
{
    QString price = GetPumpStreamPrice(pair, exchange, threadName);
    if (!price.isEmpty())
        return price;
    const QStringList candle = GetPumpClineStream(pair, exchange, threadName, true, 0, false);
    if (candle.size() < 3)
        return {};
    const auto parse = [](const QString& text) -> std::optional<std::int64_t> {
        const std::optional<core::DateTime> value = core::parseDateTime(text.toStdString());
        if (!value)
            return std::nullopt;
        return core::toNaiveMsecs(*value) / 1000;
    };
    const std::optional<std::int64_t> closeTime = parse(candle[2]);
    const std::optional<std::int64_t> fourth = parse(GetTime3minPump(pair, exchange, threadName));
    if (closeTime && fourth && *closeTime - *fourth >= TradeDelaySeconds)
        return candle[0];
    return {};
}

} // namespace

void UpdatePricePumpMin(const QString& close, const QString& volume, const QString& time, const QString& pair,
                        const QString& threadName, const QString& exchange, int slot)
{
    static const std::array<QString, 4> Sets = {
        QStringLiteral("set DATETIMECHECK0=:times,CLOSEPRICE0=:price"),
        QStringLiteral("set DATETIMECHECK=:times,CLOSEPRICE=:price,VOLUME=:vol"),
        QStringLiteral("set DATETIMECHECK2=:times,CLOSEPRICE2=:price,VOLUME2=:vol"),
        QStringLiteral("set DATETIMECHECK3=:times,CLOSEPRICE3=:price,VOLUME3=:vol"),
    };
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || slot < 0 || slot > 3)
        return;
    accessor::runStatement(*band, siteOf(threadName, procedureTag(u"UpdatePricePumpMin")),
                           {QStringLiteral("update PUMP"), Sets[static_cast<std::size_t>(slot)], WherePair},
                           [&](fb::Query& q) {
                               bindPair(q, pair, exchange);
                               q.setParam(u"times", time.isEmpty() ? TimeBirza.get() : time);
                               bindText(q, u"price", close);
                               if (slot > 0)
                                   bindText(q, u"vol", volume);
                           });
}

void PumpClearPriceVolume(const QString& pair, const QString& exchange, const QString& threadName, int mode)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || (mode != 0 && mode != 1))
        return;
    for (int attempt = 1;; ++attempt) {
        // Mode 0: slots 1, 2 become 0, 1; mode 1: slots 2, 3 become 0, 1. The slots behind them are emptied.
        const auto row = readRow<5>(*band, siteOf(threadName, functionTag(u"PumpClearPriceVolume")),
                                    mode == 0 ? QStringLiteral("select CLOSEPRICE,CLOSEPRICE2,VOLUME2,DATETIMECHECK,"
                                                               "DATETIMECHECK2")
                                              : QStringLiteral("select VOLUME3,CLOSEPRICE2,CLOSEPRICE3,"
                                                               "DATETIMECHECK2,DATETIMECHECK3"),
                                    pair, exchange);
        if (!row)
            return;
        const auto& v = *row;
        const auto bindValue = [](fb::Query& q, QStringView name, const std::optional<QString>& value) {
            bindText(q, name, value.value_or(QString()));
        };
        const QStringList lines =
            mode == 0
                ? QStringList{QStringLiteral("update PUMP"),
                              QStringLiteral("set CLOSEPRICE0=:price0,CLOSEPRICE=:price1,VOLUME=:vol1,"
                                             "DATETIMECHECK0=:time0,DATETIMECHECK=:time1,VOLUME2=:vol2,"
                                             "CLOSEPRICE2=:price2,DATETIMECHECK2=:time2,CHECKCLINECOUNT=:check"),
                              WherePair}
                : QStringList{QStringLiteral("update PUMP"),
                              QStringLiteral("set VOLUME=:vol1,VOLUME2=:vol2,CLOSEPRICE0=:price0,CLOSEPRICE=:price1,"
                                             "DATETIMECHECK0=:times0,DATETIMECHECK=:times1,DATETIMECHECK2=:times2,"
                                             "DATETIMECHECK3=:times3,VOLUME3=:vol3,CLOSEPRICE3=:price3,"
                                             "CHECKCLINECOUNT=:check"),
                              WherePair};
        const bool written = accessor::runStatement(
            *band, siteOf(threadName, procedureTag(u"PumpClearPriceVolume")), lines, [&](fb::Query& q) {
                bindPair(q, pair, exchange);
                q.setParam(u"check", QStringLiteral("0"));
                if (mode == 0) {
                    bindValue(q, u"price0", v[0]);
                    bindValue(q, u"price1", v[1]);
                    bindValue(q, u"vol1", v[2]);
                    bindValue(q, u"time0", v[3]);
                    bindValue(q, u"time1", v[4]);
                    for (const QStringView empty : {u"vol2", u"price2", u"time2"})
                        q.setParamNull(empty);
                } else {
                    bindValue(q, u"vol1", v[0]);
                    bindValue(q, u"price0", v[1]);
                    bindValue(q, u"price1", v[2]);
                    bindValue(q, u"times0", v[3]);
                    bindValue(q, u"times1", v[4]);
                    for (const QStringView empty : {u"vol2", u"times2", u"times3", u"vol3", u"price3"})
                        q.setParamNull(empty);
                }
            });
        if (written)
            return;
        if (attempt == ShiftTries) {
            AddLogPump(threadName + QStringLiteral(". ОШИБКА! Не удалось сдвинуть свечи валютной пары %1 после %2 "
                                                   "попыток"),
                       {pair, QString::number(ShiftTries)});
            return;
        }
        WriteLogPumpHTML(threadName + QStringLiteral("Отправка повторного запроса"), logstyle::Plain);
    }
}

bool GetPumpVolumeCompare(const QString& pair, const QString& exchange, const QString& threadName, int mode)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || (mode != 0 && mode != 1))
        return false;
    const auto row = readRow<2>(
        *band, siteOf(threadName, functionTag(u"GetPumpVolumeCompare")),
        mode == 0 ? QStringLiteral("select VOLUME,VOLUME2") : QStringLiteral("select VOLUME2,VOLUME3"), pair, exchange);
    if (!row)
        return false;
    const std::optional<double> first = number((*row)[0]);
    const std::optional<double> second = number((*row)[1]);
    if (!first || !second)
        return false;
    return *second > *first;
}

bool GetPumpStart(const QString& pair, const QString& price, const QString& exchange, const QString& threadName)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return false;
    const auto row = readRow<2>(*band, siteOf(threadName, functionTag(u"GetPumpStart")),
                                QStringLiteral("select CLOSEPRICE0,CLOSEPRICE3"), pair, exchange);
    if (!row || !(*row)[0])
        return false;
    const std::optional<double> p = numbers::tryParse(price);
    const std::optional<double> c0 = number((*row)[0]);
    const std::optional<double> c3 = number((*row)[1]);
    // A snapshot that cannot be compared gives no entry; the pair's count goes on and slides its window.
    if (!p || !c0 || !c3 || *c0 == 0) {
        AddLogPump(
            threadName + QStringLiteral(". ОШИБКА! По валютной паре %1 свечи не годятся для расчета роста "
                                        "(CLOSEPRICE0=%2, CLOSEPRICE3=%3, цена=%4)"),
            {pair, (*row)[0].value_or(QStringLiteral("null")), (*row)[1].value_or(QStringLiteral("null")), price});
        return false;
    }
    const double rise = *p * 100 / *c0 - 100;

    const TickGroup* tick = tickGroupOfDecimals(GetLimitsTickSizePump(pair, exchange, threadName));
    const QString group = tick ? tick->group.toString() : QString();
    const QString rostText = GetRostPumpPotok(exchange, group, threadName);
    const QString deltaText = GetDeltaPump(exchange, group, threadName);
    const std::optional<double> rost = numbers::tryParse(rostText);
    const std::optional<double> delta = numbers::tryParse(deltaText);
    if (!rost || !delta) {
        AddLogPump(threadName + QStringLiteral(". ОШИБКА! Настройки группы %1 не являются числами (ROST=%2, "
                                               "DELTA=%3)"),
                   {group, rostText, deltaText});
        return false;
    }
    // Compared at the eighth decimal: 0.1035 over 0.1 is a rise of 3.4999999999999858 in doubles.
    if (!positions::detail::greater(*p, *c3 * *delta / 100 + *c3) || positions::detail::less(rise, *rost))
        return false;

    UpdateTimeBirza(exchange);
    const QString entryTime = TimeBirza.get();
    AddLogPump(threadName +
                   (PumpEmulationMode ? QStringLiteral(" (ЭМУЛЯЦИЯ). По валютной паре ")
                                      : QStringLiteral(". По валютной паре ")) +
                   QStringLiteral("%1 обнаружен рост цены на %2% | Время входа по бирже=%3 цена=%4"),
               {pair, numbers::format(rise, u"0.00"), entryTime, price});
    DebugAllValuePump(pair, exchange, threadName, price, entryTime);

    if (GetConfValue(conf::section::core, conf::key::NextPump, u"false") == u"true") {
        const int minutes = nextPumpMinutes(threadName);
        const QString last = GetLastDateBuyPump(pair, exchange, threadName, QStringLiteral("sell"));
        if (last == u"null")
            return true;
        const std::optional<core::DateTime> lastTime = core::parseDateTime(last.toStdString());
        if (lastTime) {
            const std::int64_t lastMsecs = core::toNaiveMsecs(*lastTime);
            const std::int64_t elapsed = (core::toNaiveMsecs(core::clock::localNow()) - lastMsecs) / 1000;
            if (std::int64_t(minutes) * 60 >= elapsed) {
                const QString next = QString::fromStdString(
                    core::formatDateTime(core::fromNaiveMsecs(lastMsecs + std::int64_t(minutes) * 60 * 1000)));
                AddLogPump(threadName + QStringLiteral(". В настройке включен параметр \"Не входить повторно в ранее "
                                                       "найденную пару\". Последний раз вход по валютной паре %1 был "
                                                       "%2 новый вход возможен не раньше %3. Пропуск пары"),
                           {pair, last, next});
                PumpClearPriceVolume(pair, exchange, threadName, 1);
                return false;
            }
        }
    }
    // Pairs chosen by hand and chosen automatically enter alike.
    return true;
}

void DebugAllValuePump(const QString& pair, const QString& exchange, const QString& threadName, const QString& price,
                       const QString& time)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return;
    const auto row = readRow<11>(*band, siteOf(threadName, procedureTag(u"DebugAllValuePump")),
                                 QStringLiteral("select CLOSEPRICE0,CLOSEPRICE,CLOSEPRICE2,CLOSEPRICE3,VOLUME,VOLUME2,"
                                                "VOLUME3,DATETIMECHECK0,DATETIMECHECK,DATETIMECHECK2,DATETIMECHECK3"),
                                 pair, exchange);
    if (!row)
        return;
    static const std::array<QStringView, 11> Names = {u"Price0",  u"Price1",  u"Price2",  u"Price3",
                                                      u"Volume1", u"Volume2", u"Volume3", u"Date0",
                                                      u"Date1",   u"Date2",   u"Date3"};
    const auto item = [](QStringView name, const QString& value) {
        return QStringLiteral("<br>") + name.toString() + QLatin1Char('=') + escaped(value);
    };
    QString line = threadName + QStringLiteral(" | DEBUG ");
    for (std::size_t i = 0; i < Names.size(); ++i) {
        line += item(Names[i], (*row)[i].value_or(QStringLiteral("null")));
        if (i == 3)
            line += item(u"Price4", price);
    }
    line += item(u"Date4", time);
    AddLogPump(line);
}

void PumpEnabledValPair(const QString& threadName, const QString& pair, const QString& exchange)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return;
    accessor::runStatement(*band, siteOf(threadName, procedureTag(u"PumpEnabledValPair")),
                           {QStringLiteral("update PUMP"), QStringLiteral("set PUMPENABLED=:pump"), WherePair},
                           [&](fb::Query& q) {
                               bindPair(q, pair, exchange);
                               q.setParam(u"pump", QStringLiteral("да"));
                           });
}

void PumpPotokMonitoring(const QString& threadName, const QString& exchange)
{
    BandState* state = bandState(threadName);
    if (!state)
        return;
    const QStringList pairs = state->PumpValPairList.get();
    for (const QString& pair : pairs) {
        if (state->PumpActive || !PumpStrategyRunning)
            return;
        int slot = 0;
        if (!GetPricePumpMin(threadName, pair, exchange, 0).isEmpty()) {
            slot = FullWindow;
            for (std::uint16_t k = 1; k <= 3; ++k) {
                if (GetTimePumpCheck(threadName, pair, exchange, k).isEmpty()) {
                    slot = k;
                    break;
                }
            }
        }
        if (slot < FullWindow) {
            // The newest closed candle; from slot 1 on only one newer than the slot before.
            const QStringList candle = GetPumpClineStream(pair, exchange, threadName, slot == 0, slot, true);
            if (candle.isEmpty())
                continue;
            if (slot <= 2) {
                UpdatePricePumpMin(candle.value(0), candle.value(1), candle.value(2), pair, threadName, exchange, slot);
                continue;
            }
            if (!GetPumpVolumeCompare(pair, exchange, threadName, 0)) {
                PumpClearPriceVolume(pair, exchange, threadName, 0);
                continue;
            }
            UpdatePricePumpMin(candle.value(0), candle.value(1), candle.value(2), pair, threadName, exchange, 3);
            continue;
        }
        if (!GetPumpVolumeCompare(pair, exchange, threadName, 0)) {
            PumpClearPriceVolume(pair, exchange, threadName, 0);
            continue;
        }
        const QString price = currentPrice(pair, exchange, threadName);
        if (price.isEmpty())
            continue;
        if (!PumpStrategyRunning)
            return;
        if (GetPumpStart(pair, price, exchange, threadName)) {
            PumpEnabledValPair(threadName, pair, exchange);
            state->PumpActive = true;
            continue;
        }
        const std::uint16_t count = GetCline4CountPump(pair, exchange, threadName, QStringLiteral("select"), 0);
        if (count <= 3)
            GetCline4CountPump(pair, exchange, threadName, QStringLiteral("update"), count);
        else
            PumpClearPriceVolume(pair, exchange, threadName, 1);
    }
}

} // namespace pump
