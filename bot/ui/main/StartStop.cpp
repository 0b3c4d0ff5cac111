#include "ui/main/StartStop.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <mutex>

#include "database/DataModule.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "exchanges/Activation.h"
#include "positions/FreezePass.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpStart.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/TextHelpers.h"
#include "services/VersionStatus.h"
#include "services/log/Log.h"
#include "services/log/StorageFailure.h"
#include "services/notifications/UpdateNotice.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/pumpstate/PumpBands.h"
#include "ui/OffGuiWork.h"

namespace startstop {

namespace {

std::mutex g_hooksMutex;
Hooks g_hooks;

const QString StartRefusal = QStringLiteral("Ошибка запуска");
constexpr int PumpRefills = 5;

Hooks defaults()
{
    Hooks hooks;
    hooks.connectDatabase = [] {
        fb::Database& database = DM().DBASELOCAL_BD;
        if (database.connected())
            return;
        database.setDatabaseName(BotPath.get() + QStringLiteral("TRADEBD.FDB"));
        database.connect();
    };
    // The pump recorders run under the system's python3 (the program folder holds no interpreter of its own).
    hooks.pythonPresent = [] { return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(); };
    hooks.PumpClearInfoValue = [] {};
    hooks.PumpAddValParTablePUMP = [](const QStringList&) {};
    hooks.PumpSettingsEdit = [] { return false; };
    hooks.pumpThreadExists = [](int) { return false; };
    hooks.StartPumpPotok = [](bool) {};
    // The balances after a Stop come from the exchange: off the window's thread, the windows painting meanwhile
    // (a press meanwhile waits for this handler to end).
    hooks.UpdateUserBalanceRepeat = [](const QString& birza) {
        uiwork::awaitOffGui([&] { UpdateUserBalanceRepeat(birza); });
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    return hooks;
}

template <typename F>
void keep(F& target, F given)
{
    if (given)
        target = std::move(given);
}

Hooks current()
{
    std::lock_guard lock(g_hooksMutex);
    Hooks hooks = defaults();
    keep(hooks.connectDatabase, g_hooks.connectDatabase);
    keep(hooks.pythonPresent, g_hooks.pythonPresent);
    keep(hooks.PumpClearInfoValue, g_hooks.PumpClearInfoValue);
    keep(hooks.PumpAddValParTablePUMP, g_hooks.PumpAddValParTablePUMP);
    keep(hooks.PumpSettingsEdit, g_hooks.PumpSettingsEdit);
    keep(hooks.pumpThreadExists, g_hooks.pumpThreadExists);
    keep(hooks.StartPumpPotok, g_hooks.StartPumpPotok);
    keep(hooks.UpdateUserBalanceRepeat, g_hooks.UpdateUserBalanceRepeat);
    keep(hooks.processEvents, g_hooks.processEvents);
    return hooks;
}

void showStopButton(bool on)
{
    MainStatus.write([on](MainStatusTexts& status) { status.btnStopVisible = on; });
}

// A line of the pump start: to the main log and to the pump log.
void bothLogs(const QString& text)
{
    AddLog(text);
    AddLogPump(text);
}

QString tradeDatabasePath()
{
    return BotPath.get() + QStringLiteral("TRADEBD.FDB");
}

} // namespace

void setHooks(Hooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

Hooks installedHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

} // namespace startstop

StartStop::StartStop(std::unique_ptr<WorkerThreads> threads)
    : m_threads(threads ? std::move(threads) : std::make_unique<WorkerThreads>())
{
}

StartStop::~StartStop() = default;

void StartStop::press(Press which, std::function<void()> finished)
{
    m_pending.emplace_back(which, std::move(finished));
    if (m_running)
        return; // the running handler takes it up once it has finished
    m_running = true;
    // The program's exit waits for the handler (Stop's balance read, a Start's requests) to end.
    const uiwork::Working working;
    while (!m_pending.empty()) {
        auto [next, done] = std::move(m_pending.front());
        m_pending.pop_front();
        // Nothing leaves the slot: every failure ends stopped, with its box and log line, and the presser is told.
        try {
            run(next);
        } catch (const SettingsWriteError& error) {
            // The disk refused conf.conf: the storage failure it is (the box, trading stopped); the program stays.
            services::settingsWriteFailed(error);
            endStopped();
        } catch (const std::exception& error) {
            failed(QString::fromUtf8(error.what()));
        } catch (...) {
            failed(QStringLiteral("неизвестное исключение"));
        }
        if (done)
            done();
    }
    m_running = false;
}

void StartStop::failed(const QString& what)
{
    AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Запуск или остановка бота не выполнены. %1"), {what});
    try {
        endStopped();
    } catch (...) {
        BotRunning = false;
    }
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), QStringLiteral("Ошибка"),
                          UiBridge::Icon::Error);
}

