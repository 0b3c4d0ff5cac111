// The short orders of LTC/BTC and their hand repairs (EXMO fake exchange, the bot stopped unless said).
// The short "7": its open ladder buys O1 and O2 (open at the exchange), the bought buy F1 and its open take-profit
// sell SS.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "RecordingUiBridge.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/shorts/ShortOrderRepairs.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersTable.h"

namespace {

using testsupport::S;
using namespace shortorders;

class ShortOrderRepairs : public OrderCreateTest
{
protected:
    ShortOrderRepairs()
    {
        BotRunning = false;
        http::setInstantWaits(true);
        ActiveBirzaName.set(S(u"EXMO"));
        installOpenOrdersTable();
        setAddTrashOrderHook(&repurchase::AddTrashOrder);
        sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
              u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
        ladder(S(u"O1"), S(u"buy"), S(u"Нет"));
        ladder(S(u"O2"), S(u"buy"), S(u"Нет"));
        ladder(S(u"F1"), S(u"buy"), S(u"Да"));
        ladder(S(u"SS"), S(u"sell"), S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) {
            for (const char* id : {"O1", "O2"}) {
                testsupport::FakeOrder order;
                order.id = id;
                order.pair = "LTC/BTC";
                order.side = "buy";
                order.price = "90";
                order.quantity = "1";
                order.created = state.serverTime - 60;
                state.orders.push_back(order);
            }
        });
    }
    ~ShortOrderRepairs() override
    {
        BotRunning = false;
        setAddTrashOrderHook({});
        setOpenOrdersHooks({});
        setOpenOrdersDelHook({});
        http::setInstantWaits(false);
        CountErrorAPI = 0;
    }
    void ladder(const QString& id, const QString& type, const QString& sell, const QString& pair = S(u"LTC/BTC"),
                const QString& idShort = S(u"7"))
    {
        sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
              u"TYPEORDER, BIRZA) values ('%5', '%1', '14.12.2026 11:00:00', '%4', '1', '90', '90', '%3', '%2', "
              u"'EXMO')")
                .arg(id, type, sell, pair, idShort));
    }
    int rows(const QString& where = S(u"1=1"))
    {
        return database().scalar(S(u"select count(*) from ORDERBUYSHORT where %1").arg(where)).toInt();
    }
    QString sellOf(const QString& id)
    {
        return database().scalar(S(u"select SELL from ORDERBUYSHORT where ORDERID='%1'").arg(id));
    }
    std::string fakeStatus(const std::string& id) const
    {
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return order.status;
        return {};
    }
    RowRef row(const QString& id, const QString& type, const QString& sell) const
    {
        return {S(u"7"), id, Pair, type, sell};
    }
    Reload counting()
    {
        return [this] { ++m_reloads; };
    }
    QString lastBox() const
    {
        QString last;
        for (const QString& call : ui.calls())
            if (call.startsWith(u"messageBox|"))
                last = call;
        return last;
    }

    RecordingUiBridge ui;
    int m_reloads = 0;
};

TEST_F(ShortOrderRepairs, ReadsTheExchangesRowsNewestShortFirstWithBoundValues)
{
    ladder(S(u"X1"), S(u"buy"), S(u"Нет"), S(u"ETH/BTC"), S(u"9"));
    const auto all = readShortOrders(S(u"EXMO"));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->values.size(), 5);
    EXPECT_EQ(value(*all, 0, u"ORDERID"), S(u"X1"));
    const auto one = readShortOrders(S(u"EXMO"), S(u"ETH/BTC"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->values.size(), 1);
    EXPECT_EQ(readPairs(S(u"EXMO")), (QStringList{S(u"ETH/BTC"), S(u"LTC/BTC")}));

    // A crafted pair or exchange text is a value, never a part of the statement.
    for (const auto& [exchange, pair] : {std::pair{S(u"EXMO"), S(u"LTC/BTC' OR '1'='1")},
                                         std::pair{S(u"EXMO' OR '1'='1"), QString()}}) {
        SCOPED_TRACE(exchange.toStdString() + " " + pair.toStdString());
        const auto crafted = readShortOrders(exchange, pair);
        ASSERT_TRUE(crafted);
        EXPECT_TRUE(crafted->values.isEmpty());
    }
    EXPECT_EQ(ui.count(S(u"messageBox")), 0);
}

