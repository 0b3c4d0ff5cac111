# Sources of the user notifications in botengine: messengers and SMS, sound, free space, storage failures, remote service settings,
# the post-update notice.
target_sources(botengine PRIVATE
    services/notifications/AudioNotification.cpp
    services/log/FreeSpace.cpp
    services/notifications/Messengers.cpp
    services/OnlineWait.cpp
    database/RemoteService.cpp
    services/log/StorageFailure.cpp
    services/notifications/UpdateNotice.cpp
    trading/threads/WorkerUtilities.cpp
)
