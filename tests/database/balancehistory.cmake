# The balance-history reads and figures (test_engine).
target_sources(test_engine PRIVATE database/BalanceHistoryReadsTest.cpp)
