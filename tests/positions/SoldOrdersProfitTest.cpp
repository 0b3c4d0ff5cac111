// The profit of a sold row by its four input cases, the executed-quantity test by exchange, the text about the last
// buy, the pump status row and the booking of a sold pump order.

#include "StopLossFixture.h"

#include <gtest/gtest.h>

#include "FakeExchangeLayout.h"

#include "positions/SoldOrders.h"
#include "services/Globals.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/booking/FillAnswers.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::S;
using namespace positions;

// Checks what happens to a position once its sell order is in play: whether an exchange's answer
// counts as executed, what profit the row shows, which texts and colours the pump status cells
// get, and how the sale is booked. The fixture supplies a bought row with sell order S1, and the
// tests alter that row, the current prices or the exchange before calling a routine. Profit and
// status read the row back from the database, while the execution test works on the answer text
// handed to it. The running flag and the state of band Pump0_100 are shared by the whole process,
// so they are set here and cleared afterwards.
class SoldOrdersProfit : public StopLossFixture
{
protected:
    // GetShortOrderQuantityExecuted answers false while the bot is stopped, so the flag must be up
    // before any case expects true.
    SoldOrdersProfit() { BotRunning = true; }
    ~SoldOrdersProfit() override
    {
        BotRunning = false;
        // The band's sell ID is kept outside the database, so a booking test that failed halfway
        // would otherwise hand S1 on to the next test.
        pump::bandState(u"Pump0_100")->PumpTradeOrderIDSell.set(QString());
    }
    // Finds the row by its sell ID, so it has to be called before a booking replaces S1;
    // afterwards it would match nothing.
    QString idNumber() { return database().scalar(S(u"select IDNUMBER from ORDERBUY where ORDERIDSELL='S1'")); }
};

