# Tests of the re-purchase and the cancels of buy orders.
target_sources(test_engine PRIVATE
    trading/BuyOrderCancelTest.cpp
    trading/DepoLimitCancelTest.cpp
    trading/RepurchaseTest.cpp
)
