#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "services/Globals.h"
#include "services/views/MainStatus.h"

namespace {

OpenOrdersWorkTable::Row filledRow(const QString& text)
{
    OpenOrdersWorkTable::Row row;
    row.fill(text);
    return row;
}

struct CountingListener final : WatchListener
{
    std::atomic<int> calls{0};
    void changed() override { ++calls; }
};

} // namespace

TEST(OpenOrdersWorkTable, KeepsTheHeaderRowAndGrowsOnWrite)
{
    OpenOrdersWorkTable table;
    EXPECT_EQ(table.rowCount(), 1);
    table.setRow(3, filledRow(QStringLiteral("x")));
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.row(3)[OpenOrdersWorkTable::TrailingStop], QStringLiteral("x"));
    EXPECT_TRUE(table.row(2)[OpenOrdersWorkTable::OrderId].isEmpty());
    EXPECT_TRUE(table.row(9)[OpenOrdersWorkTable::OrderId].isEmpty());
    EXPECT_TRUE(table.row(-1)[OpenOrdersWorkTable::OrderId].isEmpty());
    table.setRowCount(0);
    EXPECT_EQ(table.rowCount(), 1);
    table.setRows({});
    EXPECT_EQ(table.rowCount(), 1);
}

TEST(OpenOrdersWorkTable, TellsTheListenerOfEachWriteUntilRemoved)
{
    OpenOrdersWorkTable table;
    CountingListener listener;
    table.setListener(&listener);
    const auto before = table.revision();
    table.setRow(1, filledRow(QStringLiteral("a")));
    table.setRowCount(5);
    EXPECT_EQ(listener.calls.load(), 2);
    EXPECT_EQ(table.revision(), before + 2);
    table.setListener(nullptr);
    table.setRowCount(1);
    EXPECT_EQ(listener.calls.load(), 2);
}

// One thread rewrites the grid and the status texts whole while another reads them: every read sees one write.
TEST(MainModels, ReadersNeverSeeAHalfWrittenState)
{
    constexpr int Writes = 10000;
    auto writeAll = [](int i) {
        const QString text = QString::number(i);
        HomeForm.SG.setRows(QVector<OpenOrdersWorkTable::Row>(1 + i % 4, filledRow(text)));
        MainStatus.write([&](MainStatusTexts& status) {
            status.panels.fill(text);
            status.lblSpeedValPair = text;
            status.STTimeHome = text;
        });
    };
    writeAll(0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= Writes; ++i)
            writeAll(i);
        done = true;
    });
    int torn = 0;
    while (!done) {
        const auto rows = HomeForm.SG.rows();
        for (const auto& row : rows)
            for (const QString& cell : row)
                torn += cell != rows.front().front();
        const MainStatusTexts status = MainStatus.get();
        for (const QString& panel : status.panels)
            torn += panel != status.STTimeHome;
        torn += status.STTimeHome != status.lblSpeedValPair;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(HomeForm.SG.row(0)[OpenOrdersWorkTable::Amount], QString::number(Writes));
    EXPECT_EQ(MainStatus.get().panels[7], QString::number(Writes));
    HomeForm.SG.setRows({});
    MainStatus.set(MainStatusTexts{});
}
