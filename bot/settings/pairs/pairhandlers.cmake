# The pair window's texts, the two values it stores at once, and deleting a pair (botengine).
target_sources(botengine PRIVATE settings/pairs/SeveralPairTexts.cpp)
