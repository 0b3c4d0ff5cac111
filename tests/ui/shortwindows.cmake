# The short orders window and the dialog that ends an active short (test_ui).
target_sources(test_ui PRIVATE ui/ShortWindowsTest.cpp)
