#include "positions/ShortCycle.h"

// Placeholder bodies until the short cycle lands.
namespace positions {

int ShortOrderBuyOrSell(const QString&, const QString&, const QString&)
{
    return 0;
}
bool ShortOrderSellReexamination(const QString&, const QString&, const QString&, bool)
{
    return false;
}
void DisableOrderBuyShort(const QString&, const QString&, const QString&) {}
bool GetShortToLongSwitch(const QString&, const QString&, const QString&)
{
    return false;
}

} // namespace positions
