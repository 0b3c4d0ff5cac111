#pragma once
// The program's fixed date and time texts: "dd.MM.yyyy" and "H:mm:ss", whatever the user's locale.
// Date-times here are wall-clock values without a time zone, as the program stores and shows them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Export.h"

namespace core {

struct DateTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The local wall-clock time now from the program's clock (core/Clock.h), read from one sample, so date and
// time of day always agree.
CORE_EXPORT DateTime localNow();

CORE_EXPORT std::string formatDate(const DateTime& value);     // "dd.MM.yyyy"
CORE_EXPORT std::string formatTime(const DateTime& value);     // "H:mm:ss"
CORE_EXPORT std::string formatDateTime(const DateTime& value); // "dd.MM.yyyy H:mm:ss"
// formatDateTime's text written into `out` without allocating (grids read thousands of dates a refresh); returns
// its length, at most DateTimeTextCapacity - 1, with a terminating NUL after it.
inline constexpr std::size_t DateTimeTextCapacity = 48;
CORE_EXPORT std::size_t writeDateTime(const DateTime& value, char (&out)[DateTimeTextCapacity]);
// File-name forms: "ddMMyyyy" (day logs); the date-time text without blanks, ":" and "." (backup archives);
// "yyyyMMddHHmmss" with every part but the year in two digits.
CORE_EXPORT std::string formatDateDigits(const DateTime& value);
CORE_EXPORT std::string formatDateTimeDigits(const DateTime& value);
CORE_EXPORT std::string formatStamp(const DateTime& value);

// Reads "dd.MM.yyyy" optionally followed by one blank and "H:mm" or "H:mm:ss" (one or two hour digits).
// Empty result for anything else, including impossible dates such as 31.02.2026.
CORE_EXPORT std::optional<DateTime> parseDateTime(std::string_view text);

// Milliseconds since 1970-01-01 00:00 of the wall-clock value, counted as if it were UTC, and back.
CORE_EXPORT std::int64_t toNaiveMsecs(const DateTime& value);
CORE_EXPORT DateTime fromNaiveMsecs(std::int64_t msecs);

} // namespace core
