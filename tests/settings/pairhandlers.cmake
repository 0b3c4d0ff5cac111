# The pair window's texts and the values it stores at once (test_engine).
target_sources(test_engine PRIVATE settings/SeveralPairTextsTest.cpp)
target_sources(test_engine PRIVATE settings/SeveralPairHooksTest.cpp)
