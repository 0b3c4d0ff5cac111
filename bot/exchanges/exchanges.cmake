# Sources of exchange access in botengine: the endpoint table, signing, the transport of each exchange.
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
target_sources(botengine PRIVATE
    exchanges/AccountRequests.cpp
    exchanges/ActiveBirza.cpp
    exchanges/ApiResend.cpp
    exchanges/Binance.cpp
    exchanges/Endpoints.cpp
    exchanges/ExchangeClock.cpp
    exchanges/Hitbtc.cpp
    exchanges/Kuna.cpp
    exchanges/PrivateRequest.cpp
    exchanges/Signing.cpp
    exchanges/Transport.cpp
    exchanges/Yobit.cpp
    exchanges/AnswerJson.cpp
    exchanges/PairTables.cpp
    exchanges/Limits.cpp
    exchanges/BalanceParsers.cpp
    exchanges/OrderRequests.cpp
    exchanges/OrderCancel.cpp
    exchanges/OrderStatus.cpp
    trading/BalanceValuation.cpp
    exchanges/Activation.cpp
    exchanges/ActivationApi.cpp
    exchanges/ActivationHooks.cpp
    exchanges/ActivationRecord.cpp
)
target_link_libraries(botengine PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
