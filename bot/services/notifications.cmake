# Sources of the user notifications in botengine: messengers and SMS, sound, free space, remote service settings,
# the post-update notice.
target_sources(botengine PRIVATE
    services/Messengers.cpp
    services/OnlineWait.cpp
)
