# Sources of exchange access in botengine: the endpoint table, signing, the transport of each exchange.
find_package(OpenSSL REQUIRED)
target_sources(botengine PRIVATE
    exchanges/Endpoints.cpp
    exchanges/Signing.cpp
)
target_link_libraries(botengine PRIVATE OpenSSL::Crypto)
