// The open-order parser over scripted answers of each exchange: grid rows and stored orders in answer order, the
// time and amount rules, the stop-loss and trailing-stop texts, pump records, the early ends, the stop-loss step's
// gates, and answers cut short. The database reads of the stop-loss texts are faked where a value is needed.

#include "TempDatabase.h"
#include "TextLiteral.h"

#include "LogAssert.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderIdStrings.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace {

using testsupport::S;
using Row = OpenOrdersWorkTable::Row;

// Fixture for the open-order tests. The constructor sets the currencies, pairs and flags and
// installs hooks that write what the parser hands them into the members below; a test sets the
// inputs, calls ParsingUserOpenOrders and compares the grid and those members. The grid, flags and
// hooks are globals shared by all tests, so the destructor must put them back.
class OpenOrdersParsing : public DatabaseTest
{
protected:
    OpenOrdersParsing()
    {
        http::setInstantWaits(true);
        // The two lists let the parser split an exchange symbol without a separator: LTCBTC
        // becomes LTC_BTC in the grid and LTC/BTC in the stored order. A symbol that fits neither
        // list stays whole, as a later test shows.
        ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"USDT")});
        ArrayValutnayaPara.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
        RequestError = false;
        TrashOrderRecancel = false;
        KomissiyaBirza = 0;
        installHooks();
    }
    ~OpenOrdersParsing() override
    {
        // The installed hooks hold a pointer to this fixture, so they have to go before it is
        // destroyed; a later call through them would use a dead object.
        setOpenOrdersHooks({});
        openorders::setReads({});
        http::setInstantWaits(false);
        ArrayCriptovaluta.set({});
        ArrayValutnayaPara.set({});
        ActiveBirzaName.set({});
        RequestError = false;
        TrashOrderRecancel = false;
        OpenOrdersBuyExists = false;
        BirzaChangeRequested = false;
        FormShortEmulationVisible = false;
        PairLoaded = false;
        KomissiyaBirza = 0;
        // The grid outlives the fixture; without this the next test would start with the rows of
        // this one.
        HomeForm.SG.setRows({});
    }

    // Each hook counts or records its call and answers from a member, so a test steers the parser
    // by setting m_trashAfter, m_loadFails or m_stepEnds before the call.
    void installHooks()
    {
        OpenOrdersHooks h;
        h.openOrdersGridHeader = [this] {
            ++m_headers;
            return Row{};
        };
        // Notes orders as "id|pair|exchange" in the sequence received. When the id equals
        // m_trashAfter it raises TrashOrderRecancel and returns, so the orders behind it in the
        // same batch are not noted.
        h.openOrdersStore = [this](const std::vector<OpenOrderValues>& orders, const QString& exchange) {
            for (const OpenOrderValues& o : orders) {
                m_added.append(o.orderId + u'|' + o.pair + u'|' + exchange);
                if (m_trashAfter == o.orderId) {
                    TrashOrderRecancel = true;
                    return;
                }
            }
        };
        h.updateDepoReleasedFromOpenOrders = [this](const QString& pair, const QString&) { m_depo.append(pair); };
        // The count goes up before the throw, so a failed load is counted as an attempt too.
        h.loadOpenOrdersGrid = [this](const QString&) {
            ++m_loads;
            if (m_loadFails)
                throw std::runtime_error("grid gone");
        };
        // Thirteen decimals on purpose: the grid is expected to show 0.00612345, which proves the
        // value is cut after eight digits; rounding would give 0.00612346.
        h.getTrailingStopActivationPrice = [](const QString&, const QString&, const QString&, bool, const QString&) {
            return S(u"0.0061234567891");
        };
        // Keeps the stop text it was asked with, so a test can tell that the plain price was
        // passed and not the text with the profit in brackets.
        h.getStopLossProfitProcentView = [this](const QString&, const QString& stopText, const QString&,
                                                const QString&) {
            m_percentStops.append(stopText);
            return S(u"12.5");
        };
        // operator[] creates an empty record for a thread name not seen before, which stands for a
        // pump that has no sell order noted yet.
        h.pumpSellRecord = [this](const QString& thread) { return m_pump[thread]; };
        h.setPumpSellRecord = [this](const QString& thread, const PumpSellRecord& r) { m_pump[thread] = r; };
        // Returning true tells the parser to end its call, so no further order reaches the step.
        h.stopLossStep = [this](const StopLossStepOrder& o) {
            m_steps.append(o.orderId + u'|' + o.type + u'|' + o.quantity);
            return m_stepEnds;
        };
        setOpenOrdersHooks(h);
    }

    // Stop prices and buy amounts by order id; tick digits 5 for every pair.
    void fakeStops(std::map<QString, double> stops, std::map<QString, double> bought, bool pump = false)
    {
        // The lambdas below copy the maps and the pump flag, since the reads stay installed long
        // after this function has returned.
        openorders::Reads r;
        // An id missing from the map answers 0.0, which the parser shows as "---" for an order
        // without a stop price.
        r.stopLossCurrentBuy = [stops](const QString& id, const QString&, const QString&) {
            const auto it = stops.find(id);
            return it == stops.end() ? 0.0 : it->second;
        };
        // Here the order id is the second argument, while in the stop price read it is the first.
        r.buyAmountOfSell = [bought](const QString&, const QString& id, const QString&) {
            const auto it = bought.find(id);
            return it == bought.end() ? 0.0 : it->second;
        };
        // Five digits give the stop price its form in the grid: 0.005 is shown as 0.00500.
        r.tickSize = [](const QString&, const QString&) { return 5; };
        r.orderSellIsPump = [pump](const QString&, const QString&, const QString&) { return pump; };
        // All orders share one thread name, so two pump orders of one answer meet in the same
        // record.
        r.pumpThreadOfSell = [](const QString&, const QString&, const QString&) { return S(u"Pump100_200"); };
        openorders::setReads(r);
    }

    // Joins the cells of each row as id|time|pair|type|price|quantity|total|stop-loss|trailing
    // stop. Starts at index 1 because row 0 is the header; an empty grid gives an empty list.
    static QStringList gridRows()
    {
        QStringList rows;
        const auto all = HomeForm.SG.rows();
        for (qsizetype i = 1; i < all.size(); ++i)
            rows.append(QStringList(all[i].begin(), all[i].end()).join(u'|'));
        return rows;
    }

    // Calls of the header hook. Zero after a parse means that the parser returned before it began
    // to fill the grid.
    int m_headers = 0;
    int m_loads = 0;
    bool m_loadFails = false;
    bool m_stepEnds = false;
    // Order id after which the store hook raises TrashOrderRecancel; left empty, it matches no
    // order that has an id.
    QString m_trashAfter;
    QStringList m_added;
    QStringList m_depo;
    QStringList m_steps;
    QStringList m_percentStops;
    // Pump records by thread name, read and written by the two pump hooks, so that what one order
    // stores is seen when the next one is handled.
    std::map<QString, PumpSellRecord> m_pump;
};

