// The cancels of single buy orders against the fake exchange and a real database: the manual cancel with its state
// check and set-aside rows, the cut of a part-filled Binance buy, the cancel of a pair's buys after a sell, and the
// failure lines of its database writes and of the part fill's message.

#include "OrderCreateFixture.h"

#include "FakeBuyOrders.h"

#include <gtest/gtest.h>

#include "BuyMessages.h"
#include "FailureLines.h"
#include "LogAssert.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/log/OnceLines.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "trading/ordercreate/OrderCreate.h"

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
    // The account requests of EXMO and Binance: a refresh of the balances.
    int balanceRequests() const
    {
        int n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            n += r.path.ends_with("user_info") || r.path == "/api/v3/account";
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
        int balanceRequests; // refreshed only after a cancel with the bot stopped
    } cases[] = {
        {"stopped, clean cancel", false, false, false, "open", true, 0, 1},
        {"stopped, refused: no state asked", false, false, true, "open", false, 0, 0},
        // EXMO's state of an order without trades reads like a cancelled one: Binance tells them apart.
        {"running, refused, still open", true, true, true, "open", false, 1, 0},
        {"Binance: an error answer for an order the state shows cancelled", true, true, false, "cancelled", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no refused cancel held from the one before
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
        EXPECT_EQ(balanceRequests(), c.balanceRequests);
        EXPECT_EQ(bought().isEmpty(), c.result);
        if (c.result) {
            const QStringList flags = trashFlags(S(u"301"));
            EXPECT_FALSE(flags.isEmpty());
            EXPECT_EQ(flags.filter(S(u"TRUE")).size(), flags.size()) << flags.join(u',').toStdString();
        }
    }
}

// The cancel of an order takes only its rows that still wait for their coins, whether their SELL reads "Нет" or was
// never written. A part booked into a row stays: with its sell, and as much when its sell was refused and is still
// to be placed.
TEST_F(BuyOrderCancel, ACancelKeepsEveryRowWhoseCoinsCame)
{
    openBuy("301");
    const auto row = [&](const QString& quantity, const QString& sell, const QString& sellId, const QString& parts) {
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, SUMMASELL, SELL, "
              u"ORDERIDSELL, TYPERECORDS, TYPEPOSITION, BIRZA, ORDERPARTS) values ('301', 'LTC/BTC', '%1', '100', "
              u"'buy', '1', '101,00000000', %2, %3, 'ботом', 'long', '%4', '%5')")
                .arg(quantity, sell, sellId, birza(), parts));
    };
    row(S(u"0.01"), S(u"null"), S(u"null"), S(u"FALSE")); // waiting, SELL never written
    row(S(u"0.02"), S(u"'Нет'"), S(u"null"), S(u"TRUE")); // a booked part whose sell was refused
    row(S(u"0.03"), S(u"'Да'"), S(u"'901'"), S(u"TRUE")); // a booked part with its sell
    row(S(u"0.04"), S(u"'Нет'"), S(u"''"), S(u"FALSE"));  // waiting, an empty sell id

    EXPECT_TRUE(GetManualOrderBuyLongCancel(S(u"301"), Pair, birza()));

    EXPECT_EQ(column(S(u"select QUANTITY from ORDERBUY order by QUANTITY")).join(u' ').toStdString(), "0.02 0.03");
}

