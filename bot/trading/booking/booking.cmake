# Fill check, set-aside orders and the booking of buy fills, in botengine.
target_sources(botengine PRIVATE
    trading/booking/TrashOrders.cpp
    trading/booking/FillRequests.cpp
    trading/booking/BuyFillBooking.cpp
    trading/booking/ExmoPartFill.cpp
    trading/booking/FillCommission.cpp
    trading/booking/FillAnswers.cpp
)
