# Sources of the local-database layer (Firebird), the data module, the database-error path and the accessor frame
# in botengine. No Firebird header leaves database/fb/, so the client library stays a private dependency.
find_package(Firebird REQUIRED)
target_sources(botengine PRIVATE
    database/Accessor.cpp
    database/AccessorPrefetch.cpp
    database/LimitAccessors.cpp
    database/PairAccessors.cpp
    database/PriceAccessors.cpp
    database/PumpAccessors.cpp
    database/OrderAccessors.cpp
    database/OrderLookupAccessors.cpp
    database/OrderJournal.cpp
    database/ShortAccessors.cpp
    database/PumpTableAccessors.cpp
    database/NotificationSwitchAccessors.cpp
    database/TradingCyclePairs.cpp
    database/BaseDatabase.cpp
    database/ApiKeys.cpp
    database/BalanceHistory.cpp
    database/FreezeDepoAccessors.cpp
    database/ColumnUpkeep.cpp
    database/PriceRows.cpp
    database/Schema.cpp
    database/SchemaSync.cpp
    database/fb/Database.cpp
    database/fb/Environment.cpp
    database/fb/Error.cpp
    database/fb/Query.cpp
    database/fb/SqlParams.cpp
    database/fb/WriteStamps.cpp
    database/fb/Transaction.cpp
    database/DataModule.cpp
    database/DatabaseError.cpp
)
target_link_libraries(botengine PRIVATE Firebird::fbclient)
# Database upkeep: backup archives (libzip), sweep and compression, housekeeping deletions.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_sources(botengine PRIVATE
    database/Backup.cpp
    database/Housekeeping.cpp
    settings/Rebuild.cpp
    database/Sweep.cpp
)
target_link_libraries(botengine PRIVATE PkgConfig::LIBZIP)
