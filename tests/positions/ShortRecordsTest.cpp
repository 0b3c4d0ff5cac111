// A short's records on a real database: defaults, existence tests, single values, sums, lists and writes, the
// failure report of every routine, and the names that never reach a statement.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/Accessor.h"
#include "database/fb/Counters.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"

#include <QtCore/qfile.h>

#include <functional>
#include <vector>

namespace {

using testsupport::DayLog;
using testsupport::dayLogPath;
using testsupport::dayLogTexts;
using testsupport::S;
using Q = TDM::Q;

// Seeds rows through the fixture's helpers or plain SQL, calls the free functions for a short's
// records, and compares what comes back with the literals written beside each case. Results arrive
// as a return value, as a text passed by reference, or as changed rows read back by a query. An
// absent row and a failed statement are checked apart: the first gives a quiet default, the second
// also leaves lines in the day log and, for some routines, a recorded window call. The routines
// also read process-wide switches and a counter, which the tests set directly and the fixture puts
// back.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");
const QString Summary = S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

// Builds the expected log line that carries a routine's tag. The tag is spelled out in every
// expectation because a routine may report under a name other than its own.
QString detail(const char16_t* tag)
{
    return S(u"ВНУТРЕННЯЯ ОШИБКА: |") + S(tag);
}

// Gives the tests their two row builders and a query helper. Both builders store quantities,
// prices and amounts as quoted text, so a test can pass a decimal comma or trailing zeros and see
// how a routine reads them.
class ShortRecords : public DatabaseTest
{
protected:
    // These globals outlive the fixture object, so a value left by one test would change the next.
    // A running bot, for example, would take away the reason for the spread of 0 expected in the
    // defaults test. The destructor also runs after a failed ASSERT has ended a test early.
    ~ShortRecords() override
    {
        BotRunning.store(false);
        HomeForm.MarketSellEnabled.store(false);
        HomeForm.SLOrderActiveShort.set({});
        OrderBuyAbortCount.store(0);
    }

    // The base row of a short of BTC/USDT on BINANCE.
    void shortRow(const char16_t* id, const char16_t* price, const char16_t* quantity = u"1",
                  const char16_t* amount = u"100")
    {
        // The date, pair, exchange and order ID 'B1' are fixed, and BaseRowTexts expects the date
        // and ID back. The values go between quotes without escaping, so an argument must not
        // contain an apostrophe.
        database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, ORDERID, BIRZA) values ('%1', '2024-03-05 10:00:00', 'BTC/USDT', '%2', "
                             u"'%3', '%4', 'B1', 'BINANCE')")
                               .arg(S(id), S(quantity), S(price), S(amount)));
    }
    // An order of short "SH1" of BTC/USDT on BINANCE; `minute` orders DATETIME and DATETIMELOCAL.
    void order(const char16_t* orderId, const char16_t* type, const char16_t* sell, int minute, const char16_t* price,
               const char16_t* amount, const char16_t* quantity = u"1")
    {
        // The chained arg calls fill the lowest remaining marker first: the ID takes %1, the
        // minute takes both %2 places, and the last call fills %3 to %7 together. Minute 4 is
        // padded to "04", giving 10:04:00 in both time columns. Keep the minute within 0 to 59, or
        // the timestamp is invalid.
        database().execute(
            S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
              u"SELL, TYPEORDER, DATETIMELOCAL, BIRZA) values ('SH1', '%1', '2024-03-05 10:%2:00', 'BTC/USDT', '%3', "
              u"'%4', '%5', '%6', '%7', '2024-03-05 10:%2:00', 'BINANCE')")
                .arg(S(orderId))
                .arg(minute, 2, 10, QLatin1Char('0'))
                .arg(S(quantity), S(price), S(amount), S(sell), S(type)));
    }
    // Returns one string per row with its columns joined by '|', for example "SH1|O1|Да". Callers
    // whose statement can return several rows add an order by, because the lists are compared in
    // order.
    QStringList rows(const char16_t* sql) { return testsupport::queryRows(database().admin(), S(sql)); }
};

