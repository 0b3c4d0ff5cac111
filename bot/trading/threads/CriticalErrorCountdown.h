#pragma once
// The countdown of the critical-error window, apart from the widget: nine seconds shown as "00:09" .. "00:01",
// then the restart arrangements and the end of the process with a failure status, so that a service manager (or
// the outside monitor, through the heartbeat set a year back) brings the bot back.
// Threads: the GUI thread (the window's timer); tests drive it directly.

#include <QtCore/qstring.h>

#include <functional>

class CriticalErrorCountdown
{
public:
    // The exit status of the end: a critical error is a failure.
    static constexpr int ExitStatus = 1;

    // `endProcess` ends the process with the status (flushes and _exit when empty).
    explicit CriticalErrorCountdown(std::function<void(int)> endProcess = {});

    // FormShow: starts at 9 seconds and gives "00:09"; false (nothing changes) while a countdown runs already.
    bool start();
    bool running() const { return m_running; }
    QString timerText() const { return m_text; }

    // One step of the timer: the next text, or at 0 the end (which returns only when endProcess does).
    void step();

private:
    void finish();

    std::function<void(int)> m_endProcess;
    quint16 TimerValue = 0;
    bool m_running = false;
    QString m_text;
};
