#pragma once
// The housekeeping thread: 30 s after it starts and then at every ten-minute mark of the working time it trims the
// memory, deletes outdated database rows, warns of low disk space, deletes old day logs and backup archives by the
// retention settings and warns when the database needs a sweep. It runs while HousekeepingThreadRunning is set,
// which Stop leaves as it is.
// Threads: its own thread, on the housekeeping query pair; it shares the trigger flags with the trading run.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>

#include "trading/threads/WorkerThread.h"

class TheadHousekeeping final : public WorkerThread
{
public:
    TheadHousekeeping();
    ~TheadHousekeeping() override;

    // One pass of the loop (the trigger check and, when due, the work).
    void housekeepingPass();
    // The retention of day logs and backup archives, then the sweep warning.
    void DeleteOldLogAndBackupFiles();
    // Whether a failed pass with this message is logged: a lost database connection is not.
    static bool reportsFailure(const QString& message);
    // The warning that the database needs a sweep, with a mail link to [core] SupportAddress when one is set.
    static void logSweepWarning();

private:
    void beforeLoop() override;
    bool keepLooping() const override;
    void pass() override;
    void afterPass() override;
    bool logsFailure(const QString& message) const override;

    // Runs one database or free-space step; a failure logs the last line again and the pass goes on.
    void guarded(const std::function<void()>& step);
    void logLine(const QString& text, const QStringList& outside = {});

    QStringList m_lastOutside;
};

namespace housekeeping {

// Whole units ("час", "день", "месяц" of 30.4375 days) from `modifiedMsecs` to `nowMsecs` (UTC milliseconds);
// -1 for a unit outside the three.
qint64 wholeUnitsBetween(qint64 modifiedMsecs, qint64 nowMsecs, const QString& unit);

} // namespace housekeeping
