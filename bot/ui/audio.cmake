# The Qt Multimedia backend of the sound notifications in botui.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
target_sources(botui PRIVATE ui/QtAudioOutput.cpp)
target_link_libraries(botui PRIVATE Qt6::Multimedia)
