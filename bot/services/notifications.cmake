# Sources of the user notifications in botengine: messengers and SMS, sound, free space, storage failures, remote service settings,
# the post-update notice.
target_sources(botengine PRIVATE
    services/AudioNotification.cpp
    services/FreeSpace.cpp
    services/Messengers.cpp
    services/OnlineWait.cpp
    database/RemoteService.cpp
    services/StorageFailure.cpp
    services/UpdateNotice.cpp
    trading/WorkerUtilities.cpp
)
