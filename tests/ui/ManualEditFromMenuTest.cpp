// The two manual edit windows as a user reaches them: a row click in the open-orders grid, the grid menu's item,
// the window with the row's fields, an option and the button; the edit goes to the loopback fake exchange and into
// the books.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../trading/OrderCreateFixture.h"
#include "Screenshot.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/ManualOrderEdits.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/commands/GridCommands.h"
#include "trading/commands/ManualStopLossAdd.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "ui/main/HomeForm.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/positions/ManualEditSellOrderForm.h"
#include "ui/positions/ManualEditStopLossForm.h"

namespace {

using testsupport::S;
namespace gc = gridcommands;

// Sets up one booked long position in three places under the id S1: the fake exchange's order, the
// ORDERBUY row and the OPENORDERS row. A test hands triggerWithWindow() a menu item and a lambda.
// The item reaches the dialog hook set here, which fills a member window and runs it modally, and
// the lambda works the window from inside that modal loop. Once the window has closed, the test
// compares the exchange, the database and the recorded boxes. The hooks are static and capture the
// fixture, so they have to be cleared before it goes.
class EditsFromTheMenu : public OrderCreateTest
{
protected:
    EditsFromTheMenu()
    {
        http::setInstantWaits(true);
        BotRunning = false;
        ActiveBirzaName.set(S(u"EXMO"));
        SLValutnayaParaTrade.set({Pair});
        installOpenOrdersTable();
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='101', SELL='102'"));
        m_fake->edit([](testsupport::FakeState& state) {
            // The first two figures equal the BUY and SELL just written to the price table, so the
            // exchange and the books quote the same market.
            state.tickers["LTC/BTC"] = {"101", "102", "101.5"};
            testsupport::FakeOrder order;
            order.id = "S1";
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "102";
            order.quantity = "2";
            // Counted back from the fake's own clock, so the order lies in its past whatever time
            // it keeps.
            order.created = state.serverTime - 60;
            state.orders.push_back(order);
        });
        // The booked long row of the sell S1 (bought B1 at 100) and its grid row.
        sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, IDNUMBER, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, "
              u"ORDERSELLS, SUMM, SUMMASELL, PROCENTSELL, TYPEORDER, SELL, SELLYES, TYPERECORDS, TYPEPOSITION, "
              u"STOPLOSS, TRAILINGPRICE) values ('B1', 'S1', 1, 'LTC/BTC', 'EXMO', '2', '100', '200', '204', '102', "
              u"'2', 'buy', 'Да', 'Нет', 'ботом', 'long', '95', '0')"));
        // IDNUMBER 1 and S1 tie this row to the booked one, and the figures agree: 2 at 102 makes
        // 204, and a stop loss of 95 is 5% under the buy price of 100.
        sql(S(u"insert into OPENORDERS (IDNUMBER, ORDERID, DATETIME, VALUTNAYAPARA, BIRZA, TYPEORDER, PRICE, "
              u"QUANTITY, AMOUNT, STOPLOSS, TRAILINGSTOP) values (1, 'S1', '15.12.2026 10:00:00', 'LTC/BTC', 'EXMO', "
              u"'sell', '102', '2', '204', '95 (-5%)', '---')"));
        // As the window registry wires them.
        OpenOrdersCommands::setEditSellDialog([this](const gc::EditSellFields& fields) {
            // Fill before exec(), which returns only after the window has closed.
            m_raise.fill(fields);
            m_raise.exec();
        });
        OpenOrdersCommands::setEditStopLossDialog([this](const gc::EditStopLossFields& fields) {
            m_stopLoss.fill(fields);
            m_stopLoss.exec();
        });
        m_home.resize(900, 600);
        m_home.GlobalPage->setCurrentWidget(m_home.SheetOpenOrders);
        // Loaded last, when the rows are in place.
        m_home.openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
    }
    ~EditsFromTheMenu() override
    {
        // The two dialog hooks hold `this`; a call after the windows are destroyed would reach
        // dead objects.
        OpenOrdersCommands::setEditSellDialog({});
        OpenOrdersCommands::setEditStopLossDialog({});
        gc::setMarketSellHook({});
        manualstoploss::setInsertHook({});
        setOpenOrdersHooks({});
        setOpenOrdersDelHook({});
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
        http::setInstantWaits(false);
    }
    // Runs `inWindow` once the menu's item has shown its modal window, then closes the window if it still shows.
    void triggerWithWindow(gc::Item item, QDialog& window, const std::function<void()>& inWindow)
    {
        bool reached = false;
        // Queued before the trigger, because exec() keeps trigger() from returning; the timer then
        // fires from the modal window's own event loop.
        QTimer::singleShot(0, &window, [&] {
            reached = window.isVisible();
            if (reached)
                inWindow();
            // A window that its button left open would otherwise hold exec(), and the test with
            // it, for good.
            if (window.isVisible())
                window.reject();
        });
        m_home.openOrdersCommands->DBGridOpenOrderCellClick(0);
        m_home.openOrdersCommands->item(item)->trigger();
        EXPECT_TRUE(reached) << "the menu item showed no window";
    }
    std::string fakeStatus(const std::string& id) const
    {
        // An unknown id ends in an empty string, which fails a comparison with a status instead of
        // stopping the run.
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return order.status;
        return {};
    }
    QString booked(const QString& columns)
    {
        // The text goes into the select as it is, so a caller can join several columns with '|'
        // and compare them as one string.
        return database().scalar(S(u"select %1 from ORDERBUY where IDNUMBER=1").arg(columns));
    }

    // Declared before the two windows that are given its address: members are destroyed in reverse
    // order, so the windows go first.
    THomeForm m_home;
    TFormManualEditSellOrder m_raise{&m_home};
    TFormManualEditStopLoss m_stopLoss{&m_home};
};

