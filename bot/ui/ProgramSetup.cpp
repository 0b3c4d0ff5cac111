#include "ui/ProgramSetup.h"

#include "pump/PumpBands.h"
#include "services/Globals.h"
#include "services/Messengers.h"
#include "services/StartupSteps.h"
#include "trading/EngineSetup.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/StartupRunner.h"
#include "ui/main/WindowRegistry.h"

namespace ui {

void installProgram(WindowRegistry& windows)
{
    installEngineHooks();

    messengers::installSendNotification();
    pump::installOpenOrdersPumpHooks();
    // The main window's Start owns every worker thread, the start-up's clock thread among them.
    startup::Hooks startupHooks = startup::hooks();
    startupHooks.startClockThread = [&windows] { windows.home().startStop().threads().startClock(); };
    startupHooks.pressStart = [&windows] { windows.home().startStop().press(StartStop::Press::Start); };
    startup::setHooks(std::move(startupHooks));
    startup::installWindowHooks();
    applyHomeFormAffinity();
}

} // namespace ui
