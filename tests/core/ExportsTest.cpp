/*
 * Checks the exported functions that return fixed values, string lists, the current date and time
 * spans. The lists are tested through the C++ wrappers and through the plain C calls, where the
 * caller owns the memory and must hand it back with CoreFreeList. The time span cases run each
 * input through every output form.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "core/Core.h"
#include "core/DateTimeText.h"

using core::DateTime;

namespace {
// Takes the day first, as the date is written, and reorders it for DateTime, which starts with the
// year.
std::int64_t at(int day, int month, int year, int hour, int minute, int second, int msec = 0)
{
    return core::toNaiveMsecs(DateTime{year, month, day, hour, minute, second, msec});
}
} // namespace

TEST(CoreExports, FixedValues)
{
    EXPECT_EQ(core::GetCurrentBotVersion(), "1.0");
    EXPECT_EQ(core::GetCurrentBotBild(), "20261201");
    EXPECT_EQ(core::GetFreeSpaceConst(), 500);
    EXPECT_EQ(core::GetAllBirzaList(), (std::vector<std::string>{"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"}));
    EXPECT_EQ(core::GetListTA(), (std::vector<std::string>{"EXMO", "BINANCE"}));
    EXPECT_EQ(core::GetUpdateFileList(),
              (std::vector<std::string>{"bot.exe", "Halvert.exe", "Velmora.exe", "gbak.exe", "core.dll", "gfix.exe",
                                        "Ostrelle.exe", "Mendolin.exe", "TRADEBD.FDB", "gstat.exe"}));
}

TEST(CoreExports, ReturnedListsBelongToTheCaller)
{
    // The caller changes and releases its list with the shared allocator; a later call is unaffected.
    CoreStringList* first = ::GetUpdateFileList();
    // The assertion stops the test before items[0] is touched if the list is too short.
    ASSERT_EQ(first->count, 10);
    std::free(first->items[0]);
    // The replacement must come from malloc, because CoreFreeList releases it with the rest of the
    // list. Eight bytes hold the seven letters and the terminator.
    first->items[0] = static_cast<char*>(std::malloc(8));
    std::strcpy(first->items[0], "changed");
    CoreStringList* second = ::GetUpdateFileList();
    EXPECT_STREQ(second->items[0], "bot.exe");
    EXPECT_NE(first->items, second->items);
    CoreFreeList(first);
    CoreFreeList(second);
    CoreFreeList(nullptr);

    auto list = core::GetAllBirzaList();
    list.clear();
    EXPECT_EQ(core::GetAllBirzaList().size(), 5u);
}

TEST(CoreExports, GetDateUsesTheFixedFormat)
{
    const std::string text = core::GetDate();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{2}\.\d{2}\.\d{4} \d{1,2}:\d{2}:\d{2})"))) << text;
    EXPECT_TRUE(core::parseDateTime(text).has_value()) << text;
}

TEST(CoreExports, GetTimeDiff)
{
    struct Case
    {
        std::int64_t t1, t2;
        std::int32_t seconds;
        const char* words;
        const char* clock;
    };
    const std::int64_t noon = at(5, 3, 2026, 12, 0, 0);
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Once a larger unit appears, the smaller
    // ones are written even when zero, and a zero span reads as 0.5 seconds in words. The last
    // case is -3661 seconds, split towards zero into -1, -1 and -1.
    const Case cases[] = {
        {0, 0, 90061, "1 дн 1 час 1 мин 1 сек", "1 дн 01:01:01"},
        {0, 0, 125, "2 мин 5 сек", "00:02:05"},
        {noon, noon, 0, "0.5 сек", "00:00:00"},
        // Seconds, when given, wins over the date-times.
        {noon, at(1, 1, 2020, 0, 0, 0), 3600, "1 час 0 мин 0 сек", "01:00:00"},
        {0, 0, 45, "45 сек", "00:00:45"},
        {0, 0, 7, "7 сек", "00:00:07"},
        {0, 0, 43200 + 600, "12 час 10 мин 0 сек", "12:10:00"},
        {0, 0, 86400 * 12, "12 дн 0 час 0 мин 0 сек", "12 дн 00:00:00"},
        // A span across midnight from the date-times, no time zone involved.
        {at(2, 1, 2026, 0, 0, 0), at(1, 1, 2026, 23, 59, 30), 0, "30 сек", "00:00:30"},
        // Milliseconds do not count: both ends are taken in whole seconds.
        {at(1, 1, 2026, 0, 0, 0, 999), at(1, 1, 2026, 0, 0, 0, 1), 0, "0.5 сек", "00:00:00"},
        // T2 after T1 gives a negative span; negative parts keep their sign and get no leading zero.
        {0, 0, -5, "-5 сек", "00:00:-5"},
        {at(1, 1, 2026, 0, 0, 0), at(1, 1, 2026, 1, 1, 1), 0, "-1 час -1 мин -1 сек", "-1:-1:-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The third argument picks the form: 0 gives words, 1 gives the clock form, and 2 stands
        // for an unknown form, which gives empty text.
        EXPECT_EQ(core::GetTimeDiff(c.t1, c.t2, 0, c.seconds), c.words);
        EXPECT_EQ(core::GetTimeDiff(c.t1, c.t2, 1, c.seconds), c.clock);
        EXPECT_EQ(core::GetTimeDiff(c.t1, c.t2, 2, c.seconds), "");
    }
}
