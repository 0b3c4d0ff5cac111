#pragma once
// The two small threads that run while the bot is started: the balance refresh with the exchange's ping, about
// once a second, and the backup every [backup] backup_type2 minutes. Each idles while its run flag is clear.
// Threads: each runs on its own thread; it writes only the balance store, MainStatus and the log.

#include "trading/threads/WorkerThread.h"
#include "trading/threads/WorkerUtilities.h"

class TheadUpdateBalanceUnit final : public WorkerThread
{
public:
    // `pingRunner` runs the ping program (platform::runProgram when empty).
    explicit TheadUpdateBalanceUnit(ProgramRunner pingRunner = {});
    ~TheadUpdateBalanceUnit() override;

    // One refresh: the whole balance valued in [core] MyBalanceView_<exchange> ("BTC"), then panel 3 := the
    // exchange's last answer time (exchanges::answerTimeText), or while nothing was asked the ping text, "error"
    // when the ping failed.
    void UpdateBalance();

private:
    void pass() override;
    void afterPass() override;

    ProgramRunner m_pingRunner;
};

class TheadBotBackupEveryMinutes final : public WorkerThread
{
public:
    TheadBotBackupEveryMinutes();
    ~TheadBotBackupEveryMinutes() override;

    // One backup and the wait of [backup] backup_type2 minutes (60 for a value that is no whole number above 0,
    // with one line); the wait ends early when BackupThreadRunning clears. Nothing while the flag is clear.
    void BackupStep();

private:
    void pass() override;
    void afterPass() override;
};

// The minutes between two backups from [backup] backup_type2: the value when it is a whole number above 0, else
// 60 after the line naming the value.
int backupIntervalMinutes();
