// The fill check before a fill is booked, the set-aside orders of TRASH_ORDERS with their flags, and whether an
// order is executed in full: the written forms of prices and quantities, each count that finds a booked fill, the
// set-aside order the exchange reports filled, prices that are no number, a failing count, and the executed figures
// of each exchange.

#include "FailureLines.h"
#include "OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "FakeExchangeLayout.h"

#include "exchanges/orders/OrderState.h"
#include "services/Globals.h"
#include "trading/booking/TrashOrders.h"

namespace {

using testsupport::S;

// A buy order of LTC/BTC at 0.05 on the fake.
testsupport::FakeOrder fakeBuy(const char* id, const char* quantity, const char* executed, const char* status)
{
    // The three texts are stored as given and nothing ties them together, so the caller keeps them
    // consistent: "1.5", "1.5", "filled" makes a completed order, and "1.5", "0", "open" one that
    // has not traded yet.
    testsupport::FakeOrder order;
    order.id = id;
    order.pair = "LTC/BTC";
    order.side = "buy";
    order.price = "0.05";
    order.quantity = quantity;
    order.executed = executed;
    order.status = status;
    return order;
}

// The whole list is compared, so order and length count as well as content. The list does not stop
// at the last form of equal value: "0.0500" yields "0.050" and "0.05", then runs on through "0.0",
// "0." and "0" to the empty text. A price without a trailing zero, such as "0.00012345", yields
// only itself, and "10" ends at "1".
TEST(FillForms, PriceFormsShortenTrailingZeros)
{
    const struct Case
    {
        const char* price;
        QStringList forms;
    } cases[] = {
        {"0.00012345", {S(u"0.00012345")}},
        {"0.0500", {S(u"0.0500"), S(u"0.050"), S(u"0.05"), S(u"0.0"), S(u"0."), S(u"0"), S(u"")}},
        {"0.0001234500",
         {S(u"0.0001234500"), S(u"0.000123450"), S(u"0.00012345"), S(u"0.0001234"), S(u"0.000123"), S(u"0.00012"),
          S(u"0.0001"), S(u"0.000"), S(u"0.00"), S(u"0.0"), S(u"0."), S(u"0"), S(u"")}},
        {"10", {S(u"10"), S(u"1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(trash::priceForms(QString::fromUtf8(c.price)), c.forms);
    }
}

TEST(FillForms, QuantityFormsNameTheSameNumber)
{
    // Zeros are appended one at a time up to eight decimals, so one decimal gives eight forms:
    // "1.5" itself and seven longer ones. Each still equals 1.5, unlike the shortened price forms
    // above.
    EXPECT_EQ(trash::quantityForms(S(u"1.5")),
              (QStringList{S(u"1.5"), S(u"1.50"), S(u"1.500"), S(u"1.5000"), S(u"1.50000"), S(u"1.500000"),
                           S(u"1.5000000"), S(u"1.50000000")}));
    // A whole number gets its dot together with the first zero. "2." is therefore not in the list,
    // and the nine forms run from no decimals to eight.
    EXPECT_EQ(trash::quantityForms(S(u"2")),
              (QStringList{S(u"2"), S(u"2.0"), S(u"2.00"), S(u"2.000"), S(u"2.0000"), S(u"2.00000"), S(u"2.000000"),
                           S(u"2.0000000"), S(u"2.00000000")}));
    // Eight decimals are already the longest form, so there is nothing to append. With a ninth
    // decimal even the quantity itself is left out and the list is empty.
    EXPECT_EQ(trash::quantityForms(S(u"0.12345678")), QStringList{S(u"0.12345678")});
    EXPECT_TRUE(trash::quantityForms(S(u"0.123456789")).isEmpty());
}

TEST(FillForms, OnlyPlainDecimalsCompareAsNumbers)
{
    // Digits alone pass, and so do digits with one dot that has digits on both sides.
    for (const char* text : {"0.00012345", "5", "12.5"})
        EXPECT_TRUE(trash::plainDecimal(QString::fromLatin1(text))) << text;
    // "1e-5" is refused although many number parsers accept it. A sign, a comma, a leading blank,
    // a second dot, a dot at either end and the empty text are refused as well.
    for (const char* text : {"1e-5", "0) OR (1=1", ".5", "1.", "", "-1", "1.2.3", "1,5", " 1"})
        EXPECT_FALSE(trash::plainDecimal(QString::fromLatin1(text))) << text;
}

// The one reading of what an order executed: the executed quantity each exchange names, and a part only where the
// answer names the order's own quantity too (EXMO's trades and Kuna's trade name none: the booked row decides). Totals
// that differ from one trade tell nothing: EXMO's out_amount sums trades that may be several.
TEST(FillForms, ExecutedFiguresPerExchange)
{
    // The rows show how each answer is read. EXMO's trade quantities are added, so two trades of 1
    // give 2. For YOBIT, amount is what remains: 12.345 left of 13.345 is a part, 0 left is a
    // whole fill. The BITTREX row has the field names of BINANCE and 0 of 1 executed, yet counts
    // as no part, because the fields are chosen by exchange and not by their presence in the
    // answer.
    const struct Case
    {
        const char* birza;
        const char* answer;
        bool partly;
        double executed = -1; // -1: not checked
    } cases[] = {
        {"EXMO", R"({"type":"buy","out_amount":"2.5","trades":[{"quantity":"1","amount":"2.5"}]})", false, 1},
        {"EXMO",
         R"({"type":"buy","out_amount":"2.5","trades":[{"quantity":"1","amount":"1.25"},)"
         R"({"quantity":"1","amount":"1.25"}]})",
         false, 2},
        {"BINANCE", R"({"origQty":"1.00000000","executedQty":"1.00000000","status":"FILLED"})", false},
        {"BINANCE", R"({"origQty":"1.00000000","executedQty":"0.40000000","status":"PARTIALLY_FILLED"})", true},
        {"YOBIT", R"({"return":{"7":{"start_amount":13.345,"amount":0,"rate":485}}})", false},
        {"YOBIT", R"({"return":{"7":{"start_amount":13.345,"amount":12.345,"rate":485}}})", true},
        // HitBTC's order history, its fields as v3 names them; the figures compared as numbers.
        {"HITBTC",
         R"([{"id":828680665,"client_order_id":"f4307c6e507e49019907c917b6d7a084","symbol":"ETHBTC",)"
         R"("side":"sell","status":"filled","type":"limit","time_in_force":"GTC","quantity":"0.063",)"
         R"("quantity_cumulative":"0.063","price":"0.046016","price_average":"0.046016","post_only":false,)"
         R"("created_at":"2021-04-15T17:01:05.092Z","updated_at":"2021-04-15T17:01:05.092Z"}])",
         false},
        {"HITBTC",
         R"([{"id":828680665,"client_order_id":"f4307c6e","quantity":"0.063","quantity_cumulative":"0.06300000"}])",
         false},
        {"HITBTC",
         R"([{"id":828680665,"client_order_id":"f4307c6e","status":"partiallyFilled","quantity":"0.063",)"
         R"("quantity_cumulative":"0.010"}])",
         true},
        {"KUNA", R"({"order_id":7,"volume":"1"})", false, 1},
        {"BITTREX", R"({"origQty":"1","executedQty":"0"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.birza) + " " + c.answer);
        const exchanges::OrderProgress progress =
            exchanges::orderProgressOf(QString::fromLatin1(c.birza), QString::fromUtf8(c.answer), {});
        EXPECT_EQ(progress.partOnly(), c.partly);
        // Rows that give no figure of their own keep -1 and test only the part decision.
        if (c.executed >= 0) {
            // A failed ASSERT leaves the test here, so the figure is dereferenced only after the
            // answer proved readable.
            ASSERT_TRUE(progress.readable());
            EXPECT_DOUBLE_EQ(*progress.executed, c.executed);
        }
    }
}

// The documented answers in every layout the documentation allows (a blank after ':' and ',', members reordered,
// numbers bare): a part fill of the one-coin order never reads as whole, nor a whole fill as part.
TEST(FillForms, ExecutedFiguresOfDocumentedAnswersInEveryLayout)
{
    // Each exchange has a whole and a part fill that differ in few members. In both EXMO answers
    // out_amount stays 100 while the trade quantity drops from 1 to 0.4, so a reading based on
    // out_amount would take the part for a whole fill.
    const struct Case
    {
        const char* birza;
        const char16_t* answer;
        bool partly;
    } cases[] = {
        {"EXMO",
         u"{\"type\":\"buy\",\"in_currency\":\"BTC\",\"in_amount\":\"1\",\"out_currency\":\"USD\","
         u"\"out_amount\":\"100\",\"trades\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"buy\","
         u"\"pair\":\"BTC_USD\",\"order_id\":12345,\"quantity\":1,\"price\":100,\"amount\":100}]}",
         false},
        {"EXMO",
         u"{\"type\":\"buy\",\"in_currency\":\"BTC\",\"in_amount\":\"1\",\"out_currency\":\"USD\","
         u"\"out_amount\":\"100\",\"trades\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"buy\","
         u"\"pair\":\"BTC_USD\",\"order_id\":12345,\"quantity\":0.4,\"price\":100,\"amount\":40}]}",
         true},
        {"BINANCE",
         u"{\"symbol\":\"LTCBTC\",\"orderId\":1,\"orderListId\":-1,\"clientOrderId\":\"myOrder1\",\"price\":"
         u"\"0.1\",\"origQty\":\"1.0\",\"executedQty\":\"1.00000000\",\"cummulativeQuoteQty\":\"0.1\","
         u"\"status\":\"FILLED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\","
         u"\"time\":1499827319559,\"updateTime\":1499827319559,\"isWorking\":true}",
         false},
        {"BINANCE",
         u"{\"symbol\":\"LTCBTC\",\"orderId\":1,\"orderListId\":-1,\"clientOrderId\":\"myOrder1\",\"price\":"
         u"\"0.1\",\"origQty\":\"1.0\",\"executedQty\":\"0.4\",\"cummulativeQuoteQty\":\"0.04\","
         u"\"status\":\"CANCELED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\","
         u"\"time\":1499827319559,\"updateTime\":1499827319559,\"isWorking\":true}",
         true},
    };
    for (const Case& c : cases) {
        // The layout is generated from the answer text, and the trace carries both its name and
        // the full answer, so a failure shows exactly which spelling was misread.
        for (const testsupport::AnswerLayout& layout :
             testsupport::answerLayouts(QString::fromUtf16(c.answer).toStdString())) {
            SCOPED_TRACE(std::string(c.birza) + ", " + layout.name + ": " + layout.answer);
            const exchanges::OrderProgress progress =
                exchanges::orderProgressOf(QString::fromLatin1(c.birza), QString::fromStdString(layout.answer), {});
            ASSERT_TRUE(progress.readable());
            // The ordered quantity, 1, is supplied by the caller here, since EXMO's answer does
            // not name it. A traded 0.4 is less than 1 and gives true. A traded "1.00000000" is
            // not less and gives false.
            EXPECT_EQ(progress.tradedLessThan(1), c.partly);
        }
    }
}

// Sets up one fill of order 700 and the rows it may be found in. The helpers write ORDERBUY and
// TRASH_ORDERS rows directly, check() asks whether the fill counts as booked, and trashFlags()
// reads back what that check changed.
class FillCheck : public OrderCreateTest
{
public:
    // The history window is the five minutes from 15:46:58 to 15:51:58, and the fill at 15:50:00
    // lies inside it. The cases depend on these distances: 15:54:59 is past the window but still
    // within five minutes of the fill, while 16:00:00 is outside both.
    static inline const QString WindowEnd = QStringLiteral("18.02.2021 15:51:58");
    static inline const QString WindowStart = QStringLiteral("18.02.2021 15:46:58");
    static inline const QString FillTime = QStringLiteral("18.02.2021 15:50:00");

    ~FillCheck() override
    {
        // Both values are globals that outlive the test. Resetting them in the destructor also
        // works after a failed ASSERT, so a left-over error count or market sell switch does not
        // reach the next test.
        CountErrorAPI = 0;
        HomeForm.MarketSellEnabled = false;
    }

    bool check(const QString& quantity, const QString& price, const QString& birza = S(u"EXMO"),
               const QString& orderId = S(u"700"))
    {
        // The end of the window is passed before its start. All three times are texts, so swapping
        // them would compile without complaint. True means the fill counts as booked already,
        // false that it may still be booked.
        return GetOrderBuyExistParts(orderId, quantity, price, WindowEnd, WindowStart, FillTime, Pair, birza);
    }
    // The row always belongs to order 700 on EXMO, the defaults of check(), so a case varies only
    // the columns it is about. By default it is an unsold long row recorded by the bot.
    void orderBuy(const QString& quantity, const QString& price, const QString& dateTime,
                  const QString& position = S(u"long"), const QString& records = S(u"ботом"),
                  const QString& sellYes = {})
    {
        // The placeholders follow the columns, not the parameters: the date comes first and
        // records goes before position. All six are replaced in one arg() call, so a value that
        // contained a percent mark and a digit would not be replaced again.
        sql(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPERECORDS, TYPEPOSITION, "
              u"BIRZA, SELLYES) values ('700', '%1', 'LTC/BTC', '%2', '%3', '%4', '%5', 'EXMO', '%6')")
                .arg(dateTime, quantity, price, records, position, sellYes));
    }
    void trashRow(const QString& orderId, const QString& birza, const QString& notAdd = S(u"FALSE"))
    {
        // ORDER_EXECUTED is not written and takes the table's default, which the tests below read
        // back as FALSE.
        sql(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_NOT_ADD) values ('LTC/BTC', '%1', "
              u"'%2', '%3')")
                .arg(birza, orderId, notAdd));
    }
    QString trashFlags(const QString& orderId)
    {
        // Joins both flags into one text, executed first, so that one comparison covers the flag
        // that should change and the one that should not. "TRUE|FALSE" is an order found filled,
        // "FALSE|TRUE" one never to be booked.
        return database().scalar(
            S(u"select ORDER_EXECUTED || '|' || ORDER_NOT_ADD from TRASH_ORDERS where ORDERID = '%1'").arg(orderId));
    }
};

TEST_F(FillCheck, EachCountFindsItsBookedForm)
{
    // Equal to the fill time, so it satisfies both windows. Cases using it are decided by
    // quantity, price, position or exchange and not by the date.
    const auto inWindow = S(u"18.02.2021 15:50:00");
    const struct Case
    {
        const char* what;
        std::function<void(FillCheck&)> rows;
        const char* quantity;
        const char* price;
        // Goes into ActiveBirzaName only. The rows and the argument of check() stay EXMO in every
        // case, so the YOBIT and HITBTC cases show that the active exchange decides whether a long
        // row of another quantity and price is enough.
        const char* active;
        bool found;
    } cases[] = {
        {"nothing booked", [](FillCheck&) {}, "1.5", "0.0500", "EXMO", false},
        {"longer quantity, shorter price", [&](FillCheck& t) { t.orderBuy(S(u"1.50000000"), S(u"0.05"), inWindow); },
         "1.5", "0.0500", "EXMO", true},
        {"whole quantity written with decimals", [&](FillCheck& t) { t.orderBuy(S(u"2.000"), S(u"0.05"), inWindow); },
         "2", "0.05", "EXMO", true},
        {"price compared as a number", [&](FillCheck& t) { t.orderBuy(S(u"1.5"), S(u"0.000123450"), inWindow); }, "1.5",
         "0.00012345", "EXMO", true},
        {"other price", [&](FillCheck& t) { t.orderBuy(S(u"1.5"), S(u"0.06"), inWindow); }, "1.5", "0.0500", "EXMO",
         false},
        {"other quantity", [&](FillCheck& t) { t.orderBuy(S(u"1.6"), S(u"0.05"), inWindow); }, "1.5", "0.05", "EXMO",
         false},
        {"after the history window, within the fill's five minutes",
         [](FillCheck& t) { t.orderBuy(S(u"1.5"), S(u"0.05"), S(u"18.02.2021 15:54:59")); }, "1.5", "0.05", "EXMO",
         true},
        {"outside both windows", [](FillCheck& t) { t.orderBuy(S(u"1.5"), S(u"0.05"), S(u"18.02.2021 16:00:00")); },
         "1.5", "0.05", "EXMO", false},
        {"placed by hand",
         [&](FillCheck& t) { t.orderBuy(S(u"1.5"), S(u"0.05"), inWindow, S(u"long"), S(u"вручную")); }, "1.5", "0.05",
         "EXMO", false},
        {"any long row on YOBIT", [&](FillCheck& t) { t.orderBuy(S(u"9"), S(u"9"), inWindow); }, "1.5", "0.05", "YOBIT",
         true},
        {"any long row on HITBTC", [&](FillCheck& t) { t.orderBuy(S(u"9"), S(u"9"), inWindow); }, "1.5", "0.05",
         "HITBTC", true},
        {"any long row not on EXMO", [&](FillCheck& t) { t.orderBuy(S(u"9"), S(u"9"), inWindow); }, "1.5", "0.05",
         "EXMO", false},
        {"short row at price 0",
         [&](FillCheck& t) { t.orderBuy(S(u"9"), S(u"0"), S(u"01.01.2020 0:00:00"), S(u"short")); }, "1.5", "0.05",
         "EXMO", true},
        {"sold row",
         [&](FillCheck& t) {
             // Date, quantity, price and the hand-made record all miss the fill here. The sold
             // mark alone makes the row count.
             t.orderBuy(S(u"9"), S(u"9"), S(u"01.01.2020 0:00:00"), S(u"long"), S(u"вручную"), S(u"Да"));
         },
         "1.5", "0.05", "EXMO", true},
        {"short ladder order",
         [](FillCheck& t) {
             // The row names neither quantity nor price nor date, so order, pair and exchange are
             // enough for a match.
             t.sql(S(u"insert into ORDERBUYSHORT (ORDERID, VALUTNAYAPARA, BIRZA) values ('700', 'LTC/BTC', 'EXMO')"));
         },
         "1.5", "0.05", "EXMO", true},
        {"below the minimum",
         [](FillCheck& t) {
             // "0.050" is one of the shortened forms of the asked "0.0500", so the price is found
             // although the two texts differ.
             t.sql(S(u"insert into MINIMAL (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, BIRZA) values ('700', "
                     u"'18.02.2021 15:50:00', 'LTC/BTC', '1.5', '0.050', 'EXMO')"));
         },
         "1.5", "0.0500", "EXMO", true},
        {"below the minimum, quantity written otherwise",
         [](FillCheck& t) {
             // The quantity in MINIMAL has to match as written: "1.50" does not answer for "1.5".
             // In ORDERBUY the longer "1.50000000" does.
             t.sql(S(u"insert into MINIMAL (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, BIRZA) values ('700', "
                     u"'18.02.2021 15:50:00', 'LTC/BTC', '1.50', '0.05', 'EXMO')"));
         },
         "1.5", "0.05", "EXMO", false},
        {"a pump buy whose ORDERBUY row is gone",
         [](FillCheck& t) {
             // ORDERBUY is empty in this case, so the pump row has to answer alone, and it does so
             // even while marked as not sold.
             t.sql(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, SELL) values ('700', 'LTC/BTC', 'EXMO', "
                     u"'Нет')"));
         },
         "1.5", "0.05", "EXMO", true},
        {"a pump buy booked net of its fee",
         [&](FillCheck& t) {
             // 1.4985 is 1.5 less 0.1 percent. That is none of the quantity forms of 1.5, so
             // without the pump mark set next the row would be missed, as 1.6 is in the case
             // above.
             t.orderBuy(S(u"1.4985"), S(u"0.05"), inWindow);
             // Needs no condition: the loop empties ORDERBUY before each case, so the row just
             // written is the only one.
             t.sql(S(u"update ORDERBUY set PUMP = 'Да'"));
         },
         "1.5", "0.05", "EXMO", true},
        {"a long order taken into a short",
         [](FillCheck& t) {
             t.sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) values ('5', '700', "
                     u"'LTC/BTC', 'EXMO')"));
         },
         "1.5", "0.05", "EXMO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before every case, since a row left by an earlier one could answer for the next
        // and hide a count that finds nothing.
        for (const char* table : {"ORDERBUY", "ORDERBUYSHORT", "MINIMAL", "ORDERBUYPUMP", "ORDERSSHORTCURRENT"})
            sql(S(u"delete from %1").arg(QString::fromLatin1(table)));
        c.rows(*this);
        ActiveBirzaName.set(QString::fromLatin1(c.active));
        EXPECT_EQ(check(QString::fromLatin1(c.quantity), QString::fromLatin1(c.price)), c.found);
    }
    // The decision comes from the database alone as long as the order is not set aside in
    // TRASH_ORDERS.
    EXPECT_TRUE(m_fake->requests().empty());
}

TEST_F(FillCheck, PriceTextsThatAreNoNumberMatchNothing)
{
    // Quantity and date match the fill, so only the price can decide. Its value equals 1e-5, which
    // shows that the exponent form below is refused for its spelling and not for its value.
    orderBuy(S(u"1.5"), S(u"0.00001"), S(u"18.02.2021 15:50:00"));
    for (const QString& price : {S(u"0) OR (1=1"), S(u"1e-5"), S(u"0.00001') OR ('1'='1")}) {
        SCOPED_TRACE(price.toStdString());
        EXPECT_FALSE(check(S(u"1.5"), price));
    }
    // The row is still there and no error was logged. The second half matters because a failing
    // count answers true and would log, so false here means the statements ran and found nothing.
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"1"));
    EXPECT_TRUE(logLines().filter(S(u"ОШИБКА")).isEmpty());
}

