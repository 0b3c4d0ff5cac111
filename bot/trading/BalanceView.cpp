#include "trading/BalanceView.h"

void NoVisibleNullBalance()
{
    // The balance window's rows are laid out here once that window exists.
}
