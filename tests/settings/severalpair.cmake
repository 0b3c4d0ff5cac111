# The pair settings window's engine side (test_engine).
target_sources(test_engine PRIVATE settings/SeveralPairRulesTest.cpp)
