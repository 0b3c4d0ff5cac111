# The Qt sound backend against a PulseAudio server of the test's own.
find_package(Qt6 REQUIRED COMPONENTS Multimedia Test)
target_sources(test_ui PRIVATE ui/QtAudioOutputTest.cpp)
target_link_libraries(test_ui PRIVATE Qt6::Multimedia Qt6::Test)
