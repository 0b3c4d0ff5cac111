# Tests of the fill check and the booking of buy fills.
target_sources(test_engine PRIVATE
    trading/TrashOrdersTest.cpp
    trading/BuyFillBookingTest.cpp
    trading/FillCommissionTest.cpp
    trading/ExmoPartFillTest.cpp
    trading/FillAnswersTest.cpp
)
