# The tests' fake exchange as a process of its own (fake_exchange), for trying the program as it ships against it;
# test-only, never installed. The binary lands at <build>/tests/fake_exchange.
add_executable(fake_exchange
    fakeserver/main.cpp
    fakeserver/ControlServer.cpp
    fakeserver/FakeStateJson.cpp
)
target_link_libraries(fake_exchange PRIVATE enginesupport korvex_policy)

# Its tests start it as a process and speak to both of its ports.
add_executable(test_fakeserver
    fakeserver/FakeExchangeCommandTest.cpp
    fakeserver/FakeExchangeProcess.cpp
)
target_compile_definitions(test_fakeserver PRIVATE FAKE_EXCHANGE_PROGRAM="$<TARGET_FILE:fake_exchange>")
target_link_libraries(test_fakeserver PRIVATE testsupport Qt6::Core PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto
    GTest::gtest_main korvex_policy)
add_dependencies(test_fakeserver fake_exchange)
korvex_suite_tests(test_fakeserver)
