# Tests of the manual edit windows (test_ui).
target_sources(test_ui PRIVATE
    ui/ManualEditValuesTest.cpp
    ui/ManualEditWindowsTest.cpp
)
# The windows reached from the grid's menu against the fake exchange (needs the order-creation fixture).
target_sources(test_ui PRIVATE
    ui/ManualEditFromMenuTest.cpp
    trading/OrderCreateFixture.cpp
)