TEST_F(SoldOrdersProfit, ProfitByItsInputCases)
{
    // Bought for 100 and sold for 110, the plain difference is 10. The profit expected below is
    // 9.89, that is 0.11 less, while the percentage stays at 10.00 because it takes the plain
    // difference against the 100 paid.
    sql(S(u"update ORDERBUY set ORDERSELLS='100', SUMM='110'"));
    const QString row = idNumber();
    const struct Case
    {
        const char* what;
        const char16_t* summ; // NULL for a Null SUMM
        // A thread name moves the calculation to that band and back to the row's own amounts: the
        // last case passes a price of 999, which must have no influence.
        const char16_t* thread;
        bool window;
        const char16_t* price;
        double profit;
        const char16_t* percent;
    } cases[] = {
        {"the row's amounts", u"110", u"", false, u"", 9.89, u"10.00"},
        {"a Null sale amount", u"NULL", u"", false, u"", 0, u"0"},
        {"a sale amount that is no number", u"abc", u"", false, u"", 0, u"0"},
        {"a price: the bought quantity at it", u"NULL", u"", false, u"110", 9.89, u"10.00"},
        {"the window: the quantity at the current sell price", u"NULL", u"", true, u"", 9.89, u"10.00"},
        {"a pump thread: the row's amounts on its band", u"110", u"Pump0_100", false, u"999", 9.89, u"10.00"},
    };
    // The second price is the one the window case sells at, and it is 110 so that this case ends
    // at the same 9.89 as the others.
    prices(S(u"100"), S(u"110"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString summ = QString::fromUtf16(c.summ);
        // The word NULL goes into the statement bare and becomes a database Null, while other
        // values are quoted. Quoting it too would store a four-letter text and turn the Null case
        // into a second "no number" case.
        sql(S(u"update ORDERBUY set SUMM=%1").arg(summ == u"NULL" ? summ : S(u"'") + summ + u'\''));
        const QString thread = QString::fromUtf16(c.thread);
        const QString price = QString::fromUtf16(c.price);
        EXPECT_NEAR(GetProfitOrderSell(S(u"S1"), row, Pair, m_birza, thread, c.window, price), c.profit, 1e-9);
        // The percentage is a text with two decimals, except that a missing or unreadable sale
        // amount gives a bare "0".
        EXPECT_EQ(GetProfitOrderSellProcent(S(u"S1"), row, Pair, m_birza, thread, c.window, price),
                  QString::fromUtf16(c.percent));
    }
}

TEST_F(SoldOrdersProfit, ExecutedQuantityByExchange)
{
    // The tolerance depends on the quantity: 1.5 may be short by a tenth, so 1.4 passes and 1.3
    // fails, while the whole 100 may be short by one unit, so 99.5 passes. The boundary case
    // matters because 1.5 - 1.4 in doubles is slightly more than 0.1, and a bare comparison would
    // reject it.
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        // The Kuna cases give its meaning here: 1 is a buy, accepted without looking at the
        // answer, and 0 is a sell, whose volume is compared with the row's quantity. For EXMO the
        // trades are added up, 1 + 2 against an out_amount of 3.
        int side;
        const char16_t* status;
        bool executed;
    } cases[] = {
        {"Binance within a tenth", u"BINANCE", 0, u"{\"origQty\":\"1.5\",\"executedQty\":\"1.45\"}", true},
        {"Binance a tenth short, on the boundary", u"BINANCE", 0, u"{\"origQty\":\"1.5\",\"executedQty\":\"1.4\"}",
         true},
        {"Binance more than a tenth short", u"BINANCE", 0, u"{\"origQty\":\"1.5\",\"executedQty\":\"1.3\"}", false},
        {"a whole quantity tolerates one unit", u"BINANCE", 0, u"{\"origQty\":\"100\",\"executedQty\":\"99.5\"}", true},
        {"a missing key", u"BINANCE", 0, u"{\"origQty\":\"1.5\"}", false},
        {"an unreadable amount", u"BINANCE", 0, u"{\"origQty\":\"1.5\",\"executedQty\":\"x\"}", false},
        {"YoBit always", u"YOBIT", 0, u"{}", true},
        {"Kuna buy always", u"KUNA", 1, u"{}", true},
        {"Kuna sell: the row's quantity", u"KUNA", 0, u"{\"order_id\":\"S1\",\"volume\":\"1\"}", true},
        {"Kuna sell, the volume bare", u"KUNA", 0, u"{\"order_id\":\"S1\",\"volume\":0.99999999}", true},
        {"EXMO sums every trade", u"EXMO", 0,
         u"{\"type\":\"sell\",\"out_amount\":\"3\",\"trades\":[{\"quantity\":\"1\",\"amount\":\"0.1\"},"
         u"{\"quantity\":\"2\",\"amount\":\"0.2\"}]}",
         true},
        {"EXMO one trade of three", u"EXMO", 0,
         u"{\"type\":\"sell\",\"out_amount\":\"3\",\"trades\":[{\"quantity\":\"1\",\"amount\":\"0.1\"}]}",
         false},
        {"HitBTC", u"HITBTC", 0,
         u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"filled\",\"quantity\":\"2\",\"quantity_cumulative\":"
         u"\"2\"}]",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setExchange(QString::fromUtf16(c.birza));
        EXPECT_EQ(
            GetShortOrderQuantityExecuted(Pair, m_birza, S(u"S1"), S(u"long"), c.side, QString::fromUtf16(c.status)),
            c.executed);
    }
    // YoBit with an empty answer was true in the table above, so the stopped bot is the one thing
    // that makes it false here.
    BotRunning = false;
    setExchange(S(u"YOBIT"));
    EXPECT_FALSE(GetShortOrderQuantityExecuted(Pair, m_birza, S(u"S1"), S(u"long"), 0, S(u"{}")));
}

// An answer that does not say what the order executed is never a fill: each exchange's missing, blank or wordy
// member is passed over with one line naming it. An order that executed nothing is no fill either, whatever the
// tolerance of a whole quantity would allow, and says nothing unreadable.
TEST_F(SoldOrdersProfit, AnUnreadableAnswerIsNoFillAndIsToldOnce)
{
    // An answer is dropped as a whole: in the EXMO case with two trades the first has a readable
    // quantity of 2, but the second has none, so no part sum is used. The two EXMO error answers
    // differ as well, since "Order was not found" means no trades yet and stays silent, while
    // another error is reported as missing trades.
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        const char16_t* status;
        const char16_t* member; // the member the line names; empty: no line
    } cases[] = {
        {"Binance without executedQty", u"BINANCE", u"{\"status\":\"FILLED\",\"origQty\":\"1.5\"}",
         u"executedQty"},
        {"Binance, executedQty blank", u"BINANCE",
         u"{\"status\":\"FILLED\",\"origQty\":\"1.5\",\"executedQty\":\"\"}", u"executedQty"},
        {"Binance without origQty", u"BINANCE", u"{\"status\":\"FILLED\",\"executedQty\":1.5}", u"origQty"},
        {"Binance, an error text", u"BINANCE", u"ОШИБКА! 400 Bad Request {\"code\":-2013}", u"JSON"},
        {"HitBTC without quantity_cumulative", u"HITBTC",
         u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"filled\",\"quantity\":\"2\"}]",
         u"quantity_cumulative"},
        {"HitBTC, quantity_cumulative no number", u"HITBTC",
         u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"filled\",\"quantity\":\"2\","
         u"\"quantity_cumulative\":\"n/a\"}]",
         u"quantity_cumulative"},
        {"HitBTC, no order", u"HITBTC", u"[]", u"quantity_cumulative"},
        {"EXMO, a trade without quantity", u"EXMO",
         u"{\"out_amount\":\"3\",\"trades\":[{\"quantity\":2,\"amount\":0.2},{\"amount\":0.1}]}", u"quantity"},
        {"EXMO, a blank quantity", u"EXMO",
         u"{\"out_amount\":\"3\",\"trades\":[{\"quantity\":\"\",\"amount\":\"0.3\"}]}", u"quantity"},
        {"EXMO, another error", u"EXMO", u"{\"result\":false,\"error\":\"Error 40016: Maintenance work in progress\"}",
         u"trades"},
        {"EXMO, the sell's total missing", u"EXMO", u"{\"trades\":[{\"quantity\":\"3\",\"amount\":\"0.3\"}]}",
         u"out_amount"},
        {"Kuna, the order's trade without volume", u"KUNA", u"{\"id\":9,\"order_id\":\"S1\"}", u"volume"},
        {"Kuna, a blank volume", u"KUNA", u"{\"id\":9,\"order_id\":\"S1\",\"volume\":\"\"}", u"volume"},
        {"EXMO, no trades yet", u"EXMO", u"{\"result\":false,\"error\":\"Error 50304: Order was not found 'S1'\"}",
         u""},
        {"Kuna, no trade of the order", u"KUNA", u"", u""},
        {"Binance, a whole quantity of which nothing traded", u"BINANCE",
         u"{\"status\":\"CANCELED\",\"origQty\":\"1\",\"executedQty\":\"0\"}", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setExchange(QString::fromUtf16(c.birza));
        // The log grows from case to case, so its length is noted first and only the lines added
        // after it are compared.
        const qsizetype before = mainLines().size();
        EXPECT_FALSE(
            GetShortOrderQuantityExecuted(Pair, m_birza, S(u"S1"), S(u"long"), 0, QString::fromUtf16(c.status)));
        const QString member = QString::fromUtf16(c.member);
        // An empty member stands for silence. Otherwise exactly one line is expected, with the
        // order ID, the member and the routine in it.
        const QStringList told =
            member.isEmpty() ? QStringList{}
                             : QStringList{S(u"ОШИБКА API! В ответе биржи по ордеру S1 нет читаемого поля %1, ответ "
                                             u"пропущен (GetShortOrderQuantityExecuted)")
                                               .arg(member)};
        // Joining the lines checks their number and wording in one comparison, and the conversion
        // to std::string lets a mismatch print as readable text.
        EXPECT_EQ(mainLines().mid(before).join(u'\n').toStdString(), told.join(u'\n').toStdString());
    }
}

// A filled sell in the layouts its exchange's documentation allows (a blank after ':' and ',', members reordered,
// numbers bare): each reads as filled and executed, so that it is booked as sold.
TEST_F(SoldOrdersProfit, AFilledSellOfADocumentedAnswerReadsSoInEveryLayout)
{
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        const char16_t* status;
        // Kept apart from the filled state, which is expected in all cases. The second Binance
        // answer says FILLED but has executed 0.5 of 1.5, so it must read as filled and still not
        // as executed; a caller needs both answers before booking.
        bool executed;
    } cases[] = {
        {"Binance, filled whole", u"BINANCE",
         u"{\"symbol\":\"LTCBTC\",\"orderId\":1,\"orderListId\":-1,\"clientOrderId\":\"myOrder1\",\"price\":"
         u"\"0.1\",\"origQty\":\"1.5\",\"executedQty\":\"1.50000000\",\"cummulativeQuoteQty\":\"0.15\","
         u"\"status\":\"FILLED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"SELL\","
         u"\"time\":1499827319559,\"updateTime\":1499827319559,\"isWorking\":true}",
         true},
        {"Binance, a part", u"BINANCE",
         u"{\"symbol\":\"LTCBTC\",\"orderId\":1,\"orderListId\":-1,\"clientOrderId\":\"myOrder1\",\"price\":"
         u"\"0.1\",\"origQty\":\"1.5\",\"executedQty\":\"0.5\",\"cummulativeQuoteQty\":\"0.05\","
         u"\"status\":\"FILLED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"SELL\","
         u"\"time\":1499827319559,\"updateTime\":1499827319559,\"isWorking\":true}",
         false},
        {"EXMO, two trades", u"EXMO",
         u"{\"type\":\"sell\",\"in_currency\":\"BTC\",\"in_amount\":\"0.3\",\"out_currency\":\"LTC\","
         u"\"out_amount\":\"3\",\"trades\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"sell\",\"pair\":"
         u"\"LTC_BTC\",\"order_id\":1,\"quantity\":1,\"price\":0.1,\"amount\":0.1},{\"trade_id\":4,\"date\":"
         u"1435488249,\"type\":\"sell\",\"pair\":\"LTC_BTC\",\"order_id\":1,\"quantity\":2,\"price\":0.1,"
         u"\"amount\":0.2}]}",
         true},
        {"HitBTC, filled whole", u"HITBTC",
         u"[{\"id\":1,\"client_order_id\":\"c1\",\"symbol\":\"LTCBTC\",\"side\":\"sell\",\"status\":"
         u"\"filled\",\"type\":\"limit\",\"time_in_force\":\"GTC\",\"quantity\":\"1\",\"quantity_cumulative\":"
         u"\"1\",\"price\":\"0.1\",\"price_average\":\"0.1\",\"created_at\":\"2021-07-19T10:56:48.000Z\","
         u"\"updated_at\":\"2021-07-19T10:56:49.000Z\"}]",
         true},
    };
    for (const Case& c : cases) {
        setExchange(QString::fromUtf16(c.birza));
        // Each answer is tried in several renderings of the same content, so a reader that relies
        // on member order, spacing or quoted numbers fails in at least the layout that breaks it.
        for (const testsupport::AnswerLayout& layout :
             testsupport::answerLayouts(QString::fromUtf16(c.status).toStdString())) {
            // The trace carries the whole rendered answer, since the layout name alone would not
            // show what the reader was given.
            SCOPED_TRACE(std::string(c.what) + ", " + layout.name + ": " + layout.answer);
            const QString answer = QString::fromStdString(layout.answer);
            // The EXMO answer has no status member, so its filled state has to be derived from the
            // rest of the answer.
            EXPECT_EQ(fillanswers::stateOf(m_birza, answer, S(u"1")), fillanswers::State::Filled);
            EXPECT_EQ(GetShortOrderQuantityExecuted(Pair, m_birza, S(u"S1"), S(u"long"), 0, answer), c.executed);
        }
    }
}

