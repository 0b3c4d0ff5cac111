#pragma once
// A count of timed operations and their summed time, cheap enough to stay on everywhere: two relaxed atomic adds per
// operation. A read taken while others add may pair a count with a sum one operation apart; figures need no more.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace core {

struct TimedCount
{
    std::uint64_t count = 0;
    std::chrono::nanoseconds time{0};
};

class TimeCounter
{
public:
    void add(std::chrono::nanoseconds time, std::uint64_t count = 1) noexcept
    {
        m_count.fetch_add(count, std::memory_order_relaxed);
        m_nanoseconds.fetch_add(time.count(), std::memory_order_relaxed);
    }
    TimedCount read() const noexcept
    {
        return {m_count.load(std::memory_order_relaxed),
                std::chrono::nanoseconds(m_nanoseconds.load(std::memory_order_relaxed))};
    }
    void reset() noexcept
    {
        m_count.store(0, std::memory_order_relaxed);
        m_nanoseconds.store(0, std::memory_order_relaxed);
    }

    // Adds the time from its construction to its end (an exception leaving included) and `count` operations.
    class Scope
    {
    public:
        explicit Scope(TimeCounter& counter, std::uint64_t count = 1) noexcept
            : m_counter(counter), m_count(count), m_start(std::chrono::steady_clock::now())
        {
        }
        ~Scope() { m_counter.add(std::chrono::steady_clock::now() - m_start, m_count); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TimeCounter& m_counter;
        std::uint64_t m_count;
        std::chrono::steady_clock::time_point m_start;
    };

private:
    std::atomic<std::uint64_t> m_count{0};
    std::atomic<std::int64_t> m_nanoseconds{0};
};

} // namespace core