TEST_F(BuyOrderCancel, ManualCancelsFailedWriteLeavesItsLines)
{
    BotRunning = false;
    const struct Case
    {
        const char* what;
        const char* id;
        const char16_t* event;
        const char16_t* table;
        const char16_t* condition;
        bool result;
        QStringList lines;
        QStringList boxes;
        int balanceRequests;
        QStringList trashFlags;
    } cases[] = {
        // The set-aside record is the cancel's afterthought: its failure is logged and the cancel still counts.
        {"set-aside insert refused",
         "301",
         u"insert",
         u"TRASH_ORDERS",
         u"new.ORDERID = '301'",
         true,
         // The cancel's own record and the routine's.
         {S(u"ОШИБКА! Не удалось добавить запись в БД о мусорной записи по ордеру 301"),
          tradingtest::detailLine({}, S(u"процедура: AddTrashOrder")),
          S(u"ОШИБКА! Не удалось добавить запись в БД о мусорной записи по ордеру 301"),
          tradingtest::detailLine({}, S(u"процедура: AddTrashOrder"))},
         {},
         1,
         {}},
        {"delete refused: the order is gone from the exchange, its row stays",
         "302",
         u"delete",
         u"ORDERBUY",
         u"old.ORDERID = '302'",
         false,
         {tradingtest::detailLine({}, S(u"функция: GetManualOrderBuyLongCancel"))},
         {S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")},
         0,
         {S(u"FALSE")}}, // the cancel's own record, never marked
    };
    // Before any statement runs: a connection that already ran one does not see a later trigger.
    for (const Case& c : cases)
        testsupport::refuseRows(database(), S(c.event), S(c.table), S(c.condition));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no cancel held from the one before
        const QString id = QString::fromLatin1(c.id);
        openBuy(c.id);
        m_ui.clear();
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        EXPECT_EQ(GetManualOrderBuyLongCancel(id, Pair, birza()), c.result);

        EXPECT_EQ(testsupport::fakeStatus(*m_fake, c.id), S(u"cancelled"));
        EXPECT_EQ(bought().contains(id), !c.result);
        EXPECT_EQ(trashFlags(id), c.trashFlags);
        testsupport::expectFailureLines(logLines().mid(before), c.lines);
        EXPECT_EQ(m_ui.calls().filter(S(u"messageBox")), c.boxes);
        EXPECT_EQ(balanceRequests(), c.balanceRequests);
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

// The cancel's own answer names what the order executed: the cut asks nothing more, so a look-up of the order that
// fails after the cancel leaves no bought part without its row.
TEST_F(BuyOrderCancel, PartFilledBinanceBuyIsCutFromTheCancelsOwnAnswer)
{
    binance();
    openBuy("301", "partly", "0.01234567");
    m_fake->failNextOf("GET", "/api/v3/order", 20, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
    m_fake->clearRequests();

    EXPECT_TRUE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));

    EXPECT_EQ(testsupport::fakeStatus(*m_fake, "301"), S(u"cancelled"));
    EXPECT_EQ(bought(S(u"QUANTITY")), QStringList{S(u"0.012")});
    EXPECT_EQ(bought(S(u"ORDERPARTS")), QStringList{S(u"TRUE")});
    EXPECT_EQ(stateRequests(), 0);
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
        const char* clientId; // empty: the fake's own
    } cases[] = {
        {"the rest still open", true, "0.01234567", u"не отменен на бирже", ""},
        {"no executed figure", false, "", u"не удалось вычеслить сколько было куплено частично валюты LTC", ""},
        // The cancelled word anywhere in the answer is no cancel: the order's status says it is still open.
        {"refused, the word in the client id", true, "0.01234567", u"не отменен на бирже", "web_CANCELED_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // no refusal held from the case before
        oncelines::beginPeriod();     // nor told
        CountErrorAPI = 0;            // a refusal that Binance answers with an error status runs the counter out
        sql(S(u"delete from ORDERBUY"));
        m_fake->edit([&](testsupport::FakeState& state) {
            state.orders.clear();
            state.refusedCancels.clear();
            if (c.refused)
                state.refusedCancels = {"301"};
        });
        openBuy("301", "partly", c.executed);
        if (*c.clientId)
            m_fake->edit([&](testsupport::FakeState& state) { state.orders.back().clientId = c.clientId; });
        const qsizetype before = linesWith(S(c.line)).size();

        EXPECT_FALSE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));

        EXPECT_EQ(bought(S(u"QUANTITY")), QStringList{S(u"0.05")});
        EXPECT_EQ(bought(S(u"ORDERPARTS")), QStringList{S(u"FALSE")});
        EXPECT_EQ(linesWith(S(c.line)).size(), before + 1);
        if (c.refused) {
            // The refusal held, the next passes answer it again: told once (it was 62 lines in 2 min).
            EXPECT_FALSE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));
            EXPECT_FALSE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));
            EXPECT_EQ(linesWith(S(c.line)).size(), before + 1);
        }
    }
}

