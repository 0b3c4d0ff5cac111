# Order placement (OrderCreate) and its side routines, in botengine.
target_sources(botengine PRIVATE
    trading/ordercreate/OrderCreate.cpp
    trading/ordercreate/OrderCreateChecks.cpp
    trading/ordercreate/OrderCreateRequest.cpp
    trading/ordercreate/OrderCreateSide.cpp
    positions/shorts/FormAddDepoShort.cpp
    trading/ordercreate/OrderCreateOutcome.cpp
    trading/ordercreate/OrderCreateLookup.cpp
    trading/ordercreate/OrderCreateBooking.cpp
    trading/ordercreate/OrderCreateMarket.cpp
    trading/ordercreate/OrderBookingRows.cpp
    trading/booking/OrderBookingHooks.cpp
    trading/ordercreate/OrderMinimalSell.cpp
    trading/ordercreate/OrderCreateRemainder.cpp
    trading/ordercreate/OrderCreateBookingSell.cpp
)
# First sale and balance adjustments.
target_sources(botengine PRIVATE
    trading/ordercreate/FirstSell.cpp
    trading/commands/BalanceAdjust.cpp
)
