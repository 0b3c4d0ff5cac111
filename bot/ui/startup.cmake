# The start-up window, the help window and the contact window.
target_sources(botui PRIVATE
    ui/startup/AboutForm.cpp
    ui/startup/FAQStatusForm.cpp
    ui/startup/StartupRunner.cpp
    ui/startup/WebFAQForm.cpp
)
# The environment switches by which a test or a timing program drives the program it starts (StartupRunner.h):
# compiled into the builds with the tests only, so a shipped program trusts no certificate authority, skips no
# pause and answers no box because its environment says so.
if(KORVEX_TESTS)
    set_property(SOURCE ui/startup/StartupRunner.cpp APPEND PROPERTY COMPILE_DEFINITIONS KORVEX_TEST_SWITCHES)
    target_sources(botui PRIVATE ui/startup/TestDriver.cpp)
endif()
# The start-up sequence's own pieces run in the engine.
target_sources(botengine PRIVATE services/StartupSteps.cpp)
