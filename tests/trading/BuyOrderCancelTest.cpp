// The cancels of single buy orders against the fake exchange and a real database: the manual cancel with its state
// check and set-aside rows, the cut of a part-filled Binance buy, the cancel of a pair's buys after a sell, and the
// set-aside record's failure line.

#include "OrderCreateFixture.h"

#include "FakeBuyOrders.h"

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "services/Globals.h"
#include "trading/BuyOrderCancel.h"
#include "trading/OrderBookingHooks.h"
#include "trading/OrderCreate.h"
#include "trading/OrderTableHooks.h"
#include "trading/Repurchase.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

class BuyOrderCancel : public OrderCreateTest
{
protected:
    BuyOrderCancel()
    {
        installRepurchase();
        setOpenOrdersDelHook([this](const QString& id, const QString&, const QString&) { m_openDeleted << id; });
        BotRunning = true;
    }
    ~BuyOrderCancel() override
    {
        setAddTrashOrderHook({});
        setOpenOrdersDelHook({});
        setOrderBookingHooks({});
        setCheckDepoOrdersBuyHook({});
        CountErrorAPI = 0;
    }

    void binance()
    {
        if (m_fake->dialect() == ExchangeDialect::Binance)
            return;
        switchExchange(ExchangeDialect::Binance);
        pairRows(S(u"BINANCE"));
        digits(6, 3);
    }
    QString birza() const { return exchangeName(m_fake->dialect()); }
    // An open buy of the bot on the fake and its bought row.
    void openBuy(const std::string& id, const std::string& status = "open", const std::string& executed = "0")
    {
        testsupport::addFakeBuy(*m_fake, id, "100.00000000", "0.05000000", status, executed);
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, SUMMASELL, SELL, "
              u"TYPERECORDS, TYPEPOSITION, BIRZA, ORDERPARTS) values ('%1', 'LTC/BTC', '0.05', '100', 'buy', '5', "
              u"'101,00000000', 'Нет', 'ботом', 'long', '%2', 'FALSE')")
                .arg(QString::fromStdString(id), birza()));
    }
    QStringList bought(const QString& columns = S(u"ORDERID"))
    {
        return column(S(u"select %1 from ORDERBUY order by ORDERID").arg(columns));
    }
    QStringList trashFlags(const QString& id)
    {
        return column(S(u"select ORDER_NOT_ADD from TRASH_ORDERS where ORDERID = '%1'").arg(id));
    }
    int stateRequests() const
    {
        int n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            n += (r.method == "GET" && r.path == "/api/v3/order") || r.path.find("order_trades") != std::string::npos;
        return n;
    }

    QStringList m_openDeleted;
};

TEST_F(BuyOrderCancel, ManualCancelDeletesOnlyAConfirmedOrder)
{
    const struct Case
    {
        const char* what;
        bool binance;
        bool running;
        bool refused;
        const char* fakeStatus;
        bool result;
        int stateRequests;
    } cases[] = {
        {"stopped, clean cancel", false, false, false, "open", true, 0},
        {"stopped, refused: no state asked", false, false, true, "open", false, 0},
        // EXMO's state of an order without trades reads like a cancelled one: Binance tells them apart.
        {"running, refused, still open", true, true, true, "open", false, 1},
        {"Binance: an error answer for an order the state shows cancelled", true, true, false, "cancelled", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.binance)
            binance();
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from TRASH_ORDERS"));
        m_fake->edit([&](testsupport::FakeState& state) {
            state.orders.clear();
            state.refusedCancels.clear();
            if (c.refused)
                state.refusedCancels = {"301"};
        });
        openBuy("301", c.fakeStatus);
        BotRunning = c.running;
        CountErrorAPI = 0; // a refusal that Binance answers with an error status runs the counter out
        m_fake->clearRequests();

        EXPECT_EQ(GetManualOrderBuyLongCancel(S(u"301"), Pair, birza()), c.result);

        EXPECT_EQ(stateRequests(), c.stateRequests);
        EXPECT_EQ(bought().isEmpty(), c.result);
        if (c.result) {
            const QStringList flags = trashFlags(S(u"301"));
            EXPECT_FALSE(flags.isEmpty());
            EXPECT_EQ(flags.filter(S(u"TRUE")).size(), flags.size()) << flags.join(u',').toStdString();
        }
    }
}

TEST_F(BuyOrderCancel, PartFilledBinanceBuyIsCutToItsStepOnceItEnded)
{
    binance();
    sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '1'"));
    openBuy("301", "partly", "0.01234567");

    EXPECT_TRUE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));

    EXPECT_EQ(bought(S(u"QUANTITY")), QStringList{S(u"0.012")});
    EXPECT_EQ(bought(S(u"ORDERSELLS")), QStringList{S(u"1.20000000")});
    EXPECT_EQ(bought(S(u"SUMMASELL")), QStringList{S(u"101,00000000")});
    EXPECT_EQ(bought(S(u"ORDERPARTS")), QStringList{S(u"TRUE")});
    EXPECT_EQ(linesWith(S(u"был куплен частично, будет изменено кол-во выставленной на покупку валюты 0.05 LTC на "
                          u"фактическое кол-во купленной 0.012 LTC"))
                  .size(),
              1);
    const QStringList flags = trashFlags(S(u"301"));
    EXPECT_FALSE(flags.isEmpty());
    EXPECT_EQ(flags.filter(S(u"TRUE")).size(), flags.size());
}

TEST_F(BuyOrderCancel, PartFilledBuyStaysWhileItsRestIsOpenOrItsFigureUnknown)
{
    binance();
    const struct Case
    {
        const char* what;
        bool refused;
        const char* executed;
        const char16_t* line;
    } cases[] = {
        {"the rest still open", true, "0.01234567", u"не отменен на бирже"},
        {"no executed figure", false, "", u"не удалось вычеслить сколько было куплено частично валюты LTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        m_fake->edit([&](testsupport::FakeState& state) {
            state.orders.clear();
            state.refusedCancels.clear();
            if (c.refused)
                state.refusedCancels = {"301"};
        });
        openBuy("301", "partly", c.executed);

        EXPECT_FALSE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));

        EXPECT_EQ(bought(S(u"QUANTITY")), QStringList{S(u"0.05")});
        EXPECT_EQ(bought(S(u"ORDERPARTS")), QStringList{S(u"FALSE")});
        EXPECT_EQ(linesWith(S(c.line)).size(), 1);
    }
}

TEST_F(BuyOrderCancel, SellWithoutOpenBotBuysDropsTheSoldBuyFromOpenOrders)
{
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, SELL, TYPERECORDS, "
          u"TYPEPOSITION, BIRZA, ORDERIDSELL) values ('301', 'LTC/BTC', '1', '100', 'buy', 'Да', 'ботом', 'long', "
          u"'EXMO', '901')"));
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('300', 'LTC/BTC', "
          u"'buy', '1', 'EXMO')"));
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('301', 'LTC/BTC', "
          u"'buy', '1', 'EXMO')"));

    CancelOrderBuyAfterSell(Pair, S(u"EXMO"), S(u"901"));

    EXPECT_EQ(m_openDeleted, QStringList{S(u"301")});
}

TEST_F(BuyOrderCancel, SellCancelsThePairsOpenBuys)
{
    openBuy("301");
    openBuy("302");

    CancelOrderBuyAfterSell(Pair, S(u"EXMO"), S(u"901"));

    EXPECT_TRUE(bought().isEmpty());
    EXPECT_EQ(linesWith(S(u"был отменен т.к. был выставлен ордер на продажу 901")).size(), 2);
}

} // namespace
