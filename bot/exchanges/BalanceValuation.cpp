#include "exchanges/BalanceValuation.h"

// Placeholders until the valuation is built: no total, no virtual pairs, no rates.
void GetMyBalanceAll(const QString&, const QString&) {}
void InitializationVirtualValPair(const QString&) {}
double GetBTCUSDPrice(const QString&)
{
    return 0;
}
double GetRUBUSDPrice()
{
    return 0;
}
