# Stop loss, trailing stop and short positions, in botengine.
target_sources(botengine PRIVATE
    positions/Announcement.cpp
    positions/BnbFees.cpp
    positions/BnbPurchase.cpp
    positions/shorts/ShortLadder.cpp
    positions/shorts/ShortReads.cpp
    positions/shorts/ShortRecords.cpp
    positions/StopLossCommon.cpp
    positions/StopLossPrices.cpp
    positions/TrailingStop.cpp
    positions/SoldOrders.cpp
    positions/Profit.cpp
)
