# Stop loss, trailing stop and short positions, in botengine.
target_sources(botengine PRIVATE
    positions/Announcement.cpp
    positions/BnbFees.cpp
    positions/BnbPurchase.cpp
    positions/ShortLadder.cpp
    positions/ShortReads.cpp
    positions/ShortRecords.cpp
    positions/StopLossCommon.cpp
    positions/StopLossPrices.cpp
    positions/TrailingStop.cpp
    positions/SoldOrders.cpp
    positions/Profit.cpp
    positions/StopLossInstall.cpp
)
