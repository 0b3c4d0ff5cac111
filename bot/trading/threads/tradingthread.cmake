# The trading thread, its run frame and the resend patterns, in botengine.
target_sources(botengine PRIVATE
    trading/threads/TradingThread.cpp
    trading/threads/ResendPatterns.cpp
)
