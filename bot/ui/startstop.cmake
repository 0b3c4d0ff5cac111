# Start and Stop, exit: sources of its own go here.
target_sources(botui PRIVATE
    ui/main/StartStop.cpp
    ui/main/HomeExit.cpp
)