TEST_F(ShortOrderRepairs, RowMenuFollowsTheClickedRow)
{
    const MenuItem unavailable{S(u"Изменение состояния ордера (недоступно)"), false};
    const MenuItem longInfo{S(u"Информация о ордере long"), true};
    const MenuItem kept{S(u"прежний"), true};
    const Menu previous{kept, kept, kept, kept, kept};
    const MenuItem c1{S(u"Изменить состояние ордера (5) с \"куплен\" на \"НЕ куплен\""), true};
    const MenuItem c2{S(u"Изменить состояние ордера (5) с \"НЕ продан\" на \"продан\""), true};
    const struct Case
    {
        const char* what;
        std::optional<RowRef> row;
        Menu menu;
    } cases[] = {
        {"no rows",
         std::nullopt,
         {{S(u"Нет ордеров"), false}, kept, unavailable, kept, {S(u"Информация о ордере long (недоступно)"), false}}},
        {"open sell",
         RowRef{S(u"7"), S(u"5"), Pair, S(u"sell"), S(u"Нет")},
         {{S(u"Удалить ордер 5"), true}, {S(u"Требуется ордер покупки (buy)"), false}, unavailable, unavailable, longInfo}},
        {"sold sell",
         RowRef{S(u"7"), S(u"5"), Pair, S(u"sell"), S(u"Да")},
         {{S(u"Ордер уже продан"), false}, {S(u"Требуется ордер покупки (buy)"), false}, c1, unavailable, longInfo}},
        {"open buy",
         RowRef{S(u"7"), S(u"5"), Pair, S(u"buy"), S(u"Нет")},
         {{S(u"Требуется ордер продажи (sell)"), false},
          {S(u"Удалить все \"НЕ купленные\" ордера \"buy\" (ShortID=7)"), true},
          unavailable,
          c2,
          kept}},
        {"bought buy",
         RowRef{S(u"7"), S(u"5"), Pair, S(u"buy"), S(u"Да")},
         {{S(u"Требуется ордер продажи (sell)"), false},
          {S(u"Удалить все \"НЕ купленные\" ордера \"buy\" (ордер куплен)"), false},
          c1,
          unavailable,
          kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(rowMenu(c.row, previous) == c.menu);
    }
}

TEST_F(ShortOrderRepairs, DeleteSellIsRefusedWhileTheOrderIsOpen)
{
    sql(S(u"insert into OPENORDERS (IDNUMBER, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, PRICE, QUANTITY, AMOUNT) "
          u"values (1, 'SS', 'LTC/BTC', 'EXMO', 'sell', '110', '1', '110')"));
    ui.queueAnswer(true);
    EXPECT_EQ(deleteSell(row(S(u"SS"), S(u"sell"), S(u"Нет")), S(u"EXMO"), counting()), Result::Refused);
    EXPECT_EQ(rows(S(u"ORDERID='SS'")), 1);
    EXPECT_TRUE(lastBox().startsWith(u"messageBox|Ошибка|Ордер SS валютной пары LTC/BTC уже выставлен на бирже"));
    EXPECT_EQ(m_reloads, 0);

    sql(S(u"delete from OPENORDERS"));
    ui.queueAnswer(true);
    EXPECT_EQ(deleteSell(row(S(u"SS"), S(u"sell"), S(u"Нет")), S(u"EXMO"), counting()), Result::Done);
    EXPECT_EQ(rows(S(u"ORDERID='SS'")), 0);
    EXPECT_EQ(m_reloads, 1);
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Ордер SS валютной пары LTC/BTC удален\rЗапустите бот для пересчета "
                           u"ордера"));
}