// The order ids that openorders::readOpenOrders reads of an answer, and those of grid rows.
QStringList readIds(const QString& answer, const QString& exchange)
{
    QStringList ids;
    for (const openorders::ReadOrder& order : openorders::readOpenOrders(answer, exchange))
        ids << order.values.orderId;
    return ids;
}

// The id is the first cell, so the expected rows also serve as the expected ids for readIds.
QStringList idsOfRows(const QStringList& rows)
{
    QStringList ids;
    for (const QString& row : rows)
        ids << row.section(u'|', 0, 0);
    return ids;
}

const char16_t* const BinanceTwo =
    u"[{\"symbol\":\"LTCBTC\",\"orderId\":11,\"orderListId\":-1,\"clientOrderId\":\"a\",\"price\":\"0.00300000\","
    u"\"origQty\":\"2.00000000\",\"executedQty\":\"0\",\"status\":\"NEW\",\"type\":\"LIMIT\",\"side\":\"BUY\","
    u"\"stopPrice\":\"0.00000000\",\"time\":1600000000123,\"updateTime\":1600000000123,\"isWorking\":true},"
    u"{\"symbol\":\"BTCUSDT\",\"orderId\":12,\"orderListId\":-1,\"clientOrderId\":\"b\",\"price\":\"10500.5\","
    u"\"origQty\":\"0.01000000\",\"executedQty\":\"0\",\"status\":\"NEW\",\"type\":\"LIMIT\",\"side\":\"SELL\","
    u"\"stopPrice\":\"0.00000000\",\"time\":1600000060999,\"updateTime\":1600000060999,\"isWorking\":true}]";

