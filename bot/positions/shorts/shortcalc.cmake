# The short calculator's figures, the short orders window's fill and the trailing-stop hints of the pair windows
# (botengine).
target_sources(botengine PRIVATE
    positions/shorts/ShortEmulation.cpp
    settings/TrailingStopMinProfit.cpp
)
