# Tests of the HTTP request layer in test_engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
target_sources(enginesupport PRIVATE
    support/FakeExchange.cpp
    support/FakeExchangeBinance.cpp
    support/FakeExchangeExmo.cpp
    support/FakeExchangeHitbtc.cpp
    support/FakeExchangeKuna.cpp
    support/FakeExchangeLayout.cpp
    support/FakeExchangeYobit.cpp
    support/FakeExchangeOrders.cpp
    support/LoopbackHttpServer.cpp
    support/SocksPeers.cpp
    support/TestCertificate.cpp
)
target_link_libraries(enginesupport PUBLIC PkgConfig::CPPHTTPLIB PRIVATE OpenSSL::SSL OpenSSL::Crypto)
target_sources(test_engine PRIVATE
    services/http/ClientTest.cpp
    services/http/EchoTest.cpp
    services/http/HttpTestFixture.cpp
    services/http/InternetCheckTest.cpp
    services/http/NewVersionDownloadTest.cpp
    services/http/ProxyFaultTest.cpp
    services/http/ProxyListTest.cpp
    services/http/ProxyRequestTest.cpp
    services/http/RateLimitTest.cpp
    services/http/RedactUrlTest.cpp
    services/http/RequestTest.cpp
    services/http/TechnicalAnalysisTest.cpp
)