// Runs one answer per exchange through the whole parser and checks the grid row, the stored order
// and the buy flag for each. The cases share the grid, so a row left over from the exchange before
// would show up in the next comparison.
TEST_F(OpenOrdersParsing, ReadsEveryExchangesAnswerInOrder)
{
    struct Case
    {
        const char16_t* exchange;
        const char16_t* answer;
        QStringList rows;
        // Whether OpenOrdersBuyExists is set after the parse. The YOBIT case has sells alone and
        // follows two cases with a buy, so the flag must be cleared again and not just set.
        bool buyExists;
    };
    // The total comes from different places. EXMO sends it, and 0.0061 is shown although 0.004 *
    // 1.5 is 0.006; for the other exchanges it is computed and written with eight decimals.
    // HITBTC's quantity "5." loses its bare point and is shown as 5, giving 0.02000000.
    const std::vector<Case> cases = {
        {u"BINANCE",
         BinanceTwo,
         {S(u"11|13.09.2020 12:26:40|LTC_BTC|buy|0.00300000|2.00000000|0.00600000|---|---"),
          S(u"12|13.09.2020 12:27:40|BTC_USDT|sell|10500.5|0.01000000|105.00500000|---|---")},
         true},
        {u"EXMO",
         u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"client_id\":\"0\",\"created\":\"1600000000\",\"type\":\"sell\","
         u"\"pair\":\"LTC_BTC\",\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\"}],"
         u"\"BTC_USDT\":[{\"order_id\":\"15\",\"client_id\":\"0\",\"created\":\"1600000001\",\"type\":\"buy\","
         u"\"pair\":\"BTC_USDT\",\"quantity\":\"0.1\",\"price\":\"9000\",\"amount\":\"900\"}]}",
         {S(u"14|13.09.2020 12:26:40|LTC_BTC|sell|0.004|1.5|0.0061|---|---"),
          S(u"15|13.09.2020 12:26:41|BTC_USDT|buy|9000|0.1|900|---|---")},
         true},
        {u"YOBIT",
         u"{\"success\":1,\"return\":{\"100025362\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"amount\":1.5,"
         u"\"rate\":0.004,\"timestamp_created\":1600000000,\"status\":0},\"100025363\":{\"pair\":\"ltc_btc\","
         u"\"type\":\"sell\",\"amount\":2,\"rate\":0.005,\"timestamp_created\":1600000002,\"status\":0}}}",
         {S(u"100025362|13.09.2020 12:26:40|LTC_BTC|sell|0.004|1.5|0.00600000|---|---"),
          S(u"100025363|13.09.2020 12:26:42|LTC_BTC|sell|0.005|2|0.01000000|---|---")},
         false},
        {u"HITBTC",
         u"[{\"id\":840450210,\"client_order_id\":\"c1\",\"symbol\":\"LTCBTC\",\"side\":\"sell\","
         u"\"status\":\"new\",\"type\":\"limit\",\"time_in_force\":\"GTC\",\"quantity\":\"5.\","
         u"\"quantity_cumulative\":\"0\",\"price\":\"0.004\",\"post_only\":false,"
         u"\"created_at\":\"2020-09-13T12:26:40.123Z\",\"updated_at\":\"2020-09-13T12:26:40.123Z\"}]",
         {S(u"840450210|13.09.2020 12:26:40|LTC_BTC|sell|0.004|5|0.02000000|---|---")},
         false},
        // Kuna's documented order object, read by member name.
        {u"KUNA",
         u"[{\"id\":100,\"side\":\"buy\",\"ord_type\":\"limit\",\"price\":\"0.004\",\"avg_price\":\"0.0\","
         u"\"state\":\"wait\",\"market\":\"ltcbtc\",\"created_at\":\"2020-09-13T12:26:40Z\",\"volume\":\"1.0\","
         u"\"remaining_volume\":\"1.0\",\"executed_volume\":\"0.0\",\"trades_count\":0}]",
         {S(u"100|13.09.2020 12:26:40|LTC_BTC|buy|0.004|1.0|0.00400000|---|---")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.exchange).toStdString());
        ActiveBirzaName.set(S(c.exchange));
        m_added.clear();
        ParsingUserOpenOrders(S(c.answer), S(c.exchange), false);
        EXPECT_EQ(gridRows(), c.rows);
        // One row more than the orders, for the header.
        EXPECT_EQ(HomeForm.SG.rowCount(), c.rows.size() + 1);
        // Has to stop the test on a mismatch, because the loop below indexes m_added by the row
        // number.
        ASSERT_EQ(m_added.size(), c.rows.size());
        // The grid writes a pair with an underscore and the stored order with a slash, so the
        // expected text is built from cells 0 and 2: row "11|...|LTC_BTC|..." must have been
        // stored as "11|LTC/BTC|BINANCE".
        for (qsizetype i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(m_added[i], c.rows[i].section(u'|', 0, 0) + u'|' +
                                      c.rows[i].section(u'|', 2, 2).replace(u'_', u'/') + u'|' + S(c.exchange));
        EXPECT_EQ(OpenOrdersBuyExists.load(), c.buyExists);
    }
    // HitBTC's client order id is paired with the order id.
    EXPECT_TRUE(GetOpenOrdersSTRINGExist(S(u"840450210"), S(u"c1"), S(u"LTC/BTC"), S(u"HITBTC")));
}

// EXMO's orders are read by member name: with or without client_id (the program sends none), members in another
// order, one member more, an order id as a number; an order without its order_id is passed over with one line.
TEST_F(OpenOrdersParsing, ExmoOrdersAreReadByMemberName)
{
    // The amount 0.0061 differs from 0.004 * 1.5 = 0.006, so a total computed by the parser
    // instead of read from the answer would fail here.
    const QString row14 = S(u"14|13.09.2020 12:26:40|LTC_BTC|sell|0.004|1.5|0.0061|---|---");
    const QString row15 = S(u"15|13.09.2020 12:26:41|BTC_USDT|buy|9000|0.1|900|---|---");
    struct Case
    {
        const char* name;
        const char16_t* answer;
        QStringList rows;
    };
    // An error answer holds no order lists by pair and has to read as an answer without orders,
    // not as a conversion error. The order without order_id stands between two good ones, so
    // stopping at it would lose order 15.
    const std::vector<Case> cases = {
        {"documented, with client_id",
         u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"client_id\":\"100500\",\"created\":\"1600000000\",\"type\":\"sell\","
         u"\"pair\":\"LTC_BTC\",\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\"}]}",
         {row14}},
        {"without client_id",
         u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"created\":\"1600000000\",\"type\":\"sell\",\"pair\":\"LTC_BTC\","
         u"\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\"}],\"BTC_USDT\":[{\"order_id\":\"15\","
         u"\"created\":\"1600000001\",\"type\":\"buy\",\"pair\":\"BTC_USDT\",\"quantity\":\"0.1\",\"price\":\"9000\","
         u"\"amount\":\"900\"}]}",
         {row14, row15}},
        {"client_id last, members reordered",
         u"{\"LTC_BTC\":[{\"pair\":\"LTC_BTC\",\"type\":\"sell\",\"amount\":\"0.0061\",\"price\":\"0.004\","
         u"\"quantity\":\"1.5\",\"created\":\"1600000000\",\"order_id\":\"14\",\"client_id\":\"0\"}]}",
         {row14}},
        {"one member more, numbers bare",
         u"{\"LTC_BTC\":[{\"order_id\":14,\"client_id\":0,\"parent_order_id\":0,\"created\":1600000000,"
         u"\"type\":\"sell\",\"pair\":\"LTC_BTC\",\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\","
         u"\"trigger_price\":\"0\"}]}",
         {row14}},
        {"an order without order_id between two",
         u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"created\":\"1600000000\",\"type\":\"sell\",\"pair\":\"LTC_BTC\","
         u"\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\"},{\"client_id\":\"7\",\"created\":"
         u"\"1600000000\",\"type\":\"sell\",\"pair\":\"LTC_BTC\",\"quantity\":\"2\",\"price\":\"0.005\",\"amount\":"
         u"\"0.01\"}],\"BTC_USDT\":[{\"order_id\":\"15\",\"created\":\"1600000001\",\"type\":\"buy\",\"pair\":"
         u"\"BTC_USDT\",\"quantity\":\"0.1\",\"price\":\"9000\",\"amount\":\"900\"}]}",
         {row14, row15}},
        {"no orders", u"{}", {}},
        {"an error answer", u"{\"result\":false,\"error\":\"40005: Authorization error\"}", {}},
    };
    const QString skipped = S(u"ОШИБКА! Ордер без order_id в ответе биржи EXMO по валютной паре LTC_BTC пропущен");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken before each parse, so lines already in the day log do not matter and
        // just the difference is checked.
        const int skippedBefore = int(testsupport::dayLogTexts().count(skipped));
        ParsingUserOpenOrders(S(c.answer), S(u"EXMO"), false);
        EXPECT_EQ(gridRows(), c.rows);
        // Tied to the wording of the case name: if that name is changed, this prefix must change
        // with it, or the one expected log line counts as an error.
        const bool withoutId = std::string(c.name).starts_with("an order without");
        EXPECT_EQ(testsupport::dayLogTexts().count(skipped), skippedBefore + (withoutId ? 1 : 0));

        // Reading without the grid must find the same orders. It comes after the log check, and
        // the next case takes a new starting count, so a line logged here upsets neither.
        EXPECT_EQ(readIds(S(c.answer), S(u"EXMO")), idsOfRows(c.rows));
    }
}

