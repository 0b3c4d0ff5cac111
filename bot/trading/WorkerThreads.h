#pragma once
// The owner of the balance, backup, clock and housekeeping threads: what Start, Stop, the start-up and the exit do
// to them. Each thread is created once, on first use, and lives until stopAll(); Start and Stop switch the work on
// and off through the run flags.
// Threads: the main window's thread (Start, Stop, start-up, exit) only.

#include <memory>

#include "services/WorkerUtilities.h"

class TheadUpdateBalanceUnit;
class TheadBotBackupEveryMinutes;
class TheadBotWorkingTime;
class TheadHousekeeping;

class WorkerThreads
{
public:
    // `pingRunner`: the balance thread's ping program (platform::runProgram when empty).
    explicit WorkerThreads(ProgramRunner pingRunner = {});
    ~WorkerThreads(); // stopAll()
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Start: the balance thread (created by the first Start) with BalanceThreadRunning; the backup thread when
    // [backup] backup is "true" and backup_type2 is not "0" (one thread, reused by later Starts) with
    // BackupThreadRunning; the housekeeping thread (created by the first Start) with HousekeepingThreadRunning.
    void Start();
    // Stop: clears BalanceThreadRunning and BackupThreadRunning (which ends a backup wait at once); the
    // housekeeping goes on.
    void Stop();
    // The start-up: the clock thread, once.
    void startClock();
    // The exit: ends every thread and joins it; nothing runs afterwards.
    void stopAll();

    TheadUpdateBalanceUnit* balance() const { return m_balance.get(); }
    TheadBotBackupEveryMinutes* backup() const { return m_backup.get(); }
    TheadBotWorkingTime* clock() const { return m_clock.get(); }
    TheadHousekeeping* housekeeping() const { return m_housekeeping.get(); }

    // Tests: threads are created but left unstarted, so a test drives them through their hooks.
    void setStartThreads(bool on) { m_startThreads = on; }

private:
    ProgramRunner m_pingRunner;
    bool m_startThreads = true;
    std::unique_ptr<TheadUpdateBalanceUnit> m_balance;
    std::unique_ptr<TheadBotBackupEveryMinutes> m_backup;
    std::unique_ptr<TheadBotWorkingTime> m_clock;
    std::unique_ptr<TheadHousekeeping> m_housekeeping;
};

// Whether Start turns backups on: [backup] backup is "true" and backup_type2 (default "0") is not "0".
bool backupsEnabled();
