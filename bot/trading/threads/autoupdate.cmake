# The automatic update in botengine: the signature check of downloaded code, the update script and the rounds of
# the auto-update thread.
target_sources(botengine PRIVATE
    services/SignatureCheck.cpp
    trading/threads/UpdateScript.cpp
    trading/threads/AutoUpdate.cpp
)
