// The main window's open-orders tab and its order-count line on the program's road, on each exchange: what a user
// reads there while a buy fills and its sell is placed.

#include "ExchangeCases.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/threads/PairStepCalls.h"
#include "trading/threads/TradingRun.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/OpenOrdersGridView.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using e2e::ExchangeCase;
using e2e::Exchanges;
using e2e::waitWithEvents;
using testsupport::S;
using namespace std::chrono_literals;

class OpenOrdersGridRoad : public e2e::ProgramRoad, public ::testing::WithParamInterface<ExchangeCase>
{
protected:
    // The ids of the fake's orders open now, sorted.
    QStringList fakeOpenIds()
    {
        QStringList ids;
        for (const testsupport::FakeOrder& order : fake().state().orders)
            if (order.status == "open" || order.status == "partly")
                ids << QString::fromStdString(order.id);
        ids.sort();
        return ids;
    }
    QStringList gridIds()
    {
        const OpenOrdersGridModel& model = windows().home().openOrdersGrid->model();
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.row(r)[openordersgrid::OrderId];
        ids.sort();
        return ids;
    }
    static QString countLine()
    {
        return MainStatus.read([](const MainStatusTexts& t) { return t.RECurrentOrdersCount; });
    }
    // The program started on the case's exchange with its first `pairs` pairs without stop loss, the open-orders tab
    // shown.
    void startWithPairs(bool emulation, std::size_t pairs)
    {
        e2e::ExchangeSetup setup = GetParam().setup;
        if (emulation)
            setup.settings.push_back({S(u"core"), S(u"Emul"), S(u"true")});
        std::erase_if(setup.pairs, [](const e2e::PairPlan& plan) { return plan.stopLoss; });
        ASSERT_GE(setup.pairs.size(), pairs);
        setup.pairs.resize(pairs);
        setUp(setup);
        ASSERT_NO_FATAL_FAILURE(startProgram());
        THomeForm& home = windows().home();
        home.GlobalPage->setCurrentWidget(home.SheetOpenOrders);
    }
    ~OpenOrdersGridRoad() override { stopWatching(); }

    // From now on until stopWatching(), the tab reloads as often as the window thread can (as if the user kept
    // choosing a sort), and every reload that shows no row while `openIds` names an open order is noted in
    // m_emptyWhileOpen.
    void watchEmptyGrid(std::function<QStringList()> openIds)
    {
        OpenOrdersGrid& tab = *windows().home().openOrdersGrid;
        const OpenOrdersGridModel& model = tab.model();
        m_watch =
            QObject::connect(&model, &QAbstractItemModel::modelReset, [this, &model, openIds = std::move(openIds)] {
                if (model.rowCount() != 0)
                    return;
                const QStringList open = openIds();
                if (!open.isEmpty())
                    m_emptyWhileOpen << open.join(u' ');
            });
        m_reloads = std::make_unique<QTimer>();
        QObject::connect(m_reloads.get(), &QTimer::timeout, [&tab] {
            try {
                tab.LoadOpenOrdersGrid(ActiveBirzaName.get());
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the tab's reload failed: " << error.what();
            }
        });
        m_reloads->start(0);
    }
    void stopWatching()
    {
        m_reloads.reset();
        QObject::disconnect(m_watch);
    }

    QMetaObject::Connection m_watch;
    std::unique_ptr<QTimer> m_reloads;
    QStringList m_emptyWhileOpen;
};

