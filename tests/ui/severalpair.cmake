# The pair settings window (test_ui).
target_sources(test_ui PRIVATE ui/FormSeveralPairTest.cpp)
# Saving the pair strategy, the mass-edit picker and the calculator (test_ui).
target_sources(test_ui PRIVATE ui/SeveralPairSaveTest.cpp)
