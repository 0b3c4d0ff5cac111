/*
 * Creates the worker threads on demand, switches their work through global run flags and joins
 * them at the end. Start() can be repeated, since it creates only what is not there yet and sets
 * the flags again. stopAll() keeps the thread objects, so a later Start() does not start them
 * anew.
 */
#include "trading/WorkerThreads.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/BalanceBackupThreads.h"
#include "trading/ClockThread.h"
#include "trading/HousekeepingThread.h"

#include <initializer_list>

bool backupsEnabled()
{
    // Both settings must agree, and missing ones read as "false" and "0", which leaves backups
    // off.
    return GetConfValue(conf::section::backup, conf::key::backup, u"false") == u"true" &&
           GetConfValue(conf::section::backup, conf::key::backup_type2, u"0") != u"0";
}

WorkerThreads::WorkerThreads(ProgramRunner pingRunner) : m_pingRunner(std::move(pingRunner)) {}

WorkerThreads::~WorkerThreads()
{
    // This may follow an explicit stopAll(); the objects are still held, so each is asked and
    // stopped a second time.
    stopAll();
}

void WorkerThreads::Start()
{
    if (!m_balance) {
        m_balance = std::make_unique<TheadUpdateBalanceUnit>(m_pingRunner);
        if (m_startThreads)
            m_balance->start();
    }
    // Set outside the creation check because Stop() clears it while the thread stays for reuse.
    BalanceThreadRunning = true;

    // The settings are read at each Start(), so backups enabled later take effect with the next
    // one.
    if (backupsEnabled()) {
        if (!m_backup) {
            m_backup = std::make_unique<TheadBotBackupEveryMinutes>();
            if (m_startThreads)
                m_backup->start(QThread::LowestPriority);
        }
        BackupThreadRunning = true;
    }

    HousekeepingThreadRunning = true;
    if (!m_housekeeping) {
        m_housekeeping = std::make_unique<TheadHousekeeping>();
        if (m_startThreads)
            m_housekeeping->start();
    }
}

void WorkerThreads::Stop()
{
    BalanceThreadRunning = false;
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
    // Ask every thread first, so their pauses end together, then join each.
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{m_balance.get(), m_backup.get(), m_clock.get(),
                                                                     m_housekeeping.get()}) {
        // A thread that was never created is null here.
        if (thread)
            thread->requestStop();
    }
    if (m_clock)
        m_clock->stop();
    if (m_balance)
        m_balance->stop();
    if (m_backup)
        m_backup->stop();
    if (m_housekeeping)
        m_housekeeping->stop();
}
