// The booking of a filled buy order: the row of every column, the sell figures per strategy, the pair written with
// "_", the row below the minimum, the set-aside order, a failing insert and a failing commit, the notifications;
// the count of an order's fills; the booking of identical fills with their sells, what ORDERBUY already holds, an
// answer without "}", an error answer and a stop while waiting for the Internet.

#include "BuyMessages.h"
#include "FailureLines.h"
#include "OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "FakeExchangeLayout.h"

#include "services/Globals.h"
#include "services/http/InternetCheck.h"
#include "trading/booking/BuyFillBooking.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"

#include <stdexcept>

namespace {

using testsupport::S;

const QString FillTime = QStringLiteral("18.02.2021 15:50:00");

TEST(FillLines, SplitAtEachClosingBrace)
{
    const struct Case
    {
        const char* what;
        const char* answer;
        QStringList lines;
    } cases[] = {
        {"two fills",
         R"({"type":"buy","trades":[{"trade_id":1,"date":1613663000,"type":"buy","pair":"LTC_BTC","order_id":7,)"
         R"("quantity":"1.5","price":"0.05","amount":"0.075"},{"trade_id":2,"date":1613663001,"type":"buy",)"
         R"("pair":"LTC_BTC","order_id":7,"quantity":"2","price":"0.04","amount":"0.08"}]})",
         {S(u"1.5;0.05;LTC_BTC;0.075;1613663000"), S(u"2;0.04;LTC_BTC;0.08;1613663001")}},
        {"no list: read from the start",
         R"({"date":1613663000,"pair":"LTC_BTC","quantity":"1","price":"2","amount":"2"})",
         {S(u"1;2;LTC_BTC;2;1613663000")}},
        {"a fill without quantity is left out",
         R"([{"date":1,"pair":"LTC_BTC","quantity":"","price":"2","amount":"0"},{"date":2,"pair":"LTC_BTC",)"
         R"("quantity":"3","price":"2","amount":"6"}])",
         {S(u"3;2;LTC_BTC;6;2")}},
        {"no closing brace: no fill",
         R"([{"date":1613663000,"pair":"LTC_BTC","quantity":"1","price":"2","amount":"2")",
         {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(booking::fillLines(QString::fromUtf8(c.answer)), c.lines);
    }
}

// EXMO's order_trades as documented (numbers bare), an order filled in two identical trades.
const char* const ExmoTwoTrades = R"({"type":"buy","in_currency":"LTC","in_amount":"3","out_currency":"BTC","out_amount":"0.15",)"
    R"("trades":[{"trade_id":1,"date":1613663000,"type":"buy","pair":"LTC_BTC","order_id":900,"quantity":1.5,)"
    R"("price":0.05,"amount":0.075,"exec_type":"taker","commission_amount":"0.003","commission_currency":"LTC",)"
    R"("commission_percent":"0.2"},{"trade_id":2,"date":1613663000,"type":"buy","pair":"LTC_BTC","order_id":900,)"
    R"("quantity":1.5,"price":0.05,"amount":0.075,"exec_type":"taker","commission_amount":"0.003",)"
    R"("commission_currency":"LTC","commission_percent":"0.2"}]})";

TEST(FillLines, DocumentedAnswerReadAlikeInEveryLayout)
{
    for (const testsupport::AnswerLayout& layout : testsupport::answerLayouts(ExmoTwoTrades)) {
        SCOPED_TRACE(std::string(layout.name) + ": " + layout.answer);
        EXPECT_EQ(booking::fillLines(QString::fromStdString(layout.answer)),
                  (QStringList{S(u"1.5;0.05;LTC_BTC;0.075;1613663000"), S(u"1.5;0.05;LTC_BTC;0.075;1613663000")}));
    }
}

class BuyFillBooking : public OrderCreateTest
{
public:
    BuyFillBooking()
    {
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', PROCENTSELL = '1.5', VKORDERBUY = 'да', "
              u"TELORDERBUY = 'да'"));
        KomissiyaBirza = 0.2;
        OpenOrdersHooks hooks = openOrdersHooks();
        hooks.loadOpenOrdersGrid = [this](const QString& exchange) {
            m_reloads << exchange;
            if (m_reloadFails)
                throw std::runtime_error("grid gone");
        };
        setOpenOrdersHooks(hooks);
        m_messages.clear();
    }
    ~BuyFillBooking() override
    {
        setOpenOrdersHooks({});
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        HomeForm.MarketSellEnabled = false;
        SellBoughtOrder = false;
    }

    void book(const QString& pair = S(u"LTC_BTC"), bool below = false, const QString& orderId = S(u"700"))
    {
        OrderBuyCreateBD(S(u"EXMO"), orderId, pair, S(u"0.05"), S(u"1.5"), S(u"0.075"), FillTime, S(u"long"), below);
    }
    QStringList orderBuyRows()
    {
        return column(S(u"select ORDERID || '|' || DATETIME || '|' || VALUTNAYAPARA || '|' || QUANTITY || '|' || "
                        u"PRICE || '|' || TYPEORDER || '|' || ORDERSELLS || '|' || coalesce(PROCENTSELL, 'null') || "
                        u"'|' || SUMMASELL || '|' || SELL || '|' || SUMM || '|' || coalesce(ORDERIDSELL, 'null') || "
                        u"'|' || TYPERECORDS || '|' || TYPEPOSITION || '|' || DATETIMELOCAL || '|' || BIRZA || '|' "
                        u"|| KOMISSIYA || '|' || STOPLOSS || '|' || TRAILINGPRICE || '|' || SELLYES || '|' || PUMP || "
                        u"'|' || STARTORDERBUYPRICE || '|' || coalesce(TYPEPUMP, 'null') || '|' || "
                        u"coalesce(FIRSTSELL, 'null') from ORDERBUY"));
    }
    QString depo() { return database().scalar(S(u"select DEPOREALISED from VALUTNAYAPARA")); }
    int rowCount(const char* table)
    {
        return database().scalar(S(u"select count(*) from %1").arg(QString::fromLatin1(table))).toInt();
    }

    // A filled EXMO buy order of LTC/BTC with these fills (quantity, price, Unix time).
    void fakeFills(const std::string& id, const std::vector<testsupport::FakeFill>& fills)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "0.05";
            order.quantity = "4.5";
            order.executed = "4.5";
            order.status = "filled";
            order.fills = fills;
            state.orders.push_back(order);
        });
    }
    static testsupport::FakeFill fakeFill(const char* id, const char* quantity, long long time)
    {
        testsupport::FakeFill fill;
        fill.id = id;
        fill.price = "0.05";
        fill.quantity = quantity;
        fill.time = time;
        return fill;
    }

    tradingtest::BuyMessages m_messages;
    QStringList m_reloads;
    bool m_reloadFails = false;
};

