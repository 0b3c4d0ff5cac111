#include "trading/threads/EngineSetup.h"

#include "database/accessors/PumpAccessors.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "positions/ManualOrderEdits.h"
#include "positions/SoldOrders.h"
#include "positions/shorts/ShortActivation.h"
#include "positions/shorts/ShortClose.h"
#include "services/http/InternetCheck.h"
#include "services/notifications/Messengers.h"
#include "trading/booking/FreezePair.h"
#include "trading/booking/Repurchase.h"
#include "trading/booking/StopLossCheck.h"
#include "trading/openorders/OpenOrdersGrid.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/openorders/OrderBuyParts.h"
#include "trading/ordercreate/FirstSell.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"

void installEngineHooks()
{
    http::setPumpEnabledHook(&GetPumpEnabled);
    messengers::setNonceHook(&GetNonceBirza);
    installTickerStatistics();
    installOpenOrdersTable();
    installFirstSell();
    installCurrentPriceWindow();
    positions::installStopLossTrailing();
    virtualorders::installVirtualOrders();
    openordersgrid::installOpenOrdersGrid();
    pairfreeze::installFreezingValutnayaPara();
    installRepurchase();
    stoploss::installStopLossCheck();
    installOrderBuyParts();
}
