# The order history's reads, row outcomes and popup commands, and the hand-made sale of a history row (test_engine).
target_sources(test_engine PRIVATE trading/OrderHistoryTest.cpp trading/ManualOrderSellTest.cpp)