TEST_F(BuyOrderCancel, PartFillMessageGoesOutAndItsSendersFailuresAreOnlyLogged)
{
    binance();
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
    tradingtest::BuyMessages messages;
    const struct Case
    {
        const char* what;
        const char* id;
        bool vkRaises;
        QString telegramReply;
        QStringList failureLines;
    } cases[] = {
        {"both delivered", "301", false, S(u"ok"), {}},
        // A raising sender leaves the reply of the send before it.
        {"VK raises, Telegram answers an error",
         "302",
         true,
         S(u"ОШИБКА Telegram! chat not found"),
         {S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
          S(u"ВНУТРЕННЯЯ ОШИБКА: функция: GetManualOrderBuyLongCancelAndPartsОШИБКА VK! earlier"),
          S(u"ОШИБКА Telegram! chat not found")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QString::fromLatin1(c.id);
        openBuy(c.id, "partly", "0.01234567");
        messages.clear();
        messages.vkRaises = c.vkRaises;
        messages.telegramReply = c.telegramReply;
        NotificationReply.set(S(u"ОШИБКА VK! earlier"));
        const qsizetype before = logLines().size();

        EXPECT_TRUE(GetManualOrderBuyLongCancelAndParts(id, Pair, S(u"BINANCE")));

        const QStringList lines = logLines().mid(before);
        ASSERT_FALSE(lines.isEmpty());
        const QString message = lines[0];
        EXPECT_TRUE(message.startsWith(S(u"Ордер ") + id + u' ')) << message.toStdString();
        EXPECT_TRUE(message.endsWith(S(u" был куплен частично, будет изменено кол-во выставленной на покупку валюты "
                                       u"0.05 LTC на фактическое кол-во купленной 0.012 LTC")))
            << message.toStdString();
        EXPECT_EQ(lines.mid(1), c.failureLines);
        EXPECT_EQ(messages.vk, QStringList{message});
        EXPECT_EQ(messages.telegram, QStringList{message});
        EXPECT_EQ(messages.sounds(), tradingtest::BuyMessages::played(1));
        EXPECT_EQ(column(S(u"select QUANTITY from ORDERBUY where ORDERID = '%1'").arg(id)), QStringList{S(u"0.012")});
        EXPECT_FALSE(trashFlags(id).isEmpty());
    }
}

TEST_F(BuyOrderCancel, PartFillsFailedUpdateTellsNobody)
{
    testsupport::refuseRows(database(), S(u"update"), S(u"ORDERBUY"), S(u"old.ORDERID = '301'"));
    binance();
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
    tradingtest::BuyMessages messages;
    messages.clear();
    openBuy("301", "partly", "0.01234567");
    const qsizetype before = logLines().size();

    EXPECT_FALSE(GetManualOrderBuyLongCancelAndParts(S(u"301"), Pair, S(u"BINANCE")));

    const QStringList lines = logLines().mid(before);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! Не удалось обновить запись в БД о частичной покупки ордера 301")))
        << lines[0].toStdString();
    testsupport::expectFailureLines(
        lines.mid(1),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetManualOrderBuyLongCancelAndParts"))});
    EXPECT_EQ(bought(S(u"QUANTITY")), QStringList{S(u"0.05")});
    EXPECT_TRUE(messages.vk.isEmpty());
    EXPECT_TRUE(messages.telegram.isEmpty());
    EXPECT_TRUE(messages.sounds().isEmpty());
    EXPECT_TRUE(trashFlags(S(u"301")).filter(S(u"TRUE")).isEmpty());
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
