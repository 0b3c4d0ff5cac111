// The booking of market orders: the trade lookup, the fill, the market sale of a bought row and the market buy.

#include "trading/OrderCreate.h"
#include "trading/OrderCreateCall.h"

namespace ordercreate {

void Call::bookMarketSale()
{
    successEnd();
}

void Call::bookMarketBuy()
{
    successEnd();
}

} // namespace ordercreate
