# Tests of the current-price window's engine side.
target_sources(test_engine PRIVATE
    trading/CurrentPriceWindowTest.cpp
)
