#pragma once
// SendNotification: the one entry through which engine code sends a message to the user's messengers. Until the
// messenger code installs its sender, the call does nothing; tests install a recording one.
// Any thread: the hook sits behind a mutex and is called outside it.

#include <QtCore/qstring.h>

#include <functional>
#include <mutex>
#include <utility>

using SendNotificationHook = std::function<void(const QString& text)>;

namespace notifications::detail {
inline std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}
inline SendNotificationHook& hook()
{
    static SendNotificationHook installed;
    return installed;
}
} // namespace notifications::detail

// Installs the sender; an empty function restores the silent default.
inline void setSendNotificationHook(SendNotificationHook hook)
{
    std::lock_guard lock(notifications::detail::hookMutex());
    notifications::detail::hook() = std::move(hook);
}

inline void SendNotification(const QString& text)
{
    SendNotificationHook hook;
    {
        std::lock_guard lock(notifications::detail::hookMutex());
        hook = notifications::detail::hook();
    }
    if (hook)
        hook(text);
}