// YoBit's orders are read by member name, numbers written as numbers (as YoBit documents them) or as texts alike,
// the creation time first or last; an answer without "return" lists none.
TEST_F(OpenOrdersParsing, YobitOrdersAreReadByMemberName)
{
    // YoBit sends no total, so it is worked out: 0.258 * 21.615 = 5.57667000. The creation time
    // 1418654530 is in seconds.
    const QString documented = S(u"100025362|15.12.2014 14:42:10|LTC_BTC|sell|0.258|21.615|5.57667000|---|---");
    struct Case
    {
        const char* name;
        const char16_t* answer;
        QStringList rows;
    };
    // An exponent is written out with its digits kept: 5.0e-5 becomes 0.000050, trailing zero
    // included, and the total is 0.004 * 0.00005 = 0.00000020. An empty answer, when no pair was
    // asked, reads as no orders and raises nothing.
    const std::vector<Case> cases = {
        {"documented",
         u"{\"success\":1,\"return\":{\"100025362\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"amount\":21.615,"
         u"\"rate\":0.258,\"timestamp_created\":1418654530,\"status\":0}}}",
         {documented}},
        {"numbers quoted, time first",
         u"{\"success\":1,\"return\":{\"100025362\":{\"timestamp_created\":\"1418654530\",\"type\":\"sell\","
         u"\"pair\":\"ltc_btc\",\"amount\":\"21.615\",\"rate\":\"0.258\",\"status\":\"0\"}}}",
         {documented}},
        {"blanks between members, an exponent",
         u"{ \"success\": 1, \"return\": { \"7\": { \"pair\": \"ltc_btc\", \"type\": \"buy\", \"amount\": 5.0e-5, "
         u"\"rate\": 0.004, \"timestamp_created\": 1418654530, \"status\": 0 } } }",
         {S(u"7|15.12.2014 14:42:10|LTC_BTC|buy|0.004|0.000050|0.00000020|---|---")}},
        {"no open orders", u"{\"success\":1}", {}},
        {"no pair asked", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsingUserOpenOrders(S(c.answer), S(u"YOBIT"), false);
        // Compared as one text with a line per row, so that a failure prints the rows legibly.
        EXPECT_EQ(gridRows().join(u'\n').toStdString(), c.rows.join(u'\n').toStdString());
        EXPECT_EQ(readIds(S(c.answer), S(u"YOBIT")), idsOfRows(c.rows));
    }
    // Cut short, or a time that is no number of seconds: the conversion error, as for EXMO.
    for (const char16_t* answer :
         {u"{\"success\":1,\"return\":{\"7\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"amount\":1",
          u"{\"success\":1,\"return\":{\"7\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"amount\":1,\"rate\":2,"
          u"\"timestamp_created\":\"soon\",\"status\":0}}}"}) {
        SCOPED_TRACE(S(answer).toStdString());
        // Called directly, without the grid or the hooks, so the error is shown to come from the
        // reading itself.
        EXPECT_THROW(openorders::readOpenOrders(S(answer), S(u"YOBIT")), numbers::NumberFormatError);
    }
}

// An EXMO answer that is no whole JSON, or an order whose member does not read, leaves as the conversion error: the
// caller takes its failed-request road.
TEST_F(OpenOrdersParsing, UnreadableExmoAnswerRaisesTheConversionError)
{
    for (const char16_t* answer :
         {u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"created\":\"1600000000\",\"type\":\"sell\"",
          u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"created\":\"soon\",\"type\":\"sell\",\"pair\":\"LTC_BTC\","
          u"\"quantity\":\"1.5\",\"price\":\"0.004\",\"amount\":\"0.0061\"}]}",
          u"{\"LTC_BTC\":[{\"order_id\":\"14\",\"created\":\"1600000000\",\"type\":\"sell\",\"pair\":\"LTC_BTC\","
          u"\"quantity\":\"1.5\",\"amount\":\"0.0061\"}]}"}) {
        SCOPED_TRACE(S(answer).toStdString());
        // The three answers are one cut off inside an order, one with a creation time that is no
        // number, and one order without a price. The parser must let the reader's error through;
        // swallowing it would look to the caller like a list without orders.
        EXPECT_THROW(ParsingUserOpenOrders(S(answer), S(u"EXMO"), false), numbers::NumberFormatError);
        EXPECT_THROW(openorders::readOpenOrders(S(answer), S(u"EXMO")), numbers::NumberFormatError);
    }
}

// Checks the two last grid cells for one sell of 2 LTC. The profit at the stop is stop price *
// quantity, less the fee if counted, less what the buy cost. The trailing cell gets its percentage
// just when the profit is shown and is not negative.
TEST_F(OpenOrdersParsing, StopLossAndTrailingTexts)
{
    struct Case
    {
        const char* name;
        double stop;
        // What the buy behind this sell cost in total, not its price: with a stop of 0.005 and
        // quantity 2 the sale brings 0.01, so 0.01 gives +0.00000000 and 0.02 gives -0.01000000.
        double bought;
        // A percentage of the sale at the stop: 0.1 of 0.01 is 0.00001, which turns a zero profit
        // into -0.00001000 and so also takes the percentage off the trailing cell.
        double fee;
        const char16_t* profitView;
        const char16_t* feeView;
        QString stopLoss;
        QString trailing;
    };
    const std::vector<Case> cases = {
        {"no stop price", 0, 0.01, 0, u"true", u"true", S(u"---"), S(u"---")},
        {"stop covers the buy", 0.005, 0.01, 0, u"true", u"true", S(u"0.00500(+0.00000000)"), S(u"0.00612345 (12.5%)")},
        {"stop below the buy", 0.005, 0.02, 0, u"true", u"true", S(u"0.00500(-0.01000000)"), S(u"0.00612345")},
        {"fee counted", 0.005, 0.01, 0.1, u"true", u"true", S(u"0.00500(-0.00001000)"), S(u"0.00612345")},
        {"fee not counted", 0.005, 0.01, 0.1, u"true", u"false", S(u"0.00500(+0.00000000)"), S(u"0.00612345 (12.5%)")},
        {"profit view off", 0.005, 0.01, 0, u"false", u"true", S(u"0.00500"), S(u"0.00612345")},
    };
    // The limit price 0.006 differs from the stop of 0.005 in the cases, so a profit worked out
    // from the wrong price would show: it would be 0.012 - 0.01 = +0.00200000.
    const QString answer =
        S(u"[{\"symbol\":\"LTCBTC\",\"orderId\":7,\"orderListId\":-1,\"price\":\"0.006\",\"origQty\":\"2\","
          u"\"executedQty\":\"0\",\"side\":\"SELL\",\"stopPrice\":\"0\",\"time\":1600000000000,\"isWorking\":true}]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeStops({{S(u"7"), c.stop}}, {{S(u"7"), c.bought}});
        KomissiyaBirza = c.fee;
        // Switches the bracketed profit as a whole; the setting in the next line just decides
        // whether the fee is taken off it.
        SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossViewEnabled, c.profitView);
        SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, c.feeView);
        // Emptied per case so that the list below holds the calls of this parse alone.
        m_percentStops.clear();
        ParsingUserOpenOrders(answer, S(u"BINANCE"), false);
        // Row 0 is the header, so the single order is in row 1.
        const Row row = HomeForm.SG.row(1);
        EXPECT_EQ(row[OpenOrdersWorkTable::StopLoss], c.stopLoss);
        EXPECT_EQ(row[OpenOrdersWorkTable::TrailingStop], c.trailing);
        // The percentage must be asked once, with the bare stop price. For the cases without a
        // percentage this check makes no claim about whether the hook was called.
        if (c.trailing.contains(u'%')) {
            EXPECT_EQ(m_percentStops, QStringList{S(u"0.00500")});
        }
    }
}

