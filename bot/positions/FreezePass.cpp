/*
 * Decides pair by pair whether buying stops or resumes, by comparing the current buy price with
 * the highest or lowest price of a time window. The worker loop pauses, runs a pass and pauses
 * again; the pass picks the pairs that take part and sends each to the trading or the frozen
 * branch. Both branches store the new state through one update helper and then refresh the board
 * and the log. The state of a pair lives in its database row, so a pass reads settings and prices
 * anew; a wait started in one pass is finished by a later one.
 */
#include "positions/FreezePass.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Query.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/booking/FreezePair.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/PriceHistory.h"

namespace freezepass {

namespace {

using Q = TDM::Q;
using positions::detail::less;
using positions::detail::quoteOf;

// The error line in freezPassInterval spells out the same 30 seconds, so the two change together.
constexpr std::chrono::milliseconds DefaultInterval{30'000};

QString updateFailedLine()
{
    return QStringLiteral("ОШИБКА! Не удалось обновить запись о валютной паре %1");
}

// The rule's lines go straight to the log: its entry points are thread-safe (WritePotokLog).
void WritePotokLog(const QString& text, const QStringList& outside)
{
    AddLog(text, outside);
}

// A stored number; empty or unreadable counts 0.
double number(const QString& text)
{
    // Zero doubles as "no data": tradingPair and frozenPair leave a pair alone on a zero price,
    // which also keeps zero out of their divisions.
    return numbers::tryParse(text).value_or(0);
}

// A price text of the history or the board as the lines show it: with ".".
QString pointText(QString text)
{
    return text.replace(u',', u'.');
}

// The stored local date-time text as whole seconds before now on the program clock; none for a text that is no
// date-time ("null", empty).
std::optional<qint64> secondsSince(const QString& stored)
{
    const std::optional<core::DateTime> then = core::parseDateTime(stored.trimmed().toStdString());
    if (!then)
        return std::nullopt;
    // Whole seconds, fraction dropped: 119999 ms gives 119. A stored time ahead of now gives zero
    // or less, which a positive wait treats as not yet over.
    return (core::toNaiveMsecs(core::clock::localNow()) - core::toNaiveMsecs(*then)) / 1000;
}

QString localDateText()
{
    return QString::fromStdString(core::formatDateTime(core::clock::localNow()));
}

// One update of the pair's row on the freeze worker's pair; `after` runs before the commit.
bool updatePair(const QString& setLine, const std::function<void(fb::Query&)>& bind, const QString& pair,
                const QString& birza, const std::function<void()>& after = {})
{
    // A database failure shows nothing here; the false result lets the caller write its own line
    // for the pair.
    DbFailureSite site;
    site.report = DbReport::Silent;
    return accessor::runRoutine(Q::QueryTheadFreezEnableDisable, site, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q, {QStringLiteral("update VALUTNAYAPARA"), setLine,
                                QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")},
                            [&](fb::Query& query) {
                                // The caller's SET line must not use the parameter names valpair
                                // and birza, which are filled here after its own.
                                bind(query);
                                query.setParam(u"valpair", pair);
                                query.setParam(u"birza", birza);
                            });
        if (after)
            after();
        if (t.active())
            t.commit();
        q.close();
    });
}

// The board's rows once a pair froze or unfroze, with the toggle's current choice.
void refreshRows()
{
    CurrentPriceValPairVisibleFreez(currentPriceShowsFrozen());
}

// The main thread cancels the pair's open long buys (CancelOrderBuyValPair); this thread waits for it.
void CancelOrderBuyValPair(const QString& ValPairCancel)
{
    // Capturing by reference holds because the call blocks until the GUI thread is done with the
    // lambda.
    uiBridge().runOnGuiThread([&] { AutoCancelOrderBuyLong(ValPairCancel, ActiveBirzaName.get()); });
}

// The unfreeze setting of a frozen pair: the rise setting, else the second one, which with percent 0 and a time is
// the time-only mode.
struct UnfreezeSetting
{
    double percent = 0;
    // Kept as text because it goes unchanged into the price lookup and the log lines; "0" means
    // not set.
    QString minutes;
    bool timeOnly = false;
};

UnfreezeSetting unfreezeSetting(const QString& pair, const QString& birza)
{
    // The second setting is read when the first is 0 % and "0" minutes. A second setting of 0 %
    // and "120" gives the time-only mode, 3 % and "120" a rise of 3 % within 120 minutes.
    UnfreezeSetting s{GetAutoFreezBuyProcentUp(pair, birza), GetAutoFreezBuyTimeUp(pair, birza), false};
    if (s.percent == 0 && s.minutes == u"0") {
        s.percent = GetFreezOFFProcent(pair, birza);
        s.minutes = GetFreezOFFTime(pair, birza);
        s.timeOnly = s.percent == 0 && s.minutes != u"0";
    }
    return s;
}

// Redraws and reports the new state after a successful write; after a failure the row still says
// frozen and a later pass judges the pair again.
void unfreeze(const QString& pair, const QString& birza)
{
    if (AutoFreezValPairOff(pair, birza)) {
        refreshRows();
        WritePotokLog(QStringLiteral("Валютная пара %1 переходит в состояние \"разморожена\""), {pair});
    } else {
        WritePotokLog(updateFailedLine(), {pair});
    }
}

void tradingPair(const QString& pair, const QString& birza)
{
    const double percent = GetAutoFreezBuyProcentDown(pair, birza);
    const QString minutes = GetAutoFreezBuyTimeDown(pair, birza);
    // Such a pair can get here because its unfreeze switch alone is on; the dashes replace
    // whatever threshold the label showed before.
    if (percent == 0 && minutes == u"0") {
        priceBoard().setCaption(PriceBoard::rowName(pair) + QStringLiteral("freezoff"), QStringLiteral("---"));
        return;
    }
    const QString highText = pointText(GetTimePriceMAX(QStringLiteral("buy"), minutes, pair, birza));
    const double high = number(highText);
    if (high == 0)
        return;
    // No stored buy price is no fall: like missing history, the pair waits for the next pass.
    const QString currentText = pointText(GetCurrentBuyBirzaThreadFreezEnableDisable(pair, birza));
    const double current = number(currentText);
    if (current == 0)
        return;
    // With a high of 200 and a current price of 190 the fall is 100 - 190 * 100 / 200 = 5. A price
    // above the high gives a negative fall.
    const double fall = 100 - current * 100 / high;
    CurrentPriceValPairFreezLabel(pair, birza, 1, false, high, percent);
    // A fall equal to the setting freezes as well: 5 against 5 goes on.
    if (less(fall, percent))
        return;

    const QString quote = quoteOf(pair);
    WritePotokLog(QStringLiteral("Автоматическая заморозка валютной пары %1 (падение цены покупки за %2 мин составило "
                                 "%3% c %4 %5 до %6 %5)"),
                  {pair, minutes, numbers::format(fall, u"0.00"), highText, quote, currentText});
    // The cancel gives back no result, so the freeze below is stored whatever became of the
    // orders, unless an exception ends the pass.
    if (GetConfValue(conf::section::core, conf::key::AutoDisableOrdersBuyFreez, u"true") == u"true")
        CancelOrderBuyValPair(pair);
    if (AutoFreezValPairOn(pair, birza)) {
        refreshRows();
        WritePotokLog(QStringLiteral("Валютная пара %1 переходит в состояние \"заморожена\""), {pair});
    } else {
        WritePotokLog(updateFailedLine(), {pair});
    }
    // The label switches at once from the freeze threshold (kind 1, from the high) to the unfreeze
    // threshold (kind 2, from the low) instead of waiting for the next pass.
    const UnfreezeSetting up = unfreezeSetting(pair, birza);
    const double low = number(GetTimePriceMIN(QStringLiteral("buy"), up.minutes, pair, birza));
    if (low != 0)
        CurrentPriceValPairFreezLabel(pair, birza, 2, up.timeOnly, low, up.percent);
}

// Two ways lead out of the freeze: a time counted from the stored moment of freezing, or a rise
// above the window's low that may have to outlast a wait. Even the time-only way needs a low and a
// current price, since both zero checks come first.
void frozenPair(const QString& pair, const QString& birza)
{
    const UnfreezeSetting up = unfreezeSetting(pair, birza);
    const QString lowText = pointText(GetTimePriceMIN(QStringLiteral("buy"), up.minutes, pair, birza));
    const double low = number(lowText);
    if (low == 0)
        return;
    const QString currentText = pointText(GetCurrentBuyBirzaThreadFreezEnableDisable(pair, birza));
    const double current = number(currentText);
    if (current == 0)
        return;
    // With a low of 50 and a current price of 53 the rise is 53 * 100 / 50 - 100 = 6.
    const double rise = current * 100 / low - 100;
    CurrentPriceValPairFreezLabel(pair, birza, 2, up.timeOnly, low, up.percent);
    if (less(rise, up.percent) && !up.timeOnly)
        return;

    if (up.timeOnly) {
        const std::optional<qint64> since = secondsSince(GetFreezPairTime(pair, birza));
        // Strictly more than the set time: 10 minutes end at second 601, not 600. A freeze time
        // that cannot be read keeps the pair frozen.
        if (!since || *since <= number(up.minutes) * 60)
            return;
        WritePotokLog(QStringLiteral("Автоматическая разморозка валютной пары %1 (Прошло более %2 мин)"),
                      {pair, up.minutes});
    } else {
        // A wait above 0 spreads the unfreeze over several passes: the first one to see the rise
        // stores the start, a later one finds the time over. Both setters of the freeze state
        // clear that start, so a wait from an earlier freeze does not count for a new one.
        const int wait = GetAutoFreezBuyTimeValue(pair, birza);
        if (wait > 0) {
            const QString started = GetAutoFreezBuyTime(pair, birza);
            if (started.trimmed().isEmpty()) {
                if (UpdateAutoFreezBuyTime(localDateText(), pair, birza)) {
                    const QString w = QString::number(wait);
                    WritePotokLog(QStringLiteral("Автоматическая разморозка валютной пары %1 (отсроченная). Если рост "
                                                 "цены покупки продолжится еще в течении %2 мин валютная пара %1 "
                                                 "будет разморожена"),
                                  {pair, w});
                    return;
                }
                WritePotokLog(updateFailedLine(), {pair});
            } else {
                const std::optional<qint64> since = secondsSince(started);
                // Widened before the multiplication, so that a very large number of minutes does
                // not overflow an int.
                if (!since || *since <= qint64(wait) * 60)
                    return;
            }
        }
        // The figures are those of this pass, not of the pass that started the wait.
        WritePotokLog(QStringLiteral("Автоматическая разморозка валютной пары %1 (рост цены покупки за %2 мин "
                                     "составил %3% c %4 %5 до %6 %5)"),
                      {pair, up.minutes, numbers::format(rise, u"0.00"), lowText, quoteOf(pair), currentText});
    }
    unfreeze(pair, birza);

    const double percent = GetAutoFreezBuyProcentDown(pair, birza);
    // The label goes back to the freeze threshold. Without a high it is left alone, except after
    // the time-only mode.
    const double high = number(GetTimePriceMAX(QStringLiteral("buy"), GetAutoFreezBuyTimeDown(pair, birza), pair, birza));
    if (high != 0 || up.timeOnly)
        CurrentPriceValPairFreezLabel(pair, birza, 1, up.timeOnly, high, percent);
}

QString exceptionClass(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle hands over a malloc'ed buffer, hence the free deleter. If it fails, the
    // mangled name is used, so the log line still names a class.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

void PotokRestartMessage(const QString& messclass, const QString& mess)
{
    LogErrorWriting = true;
    AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! %1 %2. Поток FreezEnableDisable остановлен, попытка восстановить поток"),
           {messclass, mess});
    LogErrorWriting = false;
}

// The last stored interval that was no whole number, so that its line is written once.
std::mutex g_intervalMutex;
// Guarded by g_intervalMutex. None means that no bad value is on record, which keeps an empty
// stored text apart from "nothing reported yet".
std::optional<QString> g_reportedInterval;

// Waits `time` of the program clock, looking every `step` of real time; false when `stop` ended it.
bool clockPause(std::chrono::milliseconds time, const std::function<bool()>& stop, std::chrono::milliseconds step)
{
    // The end is fixed once, so sleeps that run long do not add up. A program clock that jumps
    // ahead ends the pause at the next look.
    const std::int64_t end = core::clock::utcMsecs() + time.count();
    while (core::clock::utcMsecs() < end) {
        if (stop && stop())
            return false;
        std::this_thread::sleep_for(step);
    }
    // One more look after the time is up, so a stop that came during the last sleep does not start
    // another pass. An empty `stop` never ends the pause.
    return !(stop && stop());
}

} // namespace

bool GetAutoFreezBuyAnyValPair(const QString& birza)
{
    const QStringList pairs = SLValutnayaParaTrade.get();
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it)
        if (GetAutoFreezBuy(*it, birza) == u"да" || GetFreezOFF(*it, birza) == u"да")
            return true;
    return false;
}

