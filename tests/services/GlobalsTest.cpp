/*
 * Checks that changes made through Guarded::with() from two threads are all kept: each prepends
 * 1000 lines, so 2000 must remain.
 */
#include <gtest/gtest.h>

#include <thread>

#include "services/Globals.h"

TEST(Guarded, ConcurrentChangesThroughWithAreNotLost)
{
    Guarded<QStringList> lines;
    auto writer = [&lines](const QString& tag) {
        // Reading and changing happen inside one with() call; a get() followed by a separate store
        // could lose lines.
        for (int i = 0; i < 1000; ++i)
            lines.with([&](QStringList& list) { list.prepend(tag + QString::number(i)); });
    };
    std::thread first(writer, QStringLiteral("a"));
    std::thread second(writer, QStringLiteral("b"));
    first.join();
    second.join();
    const QStringList result = lines.get();
    EXPECT_EQ(result.size(), 2000);
    EXPECT_TRUE(result.contains(QStringLiteral("a999")));
    EXPECT_TRUE(result.contains(QStringLiteral("b0")));
}
