# Sources of the local-database layer (Firebird), the data module, the database-error path and the accessor frame
# in botengine. No Firebird header leaves database/fb/, so the client library stays a private dependency.
find_package(Firebird REQUIRED)
target_sources(botengine PRIVATE
    database/Accessor.cpp
    database/AccessorPrefetch.cpp
    database/accessors/LimitAccessors.cpp
    database/accessors/PairAccessors.cpp
    database/accessors/PendingPrices.cpp
    database/accessors/PriceAccessors.cpp
    database/accessors/PumpAccessors.cpp
    database/accessors/OrderAccessors.cpp
    database/accessors/OrderLookupAccessors.cpp
    database/accessors/OrderJournal.cpp
    database/accessors/NonceReserve.cpp
    database/accessors/ShortAccessors.cpp
    database/accessors/PumpTableAccessors.cpp
    database/accessors/NotificationSwitchAccessors.cpp
    database/accessors/TradingCyclePairs.cpp
    database/upkeep/BaseDatabase.cpp
    database/accessors/ApiKeys.cpp
    database/accessors/BalanceHistory.cpp
    database/accessors/FreezeDepoAccessors.cpp
    database/upkeep/ColumnUpkeep.cpp
    database/accessors/PriceRows.cpp
    database/upkeep/Schema.cpp
    database/upkeep/SchemaSync.cpp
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
    database/upkeep/Backup.cpp
    database/upkeep/Housekeeping.cpp
    settings/Rebuild.cpp
    database/upkeep/Sweep.cpp
)
target_link_libraries(botengine PRIVATE PkgConfig::LIBZIP)
