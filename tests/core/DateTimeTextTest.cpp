#include <gtest/gtest.h>

#include "core/DateTimeText.h"

using core::DateTime;

TEST(DateTimeText, FormatsWithFixedPatterns)
{
    const DateTime value{2026, 3, 5, 7, 8, 9, 0};
    EXPECT_EQ(core::formatDate(value), "05.03.2026");
    EXPECT_EQ(core::formatTime(value), "7:08:09");
    EXPECT_EQ(core::formatDateTime(value), "05.03.2026 7:08:09");
    EXPECT_EQ(core::formatDateTime(DateTime{2026, 12, 31, 23, 59, 59, 0}), "31.12.2026 23:59:59");
}

TEST(DateTimeText, Parses)
{
    struct Case
    {
        const char* text;
        std::optional<DateTime> expected;
    };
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