TEST_F(ShortOrderRepairs, RepairsAreRefusedWhileTheBotRuns)
{
    BotRunning = true;
    ui.queueAnswer(true);
    EXPECT_EQ(markSold(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Refused);
    // buy1 refuses before it asks.
    EXPECT_EQ(cancelOpenBuys(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Refused);
    EXPECT_EQ(ui.count(S(u"askYesNo")), 1);
    EXPECT_EQ(ui.count(S(u"messageBox|Ошибка|Для данного действия остановите бот")), 2);
    EXPECT_EQ(sellOf(S(u"O1")), S(u"Нет"));
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 0u);
}

TEST_F(ShortOrderRepairs, StateChangesFlipSell)
{
    ui.queueAnswer(true);
    EXPECT_EQ(markNotBought(row(S(u"F1"), S(u"buy"), S(u"Да")), S(u"EXMO"), counting()), Result::Done);
    EXPECT_EQ(sellOf(S(u"F1")), S(u"Нет"));
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Состония ордера F1 валютной пары LTC/BTC изменено с \"куплен\" на "
                           u"\"НЕ куплен\""));
    ui.queueAnswer(true);
    EXPECT_EQ(markSold(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Done);
    EXPECT_EQ(sellOf(S(u"O1")), S(u"Да"));
    EXPECT_EQ(m_reloads, 2);
    // Answered No: nothing changes.
    EXPECT_EQ(markSold(row(S(u"O2"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Declined);
    EXPECT_EQ(sellOf(S(u"O2")), S(u"Нет"));
}

TEST_F(ShortOrderRepairs, CancelOpenBuysCancelsAndDeletesEachOne)
{
    sql(S(u"update VALUTNAYAPARA set SHORTALLORDERS='да'"));
    ui.queueAnswer(true);
    EXPECT_EQ(cancelOpenBuys(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Done);
    EXPECT_TRUE(ui.calls().contains(
        S(u"askYesNo|Уточнение|Точно удалить все \"НЕ купленные\" ордера \"buy\" валютной пары LTC/BTC\rБудут удалены "
          u"ВСЕ ордера \"buy\" (ShortID=7)\r\rВНИМАНИЕ! Настроена сетка, после удаления ордеров новая сетка не будет "
          u"создаваться для этого ShortID 7")))
        << ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(fakeStatus("O1"), "cancelled");
    EXPECT_EQ(fakeStatus("O2"), "cancelled");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(m_reloads, 1);
    EXPECT_TRUE(ui.calls().contains(S(u"showInitializationWindow|Удаление \"НЕ купленных\" ордеров \"buy\"|10")));
    EXPECT_TRUE(ui.calls().contains(S(u"setInitializationWindowText|Подождите (отмена ордера 2 из 2)...")));
    EXPECT_EQ(ui.count(S(u"freeInitializationWindow")), 1);
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Ордера удалены"));

    // Nothing left to cancel.
    ui.queueAnswer(true);
    EXPECT_EQ(cancelOpenBuys(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Failed);
    EXPECT_EQ(lastBox(), S(u"messageBox|Информация|В БД нет данных о \"НЕ купленных\" ордерах \"buy\" валютной пары "
                           u"LTC/BTC"));
}

// While the bot is stopped, a refused or given-up cancel ends the run: the one in error and those after it stay, the
// grid is reloaded and the box tells why.
TEST_F(ShortOrderRepairs, AnUnconfirmedCancelEndsTheRunWithItsRowKept)
{
    const struct Case
    {
        const char* what;
        bool refused;
    } cases[] = {{"refused", true}, {"given up", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no cancel held from the one before
        sql(S(u"delete from ORDERBUYSHORT where ORDERID in ('O1', 'O2')"));
        ladder(S(u"O1"), S(u"buy"), S(u"Нет"));
        ladder(S(u"O2"), S(u"buy"), S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) {
            for (testsupport::FakeOrder& order : state.orders)
                order.status = "open";
        });
        m_reloads = 0;
        m_fake->clearRequests();
        if (c.refused)
            m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"O1", "O2"}; });
        else
            m_fake->failNext("/v1/order_cancel", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
        ui.queueAnswer(true);

        EXPECT_EQ(cancelOpenBuys(row(S(u"O1"), S(u"buy"), S(u"Нет")), S(u"EXMO"), counting()), Result::Failed);
        m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels.clear(); });

        // The first id in error ends the run: the other one is never sent.
        EXPECT_EQ(rows(S(u"ORDERID in ('O1', 'O2')")), 2);
        EXPECT_EQ(fakeStatus("O1"), "open");
        EXPECT_EQ(fakeStatus("O2"), "open");
        EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), c.refused ? 1u : 10u);
        EXPECT_EQ(m_reloads, 1);
        EXPECT_EQ(ui.count(S(u"freeInitializationWindow")) >= 1, true);
        EXPECT_TRUE(lastBox().startsWith(u"messageBox|Ошибка|")) << lastBox().toStdString();
        EXPECT_FALSE(lastBox().contains(u"Ордера удалены"));
    }
}

TEST_F(ShortOrderRepairs, LongInfoShowsWhereTheShortStarted)
{
    showLongInfo(row(S(u"SS"), S(u"sell"), S(u"Нет")), S(u"EXMO"));
    EXPECT_EQ(lastBox(), S(u"messageBox|Информация о long|Short был активирован: 14.12.2026 10:00:00\r1 LTC по цене 100 "
                           u"BTC"));
    showLongInfo(RowRef{S(u"8"), S(u"SS"), Pair, S(u"sell"), S(u"Нет")}, S(u"EXMO"));
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Нет данных"));
}

} // namespace
