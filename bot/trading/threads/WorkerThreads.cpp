#include "trading/threads/WorkerThreads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "trading/threads/BalanceBackupThreads.h"
#include "trading/threads/ClockThread.h"
#include "trading/threads/FreezeAutoUpdateThreads.h"
#include "trading/threads/HousekeepingThread.h"
#include "trading/threads/TradingThread.h"

namespace {

constexpr int LowestNice = 19;

int index(ThreadRole role)
{
    return static_cast<int>(role);
}

class DefaultFactory final : public WorkerThreadFactory
{
public:
    explicit DefaultFactory(ProgramRunner pingRunner) : m_pingRunner(std::move(pingRunner)) {}

    std::unique_ptr<WorkerThread> create(ThreadRole role) override
    {
        switch (role) {
        case ThreadRole::BotStart:
            return std::make_unique<UpdateUserInfo>();
        case ThreadRole::FreezEnableDisableStart:
            return std::make_unique<TheadFreezEnableDisableUnit>();
        case ThreadRole::UpdateBalance:
            return std::make_unique<TheadUpdateBalanceUnit>(m_pingRunner);
        case ThreadRole::HousekeepingBot:
            return std::make_unique<TheadHousekeeping>();
        case ThreadRole::BotBackup:
            return std::make_unique<TheadBotBackupEveryMinutes>();
        case ThreadRole::AutoUpdateBot:
            return std::make_unique<TheadAutoUpdateBot>();
        }
        return {};
    }

private:
    ProgramRunner m_pingRunner;
};

} // namespace

WorkerThreadFactory::~WorkerThreadFactory() = default;

