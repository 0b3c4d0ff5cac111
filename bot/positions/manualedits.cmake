# The hand-made edits of open orders, in botengine.
target_sources(botengine PRIVATE
    positions/ManualOrderEdits.cpp
)
