# Tests of the open-order parser and the refreshes with resends.
target_sources(test_engine PRIVATE
    trading/OpenOrdersParsingTest.cpp
)
target_sources(test_engine PRIVATE trading/OpenOrdersRefreshTest.cpp)
# Tests of the balance panel and the coin icons.
target_sources(test_engine PRIVATE
    trading/BalanceViewTest.cpp
    trading/BalanceIconsTest.cpp
)
target_sources(test_engine PRIVATE trading/OpenOrdersGridTest.cpp)
