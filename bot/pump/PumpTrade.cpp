#include "pump/PumpTrade.h"

#include <stdexcept>

namespace pump {

void PumpPotokTrade(const QString& threadName, const QString&)
{
    // Not reachable yet: no band thread runs before the trade step exists.
    throw std::logic_error("pump trade step is not available (" + threadName.toStdString() + ")");
}

} // namespace pump