TEST_F(EditsFromTheMenu, TheRaiseMovesTheSellOnTheExchangeAndInTheBooks)
{
    // Fatal on failure, since the helper clicks row 0.
    ASSERT_EQ(m_home.openOrdersGrid->model().rowCount(), 1);
    triggerWithWindow(gc::ID2, m_raise, [&] {
        EXPECT_EQ(m_raise.lblOrder->text(), S(u"S1"));
        EXPECT_EQ(m_raise.lblPrice->text(), S(u"102"));
        m_raise.chkboxProcentUp->click();
        m_raise.comboxProcent->setCurrentText(S(u"1%"));
        // 102 raised by 1% is 102 * 1.01 = 103.02, shown with eight decimals.
        EXPECT_EQ(m_raise.lblNewPrice->text(), S(u"103.02000000 BTC"));
        EXPECT_TRUE(uitest::screenshot(m_raise, S(u"raise_from_menu")));
        m_raise.Button1->click();
    });
    EXPECT_EQ(fakeStatus("S1"), "cancelled");
    // A raise is a cancel of S1 plus one new order, so a second create request would mean a
    // doubled sell.
    const std::vector<testsupport::RecordedRequest> placed = m_fake->requestsTo("/v1/order_create");
    ASSERT_EQ(placed.size(), 1u);
    // Searching for the start of the price accepts it with or without trailing zeros.
    EXPECT_NE(placed[0].body.find("price=103.02"), std::string::npos) << placed[0].body;
    // The buy price stays; the placed sell's price and id go into the row.
    EXPECT_EQ(booked(S(u"PRICE||'|'||SUMMASELL||'|'||ORDERIDSELL")), S(u"100|103.02000000|5001"));
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|")), QStringList{S(u"messageBox|Успех|Новая цена установлена")})
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_FALSE(m_raise.isVisible());
}

TEST_F(EditsFromTheMenu, TheStopLossEditWritesTheNewStopLoss)
{
    triggerWithWindow(gc::B1, m_stopLoss, [&] {
        EXPECT_EQ(m_stopLoss.lblOrder->text(), S(u"S1"));
        m_stopLoss.PageControlType->setCurrentWidget(m_stopLoss.PStopLoss);
        m_stopLoss.chkboxProcentStopLoss->click();
        m_stopLoss.comboxProcentStopLoss->setCurrentText(S(u"- 2,5%"));
        EXPECT_TRUE(uitest::screenshot(m_stopLoss, S(u"stoploss_from_menu")));
        // The answer has to be queued before the click, because the question comes up while
        // click() is still running.
        m_ui.queueAnswer(true);
        m_stopLoss.Button1->click();
    });
    const QString stopLoss = booked(S(u"STOPLOSS"));
    EXPECT_NE(stopLoss, S(u"95")) << m_ui.calls().join(u'\n').toStdString();
    // The grid's table keeps its own text of the stop loss, so both tables have to move away from
    // 95.
    EXPECT_NE(database().scalar(S(u"select STOPLOSS from OPENORDERS where ORDERID='S1'")), S(u"95 (-5%)"));
    // The sell order itself stays on the exchange; a cancel here would leave the position without
    // it.
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 0u);
}

} // namespace
