// The program block of bot: the application, its hint timings, the main window, the event loop.
// The program takes no command-line options; whatever it is given is ignored.
#include <QApplication>
#include <QTimer>

#include "database/PumpAccessors.h"
#include "database/fb/Environment.h"
#include "exchanges/ExchangeClock.h"
#include "positions/ShortActivation.h"
#include "positions/SoldOrders.h"
#include "positions/ShortClose.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "pump/PumpBands.h"
#include "services/AudioNotification.h"
#include "services/Globals.h"
#include "services/Messengers.h"
#include "services/ProgramFolder.h"
#include "services/StartupSteps.h"
#include "services/http/InternetCheck.h"
#include "trading/CurrentPriceWindow.h"
#include "trading/FirstSell.h"
#include "trading/FreezePair.h"
#include "trading/OpenOrdersGrid.h"
#include "trading/OpenOrdersTable.h"
#include "trading/Repurchase.h"
#include "trading/OrderBuyParts.h"
#include "trading/StopLossCheck.h"
#include "trading/TickerStatistics.h"
#include "ui/HintTimings.h"
#include "ui/QtAudioOutput.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/StartupRunner.h"
#include "ui/main/WindowRegistry.h"

int main(int argc, char* argv[])
{
    fb::prepareEnvironment(); // before any database call and before any thread starts
    QApplication application(argc, argv);
    ui::installHintTimings(application);
    BotPath.set(services::programFolder());
    http::setPumpEnabledHook(&GetPumpEnabled);
    messengers::setNonceHook(&GetNonceBirza);
    installTickerStatistics();
    installOpenOrdersTable();
    installFirstSell();
    installCurrentPriceWindow();
    positions::installStopLossTrailing();
    positions::installShortActivation();
    virtualorders::installVirtualOrders();
    openordersgrid::installOpenOrdersGrid();
    pairfreeze::installFreezingValutnayaPara();
    installRepurchase();
    positions::installShortClose();
    stoploss::installStopLossCheck();
    installOrderBuyParts();

    messengers::installSendNotification();
    pump::installOpenOrdersPumpHooks();
    QtAudioOutput audio;
    setAudioOutput(&audio);
    WindowRegistry windows;
    // The main window's Start owns every worker thread, the start-up's clock thread among them.
    startup::Hooks startupHooks = startup::hooks();
    startupHooks.startClockThread = [&windows] { windows.home().startStop().threads().startClock(); };
    startupHooks.pressStart = [&windows] { windows.home().startStop().press(StartStop::Press::Start); };
    startup::setHooks(std::move(startupHooks));
    startup::installWindowHooks();
    startup::installTestDrive(windows);
    applyHomeFormAffinity();
    windows.home().show();
    // The start-up sequence runs once the main window has been shown (it also starts the sound notices).
    QTimer::singleShot(0, &windows.home(), [&windows] { startup::runStartup(windows); });
    const int status = QApplication::exec();
    setAudioOutput(nullptr);
    return status;
}
