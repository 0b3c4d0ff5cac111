/*
 * Connects the program's modules at run time. The http and messenger code receive their pump check
 * and nonce source as function pointers, and the trading and position modules are then set up
 * through their own install functions, one after another. Nothing is computed here and no result
 * is returned.
 */
#include "trading/EngineSetup.h"

#include "database/PumpAccessors.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/ManualOrderEdits.h"
#include "positions/ShortActivation.h"
#include "positions/ShortClose.h"
#include "positions/SoldOrders.h"
#include "services/Messengers.h"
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

void installEngineHooks()
{
    // Both hooks take the function's address: GetPumpEnabled and GetNonceBirza do not run here,
    // only when the code holding the hook calls them.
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
    manualedits::installManualOrderEdits();
}
