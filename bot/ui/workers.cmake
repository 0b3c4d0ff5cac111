# Windows of the worker threads (the critical-error window), in botui.
target_sources(botui PRIVATE
    ui/startup/CriticalErrorForm.cpp
)