TEST_F(BuyFillBooking, WritesEveryColumnOnceUnderTheSlashPair)
{
    book();
    EXPECT_EQ(orderBuyRows(),
              QStringList{S(u"700|2021-02-18 15:50:00.0000|LTC/BTC|1.5|0.05|buy|0.075|1.5|0,05075000|Нет| |null|ботом|"
                            u"long|2026-03-05 07:08:09.0000|EXMO|0,2|0|0||Нет|1000|null|null")});
    const QString line =
        S(u"В БД добавлен ордер на покупку 700 (1.5 LTC по цене 0.05 BTC на сумму 0.075 BTC по позиции "
          u"long)");
    EXPECT_EQ(logCount(line), 1);
    EXPECT_EQ(m_messages.vk, QStringList{line});
    EXPECT_EQ(m_messages.telegram, QStringList{line});
    EXPECT_EQ(m_messages.sounds(), tradingtest::BuyMessages::played(1));
    EXPECT_EQ(depo(), S(u"0.075"));
    EXPECT_EQ(m_reloads, QStringList{S(u"EXMO")});
}

TEST_F(BuyFillBooking, SellFiguresFollowTheStrategy)
{
    const struct Case
    {
        const char* strategy;
        const char* procentSell; // the pair's setting; null: none stored
        const char* percent;
        const char* summaSell;
    } cases[] = {
        {"агрессивная", "2", "2", "0,05100000"},
        {"умеренная", nullptr, "0.65", "0,05032500"},
        {"макс.профит", "2", "", "0,00000000"}, // the price history gives no prices: "0"
        {"памп", "2", "", "0,00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = '%1', PROCENTSELL = %2")
                .arg(QString::fromUtf8(c.strategy),
                     c.procentSell ? S(u"'%1'").arg(QString::fromLatin1(c.procentSell)) : S(u"null")));
        book();
        EXPECT_EQ(column(S(u"select PROCENTSELL || '|' || SUMMASELL from ORDERBUY")),
                  QStringList{QString::fromUtf8(c.percent) + u'|' + QString::fromLatin1(c.summaSell)});
    }

    // With prices in the recent history: buy 0.04, sell 0.05, a profit of 25 %.
    sql(S(u"delete from ORDERBUY"));
    sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'макс.профит', MAXPOFITTIME = '9', MAXPROFITBUY = '0', "
          u"MAXPROFITSELL = '0'"));
    sql(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, BIRZA) values ('LTC/BTC', "
          u"'18.02.2021 15:51:00', '0.04', '0.05', 'EXMO')"));
    book();
    EXPECT_EQ(column(S(u"select PROCENTSELL || '|' || SUMMASELL from ORDERBUY")), QStringList{S(u"25.00|0,05000000")});
}

