# Tests of the hand-made edits of open orders (test_engine).
target_sources(test_engine PRIVATE
    positions/ManualOrderEditsTest.cpp
)
