# The open-orders table, the automatic cancellation of long buy orders and the buy-order lists, in botengine.
target_sources(botengine PRIVATE
    trading/openorders/BuyOrderLists.cpp
    trading/openorders/AutoCancelBuy.cpp
    trading/openorders/OpenOrdersTable.cpp
)
# The one cancel-and-confirm step, shared by the order routines.
target_sources(botengine PRIVATE trading/openorders/CancelConfirm.cpp)
