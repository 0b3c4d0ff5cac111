# The web status page and its server, in botui.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
target_sources(botui PRIVATE
    ui/web/ConnectionGate.cpp
    ui/web/WebPage.cpp
    ui/web/WebRouter.cpp
    ui/web/WebServer.cpp
)
target_link_libraries(botui PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::Crypto)