// The tables exist but hold no rows for these routines, so this pins what "nothing found" looks
// like: false, 0, an empty list or a fixed text. Callers can meet these values in normal running,
// without any failure.
TEST_F(ShortRecords, DefaultsOnAnEmptyDatabase)
{
    EXPECT_FALSE(GetExistOrderSellLong(Pair, Ex));
    EXPECT_FALSE(GetExistOrderShort(Pair, Ex, false));
    EXPECT_FALSE(GetExistOrderShortForm(Pair, Ex));
    EXPECT_FALSE(GetExistOrderShortManual(Pair, Ex));
    EXPECT_FALSE(GetExistOrderShortDelManual(S(u"O1"), Pair, Ex));
    EXPECT_FALSE(GetCheckShortOrderSellID(Pair, S(u"O1"), Ex));
    EXPECT_FALSE(GetExistValPairBD(Pair, Ex));
    EXPECT_FALSE(GetExistLastPriceOrderBuyShort(S(u"1"), Pair, S(u"SH1"), Ex));
    EXPECT_FALSE(GetValPairActiveShortList(Pair));
    EXPECT_EQ(GetLongLastOrderPrice(Pair, Ex), 0);
    EXPECT_EQ(GetShortLastOrderPrice(Pair, S(u"SH1"), S(u"нет"), Ex), 0);
    EXPECT_EQ(GetShortLastFillingPriceBuy(Pair, S(u"SH1"), S(u"O1"), Ex), 0);
    EXPECT_EQ(GetPriceOrderSellShort(S(u"SH1"), Pair, Ex), 0);
    EXPECT_EQ(GetShortToLongProcentNow(Pair, Ex), 0) << "the bot is stopped";
    EXPECT_EQ(GetShortOrdersBuyDepoNotFilled(S(u"SH1"), Pair, Ex), 0);
    EXPECT_TRUE(GetOrdersShortBuy(Pair, S(u"SH1"), Ex).isEmpty());
    EXPECT_TRUE(GetOrderIDBuyShortFilling(Pair, S(u"SH1"), Ex).isEmpty());
    EXPECT_TRUE(GetCurrentActiveAllShortID({}, Ex).isEmpty());
    EXPECT_TRUE(GetCurrentValPairBD(Ex).isEmpty());

    // Routines that answer through a reference are listed with the text each must leave there.
    // Note that "null" is a four-letter word the caller has to compare with, not a null QString.
    const struct
    {
        const char* routine;
        std::function<void(QString&)> call;
        const char16_t* expected;
    } outs[] = {
        {"GetShortOrderIDSell", [](QString& t) { GetShortOrderIDSell(Pair, S(u"SH1"), Ex, t); }, u"0"},
        {"GetDataOrderShortCurrent", [](QString& t) { GetDataOrderShortCurrent(Pair, S(u"SH1"), Ex, t, S(u"PRICE")); },
         u""},
        {"GetShortInfoLong", [](QString& t) { GetShortInfoLong(Pair, S(u"SH1"), Ex, t); }, u"null"},
        {"GetShortProcentDownNow", [](QString& t) { GetShortProcentDownNow(S(u"SH1"), S(u"O1"), Pair, Ex, t); },
         u"null"},
        {"GetCountAllQuantityActivShort", [](QString& t) { GetCountAllQuantityActivShort(Pair, S(u"SH1"), Ex, t); },
         u"0"},
        {"GetOrderSellsShortDisableActiveLong (mended: no base row counts 0)",
         [](QString& t) { GetOrderSellsShortDisableActiveLong(Pair, S(u"SH1"), Ex, t); }, u"0.00000000"},
    };
    for (const auto& c : outs) {
        SCOPED_TRACE(c.routine);
        // The text starts as "before", so a routine that returned without writing would be caught.
        // On a missing row these routines replace the caller's text, whereas after a failed
        // statement the text stays as it was.
        QString text = S(u"before");
        c.call(text);
        EXPECT_EQ(text, S(c.expected));
    }
    // Finding no row is not a failure, so neither the log nor the window may have been touched by
    // the calls above.
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

// One short with an open ladder buy and an open sell serves nearly every question, so the false
// cases differ from a true one by a single argument, such as the exchange, the pair or the order.
TEST_F(ShortRecords, ExistenceTests)
{
    shortRow(u"SH1", u"100");
    order(u"O1", u"buy", u"Нет", 1, u"0.01050", u"10");
    order(u"S1", u"sell", u"Нет", 2, u"110", u"30");
    // L1 starts with SELLYES 'Да', which makes GetExistOrderSellLong answer false in the table
    // below. The update after the loop turns that one column and the answer follows.
    database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, SELL, SELLYES, TYPERECORDS, TYPEPOSITION, "
                         u"BIRZA) values ('L1', 'ETH/USDT', 'Да', 'Да', 'ботом', 'long', 'BINANCE')"));
    database().execute(S(u"insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('BTC/USDT')"));
    // "BTC/USD" is the beginning of the entry "BTC/USDT", so a search by substring would find it.
    // The list has to be compared entry by entry, which is why that case expects false.
    HomeForm.SLOrderActiveShort.set({S(u"BTC/USDT"), S(u"ETH/BTC")});

    // The price test compares text: the stored "0.01050" matches itself but not "0.0105", although
    // the numbers are equal. A caller must therefore pass the price in exactly the form in which
    // it was stored. The flag of GetExistOrderShort also matters, since true gives false here even
    // though the short is active.
    const struct
    {
        const char* test;
        std::function<bool()> call;
        bool expected;
    } cases[] = {
        {"active short", [] { return GetExistOrderShort(Pair, Ex, false); }, true},
        {"pump order beside an active short", [] { return GetExistOrderShort(Pair, Ex, true); }, false},
        {"another exchange", [] { return GetExistOrderShort(Pair, S(u"EXMO"), false); }, false},
        {"window variant", [] { return GetExistOrderShortForm(Pair, Ex); }, true},
        {"manual variant", [] { return GetExistOrderShortManual(Pair, Ex); }, true},
        {"order of the short", [] { return GetExistOrderShortDelManual(S(u"O1"), Pair, Ex); }, true},
        {"order of no short", [] { return GetExistOrderShortDelManual(S(u"X"), Pair, Ex); }, false},
        {"order without an active short", [] { return GetExistOrderShortDelManual(S(u"O1"), S(u"ETH/USDT"), Ex); },
         false},
        {"take-profit sell", [] { return GetCheckShortOrderSellID(Pair, S(u"S1"), Ex); }, true},
        {"ladder buy is no take-profit sell", [] { return GetCheckShortOrderSellID(Pair, S(u"O1"), Ex); }, false},
        {"listed pair", [] { return GetExistValPairBD(Pair, Ex); }, true},
        {"pair the exchange does not list", [] { return GetExistValPairBD(S(u"ETH/USDT"), Ex); }, false},
        {"same price text", [] { return GetExistLastPriceOrderBuyShort(S(u"0.01050"), Pair, S(u"SH1"), Ex); }, true},
        {"same number, other text", [] { return GetExistLastPriceOrderBuyShort(S(u"0.0105"), Pair, S(u"SH1"), Ex); },
         false},
        {"sell price is no ladder price", [] { return GetExistLastPriceOrderBuyShort(S(u"110"), Pair, S(u"SH1"), Ex); },
         false},
        {"whole entry", [] { return GetValPairActiveShortList(Pair); }, true},
        {"BTC/USD beside BTC/USDT (mended)", [] { return GetValPairActiveShortList(S(u"BTC/USD")); }, false},
        {"sold long row", [] { return GetExistOrderSellLong(S(u"ETH/USDT"), Ex); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        EXPECT_EQ(c.call(), c.expected);
    }
    // ORDERBUY holds just L1 here, so the update needs no where clause.
    database().execute(S(u"update ORDERBUY set SELLYES='Нет'"));
    EXPECT_TRUE(GetExistOrderSellLong(S(u"ETH/USDT"), Ex));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortRecords, LastPricesAndTheShortsOwnPrice)
{
    // Mode "нет" reads the newest filled ladder buy, any other mode the newest open one; without either the
    // short's own price.
    shortRow(u"SH1", u"100");
    // No ladder buy exists yet, so the base row's price of 100 is the answer. SH9 has no base row
    // either, which leaves 0.
    EXPECT_EQ(GetShortLastOrderPrice(Pair, S(u"SH1"), S(u"нет"), Ex), 100);
    EXPECT_EQ(GetShortLastOrderPrice(Pair, S(u"SH9"), S(u"нет"), Ex), 0);
    // The filled buys are O1 and the later O2, whose "96,04" must be read as 96.04 despite the
    // comma. Among the open ones O3 at minute 3 is newest; O4 is inserted last but carries minute
    // 0, so a routine going by insertion order would answer 93 instead of 94.1.
    order(u"O1", u"buy", u"Да", 1, u"98", u"10");
    order(u"O2", u"buy", u"Да", 2, u"96,04", u"10");
    order(u"O3", u"buy", u"Нет", 3, u"94.1", u"10");
    order(u"O4", u"buy", u"Нет", 0, u"93", u"10");
    EXPECT_DOUBLE_EQ(GetShortLastOrderPrice(Pair, S(u"SH1"), S(u"нет"), Ex), 96.04);
    EXPECT_DOUBLE_EQ(GetShortLastOrderPrice(Pair, S(u"SH1"), S(u"да"), Ex), 94.1);
    // This lookup goes by order ID alone within the short: O4 is neither filled nor the newest,
    // and its 93 still comes back.
    EXPECT_DOUBLE_EQ(GetShortLastFillingPriceBuy(Pair, S(u"SH1"), S(u"O4"), Ex), 93);

    // S1 is filled, so its 120 must not be chosen although it is the highest price. Of the two
    // open sells S2 has the later time, and its 115 is expected.
    order(u"S1", u"sell", u"Да", 4, u"120", u"30");
    order(u"S2", u"sell", u"Нет", 5, u"115", u"30");
    order(u"S3", u"sell", u"Нет", 3, u"117", u"30");
    EXPECT_EQ(GetPriceOrderSellShort(S(u"SH1"), Pair, Ex), 115);
    QString id;
    GetShortOrderIDSell(Pair, S(u"SH1"), Ex, id);
    // With two open sells either ID is accepted, so callers cannot rely on which one they get. The
    // filled S1 would fail the test.
    EXPECT_TRUE(id == S(u"S2") || id == S(u"S3")) << id.toStdString();

    // L1 is an hour newer than L2 and has SELLYES 'Да'. A filter on 'Нет' would pick L2 and give
    // 60, so the expected 50 shows that the time decides.
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, PRICE, SELL, SELLYES, TYPERECORDS, "
                         u"TYPEPOSITION, BIRZA) values ('L1', '2024-03-05 10:00:00', 'BTC/USDT', '50', 'Да', 'Да', "
                         u"'ботом', 'long', 'BINANCE')"));
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, PRICE, SELL, SELLYES, TYPERECORDS, "
                         u"TYPEPOSITION, BIRZA) values ('L2', '2024-03-05 09:00:00', 'BTC/USDT', '60', 'Да', 'Нет', "
                         u"'ботом', 'long', 'BINANCE')"));
    EXPECT_EQ(GetLongLastOrderPrice(Pair, Ex), 50) << "SELLYES is not tested";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortRecords, BaseRowTexts)
{
    shortRow(u"SH1", u"100.5", u"0.25", u"25.125");
    // The date is stored as 2024-03-05 and comes back as 05.03.2024, day first. The other columns
    // return the text that was inserted, with no rounding or added zeros.
    const struct
    {
        const char16_t* column;
        const char16_t* expected;
    } columns[] = {{u"DATETIME", u"05.03.2024 10:00:00"},
                   {u"QUANTITY", u"0.25"},
                   {u"PRICE", u"100.5"},
                   {u"ORDERSELLS", u"25.125"},
                   {u"ORDERID", u"B1"}};
    for (const auto& c : columns) {
        SCOPED_TRACE(S(c.column).toStdString());
        QString value;
        GetDataOrderShortCurrent(Pair, S(u"SH1"), Ex, value, S(c.column));
        EXPECT_EQ(value, S(c.expected));
    }
    QString info;
    GetShortInfoLong(Pair, S(u"SH1"), Ex, info);
    // The sentence joins the base row's date, quantity and price, and takes the currency names
    // from the two halves of the pair: BTC goes with the quantity and USDT with the price. A bare
    // carriage return separates the two parts.
    EXPECT_EQ(info, S(u"Short был активирован: 05.03.2024 10:00:00\r0.25 BTC по цене 100.5 USDT"));
    // The same variable still holds the sentence for SH1, so the word "null" proves that an
    // unknown short overwrites the previous text.
    GetShortInfoLong(Pair, S(u"SH2"), Ex, info);
    EXPECT_EQ(info, S(u"null"));
}

