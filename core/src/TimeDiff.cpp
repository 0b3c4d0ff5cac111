/*
 * Splits a span of time into days, hours, minutes and seconds and writes it as Russian text,
 * either in words or as a clock.
 */
#include "TimeDiff.h"

namespace core {

namespace {

// -1 gives -1 and -1000 also gives -1, while -1001 gives -2.
std::int64_t wholeSeconds(std::int64_t msecs)
{
    // Floor, so that a time before 1970 still counts whole seconds downwards.
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

std::string twoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
}

} // namespace

std::string timeDiffText(std::int64_t t1, std::int64_t t2, std::uint16_t mode, std::int32_t seconds)
{
    // Each time is floored before subtracting, so 1000 and 999 are one second apart. `seconds` of
    // 0 means "use the times".
    std::int64_t rest = seconds != 0 ? seconds : wholeSeconds(t1) - wholeSeconds(t2);
    const std::int64_t days = rest / 86400;
    rest -= days * 86400;
    const std::int64_t hours = rest / 3600;
    rest -= hours * 3600;
    const std::int64_t minutes = rest / 60;
    const std::int64_t secs = rest - minutes * 60;

    using std::to_string;
    if (mode == 0) {
        // Leading zero units are dropped, inner ones stay: 86400 gives "1 дн 0 час 0 мин 0 сек".
        if (days != 0)
            return to_string(days) + " дн " + to_string(hours) + " час " + to_string(minutes) + " мин " +
                   to_string(secs) + " сек";
        if (hours != 0)
            return to_string(hours) + " час " + to_string(minutes) + " мин " + to_string(secs) + " сек";
        if (minutes != 0)
            return to_string(minutes) + " мин " + to_string(secs) + " сек";
        const std::string text = to_string(secs) + " сек";
        // A span of zero seconds is shown as half a second.
        return text == "0 сек" ? "0.5 сек" : text;
    }
    if (mode == 1) {
        // 93784 seconds give "1 дн 02:03:04".
        const std::string clock = twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(secs);
        if (days != 0)
            return to_string(days) + " дн " + clock;
        if (hours != 0)
            return clock;
        if (minutes != 0)
            return "00:" + twoDigits(minutes) + ":" + twoDigits(secs);
        return "00:00:" + twoDigits(secs);
    }
    return {};
}

} // namespace core
