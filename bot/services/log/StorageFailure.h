#pragma once
// What the program does when the disk takes nothing more: the database or the day log cannot be written, or the
// free space is at the warning threshold before a run. Trading stops as the Stop button stops it, and the user is
// told by a box and the messengers. Any thread; the once-flag is an atomic, nothing else is kept.

#include <QtCore/qstring.h>

class SettingsWriteError;

namespace services {

enum class StorageFailure { Database, DayLog, FreeSpace, Settings };

// Clears BotRunning at once (no new order goes out while the window thread catches up), has the windows press Stop
// and show the box, logs the line and sends the messengers the text on a thread of their own. The user is told each
// time this stops a running bot, otherwise only the first time. Returns at once.
void storageWriteFailed(StorageFailure what, const QString& folder, const QString& reason);

// A settings write that could not be made: the storage failure of conf.conf's folder.
void settingsWriteFailed(const SettingsWriteError& error);

// The reason shown for a write the disk refused with `error` (errno).
QString writeFailureReason(int error);

// An engine message of a write to the database file that failed (a full disk, a read-only file or mount).
bool isDatabaseWriteFailure(const QString& engineText);
// The reason shown for such a message.
QString databaseWriteFailureReason(const QString& engineText);

// The check before each run and at start-up: false, after storageWriteFailed, while [FreeSpaceDrive] Enabled is
// "true" and no more than FreeSpaceCheckValue MB are free on the program's drive. True when the check is off, the
// free space is unknown or the threshold does not convert (the housekeeping reports that setting).
bool enoughFreeSpaceToTrade();

// Tests: the next failure tells the user again.
void resetStorageFailureForTest();

} // namespace services
