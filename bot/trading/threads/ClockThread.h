#pragma once
// The clock and status thread: once a second it moves the exchange clock on and writes the main window's clocks,
// working time, memory and new-version blink, asks the trading run for a fresh open-order copy every 10 minutes
// while the bot runs, and keeps the heartbeat timer on while it is stopped. The database statistics of panel 4
// (two whole-table counts) are counted on a thread of their own, so a slow count never holds the clock back. The
// thread also owns the one that moves the newest price rows into the history (HistoryMoveThread), started with it.
// Threads: the tick on this thread, the counts on the statistics thread; both write MainStatus (one write each).

#include <QtCore/qdatetime.h>

#include <memory>

class HistoryMoveThread;

#include "trading/threads/WorkerThread.h"

class TheadBotWorkingTime final : public WorkerThread
{
public:
    TheadBotWorkingTime();
    ~TheadBotWorkingTime() override;

    // One tick (the thread runs it every second).
    void ShowWorkingTime();

    // Row counts of PRICECHANGEOVERTIME and LOGGING on the thread's query pair; 0 after a failure (logged).
    static qint64 GetCountPriceChangeOverTime();
    static qint64 GetCountLogging();
    // Panel 4: both counts and GetSizeBD(1) joined by " | ".
    static QString statisticsText();

    // Ticks that have asked for the statistics (tests).
    int statisticsRequests() const { return m_statisticsRequests; }

private:
    class StatisticsThread;
    // Both helper threads start on the clock's own first tick.
    void startHelpers();

    void pass() override;
    void afterPass() override;
    void stopRequestedHook() override;
    bool joinedHook(QDeadlineTimer deadline) override;

    std::unique_ptr<StatisticsThread> m_statistics;
    std::unique_ptr<HistoryMoveThread> m_historyMove;
    int DBStatCounter = 0;
    int m_statisticsRequests = 0;
    bool m_blinkOn = false;
    QDateTime TimeOldCheck; // invalid until the first request: the first running tick asks at once
};
