# Tests of exchange access in test_engine.
target_sources(test_engine PRIVATE
    exchanges/AccountRequestsTest.cpp
    exchanges/ActiveBirzaTest.cpp
    exchanges/ApiResendTest.cpp
    exchanges/EndpointsTest.cpp
    exchanges/ExchangeClockTest.cpp
    exchanges/ExchangeTestFixture.cpp
    exchanges/FakeExchangeTest.cpp
    exchanges/FakeExchangeLayoutTest.cpp
    exchanges/SigningTest.cpp
    exchanges/TransportTest.cpp
    exchanges/WaitsTest.cpp
    exchanges/ReferenceTestFixture.cpp
    exchanges/PairTablesTest.cpp
    exchanges/LimitsTest.cpp
    exchanges/BalanceParsersTest.cpp
    exchanges/BalanceValuationTest.cpp
    exchanges/OrderTestFixture.cpp
    exchanges/OrderCancelTest.cpp
    exchanges/OrderStatusTest.cpp
    exchanges/ActivationTest.cpp
    exchanges/PlacedIdsTest.cpp
    exchanges/NoSecretOutsideHeaderTest.cpp
    exchanges/YobitAnswersTest.cpp
)
