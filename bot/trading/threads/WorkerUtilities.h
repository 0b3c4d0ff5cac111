#pragma once
// Small routines of the worker threads: the housekeeping trigger, the memory figure and the exchange ping for the
// status bar, the processing-time status of the trading run and the ten-minute test of the clock thread.
// Any thread: they write only atomics, Guarded values and MainStatus.

#include <QtCore/qdatetime.h>
#include <QtCore/qstring.h>

#include <functional>

namespace core {
struct DateTime;
}

namespace platform {
struct ProgramRun;
struct ProgramResult;
} // namespace platform

// The program clock's wall time as a QDateTime (local, no zone conversion), and the clock's local now so.
QDateTime toQDateTime(const core::DateTime& value);
QDateTime localClockNow();

// Sets TenMinutesDue (and TenMinutesFired at a ten-minute mark of the working time counted from reference).
void CheckTenMinutesTrigger(const QDateTime& now, const QDateTime& reference);

// The resident memory of this process as "12.34 Mb"; "0 Mb" when it cannot be read. The overload reads another
// status file of the /proc/<pid>/status form.
QString GetBotMemory();
QString GetBotMemory(const QString& statusFile);

// The mean echo time to the exchange's API host as "40 ms", "< 1 мс" when it answered within a millisecond, or "null"
// when it did not answer. Blocks for up to 30 s while ping runs, unless
// `stop` (asked meanwhile) ends ping first, which also gives "null". The runner is platform::runProgram unless a test
// passes its own.
using ProgramRunner = std::function<platform::ProgramResult(const platform::ProgramRun&)>;
QString PingBirzaAPI(const QString& birza, const std::function<bool()>& stop = {});
QString PingBirzaAPI(const QString& birza, const ProgramRunner& runner, const std::function<bool()>& stop = {});

// Records the time of the pair just finished (index from 0 in the run) and, after the last pair, of the run; writes
// lblSpeedValPair and its hint in MainStatus and the pair's entry of SLValutnayaParaStatus.
void UpdateStatusTimeProcessing(const QString& pair, int index, const QDateTime& pairStart, const QDateTime& runStart);

// True when at least 10 whole minutes lie between earlier and later (wall-clock values).
bool WorkingTimeElapsed(const QDateTime& earlier, const QDateTime& later);
