# The trading thread, its run frame and the resend patterns, in botengine.
target_sources(botengine PRIVATE
    trading/TradingThread.cpp
    trading/ResendPatterns.cpp
)
