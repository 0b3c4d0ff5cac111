// The program block of bot: the application, its hint timings, the main window, the event loop.
// The program takes no command-line options; whatever it is given is ignored.
#include <QApplication>
#include <QTimer>

#include "database/fb/Environment.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/TermSignal.h"
#include "services/notifications/AudioNotification.h"
#include "trading/threads/AutoUpdate.h"
#include "ui/HintTimings.h"
#include "ui/ProgramSetup.h"
#include "ui/QtAudioOutput.h"
#include "ui/WindowPlacement.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/StartupRunner.h"

int main(int argc, char* argv[])
{
    fb::prepareEnvironment(); // before any database call and before any thread starts
    QApplication application(argc, argv);
    ui::installHintTimings(application);
    ui::keepWindowsOnScreen(application);
    BotPath.set(services::programFolder());
    QtAudioOutput audio;
    setAudioOutput(&audio);
    WindowRegistry windows;
    // Before the start-up opens the database, so that the engine keeps this handler in its chain.
    fb::keepAttachmentsOnSignals();
    services::catchTermSignal(
        &windows.home(), [&windows] { homeexit::endOnTermSignal(windows.home()); }, homeexit::ExitTermSignal);
    autoupdate::installAutoUpdate(pump::pumpProcessNames());
    ui::installProgram(windows);
    // Off unless the environment of a test or timing program asks for it.
    startup::installTestDrive(windows);
    windows.home().show();
    // The start-up sequence runs once the main window has been shown (it also starts the sound notices).
    QTimer::singleShot(0, &windows.home(), [&windows] { startup::runStartup(windows); });
    const int status = QApplication::exec();
    setAudioOutput(nullptr);
    return status;
}
