# The pair settings window's option handlers and deleting (botui).
target_sources(botui PRIVATE ui/settings/SeveralPairHandlers.cpp ui/settings/SeveralPairDelete.cpp)