TEST_F(ShortRecords, FallSinceActivationAndSpread)
{
    shortRow(u"SH1", u"100");
    order(u"O1", u"buy", u"Нет", 1, u"95", u"10");
    order(u"O2", u"buy", u"Нет", 2, u"33.333", u"10");
    // SH2 gets a ladder order but no base row, so there is no activation price to measure the fall
    // from.
    database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, PRICE, BIRZA) values "
                         u"('SH2', 'O9', 'BTC/USDT', '95', 'BINANCE')"));
    // The fall is measured against the base price of 100. O1 gives (100 - 95) / 100, written "5"
    // without decimals, and O2 gives 66.667, rounded to "66.67". An unknown order or a short
    // without its base row gives the word "null".
    const struct
    {
        const char16_t* idShort;
        const char16_t* orderId;
        const char16_t* expected;
    } falls[] = {{u"SH1", u"O1", u"5"},
                 {u"SH1", u"O2", u"66.67"},
                 {u"SH1", u"X", u"null"},
                 {u"SH2", u"O9", u"null"}}; // no base row (mended: no division by 0)
    for (const auto& c : falls) {
        SCOPED_TRACE(S(c.orderId).toStdString());
        QString text;
        GetShortProcentDownNow(S(c.idShort), S(c.orderId), Pair, Ex, text);
        EXPECT_EQ(text, S(c.expected));
    }

    // The spread is worked out only while the bot runs; stopped, the routine answers 0, as the
    // defaults test shows.
    BotRunning.store(true);
    database().execute(
        S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('BTC/USDT', 'BINANCE', "
          u"'99', '100')"));
    database().execute(
        S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('ETH/USDT', 'BINANCE', "
          u"'99', '0')"));
    // With buy 99 and sell 100 the spread is (100 - 99) / 100, exactly 1 percent of the sell
    // price. Dividing by the buy price would give about 1.0101 and fail.
    EXPECT_DOUBLE_EQ(GetShortToLongProcentNow(Pair, Ex), 1);
    // A sell price of 0 cannot be divided by, and 100 comes back in its place. Code that compares
    // the spread with a limit therefore sees a very wide one rather than none.
    EXPECT_EQ(GetShortToLongProcentNow(S(u"ETH/USDT"), Ex), 100) << "no sell price (mended)";
    // The prices are unchanged, so the switch alone turns the spread from 1 to 0. It is set last
    // because the checks above need it off.
    HomeForm.MarketSellEnabled.store(true);
    EXPECT_EQ(GetShortToLongProcentNow(Pair, Ex), 0);
}

