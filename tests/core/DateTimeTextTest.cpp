/*
 * Checks the text forms of date-times, their conversion to milliseconds and the clock that
 * supplies the current time. Formatting, parsing and conversion are compared with literal values,
 * and the two date-time writers are also compared with each other. The clock tests change
 * process-wide state through the ForTest calls, so their fixture puts the real clock back after
 * each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/DateTimeText.h"

using core::DateTime;

TEST(DateTimeText, FormatsWithFixedPatterns)
{
    // Single-digit fields show the padding rule: day, month, minute and second get a leading zero,
    // the hour does not.
    const DateTime value{2026, 3, 5, 7, 8, 9, 0};
    EXPECT_EQ(core::formatDate(value), "05.03.2026");
    EXPECT_EQ(core::formatTime(value), "7:08:09");
    EXPECT_EQ(core::formatDateTime(value), "05.03.2026 7:08:09");
    EXPECT_EQ(core::formatDateTime(DateTime{2026, 12, 31, 23, 59, 59, 0}), "31.12.2026 23:59:59");
}

// The allocation-free writer gives the date and the time as their own formatters do, also outside the usual
// ranges.
TEST(DateTimeText, WriterAgreesWithTheFormatters)
{
    for (const DateTime& value :
         {DateTime{2026, 3, 5, 0, 0, 0, 0}, DateTime{2026, 3, 5, 9, 59, 1, 0}, DateTime{2026, 3, 5, 10, 0, 0, 0},
          DateTime{1, 1, 1, 23, 59, 59, 999}, DateTime{999, 12, 31, 12, 30, 45, 0}, DateTime{12345, 1, 2, 3, 4, 5, 0},
          DateTime{2026, 3, 5, 123, 4, 5, 0}, DateTime{-1, 3, 5, 1, 2, 3, 0}}) {
        // The capacity has to cover the five-digit year, the three-digit hour and the minus sign
        // used above, plus the terminator, which the returned length leaves out.
        char text[core::DateTimeTextCapacity];
        const std::size_t length = core::writeDateTime(value, text);
        const std::string expected = core::formatDate(value) + ' ' + core::formatTime(value);
        EXPECT_EQ(std::string(text, length), expected);
        EXPECT_EQ(text[length], '\0');
        EXPECT_EQ(core::formatDateTime(value), expected);
    }
}

TEST(DateTimeText, Parses)
{
    struct Case
    {
        const char* text;
        std::optional<DateTime> expected;
    };
    // The hour may have one or two digits, and the seconds or the whole time may be missing and
    // then count as zero. Minutes need two digits, the year four, and nothing may follow the text.
    // 29.02 is accepted for 2024 but refused for 2026, which is no leap year.
    const Case cases[] = {
        {"05.03.2026 7:08:09", DateTime{2026, 3, 5, 7, 8, 9, 0}},
        {"05.03.2026 07:08:09", DateTime{2026, 3, 5, 7, 8, 9, 0}},
        {"05.03.2026 7:08", DateTime{2026, 3, 5, 7, 8, 0, 0}},
        {"05.03.2026", DateTime{2026, 3, 5, 0, 0, 0, 0}},
        {"29.02.2024 0:00:00", DateTime{2024, 2, 29, 0, 0, 0, 0}},
        {"29.02.2026", std::nullopt},
        {"31.04.2026", std::nullopt},
        {"05.03.2026 24:00:00", std::nullopt},
        {"05.03.2026 7:8:09", std::nullopt},
        {"05.03.26", std::nullopt},
        {"05.03.2026 7:08:09x", std::nullopt},
        {"2026-03-05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::parseDateTime(c.text), c.expected);
    }
}

TEST(DateTimeText, NaiveMillisecondsRoundTrip)
{
    // Dates before 1970 give negative counts. The last millisecond of 1969 is -1, so the way back
    // has to round down rather than towards zero to land on 31 December.
    const DateTime values[] = {{1970, 1, 1, 0, 0, 0, 0},
                               {2026, 12, 13, 14, 22, 0, 125},
                               {1899, 12, 30, 0, 0, 0, 0},
                               {1969, 12, 31, 23, 59, 59, 999},
                               {2400, 2, 29, 12, 0, 0, 0}};
    for (const DateTime& value : values) {
        SCOPED_TRACE(core::formatDateTime(value));
        EXPECT_EQ(core::fromNaiveMsecs(core::toNaiveMsecs(value)), value);
    }
    EXPECT_EQ(core::toNaiveMsecs(DateTime{1970, 1, 2, 0, 0, 1, 0}), 86'401'000);
}

TEST(DateTimeText, FileNameForms)
{
    const DateTime value{2026, 3, 5, 7, 8, 9, 0};
    EXPECT_EQ(core::formatDateDigits(value), "05032026");
    // The unpadded hour makes this form vary in length: 05032026, 7, 08, 09 gives 13 digits, while
    // hour 13 gives 14. The stamp pads the hour and puts the year first.
    EXPECT_EQ(core::formatDateTimeDigits(value), "0503202670809");
    EXPECT_EQ(core::formatDateTimeDigits(DateTime{2026, 12, 12, 13, 45, 30, 0}), "12122026134530");
    EXPECT_EQ(core::formatStamp(value), "20260305070809");
}

class ClockTest : public ::testing::Test
{
protected:
    void TearDown() override { core::clock::resetForTest(); }
};

TEST_F(ClockTest, TestTimeDrivesGetDateAndMovesOnlyWhenTold)
{
    core::clock::setLocalForTest(DateTime{2026, 3, 5, 7, 8, 9, 0});
    EXPECT_EQ(core::GetDate(), "05.03.2026 7:08:09");
    EXPECT_EQ(core::GetDate(), "05.03.2026 7:08:09");
    // One day plus one second, so both the date and the seconds have to move.
    core::clock::advanceForTest(86'400'000 + 1000);
    EXPECT_EQ(core::formatDateTime(core::localNow()), "06.03.2026 7:08:10");

    core::clock::resetForTest();
    const auto realNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    EXPECT_LE(std::abs(core::clock::utcMsecs() - realNow), 5000);
}
