#pragma once
// A value that worker threads write and a window shows: one mutex, a revision counted per write, and one listener
// told of each write (under the mutex, so that no call is in flight once the listener is removed). The listener
// must only take note (set a flag, post one event); it never waits.
// Any thread; the mutex guards the value, the listener and the revision.

#include <cstdint>
#include <mutex>
#include <utility>

class WatchListener
{
public:
    virtual ~WatchListener();
    virtual void changed() = 0;
};

template <typename T> class Watched
{
public:
    Watched() = default;
    explicit Watched(T value) : m_value(std::move(value)) {}
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Reads under the lock; a reference f returns is copied.
    template <typename F> auto read(F&& f) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(std::as_const(m_value));
    }

    // Changes the value whole under the lock, counts the write and tells the listener.
    template <typename F> auto write(F&& f)
    {
        std::lock_guard lock(m_mutex);
        struct Notify
        {
            Watched& self;
            ~Notify()
            {
                ++self.m_revision;
                if (self.m_listener)
                    self.m_listener->changed();
            }
        } notify{*this};
        return std::forward<F>(f)(m_value);
    }

    // As write, for a change that may come to nothing: `f` returns whether it changed the value, and only a change
    // is counted and told.
    template <typename F> bool writeIf(F&& f)
    {
        std::lock_guard lock(m_mutex);
        if (!std::forward<F>(f)(m_value))
            return false;
        ++m_revision;
        if (m_listener)
            m_listener->changed();
        return true;
    }

    void set(T value)
    {
        write([&](T& current) { current = std::move(value); });
    }

    std::uint64_t revision() const
    {
        std::lock_guard lock(m_mutex);
        return m_revision;
    }

    // One listener at a time; nullptr removes it. Once this returns, the old listener is not called any more.
    void setListener(WatchListener* listener)
    {
        std::lock_guard lock(m_mutex);
        m_listener = listener;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
    std::uint64_t m_revision = 0;
    WatchListener* m_listener = nullptr;
};
