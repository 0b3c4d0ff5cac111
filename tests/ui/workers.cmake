# Windows of the worker threads (the critical-error window).
target_sources(test_ui PRIVATE
    ui/CriticalErrorFormTest.cpp
)