bool AutoFreezValPairOn(const QString& pair, const QString& birza)
{
    return updatePair(
        QStringLiteral("set NOTBUY=:notbuy, TYPERECORDS=:typerecords,AUTOFREEZBUYTIME=:timefreez,"
                       "FREEZPAIRTIME=:freezpairtime"),
        [](fb::Query& q) {
            q.setParam(u"notbuy", QStringLiteral("да"));
            q.setParam(u"typerecords", QStringLiteral("ботом"));
            q.setParamNull(u"timefreez");
            q.setParam(u"freezpairtime", localDateText());
        },
        pair, birza, [&] { priceBoard().setColour(PriceBoard::rowName(pair), pairfreeze::freezColour()); });
}

bool AutoFreezValPairOff(const QString& pair, const QString& birza)
{
    return updatePair(
        QStringLiteral("set NOTBUY=:notbuy, TYPERECORDS=:typerecords,AUTOFREEZBUYTIME=:time,"
                       "FREEZPAIRTIME=:freezpairtime"),
        [](fb::Query& q) {
            q.setParam(u"notbuy", QStringLiteral("нет"));
            q.setParam(u"typerecords", QStringLiteral("ботом"));
            q.setParamNull(u"time");
            q.setParamNull(u"freezpairtime");
        },
        pair, birza, [&] { priceBoard().setColour(PriceBoard::rowName(pair), 0); });
}

