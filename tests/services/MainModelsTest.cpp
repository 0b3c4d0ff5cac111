/*
 * Checks the shared stores that writers fill and a window reads: a grid of text rows, a group of
 * status texts and a board of named cells. Each store is driven through its public calls, and the
 * results are read back as copies, revision numbers and counts of listener calls. The concurrency
 * test uses the global HomeForm and MainStatus objects, so it blanks them when done, while the
 * others build their own store. Listeners are attached by raw pointer and detached before they go
 * out of scope.
 */
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"

namespace {

OpenOrdersWorkTable::Row filledRow(const QString& text)
{
    OpenOrdersWorkTable::Row row;
    row.fill(text);
    return row;
}

struct CountingListener final : WatchListener
{
    // Atomic because a store calls its listener on the thread that wrote, which in the batch test
    // is not the thread reading the count.
    std::atomic<int> calls{0};
    void changed() override { ++calls; }
};

} // namespace

TEST(OpenOrdersWorkTable, KeepsTheHeaderRowAndGrowsOnWrite)
{
    OpenOrdersWorkTable table;
    EXPECT_EQ(table.rowCount(), 1);
    // Writing row 3 of a one-row table stretches it to four rows, 0 to 3, and leaves the skipped
    // rows 1 and 2 blank.
    table.setRow(3, filledRow(QStringLiteral("x")));
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.row(3)[OpenOrdersWorkTable::TrailingStop], QStringLiteral("x"));
    EXPECT_TRUE(table.row(2)[OpenOrdersWorkTable::OrderId].isEmpty());
    // Reading past the end or at a negative index yields a blank row, so callers need no bounds
    // check of their own.
    EXPECT_TRUE(table.row(9)[OpenOrdersWorkTable::OrderId].isEmpty());
    EXPECT_TRUE(table.row(-1)[OpenOrdersWorkTable::OrderId].isEmpty());
    // Row 0 is the header, so a request for zero rows, or an empty list, still leaves a count of
    // 1.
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
        // The row count cycles through 1 to 4 along with the text, so a read that mixed two writes
        // could show up as unequal cells.
        HomeForm.SG.setRows(QVector<OpenOrdersWorkTable::Row>(1 + i % 4, filledRow(text)));
        MainStatus.write([&](MainStatusTexts& status) {
            status.panels.fill(text);
            status.lblSpeedValPair = text;
            status.STTimeHome = text;
        });
    };
    // Fills both stores before the writer starts, so the reader's first pass already finds one
    // text throughout.
    writeAll(0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= Writes; ++i)
            writeAll(i);
        // Set only after the last write, so the reader keeps checking for as long as writes may
        // still arrive.
        done = true;
    });
    int torn = 0;
    while (!done) {
        // The grid and the status are copied separately and may come from different writes, so
        // cells are compared only within their own copy.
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

namespace {

QStringList cellNames(const PriceBoard::Snapshot& snapshot)
{
    QStringList names = snapshot.cells.keys();
    // Sorted so that the comparison doesn't depend on the order in which the container returns its
    // keys.
    names.sort();
    return names;
}

} // namespace

// The window shows the cells written since its last look, not the thousands of the whole board; a write that leaves a
// cell as it was is none, and past a bound, or after new rows, it is shown the whole board again.
TEST(PriceBoard, TheWindowTakesOnlyTheCellsWrittenSinceItsLastLook)
{
    PriceBoard board;
    CountingListener listener;
    board.setListener(&listener);
    QList<PriceBoard::Row> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("P%1/BTC").arg(i), {}, {}});
    board.setRows(rows);
    // This first look also uses up the change made by setRows, so later looks report only the
    // writes that follow.
    EXPECT_TRUE(board.takeChanges(false).whole);

    board.setCaption(QStringLiteral("lblP1_BTCbuy"), QStringLiteral("1"));
    board.setColour(QStringLiteral("lblP2_BTC"), 5);
    board.setCaption(QStringLiteral("lblP1_BTCbuy"), QStringLiteral("2"));
    // No row has this cell, so the name must not turn up among the changes below.
    board.setCaption(QStringLiteral("lblNONEbuy"), QStringLiteral("1"));
    const int told = listener.calls.load();
    const auto revision = board.revision();
    board.setCaption(QStringLiteral("lblP3_BTCsell"), QString()); // as it was
    board.setColour(QStringLiteral("lblP2_BTC"), 5);
    EXPECT_EQ(board.revision(), revision);
    EXPECT_EQ(listener.calls.load(), told);

    PriceBoard::Snapshot changes = board.takeChanges(false);
    EXPECT_FALSE(changes.whole);
    // Three writes to known cells give two entries, since lblP1_BTCbuy was written twice and is
    // listed once with its latest caption, "2".
    EXPECT_EQ(cellNames(changes), (QStringList{QStringLiteral("lblP1_BTCbuy"), QStringLiteral("lblP2_BTC")}));
    EXPECT_EQ(changes.cells.value(QStringLiteral("lblP1_BTCbuy")).caption, QStringLiteral("2"));
    EXPECT_TRUE(board.takeChanges(false).cells.isEmpty());
    // Passing true asks for the whole board even with nothing pending: 40 * 9 + 1 = 361 cells.
    EXPECT_EQ(board.takeChanges(true).cells.size(), 40 * 9 + 1);

    // More cells written than a walk of all of them costs: the whole board.
    for (int i = 0; i < 40; ++i)
        for (const QStringView word : PriceBoard::CellSuffixes)
            board.setCaption(PriceBoard::rowName(QStringLiteral("P%1/BTC").arg(i)) + word.toString(),
                             QStringLiteral("x"));
    changes = board.takeChanges(false);
    EXPECT_TRUE(changes.whole);
    EXPECT_EQ(changes.cells.size(), 40 * 9 + 1);
    board.setListener(nullptr);
}

// A batch tells the listener once for all its thread's writes, at a flush and at its end; another thread's writes
// are told at once.
TEST(PriceBoard, ABatchTellsTheListenerOnceForItsWrites)
{
    PriceBoard board;
    // Rows are set before the listener is attached, so its count starts from zero.
    board.setRows({{QStringLiteral("A/BTC"), {}, {}}, {QStringLiteral("B/BTC"), {}, {}}});
    CountingListener listener;
    board.setListener(&listener);
    {
        PriceBoard::Batch batch(board);
        // Batches nest: the inner one ends first, and the two endings together add a single call.
        PriceBoard::Batch nested(board);
        for (int i = 0; i < 50; ++i)
            board.setCaption(QStringLiteral("lblA_BTCbuy"), QString::number(i));
        EXPECT_EQ(listener.calls.load(), 0);
        // Joined at once, so the other thread's call is counted before the check; the 50 writes
        // held here stay untold until the flush makes the count 2.
        std::thread([&] { board.setCaption(QStringLiteral("lblB_BTCbuy"), QStringLiteral("1")); }).join();
        EXPECT_EQ(listener.calls.load(), 1);
        batch.flush();
        EXPECT_EQ(listener.calls.load(), 2);
        batch.flush(); // nothing written since
        EXPECT_EQ(listener.calls.load(), 2);
        // Left pending on purpose, so that the end of the scope has something to tell and the
        // count goes from 2 to 3.
        board.setCaption(QStringLiteral("lblA_BTCsell"), QStringLiteral("1"));
        EXPECT_EQ(listener.calls.load(), 2);
    }
    EXPECT_EQ(listener.calls.load(), 3);
    board.setCaption(QStringLiteral("lblA_BTCsell"), QStringLiteral("2"));
    EXPECT_EQ(listener.calls.load(), 4);
    board.setListener(nullptr);
}
