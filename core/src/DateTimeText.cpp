/*
 * Turns wall-clock values into the program's fixed texts, reads such texts back and converts
 * values to and from a millisecond count. formatDateTime and formatDateTimeDigits both rest on
 * writeDateTime, which sets ordinary digits by hand and leaves unusual values to snprintf. Parsing
 * moves one position through the text from left to right and checks ranges before it returns a
 * value; the formatters print the fields unchecked. The texts carry no milliseconds, so a value
 * read back has msec 0.
 */
#include "core/DateTimeText.h"

#include "core/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace core {

namespace {

constexpr std::int64_t kMsecsPerDay = 86'400'000;

// ok() knows month lengths and leap years: 29.02.2024 passes, 29.02.2023 does not. The year bound
// also shuts out "0000", which readNumber accepts.
bool validDate(int year, int month, int day)
{
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    return year >= 1 && year <= 9999 && ymd.ok();
}

// Reads 1 to maxDigits decimal digits at pos; advances pos.
std::optional<int> readNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits)
{
    int value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    // pos has already moved past the digits read and is not put back; parseDateTime gives up at
    // once on an empty result.
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

// Steps over c only when it stands at pos; the end of the text counts as a mismatch and leaves pos
// alone.
bool expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

DateTime localNow()
{
    return clock::localNow();
}

std::string formatDate(const DateTime& value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", value.day, value.month, value.year);
    return buffer;
}

std::string formatTime(const DateTime& value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", value.hour, value.minute, value.second);
    return buffer;
}

std::string formatDateTime(const DateTime& value)
{
    char buffer[DateTimeTextCapacity];
    return std::string(buffer, writeDateTime(value, buffer));
}

std::size_t writeDateTime(const DateTime& value, char (&out)[DateTimeTextCapacity])
{
    // The digit writer below needs non-negative numbers that fit their width. These are limits of
    // width, not of the calendar: hour 99 still takes the quick path.
    const bool usual = value.day >= 0 && value.day <= 99 && value.month >= 0 && value.month <= 99 && value.year >= 0 &&
                       value.year <= 9999 && value.hour >= 0 && value.hour <= 99 && value.minute >= 0 &&
                       value.minute <= 99 && value.second >= 0 && value.second <= 99;
    if (!usual) {
        const int length = std::snprintf(out, sizeof out, "%02d.%02d.%04d %d:%02d:%02d", value.day, value.month,
                                         value.year, value.hour, value.minute, value.second);
        // snprintf returns the length it wanted, which may exceed the buffer, so the result is cut
        // to what was really written.
        return length < 0 ? 0 : std::min<std::size_t>(std::size_t(length), sizeof out - 1);
    }
    char* p = out;
    const auto digits = [&p](int number, int width) {
        // Fills from the last digit backwards: 7 in width 2 writes '7', then '0', which reads
        // "07".
        for (int k = width - 1; k >= 0; --k, number /= 10)
            p[k] = char('0' + number % 10);
        p += width;
    };
    digits(value.day, 2);
    *p++ = '.';
    digits(value.month, 2);
    *p++ = '.';
    digits(value.year, 4);
    *p++ = ' ';
    // The hour has no leading zero: 9 takes one character, 10 takes two.
    digits(value.hour, value.hour >= 10 ? 2 : 1);
    *p++ = ':';
    digits(value.minute, 2);
    *p++ = ':';
    digits(value.second, 2);
    *p = '\0';
    return std::size_t(p - out);
}

std::string formatDateDigits(const DateTime& value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%04d", value.day, value.month, value.year);
    return buffer;
}

std::string formatDateTimeDigits(const DateTime& value)
{
    std::string text = formatDateTime(value);
    // The hour keeps its single digit: "05.03.2026 9:07:08" becomes "0503202690708", so the length
    // varies.
    std::erase_if(text, [](char c) { return c == ' ' || c == ':' || c == '.'; });
    return text;
}

std::string formatStamp(const DateTime& value)
{
    char buffer[32];
    // Largest unit first and zero-padded, so stamps with four-digit years sort as text in time
    // order.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", value.year, value.month, value.day, value.hour,
                  value.minute, value.second);
    return buffer;
}

std::optional<DateTime> parseDateTime(std::string_view text)
{
    std::size_t pos = 0;
    DateTime result;
    // Day and month may have one digit: "1.2.2026" reads as 01.02.2026.
    const auto day = readNumber(text, pos, 1, 2);
    if (!day || !expect(text, pos, '.'))
        return std::nullopt;
    const auto month = readNumber(text, pos, 1, 2);
    if (!month || !expect(text, pos, '.'))
        return std::nullopt;
    const auto year = readNumber(text, pos, 4, 4);
    if (!year || !validDate(*year, *month, *day))
        return std::nullopt;
    result.day = *day;
    result.month = *month;
    result.year = *year;
    // A date alone means midnight, as the time fields keep their zero defaults.
    if (pos == text.size())
        return result;

    if (!expect(text, pos, ' '))
        return std::nullopt;
    const auto hour = readNumber(text, pos, 1, 2);
    if (!hour || !expect(text, pos, ':'))
        return std::nullopt;
    const auto minute = readNumber(text, pos, 2, 2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // Text ending after the minutes leaves the seconds at 0; anything else there must be ":" and
    // two digits.
    if (pos < text.size()) {
        if (!expect(text, pos, ':'))
            return std::nullopt;
        const auto parsed = readNumber(text, pos, 2, 2);
        if (!parsed)
            return std::nullopt;
        second = *parsed;
    }
    // Leftover text, even one trailing blank, fails the whole parse. Upper bounds are enough,
    // since readNumber yields no negative number.
    if (pos != text.size() || *hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    result.hour = *hour;
    result.minute = *minute;
    result.second = second;
    return result;
}

std::int64_t toNaiveMsecs(const DateTime& value)
{
    using namespace std::chrono;
    const sys_days days{year{value.year} / month{static_cast<unsigned>(value.month)} /
                        day{static_cast<unsigned>(value.day)}};
    // The hour is widened first, so the sum runs in 64 bits. 1970-01-02 1:00 gives 86,400,000 +
    // 3,600,000 = 90,000,000.
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * kMsecsPerDay +
           ((static_cast<std::int64_t>(value.hour) * 60 + value.minute) * 60 + value.second) * 1000 + value.msec;
}

DateTime fromNaiveMsecs(std::int64_t msecs)
{
    using namespace std::chrono;
    std::int64_t dayNumber = msecs / kMsecsPerDay;
    std::int64_t rest = msecs % kMsecsPerDay;
    // Before 1970 the remainder comes out negative, so a day is borrowed: -1 becomes day -1 with
    // 86,399,999 left, which is 31.12.1969 23:59:59.999.
    if (rest < 0) {
        rest += kMsecsPerDay;
        --dayNumber;
    }
    const year_month_day ymd{sys_days{days{dayNumber}}};
    DateTime result;
    result.year = static_cast<int>(ymd.year());
    result.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    result.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    result.msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    result.second = static_cast<int>(rest % 60);
    rest /= 60;
    result.minute = static_cast<int>(rest % 60);
    result.hour = static_cast<int>(rest / 60);
    return result;
}

} // namespace core