// Both orders of the answer count as sells of the same pump. The record must keep the first one
// and not be overwritten by the second, nor by a later parse.
TEST_F(OpenOrdersParsing, PumpOrderFillsOnlyAnEmptyBandRecord)
{
    fakeStops({}, {}, true);
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    // The first pump order fills the empty record; the second finds it filled.
    EXPECT_EQ(m_pump[S(u"Pump100_200")].orderIdSell, S(u"11"));
    EXPECT_EQ(m_pump[S(u"Pump100_200")].pair, S(u"LTC/BTC"));
    EXPECT_EQ(m_pump[S(u"Pump100_200")].quantity, S(u"2.00000000"));

    // The order id is empty but pair and quantity are set. Such a record counts as filled, so a
    // test for an empty order id alone would wrongly replace it.
    m_pump[S(u"Pump100_200")] = {{}, S(u"ETH/BTC"), S(u"3")};
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    EXPECT_EQ(m_pump[S(u"Pump100_200")].quantity, S(u"3"));
    EXPECT_TRUE(m_pump[S(u"Pump100_200")].orderIdSell.isEmpty());
}

// The fourth argument limits a parse to one pair: that pair's rows are taken out and the new ones
// put at the end, while the rows of other pairs stay. Without the argument the answer replaces the
// whole grid.
TEST_F(OpenOrdersParsing, AOnePairAnswerReplacesThatPairsGridRowsAlone)
{
    const auto gridIds = [] {
        QStringList ids;
        const auto all = HomeForm.SG.rows();
        for (qsizetype i = 1; i < all.size(); ++i)
            ids << all[i][OpenOrdersWorkTable::OrderId] + u' ' + all[i][OpenOrdersWorkTable::Pair];
        return ids;
    };
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    ASSERT_EQ(gridIds(), (QStringList{S(u"11 LTC_BTC"), S(u"12 BTC_USDT")}));

    // The buy of LTC/BTC went, a sell of it stands: its answer asked by symbol leaves BTC/USDT's row as it was.
    const QString ltcSell =
        S(u"[{\"symbol\":\"LTCBTC\",\"orderId\":13,\"orderListId\":-1,\"clientOrderId\":\"c\",\"price\":\"0.00400000\","
          u"\"origQty\":\"2.00000000\",\"executedQty\":\"0\",\"status\":\"NEW\",\"type\":\"LIMIT\",\"side\":\"SELL\","
          u"\"stopPrice\":\"0.00000000\",\"time\":1600000070000,\"updateTime\":1600000070000,\"isWorking\":true}]");
    ParsingUserOpenOrders(ltcSell, S(u"BINANCE"), false, S(u"LTC/BTC"));
    // The kept row 12 now stands in front of the new row 13, so the order of rows is not that of
    // the pairs.
    EXPECT_EQ(gridIds(), (QStringList{S(u"12 BTC_USDT"), S(u"13 LTC_BTC")}));
    // Two steps from the whole answer and one from the one-pair answer. A fourth would mean that
    // the kept BTC/USDT row had been put through the step again.
    EXPECT_EQ(m_steps.size(), 3) << "only the answer's own orders pass the stop-loss step";

    // A pair without open orders loses its rows alone; a whole answer fills the grid alone again.
    ParsingUserOpenOrders(S(u"[]"), S(u"BINANCE"), false, S(u"BTC/USDT"));
    EXPECT_EQ(gridIds(), QStringList{S(u"13 LTC_BTC")});
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    EXPECT_EQ(gridIds(), (QStringList{S(u"11 LTC_BTC"), S(u"12 BTC_USDT")}));

    // The same one-pair answer twice: the rows stand as they were, and each read still tells that the list was read.
    ParsingUserOpenOrders(ltcSell, S(u"BINANCE"), false, S(u"LTC/BTC"));
    const QVector<OpenOrdersWorkTable::Row> once = HomeForm.SG.rows();
    // Unchanged rows must still raise the revision, because that is how a reader of the grid
    // learns that the list was read again.
    const std::uint64_t revision = HomeForm.SG.revision();
    ParsingUserOpenOrders(ltcSell, S(u"BINANCE"), false, S(u"LTC/BTC"));
    EXPECT_TRUE(HomeForm.SG.rows() == once);
    EXPECT_GT(HomeForm.SG.revision(), revision);
    // A blank row goes with the next one-pair answer, the header stays in front.
    HomeForm.SG.setRowCount(HomeForm.SG.rowCount() + 1);
    ParsingUserOpenOrders(ltcSell, S(u"BINANCE"), false, S(u"LTC/BTC"));
    EXPECT_EQ(gridIds(), (QStringList{S(u"12 BTC_USDT"), S(u"13 LTC_BTC")}));
    // Removing blank rows must spare the header, which is an empty row itself here since the
    // header hook returns Row{}.
    EXPECT_TRUE(HomeForm.SG.rows().constFirst() == once.constFirst());
}

