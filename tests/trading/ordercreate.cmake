# Tests of order placement and its side routines.
target_sources(test_engine PRIVATE
    trading/OrderCreateFixture.cpp
    trading/OrderCreateEntryTest.cpp
    trading/OrderCreateChecksTest.cpp
    trading/OrderCreateSideTest.cpp
    trading/OrderCreateFixedDepositTest.cpp
    trading/OrderCreateRequestTest.cpp
    trading/OrderCreateOutcomeTest.cpp
    trading/OrderCreateBookingTest.cpp
)
# First sale and balance adjustments.
target_sources(test_engine PRIVATE
    trading/BalanceAdjustTest.cpp
    trading/FirstSellTest.cpp
)
# Booking of market orders.
target_sources(test_engine PRIVATE
    trading/OrderCreateMarketTest.cpp
)
# The bookkeeping of a minimal sale and the fee remainder of a sold bought row.
target_sources(test_engine PRIVATE
    trading/OrderMinimalSellTest.cpp
)
