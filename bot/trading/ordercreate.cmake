# Order placement (OrderCreate) and its side routines, in botengine.
target_sources(botengine PRIVATE
    trading/OrderCreate.cpp
    trading/OrderCreateChecks.cpp
    trading/OrderCreateRequest.cpp
    trading/OrderCreateSide.cpp
    positions/FormAddDepoShort.cpp
    trading/OrderCreateOutcome.cpp
    trading/OrderCreateLookup.cpp
    trading/OrderCreateBooking.cpp
    trading/OrderCreateMarket.cpp
    trading/OrderBookingRows.cpp
    exchanges/OrderBookingHooks.cpp
    trading/OrderMinimalSell.cpp
    trading/OrderCreateRemainder.cpp
    trading/OrderCreateBookingSell.cpp
)
# First sale and balance adjustments.
target_sources(botengine PRIVATE
    trading/FirstSell.cpp
    trading/BalanceAdjust.cpp
)
