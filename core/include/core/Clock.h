#pragma once
// The one clock that every decision by time reads. Tests set or move it instead of sleeping.
// Thread-safe: the test time is one atomic value.

#include <cstdint>

#include "core/DateTimeText.h"
#include "core/Export.h"

namespace core::clock {

// Milliseconds since 1970-01-01 00:00 UTC: the system clock, or the test time when one is set.
CORE_EXPORT std::int64_t utcMsecs();

// The local wall-clock time of utcMsecs().
CORE_EXPORT DateTime localNow();

// Freezes the clock at a UTC instant, or at a local wall-clock time of this machine's time zone.
CORE_EXPORT void setUtcForTest(std::int64_t utcMsecs);
CORE_EXPORT void setLocalForTest(const DateTime& local);
// Moves a frozen clock on; has no effect on the system clock.
CORE_EXPORT void advanceForTest(std::int64_t msecs);
// Back to the system clock.
CORE_EXPORT void resetForTest();

} // namespace core::clock