TEST_F(SoldOrdersProfit, DifferenceToTheLastBuy)
{
    // Against a last buy at 100, a price of 95 is 5 lower, or 5.00%. The difference is printed
    // without padding and the percentage with two decimals, and the sentence is appended to the
    // given text after two carriage returns.
    prices(S(u"95"), S(u"95"));
    EXPECT_EQ(GetDifferenceLastOrderBuy(S(u"Last"), S(u"100"), Pair, m_birza),
              S(u"Last\r\rРазница между последним купленным ордером и текущей ценой НИЖЕ на 5 BTC (5.00%)"));
    prices(S(u"105"), S(u"105"));
    EXPECT_EQ(GetDifferenceLastOrderBuy(S(u"Last"), S(u"100"), Pair, m_birza),
              S(u"Last\r\rРазница между последним купленным ордером и текущей ценой ВЫШЕ на 5 BTC (5.00%)"));
    // A last price of 0 leaves no base for a percentage, so the text comes back without an
    // addition.
    EXPECT_EQ(GetDifferenceLastOrderBuy(S(u"Last"), S(u"0"), Pair, m_birza), S(u"Last"));
}

TEST_F(SoldOrdersProfit, PumpStatusRowOfStopLossAndTrailingStop)
{
    const QString thread = S(u"Pump0_100");
    // The order of the cases matters: the last one has no stop loss and expects the caption and
    // colours that the case before it left in the cells.
    const struct Case
    {
        const char* what;
        const char16_t* stopLoss;
        const char16_t* caption;
        qint64 colour;
    } cases[] = {
        {"a loss at the stop loss", u"95", u"95(↓5.00000000)", 8286463},
        {"a gain at the stop loss", u"101", u"101(↑1.00000000)", 2601756},
        {"no stop loss: the cells keep their texts", u"0", u"101(↑1.00000000)", 2601756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailing price stays at 101 throughout, so a change in either cell comes from the
        // stop loss. The captions measure it against a purchase of 100: 95 is 5 down and 101 is 1
        // up, with eight decimals.
        rowSet(S(u"STOPLOSS='%1', TRAILINGPRICE='101'").arg(QString::fromUtf16(c.stopLoss)));
        ViewProfitStopLossTrailingStop(Pair, S(u"1"), S(u"S1"), m_birza, thread);
        EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::StopLoss).caption, QString::fromUtf16(c.caption));
        EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::StopLoss).colour, c.colour);
        // The trailing cell takes the same colour as the stop loss cell. In the first case it
        // shows the loss colour although its own price of 101 lies above the purchase.
        EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::TrailingStop).colour, c.colour);
    }
    // The labels are kept by thread name outside the fixture, so they are cleared for later tests.
    pump::resetStatusLabels(thread);
}