// The rows mix open and filled orders of both types with distinct amounts, so a wrongly included
// row shows up in the total.
TEST_F(ShortRecords, SumsOfTheShortsAmounts)
{
    shortRow(u"SH1", u"100", u"1", u"100.5");
    order(u"S1", u"sell", u"Нет", 1, u"110", u"30.5");
    order(u"S0", u"sell", u"Да", 0, u"112", u"7");
    order(u"O1", u"buy", u"Нет", 2, u"95", u"10");
    // The decimal comma is deliberate input: "20,25" has to count as 20.25 in both sums over the
    // open buys.
    order(u"O2", u"buy", u"Нет", 3, u"94", u"20,25");
    order(u"O3", u"buy", u"Да", 4, u"96", u"50.25");
    // The smallest amount at eight decimals checks that the sum keeps its last digit.
    order(u"O4", u"buy", u"Да", 5, u"97", u"0.00000001");

    QString text;
    GetCountAllQuantityActivShort(Pair, S(u"SH1"), Ex, text);
    // The open orders count here: sell 30.5 plus buys 10 and 20.25 make 60.75. The filled sell of
    // 7 and the filled buys stay out.
    EXPECT_EQ(text, S(u"60.75"));
    GetOrderSellsShortDisableActiveLong(Pair, S(u"SH1"), Ex, text);
    // This sum takes the base row's 100.5 and the filled buys 50.25 and 0.00000001. Open buys and
    // both sells are left out, so it covers what was actually traded before any buy-back by the
    // take-profit order.
    EXPECT_EQ(text, S(u"150.75000001"));

    // Starting from 3 shows that the routine adds to the counter instead of setting it: O1 and O2
    // are read, so 3 becomes 5. Calling this reader therefore has a side effect that a caller must
    // allow for.
    OrderBuyAbortCount.store(3);
    EXPECT_DOUBLE_EQ(GetShortOrdersBuyDepoNotFilled(S(u"SH1"), Pair, Ex), 30.25);
    EXPECT_EQ(OrderBuyAbortCount.load(), 5) << "one per open ladder buy read";

    // Without an open sell, the ladder alone.
    database().execute(S(u"delete from ORDERBUYSHORT where ORDERID='S1'"));
    // The filled S0 is still in the table, and the total drops by exactly the 30.5 of S1, from
    // 60.75 to 30.25. A filled sell does not step in for the missing open one.
    GetCountAllQuantityActivShort(Pair, S(u"SH1"), Ex, text);
    EXPECT_EQ(text, S(u"30.25"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

// Neighbouring rows of another exchange, another pair, another state and the other order type are
// added so that each list has something to leave out.
TEST_F(ShortRecords, ListsOfIds)
{
    shortRow(u"SH1", u"100");
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values "
                         u"('SH2', 'ETH/USDT', 'BINANCE')"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values "
                         u"('SH3', 'ETH/USDT', 'EXMO')"));
    order(u"O1", u"buy", u"Нет", 1, u"95", u"10");
    order(u"O2", u"buy", u"Да", 2, u"94", u"10");
    order(u"O3", u"buy", u"Нет", 3, u"93", u"10");
    order(u"S1", u"sell", u"Нет", 4, u"110", u"10");
    for (const char16_t* pair : {u"ZEC/BTC", u"ADA/BTC", u"XRP/USDT"})
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('%1', 'BINANCE')").arg(S(pair)));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('AAA/BTC', 'EXMO')"));

    // The routine's order is not part of the check, so the list is sorted before comparing. O2 is
    // missing because it is filled, and S1 because it is a sell.
    QStringList open = GetOrdersShortBuy(Pair, S(u"SH1"), Ex);
    open.sort();
    EXPECT_EQ(open, (QStringList{S(u"O1"), S(u"O3")}));
    EXPECT_EQ(GetOrderIDBuyShortFilling(Pair, S(u"SH1"), Ex), QStringList{S(u"O2")});
    // An empty pair means every pair of the exchange, so SH1 and SH2 are found and SH3 on EXMO is
    // not. With a pair given, as below, both must match.
    QStringList ids = GetCurrentActiveAllShortID({}, Ex);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{S(u"SH1"), S(u"SH2")}));
    EXPECT_EQ(GetCurrentActiveAllShortID(S(u"ETH/USDT"), S(u"EXMO")), QStringList{S(u"SH3")});
    // This list is compared unsorted, so alphabetical order is part of the result: the pairs went
    // in as ZEC, ADA, XRP and must come out as ADA, XRP, ZEC.
    EXPECT_EQ(GetCurrentValPairBD(Ex), (QStringList{S(u"ADA/BTC"), S(u"XRP/USDT"), S(u"ZEC/BTC")}));
}

