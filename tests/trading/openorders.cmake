# Tests of the open-order parser and the refreshes with resends.
target_sources(test_engine PRIVATE
    trading/OpenOrdersParsingTest.cpp
)
target_sources(test_engine PRIVATE trading/OpenOrdersRefreshTest.cpp)
