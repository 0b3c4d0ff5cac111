# The open-order parser and the refreshes with resends, in botengine.
target_sources(botengine PRIVATE
    trading/openorders/OpenOrdersParsing.cpp
    trading/openorders/BalanceView.cpp
    trading/openorders/BalanceIcons.cpp
)
target_sources(botengine PRIVATE trading/openorders/OpenOrdersRefresh.cpp)
# The open-orders grid of the main window: its read, row looks and the SG header, in botengine.
target_sources(botengine PRIVATE trading/openorders/OpenOrdersGrid.cpp)