TEST_F(FillCheck, FailingCountAnswersBooked)
{
    // Removes a column the check needs, so its query fails instead of returning zero.
    sql(S(u"alter table ORDERBUY drop SELLYES"));
    // A failure is answered like a booked fill. If it answered false, a database fault would let
    // the same fill be booked a second time.
    EXPECT_TRUE(check(S(u"1.5"), S(u"0.05")));
    testsupport::expectFailureLines(
        logLines(), {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"функция: GetOrderBuyExistParts"))});
}

TEST_F(FillCheck, SetAsideOrderReportedFilledIsBookedOnce)
{
    switchExchange(testsupport::ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    // The exchange is asked about a set-aside order only while the bot runs, so without this line
    // order 901 would never be seen as filled.
    BotRunning = true;
    m_fake->edit([](testsupport::FakeState& state) {
        state.orders.push_back(fakeBuy("901", "1.5", "1.5", "filled"));
        state.orders.push_back(fakeBuy("902", "1.5", "0", "open"));
    });
    trashRow(S(u"901"), S(u"BINANCE"));
    trashRow(S(u"902"), S(u"BINANCE"));
    const QString line = S(u"ОШИБКА API! Ордер 901 валютной пары LTC/BTC был отменен, но по бирже числится как "
                           u"купленный. Если не будет ограничение по фикс. депо ордер будет добавлен в БД");

    // False lets the caller book the fill, and the same call marks the row as executed and logs
    // the line. For the open order 902 the answer is true, which keeps it from being booked.
    EXPECT_FALSE(check(S(u"1.5"), S(u"0.05"), S(u"BINANCE"), S(u"901")));
    EXPECT_EQ(trashFlags(S(u"901")), S(u"TRUE|FALSE"));
    EXPECT_EQ(logCount(line), 1);
    // Still open at the exchange: stays set aside.
    EXPECT_TRUE(check(S(u"1.5"), S(u"0.05"), S(u"BINANCE"), S(u"902")));
    EXPECT_EQ(trashFlags(S(u"902")), S(u"FALSE|FALSE"));

    // The next check no longer finds it set aside and asks nothing.
    m_fake->clearRequests();
    // Still false, because this test never writes an ORDERBUY row. The difference lies in how it
    // is reached: the executed flag takes the order out of the set-aside ones, so there is no
    // request and no second log line.
    EXPECT_FALSE(check(S(u"1.5"), S(u"0.05"), S(u"BINANCE"), S(u"901")));
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_EQ(logCount(line), 1);
}

TEST_F(FillCheck, SetAsideOrderNotAskedWhenStoppedOrNeverToBeBooked)
{
    trashRow(S(u"700"), S(u"EXMO"));
    BotRunning = false;
    // Without an answer from the exchange the set-aside row does not hold the fill back, so the
    // result is the one for an order that is not booked.
    EXPECT_FALSE(check(S(u"1.5"), S(u"0.05")));
    BotRunning = true;
    HomeForm.MarketSellEnabled = true;
    EXPECT_FALSE(check(S(u"1.5"), S(u"0.05")));
    // Switched off again so that, with the bot running, the flag set next is the only reason left
    // for not asking.
    HomeForm.MarketSellEnabled = false;
    UpdateTrashOrderIDNotAdd(Pair, S(u"EXMO"), S(u"700"));
    EXPECT_FALSE(check(S(u"1.5"), S(u"0.05")));
    // Covers all three checks together, as the requests are not cleared between them.
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_EQ(trashFlags(S(u"700")), S(u"FALSE|TRUE"));
}

TEST_F(FillCheck, FlagsAreSetAndReadPerOrder)
{
    // Two orders get one different flag each. An update that ignored the order id would set the
    // flag on both rows and show in the last two comparisons.
    trashRow(S(u"700"), S(u"EXMO"));
    trashRow(S(u"701"), S(u"EXMO"));
    EXPECT_FALSE(GetExistTrashOrderNotAdd(Pair, S(u"EXMO"), S(u"700")));
    UpdateTrashOrderIDNotAdd(Pair, S(u"EXMO"), S(u"700"));
    UpdateTrashOrderIDExecuted(Pair, S(u"EXMO"), S(u"701"));
    EXPECT_TRUE(GetExistTrashOrderNotAdd(Pair, S(u"EXMO"), S(u"700")));
    EXPECT_FALSE(GetExistTrashOrderNotAdd(Pair, S(u"EXMO"), S(u"701")));
    // The same id on another exchange is a different order, so the exchange has to be part of the
    // lookup.
    EXPECT_FALSE(GetExistTrashOrderNotAdd(Pair, S(u"BINANCE"), S(u"700")));
    EXPECT_EQ(trashFlags(S(u"700")), S(u"FALSE|TRUE"));
    EXPECT_EQ(trashFlags(S(u"701")), S(u"TRUE|FALSE"));
}

TEST_F(FillCheck, FailingFlagUpdatesWriteTheDetailLineOnly)
{
    // With both columns gone, each update and the read that follows must fail on its own.
    sql(S(u"alter table TRASH_ORDERS drop ORDER_NOT_ADD"));
    sql(S(u"alter table TRASH_ORDERS drop ORDER_EXECUTED"));
    UpdateTrashOrderIDNotAdd(Pair, S(u"EXMO"), S(u"700"));
    UpdateTrashOrderIDExecuted(Pair, S(u"EXMO"), S(u"700"));
    // A failed read answers false, the same as an order without the flag, so only the log tells
    // the two apart.
    EXPECT_FALSE(GetExistTrashOrderNotAdd(Pair, S(u"EXMO"), S(u"700")));
    testsupport::expectFailureLines(logLines(),
                                    {tradingtest::detailLine({}, S(u"процедура: UpdateTrashOrderIDExecuted")),
                                     tradingtest::detailLine({}, S(u"процедура: UpdateTrashOrderIDExecuted")),
                                     tradingtest::summaryLine({}),
                                     tradingtest::detailLine({}, S(u"функция: GetExistTrashOrderNotAdd"))});
}

TEST_F(FillCheck, ExecutedQuantityAsksTheExchange)
{
    // EXMO's trades name no order quantity: their sum against the order's booked rows tells a part (two trades of a
    // buy booked for 3), and trades that come to the booked quantity none (one trade of a buy booked for 1).
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, TYPEORDER) values ('801', '%1', 'EXMO', "
          u"'3', 'buy')")
            .arg(Pair));
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, TYPEORDER) values ('802', '%1', 'EXMO', "
          u"'1', 'buy')")
            .arg(Pair));
    m_fake->edit([](testsupport::FakeState& state) {
        testsupport::FakeOrder two = fakeBuy("801", "2", "2", "filled");
        // The fills add up to 2 against the 3 booked for order 801, which makes it a part. Order
        // 802 is a copy without the second fill, so its 1 equals the booked 1.
        two.fills = {{.id = "1", .price = "0.05", .quantity = "1", .time = 1613663000},
                     {.id = "2", .price = "0.05", .quantity = "1", .time = 1613663001}};
        testsupport::FakeOrder one = two;
        one.id = "802";
        one.fills.pop_back();
        state.orders = {two, one};
    });
    // Starts as true so that the false expected below can only come from the call itself.
    bool stopped = true;
    EXPECT_TRUE(GetOrderExecutedQuantity(S(u"801"), Pair, S(u"EXMO"), &stopped));
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(GetOrderExecutedQuantity(S(u"802"), Pair, S(u"EXMO"), &stopped));
    EXPECT_FALSE(stopped);

    m_fake->clearRequests();
    BotRunning = false;
    // False together with stopped set to true means that nothing was asked, not that the order was
    // executed in full. Callers have to look at stopped before they trust the result.
    EXPECT_FALSE(GetOrderExecutedQuantity(S(u"801"), Pair, S(u"EXMO"), &stopped));
    EXPECT_TRUE(stopped);
    BotRunning = true;
    HomeForm.MarketSellEnabled = true;
    // Cleared first, or the true left by the previous call would hide a call that does not set it.
    stopped = false;
    EXPECT_FALSE(GetOrderExecutedQuantity(S(u"801"), Pair, S(u"EXMO"), &stopped));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(m_fake->requests().empty());
}

TEST_F(FillCheck, ExecutedQuantityOnKunaIsAlwaysFull)
{
    switchExchange(testsupport::ExchangeDialect::Kuna);
    // No order 801 exists in this test, neither at the exchange nor in ORDERBUY, and the answer is
    // still full and not stopped.
    bool stopped = true;
    EXPECT_FALSE(GetOrderExecutedQuantity(S(u"801"), Pair, S(u"KUNA"), &stopped));
    EXPECT_FALSE(stopped);
}

} // namespace
