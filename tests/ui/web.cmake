# The web status page and its server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_sources(test_ui PRIVATE
    ui/WebPageTest.cpp
    ui/WebServerTest.cpp
)
target_link_libraries(test_ui PRIVATE PkgConfig::CPPHTTPLIB)