// Two pairs buy; the exchange fills the buy of the pair stepped last, whose sell the run then places. The tab never
// says "Ордеров нет :(" while the other buy stays open, and it shows the sell once its run has booked it, before
// any later run reads the exchange again; the order-count line counts the pair's open sell.
TEST_P(OpenOrdersGridRoad, AFilledBuyGivesWayToItsSellWithoutAnEmptyGrid)
{
    ASSERT_NO_FATAL_FAILURE(startWithPairs(false, 2));
    THomeForm& home = windows().home();

    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> buys = placedOrders();
    ASSERT_EQ(buys.size(), 2u);
    const QString filledPair = QString::fromStdString(buys.back().pair);
    // The run's last step read the exchange before its buy; the next run reads both.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_TRUE(waitWithEvents([&] { return gridIds() == fakeOpenIds(); }, 10s))
        << gridIds().join(u' ').toStdString() << " / " << fakeOpenIds().join(u' ').toStdString();

    // Every reload of the tab while the next run trades: the rows it showed, and whether the exchange held an
    // open order of this folder then.
    watchEmptyGrid([this] { return fakeOpenIds(); });
    ASSERT_TRUE(fake().fill(buys.back().id));
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 3u) << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder& sell = placed.back();
    ASSERT_EQ(sell.side, "sell");
    ASSERT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера ") + QString::fromStdString(sell.id)), 1);

    // The trading thread is held before its next run: what the tab shows now, the sell's run left it.
    EXPECT_TRUE(waitWithEvents([&] { return gridIds() == fakeOpenIds(); }, 10s))
        << "grid: " << gridIds().join(u' ').toStdString() << " / exchange: " << fakeOpenIds().join(u' ').toStdString();
    EXPECT_TRUE(home.STNoOpenOrders->isHidden());
    stopWatching();
    EXPECT_TRUE(m_emptyWhileOpen.isEmpty())
        << "\"Ордеров нет :(\" while open: " << m_emptyWhileOpen.join(u", ").toStdString();
    // The line names the pair of the run's last step: the filled one, its buy gone and its sell open.
    EXPECT_EQ(countLine(), filledPair + S(u" buy (0) | sell (1)"));
}