// Orders the trading thread and a pump thread store at once, while the balance thread reads another pair's open
// orders: every stored row stays, once, beside the read pair's row. A grid written as read, then changed, then
// written back loses rows here.
TEST_F(OpenOrdersParsing, RowsStoredByTwoThreadsBesideARereadAreAllKept)
{
    // Keeps the stop-loss reads off the database while three threads run.
    fakeStops({}, {});
    OpenOrdersHooks hooks = openOrdersHooks();
    // The fixture's own store hook appends to m_added without a lock, which would be a data race
    // when called from several threads, so it is replaced by one that does nothing.
    hooks.openOrdersStore = [](const std::vector<OpenOrderValues>&, const QString&) {};
    setOpenOrdersHooks(hooks);
    const QString usdtAnswer =
        S(u"[{\"symbol\":\"BTCUSDT\",\"orderId\":12,\"orderListId\":-1,\"clientOrderId\":\"b\",\"price\":"
          u"\"10500.5\",\"origQty\":\"0.01000000\",\"executedQty\":\"0\",\"status\":\"NEW\",\"type\":\"LIMIT\","
          u"\"side\":\"SELL\",\"stopPrice\":\"0\",\"time\":1600000060999,\"updateTime\":1600000060999,"
          u"\"isWorking\":true}]");
    constexpr int PerThread = 150;
    // Number of storing threads still at work; each lowers it as its last act, and the reader goes
    // on until it is 0.
    std::atomic<int> storing{2};
    const auto store = [&](QChar prefix) {
        for (int i = 0; i < PerThread; ++i) {
            OpenOrderValues order;
            // The prefix keeps the ids of the two threads apart, a0 to a149 and b0 to b149, so a
            // missing or doubled row can be traced to its thread.
            order.orderId = prefix + QString::number(i);
            order.pair = S(u"LTC/BTC");
            order.type = S(u"buy");
            order.price = S(u"0.003");
            order.quantity = S(u"1");
            storeAcceptedOrder(std::move(order), S(u"BINANCE"));
        }
        --storing;
    };
    std::thread reader([&] {
        // The body runs at least once even if both storing threads are done first, so the row of
        // order 12 is certain to be in the grid. The stop-loss step is skipped, which keeps its
        // hook from writing to m_steps on this thread.
        do
            ParsingUserOpenOrders(usdtAnswer, S(u"BINANCE"), true, S(u"BTC/USDT"));
        while (storing.load() > 0);
    });
    std::thread first(store, u'a');
    std::thread second(store, u'b');
    first.join();
    second.join();
    // All three threads must have ended before the grid is compared; the reader may still be in
    // its last parse when the storing threads are joined.
    reader.join();

    QStringList ids;
    const QVector<Row> rows = HomeForm.SG.rows();
    for (qsizetype i = 1; i < rows.size(); ++i)
        ids << rows[i][OpenOrdersWorkTable::OrderId];
    // 301 ids in all: order 12 and 150 from each storing thread.
    QStringList expected{S(u"12")};
    for (int i = 0; i < PerThread; ++i)
        expected << S(u"a%1").arg(i) << S(u"b%1").arg(i);
    QStringList lost;
    for (const QString& id : expected)
        if (!ids.contains(id))
            lost << id;
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " rows lost: " << lost.join(u' ').toStdString();
    // With no id lost and all expected ids different, equal sizes also rule out a row that stands
    // twice.
    EXPECT_EQ(ids.size(), expected.size()) << "every row once";
}

// Separates the ways a call can end without orders: a request error leaves everything untouched,
// an error text clears the buy flag but leaves the grid alone, and an answer without orders clears
// both the flag and the rows.
TEST_F(OpenOrdersParsing, ErrorsAndEmptyAnswers)
{
    // A request error on entry: nothing at all.
    RequestError = true;
    // Set beforehand so that the check below can tell an untouched flag from one that was cleared.
    OpenOrdersBuyExists = true;
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    EXPECT_EQ(m_headers, 0);
    EXPECT_TRUE(OpenOrdersBuyExists.load());
    RequestError = false;

    // Another thread's failure after this thread's own request succeeded: the answer is parsed.
    std::thread([] { RequestError = true; }).join();
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    // The parser must go by the calling thread's own error state. Heeding a failure of another
    // thread would throw away a good answer.
    EXPECT_EQ(m_headers, 1);
    EXPECT_EQ(m_added.size(), 2);
    RequestError = false;
    m_headers = 0;
    m_added.clear();

    // An error text: the flag is cleared, nothing parsed.
    ParsingUserOpenOrders(S(u"ОШИБКА: 500"), S(u"BINANCE"), false);
    EXPECT_EQ(m_headers, 0);
    // The parse before this one contained a buy and had set the flag, so it is the error text that
    // cleared it.
    EXPECT_FALSE(OpenOrdersBuyExists.load());

    // Answers without orders leave the header row only.
    HomeForm.SG.setRow(3, {});
    for (const auto& [exchange, answer] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"BINANCE", u"[]"}, {u"YOBIT", u"{\"success\":1}"}, {u"EXMO", u"{}"}}) {
        SCOPED_TRACE(S(exchange).toStdString());
        ParsingUserOpenOrders(S(answer), S(exchange), false);
        // The grid was stretched beforehand, so one remaining row means that the stale ones were
        // really removed.
        EXPECT_EQ(HomeForm.SG.rowCount(), 1);
        EXPECT_FALSE(OpenOrdersBuyExists.load());
    }
    EXPECT_TRUE(m_added.isEmpty());
}

// Each of three conditions alone must keep orders from the stop-loss step: the skip argument, a
// visible start-up window, and an open short calculator. They gate the step alone, so both orders
// are stored in each case.
TEST_F(OpenOrdersParsing, StopLossStepGates)
{
    struct Case
    {
        const char* name;
        bool skip;
        bool startup;
        bool shortWindow;
        // Makes the step report the end of the call, so the sell 12 must not reach it after the
        // buy 11.
        bool stepEnds;
        QStringList steps;
        int added;
    };
    const std::vector<Case> cases = {
        {"every order", false, false, false, false, {S(u"11|buy|2.00000000"), S(u"12|sell|0.01000000")}, 2},
        {"skip stop loss", true, false, false, false, {}, 2},
        {"start-up window", false, true, false, false, {}, 2},
        {"short calculator", false, false, true, false, {}, 2},
        // The answer's orders are all stored before the first step runs.
        {"the step ends the call", false, false, false, true, {S(u"11|buy|2.00000000")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_steps.clear();
        m_added.clear();
        m_ui.setStartupWindowVisible(c.startup);
        FormShortEmulationVisible = c.shortWindow;
        m_stepEnds = c.stepEnds;
        ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), c.skip);
        EXPECT_EQ(m_steps, c.steps);
        EXPECT_EQ(m_added.size(), c.added);
    }
}

