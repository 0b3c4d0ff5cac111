# The running-pair editor's engine side (test_engine).
target_sources(test_engine PRIVATE settings/EditValPairFlyTest.cpp)