bool UpdateAutoFreezBuyTime(const QString& dateTime, const QString& pair, const QString& birza)
{
    // Starts the wait by writing this one column; the pair stays frozen and its freeze time is
    // kept.
    return updatePair(
        QStringLiteral("set AUTOFREEZBUYTIME=:date"), [&](fb::Query& q) { q.setParam(u"date", dateTime); }, pair,
        birza);
}

void FreezEnableDisableValPair(const QString& pair, const QString& birza)
{
    // Whatever is not "нет", an empty answer included, goes to the frozen branch.
    if (GetNotBuyThreadFreezEnableDisable(pair, birza) == u"нет")
        tradingPair(pair, birza);
    else
        frozenPair(pair, birza);
}

void FreezEnableDisablePass()
{
    try {
        // The flags are looked at once, so clearing them does not break off a pass that is under
        // way.
        if (!LogTimersOn.load() || !FreezThreadRunning.load())
            return;
        const QStringList pairs = SLValutnayaParaTrade.get();
        const QString birza = ActiveBirzaName.get();
        for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
            if (GetAutoFreezBuy(*it, birza) == u"да" || GetFreezOFFThreadFreezEnableDisable(*it, birza) == u"да")
                FreezEnableDisableValPair(*it, birza);
        }
    } catch (const std::exception& error) {
        // Nothing may leave the pass, because an exception escaping a thread's function ends the
        // program. Pairs not reached yet wait for the next pass.
        PotokRestartMessage(exceptionClass(error), QString::fromUtf8(error.what()));
    } catch (...) {
        PotokRestartMessage(QStringLiteral("unknown"), QString());
    }
}