TEST_F(BuyFillBooking, NoStrategyBooksNothing)
{
    sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = null"));
    book();
    EXPECT_EQ(logCount(S(u"ОШИБКА! Не удалось отпределить тип стратегии по валютной паре LTC_BTC")), 1);
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_EQ(depo(), S(u"0"));
    EXPECT_TRUE(m_messages.vk.isEmpty());
    EXPECT_TRUE(m_reloads.isEmpty());
}

TEST_F(BuyFillBooking, BelowTheMinimumGoesToMinimal)
{
    book(S(u"LTC_BTC"), true);
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_EQ(column(S(u"select ORDERID || '|' || DATETIME || '|' || VALUTNAYAPARA || '|' || QUANTITY || '|' || PRICE "
                       u"|| '|' || ORDERSELLS || '|' || SUMMASELL || '|' || DATETIMELOCAL || '|' || SELL || '|' || "
                       u"BIRZA from MINIMAL")),
              QStringList{S(u"700|2021-02-18 15:50:00.0000|LTC/BTC|1.5|0.05|0.075|0,05075000|2026-03-05 07:08:09.0000|"
                            u"Нет|EXMO")});
    const QString line = S(
        u"В БД (ордер меньше лимита) добавлен ордер на покупку 1.5 LTC по цене 0.05 BTC на сумму 0.075 BTC по позиции "
        u"long");
    EXPECT_EQ(logCount(line), 1);
    EXPECT_EQ(m_messages.vk, QStringList{line});
    EXPECT_EQ(depo(), S(u"0.075"));
}

TEST_F(BuyFillBooking, SetAsideOrderIsNotBookedNorCounted)
{
    sql(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID) values ('LTC/BTC', 'EXMO', '700')"));
    book();
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_EQ(depo(), S(u"0"));
    EXPECT_TRUE(m_messages.vk.isEmpty());
    EXPECT_TRUE(m_messages.sounds().isEmpty());
    EXPECT_EQ(m_reloads, QStringList{S(u"EXMO")});
    // Below the minimum the set-aside list is not asked.
    book(S(u"LTC/BTC"), true);
    EXPECT_EQ(rowCount("MINIMAL"), 1);
}

TEST_F(BuyFillBooking, NotificationsFollowThePairsSwitches)
{
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'нет', TELORDERBUY = 'нет'"));
    NotificationReply.set(S(u"ОШИБКА VK! earlier"));
    book();
    EXPECT_TRUE(m_messages.vk.isEmpty());
    EXPECT_TRUE(m_messages.telegram.isEmpty());
    EXPECT_EQ(logCount(S(u"earlier")), 0);

    // A sender that raises is logged as an internal error and the booking goes on; an error reply is logged.
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
    m_messages.vkRaises = true;
    m_messages.telegramReply = S(u"ОШИБКА Telegram! chat not found");
    book();
    const QStringList lines = logLines();
    const qsizetype at = lines.indexOf(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.value(at + 1), S(u"ВНУТРЕННЯЯ ОШИБКА: функция: OrderBuyCreateBDОШИБКА VK! earlier"));
    EXPECT_EQ(logCount(S(u"ОШИБКА Telegram! chat not found")), 1);
    EXPECT_FALSE(LogErrorWriting.load());
    EXPECT_EQ(rowCount("ORDERBUY"), 2);
}

TEST_F(BuyFillBooking, FailingInsertChangesNothingElse)
{
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "MINIMAL" : "ORDERBUY");
        sql(below ? S(u"alter table MINIMAL drop SUMMASELL") : S(u"alter table ORDERBUY drop KOMISSIYA"));
        const qsizetype before = logLines().size();
        book(S(u"LTC_BTC"), below);
        testsupport::expectFailureLines(
            logLines().mid(before),
            {below ? S(u"ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке 1.5 LTC по цене 0.05 "
                       u"BTC на сумму 0.075 BTC по позиции long")
                   : S(u"ОШИБКА! Не удалось добавить запись в БД о покупке (700) 1.5 LTC по цене 0.05 BTC на сумму "
                       u"0.075 BTC по позиции long"),
             tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: OrderBuyCreateBD"))});
        EXPECT_EQ(depo(), S(u"0"));
        EXPECT_TRUE(m_messages.vk.isEmpty());
        EXPECT_TRUE(m_reloads.isEmpty());
    }
}

