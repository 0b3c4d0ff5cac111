# Tests of the local-database layer in test_engine, and the database fixtures.
target_sources(test_engine PRIVATE
    database/AccessorTest.cpp
    database/DataModuleTest.cpp
    database/DatabaseErrorTest.cpp
    database/FbQueryTest.cpp
)
target_sources(enginesupport PRIVATE
    support/LogAssert.cpp
    support/TempDatabase.cpp
)
