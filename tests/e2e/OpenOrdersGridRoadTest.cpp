// The main window's open-orders tab and its order-count line on the program's road, on each exchange: what a user
// reads there while a buy fills and its sell is placed.

#include "ExchangeCases.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include "services/views/MainStatus.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/OpenOrdersGridView.h"

#include <chrono>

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
};

// Two pairs buy; the exchange fills the buy of the pair stepped last, whose sell the run then places. The tab never
// says "Ордеров нет :(" while the other buy stays open, and it shows the sell once its run has booked it, before
// any later run reads the exchange again; the order-count line counts the pair's open sell.
TEST_P(OpenOrdersGridRoad, AFilledBuyGivesWayToItsSellWithoutAnEmptyGrid)
{
    e2e::ExchangeSetup setup = GetParam().setup;
    std::erase_if(setup.pairs, [](const e2e::PairPlan& plan) { return plan.stopLoss; });
    ASSERT_EQ(setup.pairs.size(), 2u);
    setUp(setup);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    THomeForm& home = windows().home();
    home.GlobalPage->setCurrentWidget(home.SheetOpenOrders);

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
    QStringList emptyWhileOpen;
    const QMetaObject::Connection watch =
        QObject::connect(&home.openOrdersGrid->model(), &QAbstractItemModel::modelReset, [&] {
            if (home.openOrdersGrid->model().rowCount() == 0 && !fakeOpenIds().isEmpty())
                emptyWhileOpen << fakeOpenIds().join(u' ');
        });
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
    QObject::disconnect(watch);
    EXPECT_TRUE(emptyWhileOpen.isEmpty())
        << "\"Ордеров нет :(\" while open: " << emptyWhileOpen.join(u", ").toStdString();
    // The line names the pair of the run's last step: the filled one, its buy gone and its sell open.
    EXPECT_EQ(countLine(), filledPair + S(u" buy (0) | sell (1)"));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, OpenOrdersGridRoad, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

} // namespace
