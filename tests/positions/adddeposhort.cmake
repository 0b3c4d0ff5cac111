# Adding deposit to an active short: the figures and the command against the fake exchange (test_engine), and its
# two windows (test_ui).
target_sources(test_engine PRIVATE
    positions/AddDepoShortTest.cpp
)
target_sources(test_ui PRIVATE
    ui/AddDepoShortWindowTest.cpp
)
