# Tests of the open-orders table, the automatic cancellation of long buy orders and the buy-order lists.
target_sources(test_engine PRIVATE
    trading/BuyOrderListsTest.cpp
    trading/AutoCancelBuyTest.cpp
    trading/OpenOrdersTableTest.cpp
)
# The one cancel-and-confirm step.
target_sources(test_engine PRIVATE trading/CancelConfirmTest.cpp)
