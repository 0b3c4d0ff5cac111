#pragma once
// The owner of the worker threads of the main window: the trading, freeze, balance, housekeeping, backup and
// auto-update threads that Start prepares and resumes, and the clock thread of the start-up. Each is made through a
// small factory, created once (the auto-update thread anew at every start) and lives until stopAll(); Start and Stop
// switch the work on and off through the run flags. "Created suspended" is a thread not yet started; "resume"
// starts it, and resuming a running one changes nothing. No thread is ever terminated.
// Threads: the main window's thread (Start, Stop, start-up, exit) only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "trading/threads/WorkerUtilities.h"

class WorkerThread;
class TheadUpdateBalanceUnit;
class TheadBotBackupEveryMinutes;
class TheadBotWorkingTime;
class TheadHousekeeping;

// The thread fields of the main window, in the order Start prepares and resumes them.
enum class ThreadRole { BotStart, FreezEnableDisableStart, UpdateBalance, HousekeepingBot, BotBackup, AutoUpdateBot };

// Makes and resumes the threads; tests install a fake that counts creations and priorities.
class WorkerThreadFactory
{
public:
    virtual ~WorkerThreadFactory();
    virtual std::unique_ptr<WorkerThread> create(ThreadRole role) = 0;
    // Starts a created thread; `lowest`: at the lowest priority (the thread's own nice value raised to 19, since
    // QThread::LowestPriority changes nothing under Linux's default scheduler).
    virtual void resume(ThreadRole role, WorkerThread& thread, bool lowest);
};

// The real threads: UpdateUserInfo, TheadFreezEnableDisableUnit, TheadUpdateBalanceUnit, TheadHousekeeping,
// TheadBotBackupEveryMinutes, TheadAutoUpdateBot.
std::unique_ptr<WorkerThreadFactory> makeDefaultWorkerThreadFactory(ProgramRunner pingRunner = {});

class WorkerThreads
{
public:
    // `pingRunner`: the balance thread's ping program (platform::runProgram when empty).
    explicit WorkerThreads(ProgramRunner pingRunner = {});
    ~WorkerThreads(); // stopAll()
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Replaces the factory (before the first thread is made).
    void setFactory(std::unique_ptr<WorkerThreadFactory> factory);

    // What prepare() made ready beside the trading, balance and housekeeping threads.
    struct Prepared
    {
        bool freeze = false;
        bool backup = false;
        bool autoUpdate = false;
    };
    // Start's threads, in order, each created if missing and not started: the trading thread with BotRunning;
    // the freeze thread with FreezThreadRunning when `autoFreeze`; the balance thread with BalanceThreadRunning;
    // the housekeeping thread with HousekeepingThreadRunning; with [backup] backup "true" the backup thread with
    // BackupThreadRunning when backup_type2 is not "0" (status panel 2 emptied when it is "0"); with [core]
    // AutoUpdate "true" a new auto-update thread with AutoUpdateThreadRunning (the previous one is asked to end and
    // released once it has finished).
    Prepared prepare(bool autoFreeze);
    // Resumes what prepare() made, in the same order, while BotRunning stays set; backup and auto-update at the
    // lowest priority.
    void resume(const Prepared& prepared);

    // The balance, backup and housekeeping part of a start, created and resumed at once.
    void Start();
    // Stop: clears FreezThreadRunning, BalanceThreadRunning, AutoUpdateThreadRunning and BackupThreadRunning
    // (which ends a backup wait at once); the housekeeping goes on.
    void Stop();
    // The start-up: the clock thread, once.
    void startClock();
    // Ends every thread and joins it; nothing runs afterwards.
    void stopAll();
    // The exit: the same, waiting no longer than `bound` (calling `whileWaiting`, when given, every few ms meanwhile).
    // False when the bound passed: the threads still running then are named in one log line and left running.
    bool stopAll(std::chrono::milliseconds bound, const std::function<void()>& whileWaiting = {});

    WorkerThread* thread(ThreadRole role) const;
    TheadUpdateBalanceUnit* balance() const;
    TheadBotBackupEveryMinutes* backup() const;
    TheadBotWorkingTime* clock() const { return m_clock.get(); }
    TheadHousekeeping* housekeeping() const;
    // Auto-update threads replaced by a later start and not yet finished.
    int replacedAutoUpdateThreads() const { return static_cast<int>(m_replaced.size()); }

    // Threads owned elsewhere that stopAll() also asks to end and joins (the pump band threads): asked for at each
    // stopAll(), so it sees the ones that exist then.
    void setMoreThreads(std::function<std::vector<WorkerThread*>()> more) { m_more = std::move(more); }

    // Tests: threads are created but left unstarted, so a test drives them through their hooks.
    void setStartThreads(bool on) { m_startThreads = on; }

private:
    WorkerThread* ensure(ThreadRole role);
    void resumeOne(ThreadRole role, bool lowest);
    void releaseFinishedReplaced();
    bool stopWithin(std::optional<std::chrono::milliseconds> bound, const std::function<void()>& whileWaiting);

    ProgramRunner m_pingRunner;
    std::unique_ptr<WorkerThreadFactory> m_factory;
    bool m_startThreads = true;
    std::unique_ptr<WorkerThread> m_threads[6];
    std::vector<std::unique_ptr<WorkerThread>> m_replaced;
    std::unique_ptr<TheadBotWorkingTime> m_clock;
    std::function<std::vector<WorkerThread*>()> m_more;
};

// Whether Start turns backups on: [backup] backup is "true" and backup_type2 (default "0") is not "0".
bool backupsEnabled();