void StartStop::run(Press which)
{
    if (which == Press::StartOrStop)
        which = BotRunning.load() ? Press::Stop : Press::Start;
    // A press of what a page showed: the state changed since then (the first of two presses did it), nothing to do.
    if (which == Press::StartIfStopped) {
        if (BotRunning.load())
            return;
        which = Press::Start;
    } else if (which == Press::StopIfRunning) {
        if (!BotRunning.load())
            return;
        which = Press::Stop;
    }
    if (which == Press::Start)
        btnStartClick();
    else
        btnStopClick();
}

void StartStop::endStopped()
{
    BotRunning = false;
    // The threads prepared for this start are not resumed; earlier ones must not work for a stopped bot.
    m_threads->Stop();
    startstop::showStopButton(false);
}

void StartStop::btnStartClick()
{
    const startstop::Hooks hooks = startstop::current();
    const QString birza = ActiveBirzaName.get();

    if (FormSeveralPairVisible.load()) {
        uiBridge().messageBox(QStringLiteral("Открыто окно настройки валютных пар"), startstop::StartRefusal,
                              UiBridge::Icon::Error);
        return;
    }
    if (birza == u"BINANCE") {
        const QString fee = conf::key::Fee_.toString() + QStringLiteral("BINANCE");
        if (activation::feeSetting(birza) == u"0" &&
            (GetConfValue(conf::section::core.toString(), fee + QStringLiteral("_Taker"), QStringLiteral("0")) == u"0" ||
             GetConfValue(conf::section::core.toString(), fee + QStringLiteral("_Maker"), QStringLiteral("0")) == u"0")) {
            uiBridge().messageBox(QStringLiteral("В настройке биржи установлена комиссия в BNB, но не настрены Taker и Maker"),
                                  startstop::StartRefusal, UiBridge::Icon::Error);
            return;
        }
    }

    // The log views.
    LogTimersOn = true;
    uiBridge().setLogViewTimers(true);
    OpenOrdersResync = false;
    SetMonitoringLastCheck();
    uiBridge().setTimerCheckMonitoring(false);
    LogViewOn = true;
    LogPumpViewOn = true;
    LogViewLines.set(QStringList{});
    LogPumpViewLines.set(QStringList{});

    AddLog(RemoteStartBot.load() ? QStringLiteral("УДАЛЕННЫЙ ЗАПУСК бота, подождите...")
                                 : QStringLiteral("Запуск бота, подождите..."));
    startstop::showStopButton(true);
    hooks.processEvents();

    if (GetConfValue(conf::section::core, conf::key::Emul, u"false") == u"true") {
        EmulationMode = true;
        AddLog(QStringLiteral("Включена эмуляция, покупка\\продажа ордеров виртуальная"));
    } else {
        EmulationMode = false;
    }

    const WorkerThreads::Prepared prepared = m_threads->prepare(freezepass::GetAutoFreezBuyAnyValPair(birza));

    if (!HomeForm.DBASEStatus.load()) {
        if (RemoteStartBot.load()) {
            AddLog(QStringLiteral("Отсутствует подключение к БД %1 Закройте и откройте бота заново"),
                   {startstop::tradeDatabasePath()});
        } else {
            uiBridge().messageBox(QStringLiteral("Отсутствует подключение к БД \r\n") + startstop::tradeDatabasePath() +
                                      QStringLiteral("\r\nЗакройте и откройте бота заново"),
                                  startstop::StartRefusal, UiBridge::Icon::Error);
        }
        endStopped();
        return;
    }

    if (ValPairTradeCount.load() == 0 && !GetPumpEnabled(birza)) {
        QString refusal;
        if (RemoteStartBot.load()) {
            AddLog(QStringLiteral("Отсутствуют данные по валютным парам. Настройте валютные пары"));
        } else {
            const auto pairs = SLValutnayaParaTrade.get().size();
            refusal = pairs == 1  ? QStringLiteral("Единственная валютная пара заморожена")
                      : pairs > 1 ? QStringLiteral("Все валютные пары заморожены")
                                  : QStringLiteral("Не настроено ни одной валютной пары");
            AddLog(QStringLiteral("ОШИБКА! ") + refusal);
            SetConfValue(conf::section::core, conf::key::autorun, u"false");
        }
        endStopped();
        ClearStatusBarOffline();
        AddLog(QStringLiteral("Бот остановлен"));
        // The user pressed ▶ and looks at the window, not at the log: the refusal is said there, as the others are.
        if (!refusal.isEmpty())
            uiBridge().messageBox(refusal, startstop::StartRefusal, UiBridge::Icon::Error);
        return;
    }

    try {
        hooks.connectDatabase();
    } catch (...) {
        HomeForm.DBASEStatus = false;
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Невозможно подключиться к БД %1"), {startstop::tradeDatabasePath()});
        endStopped();
        ClearStatusBarOffline();
        AddLog(QStringLiteral("Бот остановлен"));
        return;
    }
    HomeForm.DBASEStatus = true;
    HomeForm.MarketSellEnabled = false;
    m_threads->resume(prepared);
    hooks.processEvents();
    ViewAutoUpdateNotification();
    // The pump switch reads as off while the bot is stopped: only now can the pump log's timer follow it.
    if (GetPumpEnabled(birza)) {
        uiBridge().setLogViewTimers(true);
        pumpStart(birza);
    }
}

