#include "ui/ProgramSetup.h"

#include "pump/PumpBooking.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpScripts.h"
#include "pump/PumpSettings.h"
#include "pump/PumpStart.h"
#include "pump/PumpStreams.h"
#include "pump/PumpThreads.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Hooks.h"
#include "services/StartupSteps.h"
#include "services/notifications/Messengers.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/threads/EngineSetup.h"
#include "ui/QtTranslations.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/StartupRunner.h"
// The settings window.
#include "exchanges/PairTables.h"
#include "services/views/UiBridge.h"
#include "ui/settings/SettingUnit.h"
// The active-exchange dialog.
#include "ui/settings/FormActiveBirza.h"

namespace ui {

void installProgram(WindowRegistry& windows)
{
    installQtTranslations();
    installEngineHooks();

    messengers::installSendNotification();
    setPumpProcessesStop(KillPumpProcesses, pump::pumpProcessNames());
    installPumpStreamHooks();
    installPumpSettingsHooks();
    // The pump part sits above the order routine, so its booking is installed here rather than with the engine's.
    pump::installPumpBookingHooks();
    installPumpThreadHooks(windows);
    // The main window's Start owns every worker thread, the start-up's clock thread among them.
    startup::Hooks startupHooks = startup::hooks();
    startupHooks.startClockThread = [&windows] { windows.home().startStop().threads().startClock(); };
    startupHooks.pressStart = [&windows] { windows.home().startStop().press(StartStop::Press::Start); };
    // The settings window, modal, for the API keys the start-up or an exchange reference asks for (from whichever
    // thread asks).
    const auto showSettingUnit = [&windows] {
        uiBridge().runOnGuiThread([&windows] { windows.settingUnit().open(true); });
    };
    startupHooks.showSettingUnit = showSettingUnit;
    // The active-exchange dialog, modal, when no exchange is enabled.
    startupHooks.showActiveBirzaDialog = [&windows] {
        uiBridge().runOnGuiThread([&windows] { windows.activeBirza().exec(); });
    };
    setApiSettingsWindowHook(showSettingUnit);
    startup::setHooks(std::move(startupHooks));
    startup::installWindowHooks();
    applyHomeFormAffinity();
    // Every hook is in place now; a missing one ends the program here rather than answer its fallback later.
    hookroll::requireAll();
}

void installPumpStreamHooks()
{
    pump::installPumpStreamHooks();
    startstop::Hooks hooks = startstop::installedHooks();
    hooks.pythonPresent = [] { return pump::checkPython() == pump::PythonCheck::Ready; };
    startstop::setHooks(std::move(hooks));
}

void installPumpThreadHooks(WindowRegistry& windows)
{
    startstop::Hooks hooks = startstop::installedHooks();
    hooks.pumpThreadExists = [](int band) { return pump::bandThreadExists(band); };
    hooks.StartPumpPotok = [](bool createThreads) { StartPumpPotok(createThreads); };
    startstop::setHooks(std::move(hooks));
    // The exit stops and joins the band threads with the other worker threads.
    windows.home().startStop().threads().setMoreThreads([] { return pump::bandThreads(); });
}

void installPumpSettingsHooks()
{
    pump::installSeveralPairPumpHooks();
    startstop::Hooks hooks = startstop::installedHooks();
    hooks.PumpClearInfoValue = [] { pump::PumpClearInfoValue(ActiveBirzaName.get()); };
    hooks.PumpAddValParTablePUMP = [](const QStringList& pairs) {
        pump::PumpAddValParTablePUMP(pairs, ActiveBirzaName.get());
    };
    // A save of the pump settings asks the next start for new pump threads; that start clears it.
    hooks.PumpSettingsEdit = [] { return PumpSettingsEdit.exchange(false); };
    startstop::setHooks(std::move(hooks));
}

} // namespace ui
