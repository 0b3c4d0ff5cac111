// The short-position accessors on a real database: the ladder counts, the newest filled ladder buy with and
// without the fee, the manual switch, the pair of an order id, and the pairs the thread name picks.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/ShortAccessors.h"
#include "services/Globals.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// The ladder helper writes this pair and exchange as literals in its SQL, so a change to either
// constant has to be made there too.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");

class ShortAccessors : public DatabaseTest
{
protected:
    // The fee is a global that outlives the fixture. Without this reset, a rate stored by one test
    // would enter the amounts computed in the next.
    ~ShortAccessors() override { KomissiyaBirza.store(0); }

    // A ladder order of short "SH1" of BTC/USDT on BINANCE.
    void ladder(const char16_t* orderId, const char16_t* type, const char16_t* sell, const char16_t* dateTime,
                const char16_t* amount, const char16_t* price)
    {
        // The multi-argument arg() fills all six places in one pass, so a value holding a percent
        // sign and digit is not substituted again. The values land inside SQL quotes and must not
        // contain an apostrophe.
        database().execute(
            QStringLiteral("insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL, "
                           "DATETIME, ORDERSELLS, PRICE) values ('SH1', '%1', 'BTC/USDT', 'BINANCE', '%2', '%3', "
                           "'%4', '%5', '%6')")
                .arg(S(orderId), S(type), S(sell), S(dateTime), S(amount), S(price)));
    }
    // Reads the text a shared query holds now, so call it right after the accessor under test,
    // before another one reuses that query.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

TEST_F(ShortAccessors, LadderCountsAndTheNewestFilledBuy)
{
    // Three buys, one of them filled (Да) and two not (Нет), plus a filled sell newer than all of
    // them. A count that ignored the order type would come out one too high.
    ladder(u"L1", u"buy", u"Да", u"2024-03-05 10:00:00", u"50", u"0.1");
    ladder(u"L2", u"buy", u"Нет", u"2024-03-05 12:00:00", u"70", u"0.3");
    ladder(u"L3", u"buy", u"Нет", u"2024-03-05 13:00:00", u"80", u"0.4");
    ladder(u"L4", u"sell", u"Да", u"2024-03-05 14:00:00", u"90", u"0.5");
    // The lower-case "нет" narrows the count to the filled buy L1. The other spellings tried here,
    // "Нет" included, count all three buys.
    EXPECT_EQ(GetShortOrdersBuyCount(Pair, S(u"SH1"), S(u"нет"), Ex), 1);
    EXPECT_EQ(GetShortOrdersBuyCount(Pair, S(u"SH1"), S(u"да"), Ex), 3);
    EXPECT_EQ(GetShortOrdersBuyCount(Pair, S(u"SH1"), S(u"Нет"), Ex), 3) << "exact comparison";
    EXPECT_EQ(GetShortOrdersBuyCountFilling(Pair, S(u"SH1"), Ex), 1);
    EXPECT_EQ(GetShortOrdersBuyCountNoFilling(Pair, S(u"SH1"), Ex), 2);
    EXPECT_EQ(GetCountOrdersShortBuy(Pair, S(u"SH1"), Ex), 3);
    EXPECT_EQ(GetCountOrdersShortBuy(Pair, S(u"SH2"), Ex), 0);

    // Without a filled ladder buy: 0 and the empty price.
    EXPECT_DOUBLE_EQ(GetShortLastOrderSellsFilledForm(S(u"SH2"), Pair, Ex), 0);
    EXPECT_EQ(GetShortLastPriceFilledForm(S(u"SH2"), Pair, Ex), QString());

    // Inserted last but dated between L1 and L2, so the newest filled buy must be found by
    // DATETIME and not by insertion. L2 and L3 are later but unfilled, and L4 is a sell.
    ladder(u"L5", u"buy", u"Да", u"2024-03-05 11:00:00", u"100", u"0.2");
    const struct
    {
        double fee;
        // The amount raised by the fee in percent: 100 + 100 * 0.1 / 100 = 100.1. With a third of
        // a percent the expected value stops at eight decimals, and the unrounded result would
        // fail the comparison.
        double expected;
    } cases[] = {{0, 100}, {0.1, 100.1}, {0.075, 100.075}, {1.0 / 3, 100.33333333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fee);
        KomissiyaBirza.store(c.fee);
        EXPECT_DOUBLE_EQ(GetShortLastOrderSellsFilledForm(S(u"SH1"), Pair, Ex), c.expected);
    }
    EXPECT_EQ(GetShortLastPriceFilledForm(S(u"SH1"), Pair, Ex), S(u"0.2"));
    // Section 2 runs from the third line to the end of the text, so the ordering must be the last
    // thing in the query.
    EXPECT_EQ(sqlOf(Q::QuerySelect).section(S(u"\r\n"), 2), S(u"order by DATETIME DESC"));
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(ShortAccessors, ActiveShortAndItsLongPosition)
{
    // SH1 has every column the accessors read. SH2 leaves out price and amount, and SH3 also
    // leaves out the switch, so absent values are covered as well as absent rows.
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA, PRICE, ORDERSELLS, "
                         u"MANUALSHORTTOLONG) values ('SH1', 'BTC/USDT', 'BINANCE', '0.5', '120', 'TRUE')"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA, MANUALSHORTTOLONG) values "
                         u"('SH2', 'ETH/USDT', 'BINANCE', 'FALSE')"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values "
                         u"('SH3', 'XRP/USDT', 'BINANCE')"));

    EXPECT_EQ(GetIdShort(Pair, Ex), S(u"SH1"));
    // No open short for the pair gives the text "0", not an empty string.
    EXPECT_EQ(GetIdShort(S(u"LTC/USDT"), Ex), S(u"0"));
    // The thread name selects a separate query and transaction for the same lookup. The
    // transaction must be finished again once the id has been read.
    EXPECT_EQ(GetIdShort(Pair, Ex, S(u"Pump300_400")), S(u"SH1"));
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok300_400).startsWith(S(u"select IDSHORT")));
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDPumpPotok300_400).active());
    // A thread name that matches none yields an empty string, which differs from the "0" of a pair
    // without a short.
    EXPECT_EQ(GetIdShort(Pair, Ex, S(u"Pump300")), QString());

    EXPECT_EQ(GetDepoLongfromShort(S(u"SH1"), Ex), S(u"120"));
    EXPECT_EQ(GetPriceLongfromShort(S(u"SH1"), Ex), S(u"0.5"));
    // A row without an amount and an id without a row both read as "0".
    EXPECT_EQ(GetDepoLongfromShort(S(u"SH2"), Ex), S(u"0"));
    EXPECT_EQ(GetPriceLongfromShort(S(u"SH9"), Ex), S(u"0"));

    const struct
    {
        const char16_t* pair;
        const char16_t* id;
        // True needs a matching row whose switch is TRUE. FALSE, a switch left out and an unknown
        // id all give false.
        bool expected;
    } switches[] = {{u"BTC/USDT", u"SH1", true},
                    {u"ETH/USDT", u"SH2", false},
                    {u"XRP/USDT", u"SH3", false},
                    {u"BTC/USDT", u"SH9", false}};
    for (const auto& c : switches) {
        SCOPED_TRACE(S(c.id).toStdString());
        EXPECT_EQ(GetManualShortToLong(S(c.pair), S(c.id), Ex), c.expected);
    }
    // Missing rows and values are ordinary answers here, so nothing may reach the day log.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortAccessors, PairOfAnOrderIdByPositionKind)
{
    // One long position carries both ids: B1 for its buy and S1 for its sell.
    database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA) values ('B1', 'S1', "
                         u"'BTC/USDT', 'BINANCE')"));
    ladder(u"L1", u"buy", u"Да", u"2024-03-05 10:00:00", u"50", u"0.1");
    const struct
    {
        const char16_t* id;
        const char16_t* kind;
        // "long" matches either id of the position and "short" looks in the ladder, so L1 is
        // unknown to the first and B1 to the second. An unknown id gives "0", while a kind that is
        // not spelled exactly gives an empty string.
        const char16_t* expected;
    } cases[] = {
        {u"B1", u"long", u"BTC/USDT"},  {u"S1", u"long", u"BTC/USDT"}, {u"X", u"long", u"0"}, {u"L1", u"long", u"0"},
        {u"L1", u"short", u"BTC/USDT"}, {u"B1", u"short", u"0"},       {u"B1", u"Long", u""}, {u"B1", u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.id).toStdString() << " " << S(c.kind).toStdString());
        EXPECT_EQ(GetValutnayaparaInOrderID(S(c.id), Ex, S(c.kind)), S(c.expected));
    }
}

} // namespace
