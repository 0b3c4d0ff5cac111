#pragma once
// The pieces of the start-up sequence that decide without windows: the connected-exchanges text, the New Year
// picture's date test, the date-text test of the regional check, the [core] numbers read at start-up, and the calls
// into other parts of the program that the start-up makes (each empty until that part installs it).
// Any thread; the calls sit behind a mutex and are run outside it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace startup {

// The non-empty names of the exchange list, in list order, joined by ", ".
QString connectedBirzaText(const QStringList& names);

// Whether 1 January of the next year is 12 whole days away or less.
bool newYearNear(const QDateTime& now);

// True when the date-time text holds no weekday abbreviation, no "AM" or "PM" and no "/": the day log is named
// after the date and the program reads its own date texts back.
bool dateTextAllowed(const QString& text);

// A whole number from [core]; a value that is not one gives the default and one log line naming the key, so a
// mistyped setting never stops the start-up half way.
qint64 coreNumber(QStringView key, qint64 defaultValue);

struct Hooks
{
    std::function<void()> pressStart;                          // btnStart's click
    std::function<bool(const QString& host, int port)> startWebServer; // true when it listens
    std::function<void()> startClockThread;                    // the bot's working-time clock, lowest priority
    std::function<void()> showActiveBirzaDialog;               // TFormActiveBirza, modal: the user picks an exchange
    std::function<void()> showSettingUnit;                     // TSettingUnit, modal: the user enters the API keys
};
void setHooks(Hooks hooks);
Hooks hooks();

// A finding of this start that the active exchange does not answer: the key check's tries got no answer at all, or
// one request ran out of its time-out in silence. Asking again would only cost the time-outs once more, so the
// start-up's check of the exchange takes the finding (its reason) instead. Empty when none stands.
void noteExchangeOutOfReach(const QString& reason);
QString exchangeOutOfReach();
// Returns the finding and forgets it.
QString takeExchangeOutOfReach();

} // namespace startup

namespace startup {

// Step 4, the monitor program of the program folder (`exeName` in the system's form, "Halvert.exe"): missing, already
// running, or started without a shell and seen in the process list within monitorWait() (30 s), else not seen.
// On the window thread the windows keep painting while it waits.
enum class MonitorStart { Missing, AlreadyRunning, Started, NotSeen };
MonitorStart startMonitor(const QString& exeName);
void setMonitorWait(std::chrono::milliseconds wait);
std::chrono::milliseconds monitorWait();

} // namespace startup
