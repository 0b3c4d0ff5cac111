# Re-purchase and cancellation of hanging buy orders, single cancels, deposit-limit cancels, in botengine.
target_sources(botengine PRIVATE
    trading/openorders/BuyOrderCancel.cpp
    trading/openorders/DepoLimitCancel.cpp
    trading/booking/Repurchase.cpp
)
