# Tests of the short close and the freeze pass.
target_sources(test_engine PRIVATE
    positions/ShortCloseTest.cpp
    positions/FreezePassTest.cpp
)