void StartStop::pumpStart(const QString& birza)
{
    const startstop::Hooks hooks = startstop::current();
    const QString q = QStringLiteral("\"") + UpperFirstChar(QStringLiteral("памп")) + QStringLiteral("\"");

    if (activation::feeSetting(birza) != u"0") {
        startstop::bothLogs(QStringLiteral("ОШИБКА! Запуск стратегии ") + q +
                            QStringLiteral(" невозможен, т.к. не включена комиссия в BNB"));
        return;
    }
    if (GetPumpTempDisabled(birza)) {
        startstop::bothLogs(QStringLiteral("ОШИБКА! Запуск стратегии ") + q + QStringLiteral(" отключен в настройке"));
        return;
    }
    if (!hooks.pythonPresent()) {
        startstop::bothLogs(QStringLiteral("ОШИБКА! Отсутствует Python, запуск стратегии ") + q +
                            QStringLiteral(" невозможен"));
        return;
    }

    const QStringList pairs = GetValPairPump(birza);
    HomeForm.ValPairPumpCount.set(pairs);
    for (const pump::Band& band : pump::bands())
        pump::bandState(band).PumpTradeValPair.set(QString());

    hooks.PumpClearInfoValue();
    hooks.PumpAddValParTablePUMP(pairs);
    for (int repeats = 1; GetPumpValPairTablePUMPCount(birza) != pairs.size(); ++repeats) {
        if (repeats == startstop::PumpRefills) {
            startstop::bothLogs(
                QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается инициализировать валютные пары для мониторинга пампа"));
            return;
        }
        hooks.PumpClearInfoValue();
        hooks.PumpAddValParTablePUMP(pairs);
    }

    const int bands = pump::pumpBandsNeeded(static_cast<int>(pairs.size()));
    if (bands == 0)
        return;
    bool anyThread = false;
    for (int band = 0; band < bands; ++band)
        anyThread = anyThread || hooks.pumpThreadExists(band);
    if (!anyThread || hooks.PumpSettingsEdit()) {
        hooks.StartPumpPotok(true);
    } else {
        hooks.StartPumpPotok(false);
        PumpStrategyRunning = true;
    }
}

void StartStop::btnStopClick()
{
    const startstop::Hooks hooks = startstop::current();
    const QString birza = ActiveBirzaName.get();

    // Read before BotRunning is cleared: the pump switch reads as off for a stopped bot.
    const bool pumpEnabled = GetPumpEnabled(birza);
    AddLog(QStringLiteral("Остановка бота, подождите..."));
    HomeForm.OnlineStatus = false;
    BotRunning = false;
    m_threads->Stop();

    if (pumpEnabled) {
        PumpStrategyRunning = false;
        KillPumpProcesses();
    }

    ClearStatusBarOffline();
    uiBridge().setTimerCheckMonitoring(true);
    startstop::showStopButton(false);
    hooks.UpdateUserBalanceRepeat(birza);
    // What the run logged up to the Stop is in the day file before the user looks for it.
    flushLogs();
    hooks.processEvents();
}
