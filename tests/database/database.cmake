# Tests of the local-database layer in test_engine, and the database fixtures.
target_sources(test_engine PRIVATE
    database/AccessorTest.cpp
    database/FreezeDepoAccessorsTest.cpp
    database/PriceAccessorsTest.cpp
    database/PairAccessorsTest.cpp
    database/AccessorReportsTest.cpp
    database/PumpAccessorsTest.cpp
    database/OrderAccessorsTest.cpp
    database/OrderLookupAccessorsTest.cpp
    database/ShortAccessorsTest.cpp
    database/PumpTableAccessorsTest.cpp
    database/NotificationSwitchAccessorsTest.cpp
    database/TradingCyclePairsTest.cpp
    database/DataModuleTest.cpp
    database/DatabaseErrorTest.cpp
    database/BalanceHistoryTest.cpp
    database/ColumnUpkeepTest.cpp
    database/FailureRecoveryTest.cpp
    database/FbQueryTest.cpp
    database/SchemaSyncTest.cpp
    database/SchemaTest.cpp
    database/PriceRowsTest.cpp
    database/DatabaseEdgeCasesTest.cpp
    database/BalanceHistoryRowsTest.cpp
)
target_sources(enginesupport PRIVATE
    support/LogAssert.cpp
    support/TempDatabase.cpp
)
# Database upkeep: backup archives (read back with libzip), sweep and compression, housekeeping deletions.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_sources(test_engine PRIVATE
    database/BackupTest.cpp
    database/SweepTest.cpp
    database/HousekeepingTest.cpp
    database/RebuildTest.cpp
)
target_link_libraries(test_engine PRIVATE PkgConfig::LIBZIP)
# The download server of archives (update archive, icon archive), built with libzip.
target_sources(enginesupport PRIVATE support/ArchiveServer.cpp)
target_link_libraries(enginesupport PRIVATE PkgConfig::LIBZIP)
