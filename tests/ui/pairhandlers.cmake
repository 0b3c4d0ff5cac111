# The pair settings window's option handlers and deleting (test_ui).
target_sources(test_ui PRIVATE ui/SeveralPairHandlersTest.cpp)
