# Fill check, set-aside orders and the booking of buy fills, in botengine.
target_sources(botengine PRIVATE
    trading/TrashOrders.cpp
    trading/FillRequests.cpp
    trading/BuyFillBooking.cpp
)
