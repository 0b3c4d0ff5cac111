# The running-pair editor TFormEditValPairFly and what it shares with the pair window's controls (botui).
target_sources(botui PRIVATE
    ui/settings/pairs/EditValPairFlyHandlers.cpp
    ui/settings/pairs/EditValPairFlySave.cpp
    ui/settings/pairs/FormEditValPairFly.cpp
    ui/settings/pairs/PairControls.cpp
)
