#include "trading/threads/EngineSetup.h"

#include "database/accessors/PumpAccessors.h"
#include "exchanges/ExchangeClock.h"
#include "services/http/InternetCheck.h"
#include "services/notifications/Messengers.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"

void installEngineHooks()
{
    http::setPumpEnabledHook(&GetPumpEnabled);
    messengers::setNonceHook(&GetNonceBirza);
    installTickerStatistics();
    installOpenOrdersTable();
    installCurrentPriceWindow();
    installRepurchase();
}