TEST_F(BuyFillBooking, FailingCommitSendsNoMessage)
{
    sql(S(u"create exception E_NO_COMMIT 'commit refused'"));
    sql(S(u"create trigger T_NO_COMMIT on transaction commit as begin if (exists(select 1 from ORDERBUY where "
          u"ORDERID = 'NOCOMMIT')) then exception E_NO_COMMIT; end"));
    // Database triggers are taken up when a connection is made.
    dm().DBASELOCAL_BD.disconnect();
    dm().DBASELOCAL_BD.connect();
    book(S(u"LTC_BTC"), false, S(u"NOCOMMIT"));
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_EQ(logCount(S(u"В БД добавлен ордер")), 0);
    EXPECT_EQ(logCount(S(u"функция: OrderBuyCreateBD")), 1);
    EXPECT_TRUE(m_messages.vk.isEmpty());
    EXPECT_TRUE(m_messages.sounds().isEmpty());
    EXPECT_EQ(depo(), S(u"0"));
}

TEST_F(BuyFillBooking, FailingGridReloadIsLogged)
{
    m_reloadFails = true;
    book();
    EXPECT_EQ(logCount(S(u"ОШИБКА! Не удается обновить открытые ордера. grid gone")), 1);
    EXPECT_EQ(rowCount("ORDERBUY"), 1);
}

TEST_F(BuyFillBooking, CountsTheOrdersFills)
{
    fakeFills("900", {fakeFill("1", "1.5", 1613663000), fakeFill("2", "1.5", 1613663000)});
    EXPECT_EQ(GetCountOrderTrades(S(u"900"), Pair, S(u"EXMO")), S(u"2"));

    answerNext("/v1/order_trades", R"({"error":"bad","code":40005})");
    EXPECT_EQ(GetCountOrderTrades(S(u"900"), Pair, S(u"EXMO")), QString());
    EXPECT_TRUE(RequestError.load());

    m_fake->clearRequests();
    HomeForm.MarketSellEnabled = true;
    EXPECT_EQ(GetCountOrderTrades(S(u"900"), Pair, S(u"EXMO")), QString());
    EXPECT_TRUE(m_fake->requests().empty());
}

// The fills are counted by reading the answer, in every layout its documentation allows.
TEST_F(BuyFillBooking, CountsTheFillsOfADocumentedAnswerInEveryLayout)
{
    for (const testsupport::AnswerLayout& layout : testsupport::answerLayouts(ExmoTwoTrades)) {
        SCOPED_TRACE(layout.name);
        answerNext("/v1/order_trades", layout.answer);
        EXPECT_EQ(GetCountOrderTrades(S(u"900"), Pair, S(u"EXMO")), S(u"2"));
    }
}

// Fills whose time does not read book nothing, and say so once for the answer, naming the member.
TEST_F(BuyFillBooking, FillsWithoutTheirTimeAreToldOnceAndBookNothing)
{
    QString answer = QString::fromUtf8(ExmoTwoTrades);
    answer.replace(S(u"\"date\":1613663000,"), QString());
    answerNext("/v1/order_trades", answer.toStdString());
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_EQ(logCount(S(u"ОШИБКА API! В ответе биржи по ордеру 900 нет читаемого поля date, ответ пропущен "
                         u"(OrderBuyTradesCreateBD)")),
              1);
}

