# Sources of the HTTP request layer in botengine.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_sources(botengine PRIVATE
    services/http/BareHost.cpp
    services/http/Client.cpp
    services/http/Echo.cpp
    services/http/Failure.cpp
    services/http/InternetCheck.cpp
    services/http/NewVersionDownload.cpp
    services/http/Proxy.cpp
    services/http/RateLimit.cpp
    services/http/RedactUrl.cpp
    services/http/Request.cpp
    services/http/TechnicalAnalysis.cpp
    services/http/UserWait.cpp
    services/http/Waits.cpp
)
target_link_libraries(botengine PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
