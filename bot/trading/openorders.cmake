# The open-order parser and the refreshes with resends, in botengine.
target_sources(botengine PRIVATE
    trading/OpenOrdersParsing.cpp
    trading/BalanceView.cpp
)
target_sources(botengine PRIVATE trading/OpenOrdersRefresh.cpp)