TEST_F(BuyFillBooking, IdenticalFillsBookTheMissingRowsWithTheirSells)
{
    // The trade-history check booked the first of the three (and sold it); the other two are booked here.
    const long long t = 1613663000;
    fakeFills("900", {fakeFill("1", "1.5", t), fakeFill("2", "1.5", t), fakeFill("3", "1.5", t)});
    sql(S(
        u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPERECORDS, TYPEPOSITION, BIRZA, "
        u"SELL, ORDERIDSELL) values ('900', '18.02.2021 15:43:20', 'LTC/BTC', '1.5', '0.05', 'ботом', 'long', 'EXMO', "
        u"'Да', '1')"));
    m_fake->clearRequests();
    OrderBuyTradesCreateBD(S(u"900"), S(u"LTC/BTC"), S(u"EXMO"));
    EXPECT_EQ(column(S(u"select QUANTITY || '|' || PRICE || '|' || DATETIME || '|' || SELL from ORDERBUY")),
              (QStringList{S(u"1.5|0.05|2021-02-18 15:43:20.0000|Да"), S(u"1.5|0.05|2021-02-18 15:43:20.0000|Да"),
                           S(u"1.5|0.05|2021-02-18 15:43:20.0000|Да")}));
    // Each sell closes its own row (the fee is taken off the quantity by the placement).
    EXPECT_EQ(sent(), (QStringList{S(u"EXMO|LTC_BTC|sell|1.497|0.050750"), S(u"EXMO|LTC_BTC|sell|1.497|0.050750")}));
    EXPECT_EQ(column(S(u"select count(distinct ORDERIDSELL) from ORDERBUY")), QStringList{S(u"3")});
    EXPECT_FALSE(SellBoughtOrder);
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);

    // All three are held now: a second pass books nothing.
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 3);
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(BuyFillBooking, IdenticalFillsBookAtMostAllButOne)
{
    // Nothing held: one of the run is left to the trade-history check.
    const long long t = 1613663000;
    fakeFills("900", {fakeFill("1", "1.5", t), fakeFill("2", "1.5", t), fakeFill("3", "1.5", t)});
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 2);
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(BuyFillBooking, FillsThatDifferBookNothing)
{
    const long long t = 1613663000;
    fakeFills("900", {fakeFill("1", "1.5", t), fakeFill("2", "1.5", t + 1), fakeFill("3", "1.4", t)});
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
}

TEST_F(BuyFillBooking, FillsAlreadyHeldAreNotBookedAgain)
{
    // The trade-history check booked one of the three identical fills, and a fourth went to MINIMAL: the exchange
    // lists more fills than ORDERBUY holds, so the caller comes back.
    const long long t = 1613663000;
    fakeFills("900",
              {fakeFill("1", "1.5", t), fakeFill("2", "1.5", t), fakeFill("3", "1.5", t), fakeFill("4", "0.001", t)});
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPERECORDS, TYPEPOSITION, BIRZA, SELL) "
          u"values ('900', 'LTC/BTC', '1.50000000', '0.05000000', 'ботом', 'long', 'EXMO', 'Да')"));
    sql(S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, BIRZA) values ('900', 'LTC/BTC', '0.001', "
          u"'0.05', 'EXMO')"));
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 3);
    EXPECT_EQ(sent().size(), 2);
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 3);
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(BuyFillBooking, MalformedOrErrorAnswersBookNothing)
{
    const std::string record =
        R"({"date":1613663000,"pair":"LTC_BTC","quantity":"1.5","price":"0.05","amount":"0.075")";
    answerNext("/v1/order_trades", R"({"type":"buy","trades":[)" + record + "," + record + "," + record);
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_FALSE(RequestError.load());

    // EXMO's "Order was not found" of an order without trades is an answer: nothing booked, nothing failed.
    answerNext("/v1/order_trades", R"({"result":false,"error":"50304: Order was not found '900'"})");
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_FALSE(RequestError.load());

    answerNext("/v1/order_trades", R"({"result":false,"error":"40001: Something else"})");
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_TRUE(RequestError.load());
    EXPECT_TRUE(sent().isEmpty());
}

class StopOnEcho final : public http::Echo
{
public:
    http::EchoResult send(std::chrono::milliseconds) override
    {
        BotRunning = false;
        return {http::EchoReply::Failed, http::FailureKind::Socket, S(u"Socket Error # 10065")};
    }
};

TEST_F(BuyFillBooking, StopWhileWaitingForTheInternetBooksNothing)
{
    const long long t = 1613663000;
    fakeFills("900", {fakeFill("1", "1.5", t), fakeFill("2", "1.5", t)});
    conf(conf::section::core, conf::key::checkinternet, u"true");
    http::setEchoFactory([](const QString&) { return std::make_unique<StopOnEcho>(); });
    m_fake->clearRequests();
    OrderBuyTradesCreateBD(S(u"900"), Pair, S(u"EXMO"));
    EXPECT_EQ(GetCountOrderTrades(S(u"900"), Pair, S(u"EXMO")), QString());
    EXPECT_EQ(rowCount("ORDERBUY"), 0);
    EXPECT_TRUE(m_fake->requests().empty());
}

} // namespace
