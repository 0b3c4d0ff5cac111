#include "ui/ProgramSetup.h"

#include "database/PumpAccessors.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/ShortActivation.h"
#include "positions/ShortClose.h"
#include "positions/SoldOrders.h"
#include "pump/PumpBands.h"
#include "services/Globals.h"
#include "services/Messengers.h"
#include "services/StartupSteps.h"
#include "services/http/InternetCheck.h"
#include "trading/CurrentPriceWindow.h"
#include "trading/FirstSell.h"
#include "trading/FreezePair.h"
#include "trading/OpenOrdersGrid.h"
#include "trading/OpenOrdersTable.h"
#include "trading/OrderBuyParts.h"
#include "trading/Repurchase.h"
#include "trading/StopLossCheck.h"
#include "trading/TickerStatistics.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/StartupRunner.h"
#include "ui/main/WindowRegistry.h"

namespace ui {

void installProgram(WindowRegistry& windows)
{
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
    // The main window's Start owns every worker thread, the start-up's clock thread among them.
    startup::Hooks startupHooks = startup::hooks();
    startupHooks.startClockThread = [&windows] { windows.home().startStop().threads().startClock(); };
    startupHooks.pressStart = [&windows] { windows.home().startStop().press(StartStop::Press::Start); };
    startup::setHooks(std::move(startupHooks));
    startup::installWindowHooks();
    applyHomeFormAffinity();
}

} // namespace ui
