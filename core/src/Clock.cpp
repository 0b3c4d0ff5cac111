/*
 * Gives the current time, from the system clock or from one test value held in an atomic. localNow
 * reads through utcMsecs, so a time set for a test reaches local time as well.
 */
#include "core/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>

namespace core::clock {

namespace {
// Means that no test time is set; being the smallest value, it leaves 0 and times before 1970
// usable in tests.
constexpr std::int64_t kSystemClock = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_testTime{kSystemClock};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division cuts toward zero, so one is taken off for a negative inexact result: -1 / 1000
    // gives -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace

std::int64_t utcMsecs()
{
    const std::int64_t test = g_testTime.load(std::memory_order_relaxed);
    if (test != kSystemClock)
        return test;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DateTime localNow()
{
    const std::int64_t msecs = utcMsecs();
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(msecs, 1000));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    DateTime result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    // A leap second reported as 60 becomes 59.
    result.second = parts.tm_sec == 60 ? 59 : parts.tm_sec;
    // Not negative before 1970 either: -1 gives -1 + 1000 = 999.
    result.msec = static_cast<int>(msecs - floorDiv(msecs, 1000) * 1000);
    return result;
}

void setUtcForTest(std::int64_t utcMsecs)
{
    g_testTime.store(utcMsecs, std::memory_order_relaxed);
}

void setLocalForTest(const DateTime& local)
{
    std::tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // Lets mktime work out whether summer time applies.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    setUtcForTest(static_cast<std::int64_t>(seconds) * 1000 + local.msec);
}

void advanceForTest(std::int64_t msecs)
{
    std::int64_t current = g_testTime.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the step is added to the newest value; without a test
    // time nothing changes.
    while (current != kSystemClock &&
           !g_testTime.compare_exchange_weak(current, current + msecs, std::memory_order_relaxed)) {
    }
}

void resetForTest()
{
    g_testTime.store(kSystemClock, std::memory_order_relaxed);
}

} // namespace core::clock
