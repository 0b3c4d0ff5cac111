# The running-pair editor TFormEditValPairFly and what it shares with the pair window's controls (botui).
target_sources(botui PRIVATE
    ui/settings/EditValPairFlyHandlers.cpp
    ui/settings/EditValPairFlySave.cpp
    ui/settings/FormEditValPairFly.cpp
    ui/settings/PairControls.cpp
)