void WorkerThreadFactory::resume(ThreadRole role, WorkerThread& thread, bool lowest)
{
    (void)role;
    if (thread.isRunning() || thread.isFinished())
        return;
    if (lowest) {
        // Emitted on the new thread before its loop: the nice value is per thread under Linux.
        QObject::connect(
            &thread, &QThread::started, &thread,
            [] { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), LowestNice); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    thread.start();
}

std::unique_ptr<WorkerThreadFactory> makeDefaultWorkerThreadFactory(ProgramRunner pingRunner)
{
    return std::make_unique<DefaultFactory>(std::move(pingRunner));
}

bool backupsEnabled()
{
    return GetConfValue(conf::section::backup, conf::key::backup, u"false") == u"true" &&
           GetConfValue(conf::section::backup, conf::key::backup_type2, u"0") != u"0";
}

WorkerThreads::WorkerThreads(ProgramRunner pingRunner)
    : m_pingRunner(pingRunner), m_factory(makeDefaultWorkerThreadFactory(std::move(pingRunner)))
{
}

WorkerThreads::~WorkerThreads()
{
    stopAll();
}

void WorkerThreads::setFactory(std::unique_ptr<WorkerThreadFactory> factory)
{
    m_factory = std::move(factory);
}

WorkerThread* WorkerThreads::thread(ThreadRole role) const
{
    return m_threads[index(role)].get();
}

TheadUpdateBalanceUnit* WorkerThreads::balance() const
{
    return dynamic_cast<TheadUpdateBalanceUnit*>(thread(ThreadRole::UpdateBalance));
}

TheadBotBackupEveryMinutes* WorkerThreads::backup() const
{
    return dynamic_cast<TheadBotBackupEveryMinutes*>(thread(ThreadRole::BotBackup));
}

TheadHousekeeping* WorkerThreads::housekeeping() const
{
    return dynamic_cast<TheadHousekeeping*>(thread(ThreadRole::HousekeepingBot));
}

WorkerThread* WorkerThreads::ensure(ThreadRole role)
{
    std::unique_ptr<WorkerThread>& slot = m_threads[index(role)];
    if (!slot)
        slot = m_factory->create(role);
    return slot.get();
}

void WorkerThreads::resumeOne(ThreadRole role, bool lowest)
{
    WorkerThread* worker = thread(role);
    if (worker && m_startThreads)
        m_factory->resume(role, *worker, lowest);
}

void WorkerThreads::releaseFinishedReplaced()
{
    // A QThread destroyed while it runs ends the program: only finished ones go.
    std::erase_if(m_replaced, [](const std::unique_ptr<WorkerThread>& old) { return old->isFinished(); });
}

WorkerThreads::Prepared WorkerThreads::prepare(bool autoFreeze)
{
    Prepared prepared;
    ensure(ThreadRole::BotStart);
    BotRunning = true;
    if (autoFreeze) {
        ensure(ThreadRole::FreezEnableDisableStart);
        FreezThreadRunning = true;
        prepared.freeze = true;
    }
    ensure(ThreadRole::UpdateBalance);
    BalanceThreadRunning = true;
    ensure(ThreadRole::HousekeepingBot);
    HousekeepingThreadRunning = true;
    if (GetConfValue(conf::section::backup, conf::key::backup, u"false") == u"true") {
        if (GetConfValue(conf::section::backup, conf::key::backup_type2, u"0") != u"0") {
            ensure(ThreadRole::BotBackup);
            BackupThreadRunning = true;
            prepared.backup = true;
        } else {
            MainStatus.write([](MainStatusTexts& status) { status.panels[2].clear(); });
        }
    }
    if (GetConfValue(conf::section::core, conf::key::AutoUpdate, u"true") == u"true") {
        releaseFinishedReplaced();
        std::unique_ptr<WorkerThread>& slot = m_threads[index(ThreadRole::AutoUpdateBot)];
        if (slot) {
            // The flag is set again below, so the previous thread would never see it cleared: it is asked to end.
            slot->requestStop();
            m_replaced.push_back(std::move(slot));
        }
        ensure(ThreadRole::AutoUpdateBot);
        AutoUpdateThreadRunning = true;
        prepared.autoUpdate = true;
    }
    return prepared;
}

void WorkerThreads::resume(const Prepared& prepared)
{
    const struct
    {
        ThreadRole role;
        bool wanted;
        bool lowest;
    } order[] = {{ThreadRole::BotStart, true, false},
                 {ThreadRole::FreezEnableDisableStart, prepared.freeze, false},
                 {ThreadRole::UpdateBalance, true, false},
                 {ThreadRole::HousekeepingBot, true, false},
                 {ThreadRole::BotBackup, prepared.backup, true},
                 {ThreadRole::AutoUpdateBot, prepared.autoUpdate, true}};
    for (const auto& step : order) {
        if (!BotRunning.load())
            return;
        if (step.wanted)
            resumeOne(step.role, step.lowest);
    }
}

void WorkerThreads::Start()
{
    // Each flag is set before its thread runs: a thread that starts first would read it clear and end at once.
    BalanceThreadRunning = true;
    ensure(ThreadRole::UpdateBalance);
    resumeOne(ThreadRole::UpdateBalance, false);

    if (backupsEnabled()) {
        BackupThreadRunning = true;
        ensure(ThreadRole::BotBackup);
        resumeOne(ThreadRole::BotBackup, true);
    }

    HousekeepingThreadRunning = true;
    ensure(ThreadRole::HousekeepingBot);
    resumeOne(ThreadRole::HousekeepingBot, false);
}

void WorkerThreads::Stop()
{
    FreezThreadRunning = false;
    BalanceThreadRunning = false;
    AutoUpdateThreadRunning = false;
    // Cleared whatever the settings say now: a backup thread started earlier must not go on after Stop.
    BackupThreadRunning = false;
}

void WorkerThreads::startClock()
{
    if (m_clock)
        return;
    m_clock = std::make_unique<TheadBotWorkingTime>();
    if (m_startThreads)
        m_clock->start();
}

void WorkerThreads::stopAll()
{
    stopWithin(std::nullopt, {});
}

bool WorkerThreads::stopAll(std::chrono::milliseconds bound, const std::function<void()>& whileWaiting)
{
    return stopWithin(bound, whileWaiting);
}

bool WorkerThreads::stopWithin(std::optional<std::chrono::milliseconds> bound,
                               const std::function<void()>& whileWaiting)
{
    const QDeadlineTimer deadline = bound ? QDeadlineTimer(*bound) : QDeadlineTimer(QDeadlineTimer::Forever);
    // Ask every thread first, so their pauses end together, then join each.
    std::vector<WorkerThread*> running;
    if (m_clock)
        running.push_back(m_clock.get());
    for (const std::unique_ptr<WorkerThread>& worker : m_threads) {
        if (worker)
            running.push_back(worker.get());
    }
    for (const std::unique_ptr<WorkerThread>& worker : m_replaced)
        running.push_back(worker.get());
    if (m_more) {
        for (WorkerThread* worker : m_more())
            running.push_back(worker);
    }
    for (WorkerThread* worker : running)
        worker->requestStop();

    // With something to do while waiting, the joins look in short slices and do it in between.
    constexpr std::chrono::milliseconds Slice{20};
    for (;;) {
        std::erase_if(running, [&](WorkerThread* worker) {
            return worker->stop(whileWaiting ? std::min(deadline, QDeadlineTimer(Slice)) : deadline);
        });
        if (running.empty())
            return true;
        if (deadline.hasExpired() || !whileWaiting)
            break;
        whileWaiting();
    }
    QStringList names;
    for (const WorkerThread* worker : running)
        names.append(worker->threadName());
    logThreadsLeftRunning(names, bound.value_or(std::chrono::milliseconds(0)));
    return false;
}
