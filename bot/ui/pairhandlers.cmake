# The pair settings window's option handlers and deleting (botui).
target_sources(botui PRIVATE ui/settings/pairs/SeveralPairHandlers.cpp ui/settings/pairs/SeveralPairDelete.cpp)
