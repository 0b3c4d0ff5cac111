// The bookkeeping of a placed "minimal" sell order.

#include "trading/OrderMinimal.h"

void OrderMinimalSell(const QString& pair, const QString& orderId, const QString& birza)
{
    (void)pair;
    (void)orderId;
    (void)birza;
}
