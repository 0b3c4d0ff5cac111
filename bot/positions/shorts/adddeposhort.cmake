# Adding deposit to an active short: the command and its figures (botengine), and its two windows (botui).
target_sources(botengine PRIVATE
    positions/shorts/AddDepoShort.cpp
)
target_sources(botui PRIVATE
    ui/positions/FormAddDepoShort.cpp
)
