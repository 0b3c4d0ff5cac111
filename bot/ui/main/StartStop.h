#pragma once
// The Start and Stop buttons of the main window (btnStartClick, btnStopClick) and the one way a press reaches them:
// a click, the start-up's autorun, the web page's command and the auto-update all queue here, so that a press that
// arrives while a handler processes its events waits until that handler has finished and never runs inside it.
// GUI thread only; the thread-control object it owns is touched by this thread only.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <deque>
#include <functional>
#include <memory>

#include "trading/threads/WorkerThreads.h"

namespace startstop {

// The calls Start and Stop make into code of other parts (pump threads and settings, the interpreter check, the
// local database, the balance refresh). Each empty member keeps its default.
struct Hooks
{
    std::function<void()> connectDatabase;                         // throws when DBASELOCAL_BD cannot connect
    std::function<bool()> pythonPresent;                           // the interpreter of the pump recorders
    std::function<void()> PumpClearInfoValue;                      // nothing by default
    std::function<void(const QStringList&)> PumpAddValParTablePUMP; // nothing by default
    std::function<bool()> PumpSettingsEdit;                        // false by default
    std::function<bool(int band)> pumpThreadExists;                // Pump0_100 .. Pump400_500 exist; false
    std::function<void(bool createThreads)> StartPumpPotok;        // nothing by default
    std::function<void(const QString& birza)> UpdateUserBalanceRepeat;
    std::function<void()> processEvents;
};
void setHooks(Hooks hooks);
// The hooks set so far, so that an owner adds its members to them.
Hooks installedHooks();

} // namespace startstop

class StartStop
{
public:
    explicit StartStop(std::unique_ptr<WorkerThreads> threads = nullptr);
    ~StartStop();

    WorkerThreads& threads() { return *m_threads; }

    void btnStartClick();
    void btnStopClick();

    enum class Press { Start, Stop, StartOrStop, StartIfStopped, StopIfRunning };
    // A press on the GUI thread: runs now, or after the handler that runs already; `finished` is called once it has
    // run (StartOrStop decides by BotRunning when it runs; StartIfStopped and StopIfRunning, a press of what a page
    // showed, do nothing when the bot is already so). No exception leaves it: a failure ends stopped, with a box.
    void press(Press which, std::function<void()> finished = {});
    bool handlerRunning() const { return m_running; }
    int pendingPresses() const { return static_cast<int>(m_pending.size()); }

private:
    void run(Press which);
    void pumpStart(const QString& birza);
    void endStopped();
    void failed(const QString& what);

    std::unique_ptr<WorkerThreads> m_threads;
    bool m_running = false;
    std::deque<std::pair<Press, std::function<void()>>> m_pending;
};
