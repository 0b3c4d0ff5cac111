# The pair settings window's engine side (test_engine).
target_sources(test_engine PRIVATE settings/SeveralPairRulesTest.cpp)
# The pair editors' record and its writes, and the TrailingStop and StopLoss calculator (test_engine).
target_sources(test_engine PRIVATE settings/PairRecordFormTest.cpp settings/TrailingStopEmulationTest.cpp)
