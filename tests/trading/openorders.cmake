# Tests of the open-order parser and the refreshes with resends.
target_sources(test_engine PRIVATE
    trading/OpenOrdersParsingTest.cpp
)
# Tests of the balance panel.
target_sources(test_engine PRIVATE
    trading/BalanceViewTest.cpp
)
