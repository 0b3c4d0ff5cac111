# The open-order parser and the refreshes with resends, in botengine.
target_sources(botengine PRIVATE
    trading/OpenOrdersParsing.cpp
    trading/BalanceView.cpp
    trading/BalanceIcons.cpp
)
target_sources(botengine PRIVATE trading/OpenOrdersRefresh.cpp)
# The open-orders grid of the main window: its read, row looks and the SG header, in botengine.
target_sources(botengine PRIVATE trading/OpenOrdersGrid.cpp)
