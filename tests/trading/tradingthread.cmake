# Tests of the tradingthread share (test_engine).
target_sources(test_engine PRIVATE trading/TradingThreadTest.cpp)
target_sources(test_engine PRIVATE trading/TradingThreadModelTest.cpp)
target_sources(test_engine PRIVATE trading/RunRequestWeightTest.cpp)
