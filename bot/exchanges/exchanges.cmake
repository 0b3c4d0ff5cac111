# Sources of exchange access in botengine: the endpoint table, signing, the transport of each exchange.
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
target_sources(botengine PRIVATE
    exchanges/orders/AccountRequests.cpp
    exchanges/ActiveBirza.cpp
    exchanges/ApiResend.cpp
    exchanges/Binance.cpp
    exchanges/Endpoints.cpp
    exchanges/ExchangeClock.cpp
    exchanges/FundsWait.cpp
    exchanges/Hitbtc.cpp
    exchanges/Kuna.cpp
    exchanges/PrivateRequest.cpp
    exchanges/Signing.cpp
    exchanges/Transport.cpp
    exchanges/Yobit.cpp
    exchanges/AnswerJson.cpp
    exchanges/PairTables.cpp
    exchanges/Limits.cpp
    exchanges/orders/BalanceParsers.cpp
    exchanges/orders/OrderRequests.cpp
    exchanges/orders/OrderCancel.cpp
    exchanges/orders/OrderStatus.cpp
    exchanges/orders/OrderState.cpp
    exchanges/orders/HitbtcOrders.cpp
    trading/openorders/BalanceValuation.cpp
    exchanges/Activation.cpp
    exchanges/ActivationApi.cpp
    exchanges/ActivationHooks.cpp
    exchanges/ActivationRecord.cpp
)
target_link_libraries(botengine PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
