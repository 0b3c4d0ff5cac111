# Tests of the user notifications in test_engine.
target_sources(test_engine PRIVATE
    services/AudioNotificationTest.cpp
    services/FreeSpaceTest.cpp
    services/MessengersTest.cpp
    services/RemoteServiceTest.cpp
    services/WorkerUtilitiesTest.cpp
)
