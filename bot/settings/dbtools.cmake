# The database clearings and the technical-analysis requests, in botengine.
target_sources(botengine PRIVATE
    database/upkeep/DatabaseClearing.cpp
    settings/TechAnaliz.cpp
)
