# The running-pair editor TFormEditValPairFly (test_ui).
target_sources(test_ui PRIVATE ui/EditValPairFlyTest.cpp ui/EditValPairFlySaveTest.cpp)