TEST_F(ShortRecords, WritesOfTheShortsRows)
{
    shortRow(u"SH1", u"100");
    order(u"O1", u"buy", u"Нет", 1, u"95", u"10");
    order(u"O2", u"buy", u"Нет", 2, u"94", u"10");
    // A second short holds an order with the same ID O1, pair and exchange. It separates routines
    // that match by order alone from those that also match the short.
    database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, SELL, BIRZA) values "
                         u"('SH7', 'O1', 'BTC/USDT', 'Нет', 'BINANCE')"));

    // The routine takes no short ID, so O1 changes under SH1 and under SH7 alike while O2 keeps
    // its state.
    ChangeOrderShortSellState(S(u"O1"), Pair, Ex, S(u"sell"));
    EXPECT_EQ(rows(u"select IDSHORT, ORDERID, SELL from ORDERBUYSHORT order by IDSHORT, ORDERID"),
              (QStringList{S(u"SH1|O1|Да"), S(u"SH1|O2|Нет"), S(u"SH7|O1|Да")}));
    // "buy" puts both O1 rows back to 'Нет'. "Sell" with a capital is not taken for "sell", so O2
    // does not become 'Да'; callers must pass the lower-case word.
    ChangeOrderShortSellState(S(u"O1"), Pair, Ex, S(u"buy"));
    ChangeOrderShortSellState(S(u"O2"), Pair, Ex, S(u"Sell"));
    EXPECT_EQ(rows(u"select SELL from ORDERBUYSHORT order by IDSHORT, ORDERID"),
              (QStringList{S(u"Нет"), S(u"Нет"), S(u"Нет")}));

    // Here the short ID does count: SH7 loses its O1 and SH1 keeps the order of the same number.
    ManualOrderShortDel(S(u"SH7"), S(u"O1"), Pair, Ex);
    EXPECT_EQ(rows(u"select IDSHORT, ORDERID from ORDERBUYSHORT order by ORDERID"),
              (QStringList{S(u"SH1|O1"), S(u"SH1|O2")}));

    database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA) values "
                         u"('B1', 'X1', 'BTC/USDT', 'BINANCE')"));
    database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA) values "
                         u"('B2', 'X2', 'BTC/USDT', 'BINANCE')"));
    // The row is found by its ORDERIDSELL, X1, not by its ORDERID. The fourth argument lands in
    // STOPLOSS and the fifth in TRAILINGPRICE.
    ShortDisableUpdateTrailingStopAndStopLoss(Pair, Ex, S(u"X1"), S(u"90.5"), S(u"101"));
    // A Null would not be visible in the joined text, so coalesce writes '-' for it. B2 must still
    // show both columns as Null.
    EXPECT_EQ(rows(u"select ORDERID, coalesce(STOPLOSS, '-'), coalesce(TRAILINGPRICE, '-') from ORDERBUY "
                   u"order by ORDERID"),
              (QStringList{S(u"B1|90.5|101"), S(u"B2|-|-")}));

    // One call has to clear the base row and the ladder together; ladder rows left behind would
    // belong to a short that no longer exists.
    DeleteShortTable(Pair, S(u"SH1"), Ex);
    EXPECT_TRUE(rows(u"select IDSHORT from ORDERSSHORTCURRENT").isEmpty());
    EXPECT_TRUE(rows(u"select IDSHORT from ORDERBUYSHORT").isEmpty());
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortRecords, AFailedBaseRowDeleteStillDeletesTheLadder)
{
    shortRow(u"SH1", u"100");
    order(u"O1", u"buy", u"Нет", 1, u"95", u"10");
    // Dropping the table makes the first of the two deletes fail while the second can still work.
    database().execute(S(u"DROP TABLE ORDERSSHORTCURRENT"));
    DeleteShortTable(Pair, S(u"SH1"), Ex);
    // The failure is logged with one extra line ahead of the usual two, naming the table, and the
    // tag is that of the delete step rather than of DeleteShortTable.
    testsupport::expectFailureLines(dayLogTexts(),
                                    {S(u"ОШИБКА! Не удалось удалить запись из таблицы ORDERSSHORTCURRENT"), Summary,
                                     detail(u"процедура: DeleteOrderShortCurrent")});
    // The ladder is empty, so the routine went on after the error. Returning early would leave
    // orders without their short.
    EXPECT_TRUE(rows(u"select IDSHORT from ORDERBUYSHORT").isEmpty());
}