// A recancel flag raised while orders are being stored must stop the call before the stop-loss
// step, since that step would otherwise act on orders that are about to be cancelled and placed
// anew.
TEST_F(OpenOrdersParsing, RecancelFlagEndsTheCall)
{
    m_trashAfter = S(u"11");
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    EXPECT_EQ(m_added, QStringList{S(u"11|LTC/BTC|BINANCE")});
    EXPECT_TRUE(m_steps.isEmpty());
    EXPECT_EQ(HomeForm.SG.rowCount(), 3); // every order read is shown before any is stored
}

// While an exchange change is requested, a parse recounts the deposit of each pair in the answer
// and reloads the grid. A failing reload is logged and must not leave the parser as an exception.
TEST_F(OpenOrdersParsing, StartupRecountsDepositsAndReloadsTheGrid)
{
    BirzaChangeRequested = true;
    m_loadFails = true;
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    EXPECT_EQ(m_depo, (QStringList{S(u"LTC/BTC"), S(u"BTC/USDT")}));
    EXPECT_EQ(m_loads, 1);
    EXPECT_TRUE(testsupport::dayLogTexts().contains(S(u"ОШИБКА! Не удается обновить открытые ордера. grid gone")));

    BirzaChangeRequested = false;
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), false);
    // Still 1, so without the requested change the grid is not loaded again.
    EXPECT_EQ(m_loads, 1);
}

// An answer without orders is enough: taking over the selected pair does not depend on finding an
// order of it.
TEST_F(OpenOrdersParsing, PairBeingEditedBecomesTheCurrentPair)
{
    PairLoaded = true;
    SelectedValPair.set(S(u"LTC/BTC"));
    ParsingUserOpenOrders(S(u"[]"), S(u"BINANCE"), false);
    EXPECT_EQ(CurrentValPair.get(), S(u"LTC/BTC"));
    // The fixture's destructor does not reset these two texts, so the test has to do it for those
    // that follow.
    SelectedValPair.set({});
    CurrentValPair.set({});
}

// Binance's orders as its documentation answers them: LIMIT orders without the conditional stopPrice and icebergQty
// beside a user's STOP_LOSS_LIMIT order with its stopPrice, laid out compact, with blanks after ':' and ',', on lines
// of their own, members in another order, numbers bare. Each order is read by its own members and passes the
// stop-loss step; a missing member names itself, the orders in front of it kept.
TEST_F(OpenOrdersParsing, BinanceDocumentedAnswersReadInAnyLayout)
{
    using Members = std::vector<std::pair<const char16_t*, const char16_t*>>;
    // Values are given as raw JSON text, with their quotes where they are strings, so that the
    // layouts can later drop the quotes of numbers. The positions matter: type is at index 10,
    // side at 11 and time at 12, and the edits below count on them.
    const auto limitOrder = [](const char16_t* symbol, const char16_t* id, const char16_t* price,
                               const char16_t* qty, const char16_t* side, const char16_t* time) {
        return Members{{u"symbol", symbol},
                       {u"orderId", id},
                       {u"orderListId", u"-1"},
                       {u"clientOrderId", u"\"NEWTUSDT1\""},
                       {u"price", price},
                       {u"origQty", qty},
                       {u"executedQty", u"\"0.00000000\""},
                       {u"cummulativeQuoteQty", u"\"0.00000000\""},
                       {u"status", u"\"NEW\""},
                       {u"timeInForce", u"\"GTC\""},
                       {u"type", u"\"LIMIT\""},
                       {u"side", side},
                       {u"time", time},
                       {u"updateTime", time},
                       {u"isWorking", u"true"},
                       {u"workingTime", time},
                       {u"origQuoteOrderQty", u"\"0.00000000\""},
                       {u"selfTradePreventionMode", u"\"EXPIRE_MAKER\""}};
    };
    Members stopLimit = limitOrder(u"\"BTCUSDT\"", u"43", u"\"8000.00\"", u"\"0.01000000\"", u"\"SELL\"",
                                   u"1600000120000");
    stopLimit[10].second = u"\"STOP_LOSS_LIMIT\"";
    // Goes in front of time at index 12, with icebergQty after it at 13. The type was replaced
    // before this, though its index 10 would not have moved.
    stopLimit.insert(stopLimit.begin() + 12, {u"stopPrice", u"\"8100.00000000\""});
    stopLimit.insert(stopLimit.begin() + 13, {u"icebergQty", u"\"0.00000000\""});
    const std::vector<Members> orders = {
        limitOrder(u"\"LTCBTC\"", u"41", u"\"0.00300000\"", u"\"2.00000000\"", u"\"BUY\"", u"1600000000123"),
        limitOrder(u"\"BTCUSDT\"", u"42", u"\"9000.00\"", u"\"0.10000000\"", u"\"SELL\"", u"1600000060999"),
        stopLimit,
    };
    struct Layout
    {
        const char* name;
        QString colon;
        QString comma;
        bool reversed;
        bool bareNumbers;
    };
    const Layout layouts[] = {
        {"compact", S(u":"), S(u","), false, false},
        {"blank after ':' and ','", S(u": "), S(u", "), false, false},
        {"lines of their own", S(u" : "), S(u",\n    "), false, false},
        {"members in another order, numbers bare", S(u":"), S(u","), true, true},
    };
    const auto answerOf = [&](const Layout& layout, const std::vector<Members>& list) {
        QStringList objects;
        // Takes a copy of each order, because reversing it in place would change the list used for
        // the next layout.
        for (Members members : list) {
            if (layout.reversed)
                std::reverse(members.begin(), members.end());
            QStringList texts;
            for (const auto& [key, value] : members) {
                QString text = S(value);
                // Looks at the character behind a possible quote: "8000.00" counts as a number and
                // loses its quotes, "NEWTUSDT1" starts with a letter and keeps them. Numbers that
                // are bare already pass this test too, hence the check for a leading quote in the
                // next condition.
                const bool number = text.size() > 2 && (text[1].isDigit() || text[1] == u'-');
                if (layout.bareNumbers && number && text.front() == u'"')
                    text = text.mid(1, text.size() - 2);
                texts << u'"' + S(key) + u'"' + layout.colon + text;
            }
            objects << u'{' + texts.join(layout.comma) + u'}';
        }
        return u'[' + objects.join(layout.comma) + u']';
    };
    // Order 43 is shown with its limit price, 8000 * 0.01 = 80.00000000. Its stopPrice of 8100
    // does not appear, as the stop-loss cell is not filled from the exchange's answer.
    const QStringList rows = {
        S(u"41|13.09.2020 12:26:40|LTC_BTC|buy|0.00300000|2.00000000|0.00600000|---|---"),
        S(u"42|13.09.2020 12:27:40|BTC_USDT|sell|9000.00|0.10000000|900.00000000|---|---"),
        S(u"43|13.09.2020 12:28:40|BTC_USDT|sell|8000.00|0.01000000|80.00000000|---|---"),
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // A currency list of its own per layout, so that no order is taken as read under the layout before.
        ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"USDT"), QString::fromUtf8(layout.name)});
        m_steps.clear();
        const QString answer = answerOf(layout, orders);
        ParsingUserOpenOrders(answer, S(u"BINANCE"), false);
        EXPECT_EQ(gridRows(), rows) << answer.toStdString();
        EXPECT_EQ(m_steps, (QStringList{S(u"41|buy|2.00000000"), S(u"42|sell|0.10000000"),
                                        S(u"43|sell|0.01000000")}));
        EXPECT_EQ(readIds(answer, S(u"BINANCE")), (QStringList{S(u"41"), S(u"42"), S(u"43")}));

        // The second order without its side: the first is taken, the error names the member.
        std::vector<Members> broken = orders;
        // Index 11 is the side. It is removed before the layout is applied, so the index also
        // holds for the layout that reverses the members.
        broken[1].erase(broken[1].begin() + 11);
        m_added.clear();
        try {
            ParsingUserOpenOrders(answerOf(layout, broken), S(u"BINANCE"), true);
            // Reached just when the parse raised nothing, which would mean that an order without a
            // side was accepted.
            ADD_FAILURE() << "no error";
        } catch (const numbers::NumberFormatError& e) {
            EXPECT_STREQ(e.what(), "open-order answer without a readable \"side\"");
        }
        // Order 41 was read before the broken one and must still be stored, although the call
        // ended with an error.
        EXPECT_EQ(m_added, QStringList{S(u"41|LTC/BTC|BINANCE")});
    }
}

