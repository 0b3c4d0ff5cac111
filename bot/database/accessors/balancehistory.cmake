# The balance-history window's reads and figures (botengine).
target_sources(botengine PRIVATE
    database/accessors/BalanceHistoryReads.cpp
)
