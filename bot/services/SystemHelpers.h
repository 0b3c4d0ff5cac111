#pragma once
// Questions and changes that the program puts to the operating system: the monitor's heartbeat, autorun at login,
// the rights the program needs, service state, memory trimming. No state of their own; safe on any thread.
// Every routine turns a system failure into its false result and logs nothing.

#include <QtCore/qstring.h>

#include <cstdint>

// Writes the current date-time for the outside monitor: [monitoring] LastCheck, or LastCheck + the active
// exchange's name when several exchanges run ([core] MultiBirza is "true"). A failed write is dropped.
void SetMonitoringLastCheck();
// The same for what runs many times a minute (the trading run's pair step and its end, the idle main window's
// timer): written only when this process's last heartbeat into this program folder is `everyMs` old or older, so
// that none pays a synced write of the whole settings file each second.
void SetMonitoringLastCheckAtMostEvery(std::int64_t everyMs);
// How old a heartbeat may grow while the program runs.
constexpr std::int64_t MonitoringHeartbeatEveryMs = 10000;

// Autorun at login as an XDG autostart entry "Korvex Autorun.desktop" in $XDG_CONFIG_HOME/autostart
// ($HOME/.config/autostart when unset). mode "add" writes it, "del" removes it (false when there was none),
// "exist" asks for it; another mode gives false.
bool AutorunBot(const QString& mode);

// The program formats and reads its own numbers whatever the user's locale, so the separator check always passes.
bool DecimalSeparatorNotPoint();

// The administrator test: true when the process may create and remove files in its own program folder.
// Both arguments are kept for the callers and not used on Linux.
bool SetPrivilege(bool enable, const QString& name);

// True when the systemd unit of that name is active ("systemctl is-active"); false for a name that is not a unit
// name, when systemctl is missing or fails, or when it gives no answer within 5 s.
bool ServiceRunning(const QString& name);

// The history export writes .xlsx files itself, so no spreadsheet program is needed.
bool ExcelInstalled();

// Hands the allocator's free memory back to the system.
void TrimWorkingSetMemory();
