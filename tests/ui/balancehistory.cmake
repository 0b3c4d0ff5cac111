# The balance-history windows and the Binance BNB fee windows (test_ui).
target_sources(test_ui PRIVATE ui/FormMyBalanceTest.cpp ui/BnbWindowsTest.cpp)
