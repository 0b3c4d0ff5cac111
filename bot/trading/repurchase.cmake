# Re-purchase and cancellation of hanging buy orders, single cancels, deposit-limit cancels, in botengine.
target_sources(botengine PRIVATE
    trading/BuyOrderCancel.cpp
    trading/DepoLimitCancel.cpp
    trading/Repurchase.cpp
)