std::chrono::milliseconds freezFirstPause()
{
    return DefaultInterval;
}

std::chrono::milliseconds freezPassInterval()
{
    const QString stored = GetConfValue(conf::section::core, conf::key::FreezEnableDIsableValue, u"30");
    bool ok = false;
    // " 45 " is accepted as 45; "30.5", "0", "-5" and an empty text are not.
    const int seconds = stored.trimmed().toInt(&ok);
    std::lock_guard lock(g_intervalMutex);
    if (ok && seconds > 0) {
        g_reportedInterval.reset();
        return std::chrono::seconds(seconds);
    }
    // A different bad text is logged again, and a good value in between clears the record, so the
    // old bad text would be reported anew.
    if (g_reportedInterval != stored) {
        g_reportedInterval = stored;
        AddLog(QStringLiteral("ОШИБКА! Значение FreezEnableDIsableValue \"%1\" не является целым числом секунд больше "
                              "0, пауза потока FreezEnableDisable 30 сек"),
               {stored});
    }
    return DefaultInterval;
}

void TheadFreezEnableDisableExecute(const std::function<bool()>& stop, std::chrono::milliseconds pollStep)
{
    if (!clockPause(freezFirstPause(), stop, pollStep))
        return;
    for (;;) {
        // `stop` is not asked during a pass, so ending the thread can take as long as the pass
        // does.
        FreezEnableDisablePass();
        if (!clockPause(freezPassInterval(), stop, pollStep))
            return;
    }
}

} // namespace freezepass
