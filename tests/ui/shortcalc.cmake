# The short calculator and its ladder table opened from the pair editor, and the editor's trailing-stop hints
# (test_ui).
target_sources(test_ui PRIVATE ui/ShortEmulationWindowsTest.cpp)
