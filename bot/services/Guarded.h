#pragma once
// A value that several threads share, reached only under its own mutex.

#include <mutex>
#include <utility>

template <typename T>
class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // A copy taken under the lock.
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Runs f on the value under the lock and returns its result by value: for a read or change that must be whole.
    // A reference f returns is copied, so none escapes the lock.
    template <typename F>
    auto with(F&& f)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(m_value);
    }

    template <typename F>
    auto with(F&& f) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(std::as_const(m_value));
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
