# Tests of the short positions' records and ladder arithmetic.
target_sources(test_engine PRIVATE
    positions/AnnouncementTest.cpp
    positions/BnbFeesTest.cpp
    positions/BnbPurchaseTest.cpp
    positions/ShortLadderTest.cpp
    positions/ShortRecordsTest.cpp
)
target_sources(test_engine PRIVATE
    positions/StopLossFixture.cpp
    positions/StopLossPricesTest.cpp
)
target_sources(test_engine PRIVATE
    positions/TrailingStopTest.cpp
)
target_sources(test_engine PRIVATE
    positions/SoldOrdersProfitTest.cpp
)
target_sources(test_engine PRIVATE
    positions/ExchangeStepsTest.cpp
)
