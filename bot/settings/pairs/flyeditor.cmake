# The running-pair editor's engine side: the row to control states, the row and last-buy reads (botengine).
target_sources(botengine PRIVATE settings/pairs/EditValPairFly.cpp)
