# The short calculator's figures, the short orders window's fill, the deposit percent helpers and the trailing-stop
# hints (test_engine).
target_sources(test_engine PRIVATE
    positions/ShortEmulationTest.cpp
    settings/TrailingStopMinProfitTest.cpp
    trading/DepoPercentTest.cpp
)