TEST_F(SoldOrdersProfit, PumpSaleBooksBothRowsOnce)
{
    const QString thread = S(u"Pump0_100");
    // The sale is recorded in two tables, so the pump row is added beside the fixture's ORDERBUY
    // row, with the same sell ID S1 and still unsold.
    sql(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, PRICE, ORDERSELLS, SELL, ORDERIDSELL) values "
          u"('B1', 'LTC/BTC', 'EXMO', '100', '100', 'Нет', 'S1')"));
    pump::bandState(thread)->PumpTradeOrderIDSell.set(S(u"S1"));
    // Read before the booking, which overwrites S1 with S9. The same number is used again for the
    // second booking, so that call aims at the same row.
    const QString row = idNumber();
    UpdatePumpOrderSells(S(u"S9"), S(u"B1"), Pair, row, m_birza, S(u"sell"), S(u"110.00000000"), S(u"110"), thread);
    // The new sell ID replaces the old one and the amount goes into SUMM. SELL and SELLYES both
    // have to turn to 'Да'.
    EXPECT_EQ(database().scalar(S(u"select TYPEORDER || '|' || SELL || '|' || SUMM || '|' || ORDERIDSELL || '|' || "
                                  u"SELLYES from ORDERBUY")),
              S(u"sell|Да|110|S9|Да"));
    // In the pump row the price and amount of the purchase are overwritten by those of the sale,
    // the price text keeping its eight decimals. LASTDATE varies from run to run, so just its
    // presence is tested; trim removes the padding that iif adds to bring 'set' to the length of
    // 'NULL'.
    EXPECT_EQ(database().scalar(S(u"select ORDERIDSELL || '|' || PRICE || '|' || ORDERSELLS || '|' || SELL || '|' || "
                                  u"trim(iif(LASTDATE is null, 'NULL', 'set')) from ORDERBUYPUMP")),
              S(u"S9|110.00000000|110|Да|set"));
    // The band must forget its sell order once the sale is booked, or it would go on treating S1
    // as pending.
    EXPECT_EQ(pump::bandState(thread)->PumpTradeOrderIDSell.get(), QString());
    // Booked already: a second booking changes nothing.
    UpdatePumpOrderSells(S(u"S10"), S(u"B1"), Pair, row, m_birza, S(u"sell"), S(u"1"), S(u"1"), thread);
    // The repeated call brings a new ID and amounts of 1, and the row must still show S9 and 110.
    // A fill reported twice therefore does not replace the first result.
    EXPECT_EQ(database().scalar(S(u"select ORDERIDSELL || '|' || SUMM from ORDERBUY")), S(u"S9|110"));
}

} // namespace
