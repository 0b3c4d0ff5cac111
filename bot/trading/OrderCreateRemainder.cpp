// What follows the booked sell of a bought row: the bought-order notification and the fee remainder.

#include "trading/OrderCreate.h"
#include "trading/OrderCreateCall.h"

namespace ordercreate {

void Call::boughtOrderNotice() {}

void Call::feeRemainder() {}

} // namespace ordercreate