// An order listed again reads as before; a changed order, or the same one under another currency or pair list, is
// read anew.
TEST_F(OpenOrdersParsing, BinanceOrderListedAgainReadsAsItsTextSays)
{
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), true);
    const QStringList first = gridRows();
    // Must stop the test here, since both rows are used by index below.
    ASSERT_EQ(first.size(), 2);
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), true);
    EXPECT_EQ(gridRows(), first);

    QString changed = S(BinanceTwo);
    // Order 12 keeps its id and changes its price, so a result remembered by id alone would show
    // the old 10500.5. The total must follow: 10600 * 0.01 = 106.00000000.
    changed.replace(S(u"10500.5"), S(u"10600"));
    ParsingUserOpenOrders(changed, S(u"BINANCE"), true);
    EXPECT_EQ(
        gridRows(),
        (QStringList{first[0], S(u"12|13.09.2020 12:27:40|BTC_USDT|sell|10600|0.01000000|106.00000000|---|---")}));

    // Without LTC among the currencies, the listed pair still names LTCBTC.
    ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT")});
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), true);
    EXPECT_EQ(gridRows(), first);
    // Then the pair list alone changes: LTCBTC names no listed pair nor two currencies.
    ArrayValutnayaPara.set({S(u"BTC/USDT")});
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), true);
    // With neither list able to split it, the symbol is shown as the exchange wrote it. The order
    // is kept, and the row of the other pair is the same as before.
    EXPECT_EQ(gridRows(), (QStringList{S(u"11|13.09.2020 12:26:40|LTCBTC|buy|0.00300000|2.00000000|0.00600000|---|---"),
                                       first[1]}));
}

// Cuts the answer at every seventh character. A cut may end quietly or with the conversion error;
// another exception would fail the test. In both cases what was stored must be a true beginning of
// the full list.
TEST_F(OpenOrdersParsing, AnswerCutShortKeepsEarlierRowsOrRaises)
{
    ParsingUserOpenOrders(S(BinanceTwo), S(u"BINANCE"), true);
    const QStringList full = gridRows();
    const QString answer = S(BinanceTwo);
    for (qsizetype n = 7; n < answer.size(); n += 7) {
        SCOPED_TRACE(n);
        m_added.clear();
        try {
            ParsingUserOpenOrders(answer.left(n), S(u"BINANCE"), true);
        } catch (const numbers::NumberFormatError&) {
        }
        // Whatever was stored is the front of the whole answer's orders.
        ASSERT_LE(m_added.size(), full.size());
        // The number of stored orders says how many grid rows to compare. After a cut inside the
        // first order nothing is stored and the loop has nothing to do.
        for (qsizetype i = 0; i < m_added.size(); ++i)
            EXPECT_EQ(gridRows()[i], full[i]);
    }

    // A price that is no number leaves as the conversion error, the earlier order stored.
    m_added.clear();
    QString broken = answer;
    // Just the second order's price is spoiled, so the first must be read and stored before the
    // error ends the call.
    broken.replace(S(u"10500.5"), S(u"10x500"));
    EXPECT_THROW(ParsingUserOpenOrders(broken, S(u"BINANCE"), true), numbers::NumberFormatError);
    EXPECT_EQ(m_added, QStringList{S(u"11|LTC/BTC|BINANCE")});
}

} // namespace
