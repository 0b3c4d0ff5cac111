#include "trading/threads/TradingThread.h"

#include <QtCore/qglobal.h>

#include <core/Clock.h>

#include "database/accessors/PriceAccessors.h"
#include "database/accessors/TradingCyclePairs.h"
#include "database/fb/Transaction.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Limits.h"
#include "positions/BnbPurchase.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/VersionStatus.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "services/log/StorageFailure.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderCreateLookup.h"
#include "trading/pumpstate/PumpBands.h"

namespace {

std::mutex pairStepHookMutex;
trading::PairStepHook pairStepHook;

trading::PairEnd runPairStep(trading::RunState& run, const QString& pair)
{
    trading::PairStepHook hook;
    {
        std::lock_guard lock(pairStepHookMutex);
        hook = pairStepHook;
    }
    return hook ? hook(run, pair) : trading::PairStep(run, pair);
}

bool anyPumpActive()
{
    for (const pump::Band& band : pump::bands()) {
        if (pump::bandState(band).PumpActive)
            return true;
    }
    return false;
}

// "Нет" is what the lookup gives with no exchange enabled: no exchange to trade on, as the empty text.
QString activeBirza()
{
    const QString birza = GetActiveBirza();
    return birza == u"Нет" ? QString() : birza;
}

[[noreturn]] void noActiveBirza()
{
    AddLog(QStringLiteral("ОШИБКА! Не удается определить активную биржу. Бот будет закрыт"));
    // The box waits for the window thread, which may need a transaction lock of ours meanwhile.
    Q_ASSERT_X(fb::detail::heldTransactionLocks() == 0, "BotWork", "message box under a transaction lock");
    uiBridge().messageBox(QStringLiteral("Не удается определить активную биржу. Бот будет закрыт"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
    TerminateBot(1);
}

void newVersionLine()
{
    const QString guide = GetConfValue(conf::section::core, conf::key::UpdateGuideAddress, u"");
    QString line = QStringLiteral("Доступна новая версия: %1. Руководство по обновлению: ");
    QStringList outside{NewVersionNumber.get()};
    if (!guide.isEmpty()) {
        line += QStringLiteral("<a href=\"%2\" target=\"_blank\">%2</a>");
        outside << guide;
    }
    AddLog(line, outside);
}

void onlinePanel()
{
    if (GetConfValue(conf::section::core, conf::key::VisibleOnlineBots, u"false") != u"true")
        return;
    const QString text = QStringLiteral("Онлайн: ") + QString::number(OnlineBotsCount.load());
    MainStatus.write([&](MainStatusTexts& status) { status.panels[1] = text; });
}

void firstLoading(const QString& birza)
{
    AddLog(QStringLiteral("Загрузка баланса"));
    UpdateUserBalanceRepeat(birza);
    UpdateStatValParAndOpenOrders(QString(), birza, false);
    MainStatus.write([](MainStatusTexts& status) { status.panels[0] = QStringLiteral("ONLINE"); });
    onlinePanel();
    AddLog(QStringLiteral("Загрузка валютных пар"));
    UpdateSLValutnayaParaTrade(birza);
    InitializationVirtualValPair(birza);
    HomeForm.CheckBalance = true;
}

} // namespace

namespace trading {

void setPairStepHook(PairStepHook hook)
{
    std::lock_guard lock(pairStepHookMutex);
    pairStepHook = std::move(hook);
}

std::function<bool()> runStopTest(const RunState& run)
{
    if (run.stop)
        return [stop = run.stop] { return !BotRunning || stop(); };
    return [] { return !BotRunning; };
}

bool StartPairSkip(RunState& run, const QString& pair)
{
    if (!run.skipToStartPair)
        return false;
    if (pair != GetTradingCycleValutnayaPara(run.birza))
        return true;
    run.skipToStartPair = false;
    return false;
}

bool StartPairStore(RunState& run, const QString& pair)
{
    CurrentValPair.set(pair);
    if (GetConfValue(conf::section::core, conf::key::ResetTradingCycle, u"true") == u"true") {
        // Cleared once, it stays cleared: writing the same Null again each step would cost a forced commit each.
        if (GetTradingCycleValutnayaPara(run.birza) != u"null")
            UpdateValutnayaParaTradeCycle(QString(), run.birza);
        return false;
    }
    if (run.firstPass) {
        run.firstPass = false;
        const QString stored = GetTradingCycleValutnayaPara(run.birza);
        if (stored != u"null" && SLValutnayaParaTrade.get().contains(stored)) {
            AddLog(QStringLiteral("В настройке бота отключен параметр \"Начинать торговлю с нового цикла\" торговля "
                                  "продолжится с валютной пары %1"),
                   {stored});
            // The stored pair is this one: it is worked now, not after a run of skipped pairs.
            if (stored == pair)
                return false;
            run.skipToStartPair = true;
            return true;
        }
    }
    UpdateValutnayaParaTradeCycle(pair, run.birza);
    return false;
}

} // namespace trading

UpdateUserInfo::UpdateUserInfo() : WorkerThread(QStringLiteral("BotWork")) {}

UpdateUserInfo::~UpdateUserInfo()
{
    stop();
}

void UpdateUserInfo::pass()
{
    if (!LogTimersOn) {
        uiBridge().setLogViewTimers(false);
        return;
    }
    if (BotRunning) {
        LogViewOn = true;
        LogPumpViewOn = true;
        BotWork();
        return;
    }
    ClearStatusBarOffline(ActiveBirzaName.get());
    MainStatus.write([](MainStatusTexts& status) { status.btnStopVisible = false; });
    AddLog(QStringLiteral("Бот остановлен"));
    LogViewOn = false;
    LogPumpViewOn = false;
    LogTimersOn = false;
}

void UpdateUserInfo::afterPass()
{
    pause(http::Wait::BotWorkPass);
}

void UpdateUserInfo::stopRequestedHook()
{
    {
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

void UpdateUserInfo::BotWork()
{
    // COM initialisation of the thread has no counterpart here.
    SetConfValue(conf::section::core, conf::key::autorun, u"false");
    RemoteStartBot = false;

    trading::RunState run;
    run.firstPass = true;
    run.skipToStartPair = false;

    const QString kept = ActiveBirzaName.get();
    QString birza = activeBirza();
    if (birza.isEmpty()) {
        if (kept.isEmpty())
            noActiveBirza();
        birza = kept;
    }
    ActiveBirzaName.set(birza);
    run.birza = birza;

    if (NewVersionAvailable)
        newVersionLine();
    WriteLogHTML(QStringLiteral("Активная биржа - %1"), logstyle::Plain, {birza});
    OpenOrdersClear(QString());
    exchanges::beginWorkingPeriod();
    oncelines::beginPeriod();

    while (BotRunning && !stopRequested()) {
        ++m_turns;
        if (!waitAtRunHold())
            return;
        // Once the program's end is asked no run begins (each would end at once, over and over): the thread answers
        // the end's park and waits until the end asks it to end.
        if (ExitRequested.load()) {
            waitForTheEnd();
            continue;
        }
        // A run the end cuts before its first pair (its Internet check fails at once) would never reach the pair's
        // park: the end's park is answered here, and the loop looks at the stop again.
        if (!trading::parkWhileManualAction(run))
            continue;
        oneRun(run);
        ++m_runs;
        bool endNow = false;
        {
            std::lock_guard lock(m_mutex);
            endNow = m_endAfterRun;
        }
        m_changed.notify_all();
        if (endNow)
            return;
    }
}

http::StopTest UpdateUserInfo::runStop() const
{
    return [this, botStops = http::stopWhenBotStops(false)] { return stopRequested() || botStops(); };
}

void UpdateUserInfo::oneRun(trading::RunState& run)
{
    const QString& birza = run.birza;
    // Taken while the bot runs, so that its waits end once Stop clears BotRunning (or stop() is asked).
    const http::StopTest stop = runStop();
    run.stop = stop;
    // The Internet check repeats while offline, but no longer than the bot runs.
    if (services::waitOnline({.stop = stop, .maxRechecks = -1, .ownOutcome = true}) == services::OnlineResult::Stopped)
        return;

    // A disk at the free-space threshold would soon refuse the bookings of orders already placed.
    if (!services::enoughFreeSpaceToTrade())
        return;

    if (!HomeForm.CheckBalance) {
        firstLoading(birza);
        // It has just read every pair's open orders.
        run.everyPairReadAt = core::clock::utcMsecs();
    }
    // Orders whose answer was lost (in an earlier run, or before a restart) are booked or forgotten before this run
    // places any: the call that would settle one of them may never come again.
    ordercreate::settleOrderJournal(birza);
    onlinePanel();
    // The activation leaves the limits alone while the start-up window shows; without them every buy price is cut
    // to whole units, and a pair priced below one never reaches the placement that would load them. Once they are
    // complete the call returns at once.
    if (GetConfValue(conf::section::core, conf::key::CheckLimitsOrders, u"true") == u"true")
        LimitsCriptovaluta(birza);

    const QStringList pairs = SLValutnayaParaTrade.get();
    run.count = int(pairs.size());
    run.traded = false;
    for (int i = 0; i < run.count && !stopRequested(); ++i) {
        run.index = i;
        const QString& pair = pairs.at(i);
        const trading::PairEnd end = runPairStep(run, pair);
        if (end == trading::PairEnd::LeaveRun)
            break;
        if (end == trading::PairEnd::EndOfPair)
            trading::EndOfPair(run, pair);
    }

    if (run.count == 0) {
        trading::RefreshResend([&] { ParsingStatValPar(QString(), birza, 1); },
                               QStringLiteral("ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)"));
        if (birza == u"BINANCE")
            AutoBuyBNB();
        pause(anyPumpActive() ? http::Wait::RunEnd : http::Wait::FiveSeconds, stop);
    } else {
        // A run that traded nothing would otherwise ask the exchange again and again within a second.
        pause(run.traded ? http::Wait::RunEnd : http::Wait::IdleRun, stop);
    }
    // A run of one pair ends every few seconds; a heartbeat ten seconds old tells the monitor enough.
    SetMonitoringLastCheckAtMostEvery(MonitoringHeartbeatEveryMs);
}

bool UpdateUserInfo::waitAtRunHold()
{
    std::unique_lock lock(m_mutex);
    if (!m_hold)
        return true;
    m_held = true;
    m_changed.notify_all();
    // BotRunning is a plain flag with no signal of its own: look at it now and then. Held here the thread is between
    // runs, where the end and a window's manual action may park it: it answers them, as the pair step does.
    while (!(stopRequested() || !BotRunning || !m_hold || m_releases > 0)) {
        if (HomeForm.MarketSellEnabled.load())
            HomeForm.MarketSellEnabledNow = true;
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    m_held = false;
    if (m_releases > 0)
        --m_releases;
    return !stopRequested() && BotRunning;
}

void UpdateUserInfo::waitForTheEnd()
{
    std::unique_lock lock(m_mutex);
    // The end's flags have no signal of their own: they are looked at now and then; stop() wakes the wait at once.
    while (ExitRequested.load() && BotRunning && !stopRequested()) {
        if (HomeForm.MarketSellEnabled.load())
            HomeForm.MarketSellEnabledNow = true;
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void UpdateUserInfo::holdBeforeEachRun(bool hold)
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
    }
    m_changed.notify_all();
}

void UpdateUserInfo::releaseRun()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_changed.notify_all();
}

bool UpdateUserInfo::waitUntilRunHeld(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_held && m_releases == 0; });
}

void UpdateUserInfo::endPeriodAfterRun(bool on)
{
    std::lock_guard lock(m_mutex);
    m_endAfterRun = on;
}
