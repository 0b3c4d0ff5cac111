#pragma once
// The automatic update: the work of the auto-update thread. While the remote service offers another version and
// [core] AutoUpdate is "true", it downloads the archive into update/, installs it only when its detached signature
// verifies under [core] AutoUpdateKeyFile and the version the archive carries in its entry "version.txt" is the one
// offered and newer than the running program (an archive refused for its size, signature or version is removed),
// writes update/update.sh, hands the exchange over (park, Stop), and
// starts the script, which replaces the files once the program has ended. A failed attempt counts five minutes
// down in the new-version label and tries again.
// Threads: the auto-update thread runs the rounds; one mutex orders a replaced thread's last round with the next.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <functional>

#include "services/http/Waits.h"

namespace autoupdate {

// Before the next attempt after a failure.
inline constexpr int RetryMs = 300000;

// The state of one auto-update thread between its passes.
class AutoUpdater
{
public:
    // `recorderNames`: the pump recorders' program names, which the update script stops with the program.
    explicit AutoUpdater(QStringList recorderNames) : m_recorderNames(std::move(recorderNames)) {}

    // One pass: an attempt, or one second of the countdown; then the one-second pause that `stop` cuts short.
    void pass(const http::StopTest& stop);

    // One attempt with its consequences: on success the program hands over to the script and ends.
    void AutoUpdateCheck();
    // Download, signature, unpacking, script: true when the script is written.
    bool AutoUpdateDownload();

    int TimeRemain = 0;
    bool ErrorAutoUpdate = false;

private:
    void retryLater();
    QStringList m_recorderNames;
    bool m_noKeyLogged = false;
};

// The longest wait for the trading thread to park before Stop is pressed (30 s; settable for tests).
std::chrono::milliseconds parkWait();
void setParkWait(std::chrono::milliseconds wait);

// Starts the written script on its own (/bin/sh with the script's path, no shell command line); true when it
// started. Tests replace it; nullptr restores the real one.
using ScriptStarter = std::function<bool(const QString& scriptPath)>;
void setScriptStarter(ScriptStarter starter);

// The current program files into update/OldVersion/<version>/, under the names this folder runs them by; the
// attached database as a whole copy that opens as TRADEBD.FDB again.
void saveOldVersion(const QString& version);

// Installs the rounds into the auto-update thread's hook (at program start), with the pump recorders' names.
void installAutoUpdate(const QStringList& recorderNames);

} // namespace autoupdate