// Every reader with its tables gone: its default (or the out text unchanged), its lines, its box.
TEST_F(ShortRecords, FailureReports)
{
    // With the tables gone the statements themselves fail, unlike in the defaults test, where they
    // run and find nothing.
    for (const char* table : {"ORDERSSHORTCURRENT", "ORDERBUYSHORT", "ORDERBUY", "VALUTNAYAPARA"})
        database().execute(QStringLiteral("DROP TABLE ") + QString::fromLatin1(table));
    const QString box = S(u"messageBox|Ошибка|") + Summary;
    const struct
    {
        const char* routine;
        // Each call turns its result into text so that one table can hold booleans, numbers, lists
        // and out texts; false and 0 both become "0".
        std::function<QString()> call; // the result, or the out text that started as "keep"
        const char16_t* expected;
        // In these cases the summary is told once: either as a log line before the detail, or in
        // the message box with just the detail in the log. GetShortInfoLong leaves it out of both.
        QStringList lines;
        QStringList ui;
    } cases[] = {
        {"log",
         [] { return QString::number(GetExistOrderShort(Pair, Ex, false)); },
         u"0",
         {Summary, detail(u"функция: GetExistOrderShort")},
         {}},
        {"window pair, log",
         [] { return QString::number(GetExistOrderShortForm(Pair, Ex)); },
         u"0",
         {Summary, detail(u"функция: GetExistOrderShortForm")},
         {}},
        {"box",
         [] { return QString::number(GetExistOrderShortManual(Pair, Ex)); },
         u"0",
         {detail(u"функция: GetExistOrderShortManual")},
         {box}},
        {"open-orders pair",
         [] { return QString::number(GetCheckShortOrderSellID(Pair, S(u"O1"), Ex)); },
         u"0",
         {Summary, detail(u"функция: GetCheckShortOrderSellID")},
         {}},
        {"borrowed name",
         [] { return QString::number(GetLongLastOrderPrice(Pair, Ex)); },
         u"0",
         {Summary, detail(u"функция: GetShortLastOrderPrice")},
         {}},
        {"box with the cursor",
         [] { return QString::number(GetPriceOrderSellShort(S(u"SH1"), Pair, Ex)); },
         u"0",
         {detail(u"форма: GetPriceOrderSellShort")},
         {S(u"restoreCursor"), box}},
        {"box with the cursor, sum",
         [] { return QString::number(GetShortOrdersBuyDepoNotFilled(S(u"SH1"), Pair, Ex)); },
         u"0",
         {detail(u"форма: FormAddDepoShort")},
         {S(u"restoreCursor"), box}},
        {"borrowed name, out text",
         [] {
             // The caller's text must survive a failed statement, so a caller that needs to notice
             // failure can preset a value of its own.
             QString t = S(u"keep");
             GetShortOrderIDSell(Pair, S(u"SH1"), Ex, t);
             return t;
         },
         u"keep",
         {Summary, detail(u"функция: ShortOrderBuyOrSell")},
         {}},
        {"detail only",
         [] {
             QString t = S(u"keep");
             GetShortInfoLong(Pair, S(u"SH1"), Ex, t);
             return t;
         },
         u"keep",
         {detail(u"процедура: GetShortInfoLong")},
         {}},
        {"sum, out text",
         [] {
             QString t = S(u"keep");
             GetCountAllQuantityActivShort(Pair, S(u"SH1"), Ex, t);
             return t;
         },
         u"keep",
         {Summary, detail(u"процедура: GetCountAllQuantityActivShort")},
         {}},
        {"first statement failed: no second",
         [] {
             // The routine reads the base row first and then the ladder. Both tables are gone, yet
             // one report is expected, under the name of the base row reader, which shows that the
             // ladder is not read after the first failure.
             QString t = S(u"keep");
             GetOrderSellsShortDisableActiveLong(Pair, S(u"SH1"), Ex, t);
             return t;
         },
         u"keep",
         {Summary, detail(u"процедура: GetDataOrderShortCurrent")},
         {}},
        {"list, box",
         [] { return GetCurrentActiveAllShortID({}, Ex).join(u';'); },
         u"",
         {detail(u"функция: GetCurrentActiveAllShortID")},
         {box}},
        {"list on QuerySelect2, box",
         [] { return GetCurrentValPairBD(Ex).join(u';'); },
         u"",
         {detail(u"функция: GetCurrentValPairBD")},
         {box}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        // The log file and the recorded window calls would otherwise pile up from case to case, so
        // both are emptied before the call.
        QFile::remove(dayLogPath());
        m_ui.clear();
        EXPECT_EQ(c.call(), S(c.expected));
        testsupport::expectFailureLines(dayLogTexts(), c.lines);
        EXPECT_EQ(m_ui.calls(), c.ui);
    }
}

// The base row is readable and supplies 100, but the ladder is gone. The text must stay "keep",
// since writing the 100 would pass off half a sum as the whole, and the report carries the tag
// ShortDisable.
TEST_F(ShortRecords, TheSecondSumNamesTheCloseRoutine)
{
    shortRow(u"SH1", u"100");
    database().execute(S(u"DROP TABLE ORDERBUYSHORT"));
    QString text = S(u"keep");
    GetOrderSellsShortDisableActiveLong(Pair, S(u"SH1"), Ex, text);
    EXPECT_EQ(text, S(u"keep"));
    testsupport::expectFailureLines(dayLogTexts(), {Summary, detail(u"процедура: ShortDisable")});
}

// Names that would become part of a statement: outside their lists nothing runs and the default comes back.
TEST_F(ShortRecords, NamesOutsideTheirListsRunNoStatement)
{
    shortRow(u"SH1", u"100");
    database().execute(S(u"insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('BTC/USDT')"));
    // The query object keeps the text of its last statement. Comparing it after the refusals shows
    // whether a refused name ever reached it.
    const QString before = dm().query(Q::QuerySelect).sqlText();
    // The exchange name has to match exactly: lower case, an empty name and a longer text around a
    // valid name are all refused.
    for (const char16_t* birza : {u"binance", u"", u"BINANCE_TYPEVALUTNAYAPARA--", u"ORDERBUY where 1=1 or ''='"}) {
        SCOPED_TRACE(S(birza).toStdString());
        EXPECT_FALSE(GetExistValPairBD(Pair, S(birza)));
    }
    // IDSHORT is a real column of the table and is still refused, because the list holds the
    // permitted columns and not the existing ones. A column newly needed by a caller has to be
    // added there first.
    for (const char16_t* column : {u"IDSHORT", u"price", u"PRICE from ORDERBUY --", u""}) {
        SCOPED_TRACE(S(column).toStdString());
        QString value = S(u"keep");
        GetDataOrderShortCurrent(Pair, S(u"SH1"), Ex, value, S(column));
        // A refused column empties the caller's text, unlike a failed statement, which leaves
        // "keep" in place.
        EXPECT_EQ(value, QString());
    }
    EXPECT_EQ(dm().query(Q::QuerySelect).sqlText(), before);
    // Each refusal is reported like a failure of the routine, naming the refused text.
    const QStringList lines = dayLogTexts();
    // Four exchange names and four column names are refused with two lines each, so 16 in all. The
    // second line of a pair names the text: index 1 belongs to the first exchange, and index 9,
    // after the eight exchange lines, to the first column. ASSERT ends the test here if the count
    // is off, before the indexing.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_TRUE(lines[1].contains(S(u"Недопустимое имя биржи: binance"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[9].contains(S(u"Недопустимое имя столбца: IDSHORT"))) << lines[9].toStdString();
    // A listed name still works after the refusals. This comes after the comparison of statement
    // texts because it runs a statement itself.
    EXPECT_TRUE(GetExistValPairBD(Pair, Ex));
}

TEST_F(ShortRecords, ListedPairsInAPrefetchScopeAnswerAsAloneInOneStatement)
{
    // Inside a prefetch scope the exchange's listed pairs are read at once: each answer is the pair's own statement's,
    // and a pair listed after that read is seen by the next scope.
    for (const char16_t* pair : {u"BTC/USDT", u"ETH/USDT", u"LTC/BTC"})
        database().execute(S(u"insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%1')").arg(S(pair)));
    // The lower-case "btc/usdt" checks that the set read in advance compares pairs as exactly as
    // the single statement does.
    const struct
    {
        const char16_t* pair;
        bool listed;
    } cases[] = {{u"BTC/USDT", true}, {u"LTC/BTC", true}, {u"ETH/BTC", false}, {u"btc/usdt", false}};
    // The counter runs on across the program, so the test measures a difference.
    const std::uint64_t before = fb::counters().statements;
    {
        const accessor::PrefetchScope prefetch;
        for (const auto& c : cases) {
            SCOPED_TRACE(S(c.pair).toStdString());
            EXPECT_EQ(GetExistValPairBD(S(c.pair), Ex), c.listed);
            // EXMO lists none of the pairs here. Asking for it in turn with BINANCE shows that the
            // scope holds both exchanges side by side, with an empty list remembered too.
            EXPECT_EQ(GetExistValPairBD(S(c.pair), S(u"EXMO")), false);
        }
    }
    // Four pairs asked of two exchanges make eight calls, yet just two statements may have run.
    EXPECT_EQ(fb::counters().statements - before, 2u) << "one read of each exchange's pairs";
    // The first scope has ended, so the pairs are now asked without it and must give the same
    // answers.
    for (const auto& c : cases)
        EXPECT_EQ(GetExistValPairBD(S(c.pair), Ex), c.listed) << "alone: " << S(c.pair).toStdString();
    database().execute(S(u"insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('ETH/BTC')"));
    // The scope is opened after the insert on purpose. ETH/BTC was answered false above, and a set
    // carried over from the first scope would repeat that.
    const accessor::PrefetchScope prefetch;
    EXPECT_TRUE(GetExistValPairBD(S(u"ETH/BTC"), Ex));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

} // namespace
