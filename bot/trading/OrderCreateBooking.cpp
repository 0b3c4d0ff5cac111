// The booking of placed limit orders: the buy and sell rows of ORDERBUY, ORDERBUYSHORT and MINIMAL.

#include "trading/OrderCreate.h"
#include "trading/OrderCreateCall.h"

namespace ordercreate {

void Call::book()
{
    if (InType == u"buy")
        bookBuy();
    else if (InType == u"sell")
        bookSell();
    else if (InType == u"market_sell")
        bookMarketSale();
    else if (InType == u"market_buy")
        bookMarketBuy();
    else
        successEnd();
}

void Call::bookBuy()
{
    successEnd();
}

void Call::bookSell()
{
    SellBoughtOrder = false;
    SellTypeMinimal = false;
    successEnd();
}

void Call::bookingFailed(const QString& price, const QString& amount)
{
    (void)price;
    (void)amount;
    OrderCreateOK = false;
}

} // namespace ordercreate
