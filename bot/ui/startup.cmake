# The start-up window, the help window and the contact window.
target_sources(botui PRIVATE
    ui/main/AboutForm.cpp
    ui/main/FAQStatusForm.cpp
    ui/main/StartupRunner.cpp
    ui/main/WebFAQForm.cpp
)
# The start-up sequence's own pieces run in the engine.
target_sources(botengine PRIVATE services/StartupSteps.cpp services/StartupSequence.cpp)