// The same in emulation: the virtual buy of the pair stepped last fills against the ask, its virtual sell is placed;
// the tab never says "Ордеров нет :(" while the other virtual buy stays open, and shows the sell once its run has
// booked it, before any later run reads the exchange again.
TEST_P(OpenOrdersGridRoad, InEmulationAFilledBuyGivesWayToItsSellWithoutAnEmptyGrid)
{
    ASSERT_NO_FATAL_FAILURE(startWithPairs(true, 2));
    THomeForm& home = windows().home();
    const auto virtualOpenIds = [this] {
        QStringList ids = rows(S(u"select ORDERID from VIRTUALORDERS where STATE = 'open'"));
        ids.sort();
        return ids;
    };

    ASSERT_NO_FATAL_FAILURE(oneRun());
    // In the order they were placed ("b1", "b2"): the last one is of the pair stepped last.
    const QStringList buys =
        rows(S(u"select ORDERID, VALUTNAYAPARA, PRICE from ORDERBUY order by char_length(ORDERID), ORDERID"));
    ASSERT_EQ(buys.size(), 2) << buys.join(u'\n').toStdString();
    const QString filledBuy = buys.at(1);
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_TRUE(waitWithEvents([&] { return gridIds() == virtualOpenIds(); }, 10s))
        << gridIds().join(u' ').toStdString() << " / " << virtualOpenIds().join(u' ').toStdString();

    watchEmptyGrid(virtualOpenIds);
    const std::string filledPair = filledBuy.section(u'|', 1, 1).toStdString();
    const std::string buyPrice = filledBuy.section(u'|', 2, 2).toStdString();
    fake().edit([&](testsupport::FakeState& s) { s.tickers[filledPair].ask = buyPrice; });
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const QString sellId =
        scalar(S(u"select ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(filledBuy.section(u'|', 0, 0)));
    ASSERT_FALSE(sellId.isEmpty()) << logLines().join(u'\n').toStdString();
    ASSERT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера ") + sellId), 1);

    // Held before its next run: the sell's run left the tab with the sell and the other buy.
    EXPECT_TRUE(waitWithEvents([&] { return gridIds() == virtualOpenIds(); }, 10s))
        << "grid: " << gridIds().join(u' ').toStdString() << " / book: " << virtualOpenIds().join(u' ').toStdString();
    EXPECT_TRUE(gridIds().contains(sellId));
    EXPECT_TRUE(home.STNoOpenOrders->isHidden());
    stopWatching();
    EXPECT_TRUE(m_emptyWhileOpen.isEmpty())
        << "\"Ордеров нет :(\" while open: " << m_emptyWhileOpen.join(u", ").toStdString();
    EXPECT_TRUE(placedOrders().empty()) << "emulation places nothing at the exchange";
}

// The only pair in emulation: its virtual buy fills and its sell is placed. From its placement on, the sell is in the
// open orders the tab shows, before the step reads the exchange again (behind a sell the step first pauses five
// seconds, and with one pair nothing else fills the tab meanwhile), and the tab never says "Ордеров нет :(" while
// the book holds the sell.
TEST_P(OpenOrdersGridRoad, InEmulationTheOnlyPairsSellIsShownFromItsPlacement)
{
    ASSERT_NO_FATAL_FAILURE(startWithPairs(true, 1));
    const QString pair = setup().pairs.front().pair;
    const auto virtualOpenIds = [this] {
        QStringList ids = rows(S(u"select ORDERID from VIRTUALORDERS where STATE = 'open'"));
        ids.sort();
        return ids;
    };
    // Each read of the exchange's open orders a step makes: the book's open sells the copy lacks when it begins.
    std::mutex mutex;
    QStringList missingAtRead;
    trading::PairStepCalls calls;
    calls.refreshOpenOrders = [&](const QString& readPair, const QString& birza) {
        for (const virtualorders::VirtualOrder& order : virtualorders::ordersOf(birza, pair, true))
            if (order.side == u"sell" && !GetOpenOrdersExist(order.orderId, pair, birza)) {
                const std::lock_guard lock(mutex);
                missingAtRead << order.orderId;
            }
        trading::RefreshOpenOrders(readPair, birza);
    };
    trading::setPairStepCalls(calls);
    struct Uninstall
    {
        ~Uninstall() { trading::setPairStepCalls({}); }
    } uninstall;

    ASSERT_NO_FATAL_FAILURE(oneRun());
    const QStringList buys = rows(S(u"select ORDERID, PRICE from ORDERBUY"));
    ASSERT_EQ(buys.size(), 1) << buys.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_TRUE(waitWithEvents([&] { return gridIds() == virtualOpenIds(); }, 10s))
        << gridIds().join(u' ').toStdString() << " / " << virtualOpenIds().join(u' ').toStdString();

    watchEmptyGrid(virtualOpenIds);
    const std::string buyPrice = buys.front().section(u'|', 1, 1).toStdString();
    fake().edit([&](testsupport::FakeState& s) { s.tickers[pair.toStdString()].ask = buyPrice; });
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const QString sellId =
        scalar(S(u"select ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buys.front().section(u'|', 0, 0)));
    ASSERT_FALSE(sellId.isEmpty()) << logLines().join(u'\n').toStdString();
    ASSERT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера ") + sellId), 1);

    {
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(missingAtRead.isEmpty())
            << "sells the step read back before the tab had them: " << missingAtRead.join(u' ').toStdString();
    }
    // Held before its next run: the tab shows the sell.
    EXPECT_TRUE(waitWithEvents([&] { return gridIds() == virtualOpenIds(); }, 10s))
        << "grid: " << gridIds().join(u' ').toStdString() << " / book: " << virtualOpenIds().join(u' ').toStdString();
    EXPECT_TRUE(gridIds().contains(sellId));
    EXPECT_TRUE(windows().home().STNoOpenOrders->isHidden());
    stopWatching();
    EXPECT_TRUE(m_emptyWhileOpen.isEmpty())
        << "\"Ордеров нет :(\" while open: " << m_emptyWhileOpen.join(u", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, OpenOrdersGridRoad, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

} // namespace
