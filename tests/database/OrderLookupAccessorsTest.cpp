// The order lookups on a real database: the written forms of a quantity, the sorted open sell orders, the id
// columns chosen by kind and flag, the defaults of rows that are missing.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/OrderLookupAccessors.h"

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// Checks the getters that find an order by one of its ids, number or quantity and return another
// of its fields. Tests insert rows into ORDERBUY, OPENORDERS, TRASH_ORDERS and ORDERID_STRING,
// then call the getters on the plain route, on a pump thread's route or on the form's query,
// depending on the arguments. A getter's answer for a missing row is part of what callers see: it
// may be "0", "null", 0 or false, while empty text marks a failed first attempt or an unknown
// thread name. SQL left in a query shows which route was taken, so several checks clear it first.
const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");

class OrderLookups : public DatabaseTest
{
protected:
    // An ORDERBUY row of BTC/USDT on BINANCE placed by the bot, long; `more` adds or replaces "COLUMN=literal".
    void order(int idNumber, const QString& orderId, const QString& quantity, const QStringList& more = {})
    {
        // The two lists run in parallel: a value belongs to the column at the same index.
        QStringList columns{S(u"IDNUMBER"), S(u"ORDERID"),     S(u"QUANTITY"),    S(u"VALUTNAYAPARA"),
                            S(u"BIRZA"),    S(u"TYPERECORDS"), S(u"TYPEPOSITION")};
        QStringList values{QString::number(idNumber),
                           u'\'' + orderId + u'\'',
                           u'\'' + quantity + u'\'',
                           S(u"'BTC/USDT'"),
                           S(u"'BINANCE'"),
                           S(u"'ботом'"),
                           S(u"'long'")};
        for (const QString& entry : more) {
            // The split is at the first equals sign, so the literal after it may contain others.
            const qsizetype eq = entry.indexOf(u'=');
            const qsizetype at = columns.indexOf(entry.left(eq));
            // A column that is already listed has its value replaced, because an insert cannot
            // name the same column twice. TYPEPOSITION='short' thus overrides the default 'long',
            // while FIRSTSELL is appended.
            if (at >= 0) {
                values[at] = entry.mid(eq + 1);
            } else {
                columns.append(entry.left(eq));
                values.append(entry.mid(eq + 1));
            }
        }
        database().execute(
            QStringLiteral("insert into ORDERBUY (%1) values (%2)").arg(columns.join(S(u", ")), values.join(S(u", "))));
    }
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

// Quantities are stored as text, so 0.5 does not equal 0.50000000. The plain route tries the text
// as given and then with more and more zeros: 0.5, 0.50 and so on up to seven added zeros, which
// is the eighth form. A whole number gets a point first, so 2 ends at 2.0000000 and the row with
// eight decimals is not found.
TEST_F(OrderLookups, IdNumberOfABuyTriesTheWrittenFormsOfItsQuantity)
{
    order(11, S(u"A"), S(u"0.50000000"));
    order(12, S(u"B"), S(u"2.0000000"));
    order(13, S(u"C"), S(u"2.00000000"));
    order(14, S(u"D"), S(u"0.5"), {S(u"TYPEPOSITION='short'")});
    const struct
    {
        const char16_t* orderId;
        const char16_t* quantity;
        bool pump;
        const char16_t* thread;
        const char16_t* expected;
    } cases[] = {
        {u"A", u"0.5", false, u"", u"11"},        // the eighth form
        {u"A", u"0.5", true, u"Pump0_100", u"0"}, // the pump path tries the quantity once
        {u"A", u"0.50000000", true, u"Pump0_100", u"11"},
        {u"B", u"2", false, u"", u"12"},
        {u"C", u"2", false, u"", u"0"},   // eight decimals are not among the forms
        {u"D", u"0.5", false, u"", u"0"}, // not a long row
        {u"A", u"0.5", true, u"", u""},   // no plain pair for the pump path
        {u"A", u"0.50000000", true, u"pump0_100", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << S(c.orderId).toStdString() << " " << S(c.quantity).toStdString() << " "
                                        << c.pump << " " << S(c.thread).toStdString());
        // The text left by the previous case would hide whether this one used the plain query.
        dm().query(Q::QuerySelect2).clearSql();
        EXPECT_EQ(GetIDNumberBuy(Pair, S(c.orderId), S(c.quantity), Ex, c.pump, S(c.thread)), S(c.expected));
        // The pump flag keeps a call off the plain query even when its thread name is empty or
        // unknown.
        EXPECT_EQ(sqlOf(Q::QuerySelect2).isEmpty(), c.pump);
    }
    EXPECT_TRUE(dm().transaction(Tx::TransactionLocalBDQuerySelect2).active()); // kept for the next read
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(OrderLookups, IdNumberOfABuyAfterAFailedAttempt)
{
    // QUANTITY holds 30 characters: the third form of a 29-character quantity is refused by the engine.
    const QString quantity = S(u"0.") + QString(27, u'5');
    // The forms are 29, 30 and 31 characters long. The first two fit and find nothing, which
    // already gives "0", and the third fails. The error ends the search, so it is logged once, as
    // two entries, and the "0" stands.
    EXPECT_EQ(GetIDNumberBuy(Pair, S(u"A"), quantity, Ex, false), S(u"0"));
    QStringList lines = dayLogTexts();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_TRUE(lines[1].contains(S(u"функция: GetIDNumberBuy")));

    // The same failure at the first attempt gives the empty text.
    EXPECT_EQ(GetIDNumberBuy(Pair, S(u"A"), quantity + S(u"55"), Ex, false), QString());
    EXPECT_EQ(dayLogTexts().size(), 4);
}

TEST_F(OrderLookups, OpenSellOrdersAreSortedWithoutDuplicates)
{
    // The replace adds the exchange to the end of each row. The rows include an exact duplicate, a
    // pair differing in letter case, a buy order and an order of another pair; the last two must
    // be left out.
    for (const char* row : {"('99', 'sell', 'BTC/USDT')", "('100', 'sell', 'BTC/USDT')", "('100', 'sell', 'BTC/USDT')",
                            "('5', 'buy', 'BTC/USDT')", "('7', 'sell', 'ETH/USDT')", "('ab', 'sell', 'BTC/USDT')",
                            "('AB', 'sell', 'BTC/USDT')"})
        database().execute(QStringLiteral("insert into OPENORDERS (ORDERID, TYPEORDER, VALUTNAYAPARA, BIRZA) values ") +
                           QString::fromLatin1(row).replace(QStringLiteral("')"), QStringLiteral("', 'BINANCE')")));
    const QStringList ids = GetCurrentBirzaOrderSellOpenOrders(Pair, Ex);
    ASSERT_EQ(ids.size(), 3) << ids.join(u',').toStdString();
    // The order is that of text, not of numbers: "100" comes before "99" because 1 sorts before 9.
    EXPECT_EQ(ids[0], S(u"100"));
    EXPECT_EQ(ids[1], S(u"99"));
    // Of ab and AB one is kept, and lowering the case leaves open which of the two spellings it
    // is.
    EXPECT_EQ(ids[2].toLower(), S(u"ab"));
    EXPECT_TRUE(GetCurrentBirzaOrderSellOpenOrders(S(u"NO/PAIR"), Ex).isEmpty());

    EXPECT_EQ(GetOpenOrdersType(S(u"5"), Pair, Ex), S(u"buy"));
    EXPECT_EQ(GetOpenOrdersType(S(u"6"), Pair, Ex), S(u"null"));
}

TEST_F(OrderLookups, IdsValuesAndDefaultsOfTheRows)
{
    // The values differ from column to column, so that a getter reading the wrong column gives a
    // wrong answer. PROCENTSELL has a decimal comma on purpose.
    order(42, S(u"B42"), S(u"1"),
          {S(u"ORDERIDSELL='S42'"), S(u"FIRSTSELL='да'"), S(u"PROCENTSELL='1,5'"), S(u"SUMMASELL='0.003'"),
           S(u"ORDERSELLS='10.5'"), S(u"STARTORDERBUYPRICE='0.002'"), S(u"PRICE='0.001'"), S(u"SELL='Нет'")});
    // A short order with most columns left Null, used for the defaults and for the position
    // filter.
    order(43, S(u"B43"), S(u"2"), {S(u"ORDERIDSELL='S43'"), S(u"ORDERSELLS='7'"), S(u"TYPEPOSITION='short'")});
    // Number 9 differs from the 42 that the same order has in ORDERBUY, so an answer taken from
    // the wrong table would show.
    database().execute(S(u"insert into OPENORDERS (ORDERID, TYPEORDER, VALUTNAYAPARA, BIRZA, IDNUMBER) values "
                         u"('B42', 'sell', 'BTC/USDT', 'BINANCE', 9)"));
    database().execute(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_EXECUTED) values "
                         u"('BTC/USDT', 'BINANCE', 'T1', 'FALSE')"));
    database().execute(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_EXECUTED) values "
                         u"('BTC/USDT', 'BINANCE', 'T2', 'TRUE')"));
    database().execute(S(u"insert into ORDERID_STRING (VALUTNAYAPARA, BIRZA, ORDERID, ORDERIDSTRING) values "
                         u"('BTC/USDT', 'BINANCE', '77', 'abc-77')"));

    EXPECT_TRUE(GetFirstSellOrder(Pair, Ex, S(u"S42")));
    EXPECT_FALSE(GetFirstSellOrder(Pair, Ex, S(u"S43")));
    EXPECT_EQ(GetIDBuy(Pair, S(u"S42"), Ex), S(u"B42"));
    EXPECT_EQ(GetIDBuy(Pair, S(u"S9"), Ex, S(u"Pump100_200")), S(u"0"));
    EXPECT_EQ(GetIDNumberOpenOrders(Pair, S(u"B42"), Ex), S(u"9"));
    EXPECT_EQ(GetIDNumberOpenOrders(Pair, S(u"B9"), Ex, S(u"Pump0_100")), S(u"0"));

    // The pair is given with an underscore although the row stores a slash; both spellings must
    // find it.
    EXPECT_EQ(GetNumberIDBDOfOrderSell(S(u"BTC_USDT"), S(u"S42"), S(u"long"), Ex), S(u"42"));
    EXPECT_EQ(GetNumberIDBDOfOrderSell(S(u"BTC_USDT"), S(u"S43"), S(u"short"), Ex, S(u"Pump300_400")), S(u"43"));
    dm().query(Q::QueryPumpPotok0_100).clearSql();
    // The last argument sends the read to the form's query even though a valid thread name is
    // given, so the thread's own query stays empty.
    EXPECT_EQ(GetNumberIDBDOfOrderSell(Pair, S(u"S42"), S(u"long"), Ex, S(u"Pump0_100"), true), S(u"42"));
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok0_100).isEmpty());
    EXPECT_TRUE(sqlOf(Q::QueryFormSelect).startsWith(S(u"select IDNUMBER from ORDERBUY")));
    // An unknown thread name gives empty text, not the "0" that other lookups return for a missing
    // row.
    EXPECT_EQ(GetNumberIDBDOfOrderSell(Pair, S(u"S42"), S(u"long"), Ex, S(u"Pump9")), QString());

    EXPECT_EQ(GetIDNumberBuyDouble(S(u"BTC_USDT"), S(u"B42"), S(u"1"), S(u"0.001"), Ex), S(u"42"));
    // The price is compared as text, so 0.0010 does not match the stored 0.001.
    EXPECT_EQ(GetIDNumberBuyDouble(Pair, S(u"B42"), S(u"1"), S(u"0.0010"), Ex), S(u"0"));
    EXPECT_DOUBLE_EQ(GetProcentSellNumberID(S(u"42"), Pair, Ex), 1.5);
    EXPECT_EQ(GetOrderMinSellPrice(S(u"42"), Pair, S(u"long"), Ex), S(u"0.003"));
    // The row is short and its SUMMASELL is Null, so asking for a long order gives the default.
    EXPECT_EQ(GetOrderMinSellPrice(S(u"43"), Pair, S(u"long"), Ex, S(u"Pump200_300")), S(u"0"));

    // The amount is found by the buy id and by the sell id alike.
    EXPECT_DOUBLE_EQ(GetDepoAmount(S(u"B42"), Pair, Ex), 10.5);
    EXPECT_DOUBLE_EQ(GetDepoAmount(S(u"S42"), Pair, Ex), 10.5);
    // Just the exact text "buy" selects the buy id column. Anything else, "Buy" and empty text
    // included, searches by the sell id, which is why B43 with an empty kind finds nothing.
    const struct
    {
        const char16_t* id;
        const char16_t* kind;
        double expected;
    } sells[] = {{u"B43", u"buy", 7}, {u"S43", u"buy", 0}, {u"S43", u"sell", 7}, {u"S43", u"Buy", 7}, {u"B43", u"", 0}};
    for (const auto& c : sells) {
        SCOPED_TRACE(testing::Message() << S(c.id).toStdString() << " " << S(c.kind).toStdString());
        EXPECT_DOUBLE_EQ(GetOrderSells(Pair, S(c.id), Ex, S(c.kind)), c.expected);
        EXPECT_DOUBLE_EQ(GetOrderSells(Pair, S(c.id), Ex, S(c.kind), S(u"Pump400_500")), c.expected);
    }

    EXPECT_DOUBLE_EQ(GetStartBuyPriceOrder(Pair, S(u"B42"), Ex), 0.002);
    // Empty text and "0" are what other lookups return when they find nothing, and here they give
    // 0 without running a query.
    for (const char16_t* unusable : {u"", u"0"}) {
        dm().query(Q::QuerySelect).clearSql();
        EXPECT_DOUBLE_EQ(GetStartBuyPriceOrder(Pair, S(unusable), Ex), 0);
        EXPECT_TRUE(sqlOf(Q::QuerySelect).isEmpty());
    }
    // The flag chooses the key: false searches by ORDERID, true by IDNUMBER. Order 43 is short and
    // is still found, as this lookup does not filter by position.
    EXPECT_DOUBLE_EQ(GetQuantityBuy(Pair, S(u"B43"), Ex, false), 2);
    EXPECT_DOUBLE_EQ(GetQuantityBuy(Pair, S(u"43"), Ex, true), 2);
    // Has to come before the next call, which may put its own SQL into a query.
    EXPECT_TRUE(sqlOf(Q::QueryFormSelect).endsWith(S(u"IDNUMBER=:idnum AND BIRZA=:birza")));
    EXPECT_DOUBLE_EQ(GetQuantityBuy(Pair, S(u"43"), Ex, false), 0);

    EXPECT_EQ(GetOrderIDSell(S(u"42"), Pair, Ex), S(u"S42"));
    EXPECT_EQ(GetOrderIDSell(S(u"44"), Pair, Ex), S(u"0"));
    // An order counts as present only while it is not executed: T1 is marked FALSE and T2 TRUE.
    EXPECT_TRUE(GetExistTrashOrder(Pair, Ex, S(u"T1")));
    EXPECT_FALSE(GetExistTrashOrder(Pair, Ex, S(u"T2")));
    EXPECT_TRUE(GetOrderSellExistManual(S(u"S43"), Pair, Ex));
    EXPECT_FALSE(GetOrderSellExistManual(S(u"S44"), Pair, Ex));
    // Returns the stored text untouched, comma included, whereas GetProcentSellNumberID turns the
    // same column into 1.5.
    EXPECT_EQ(GetOrderProcentSellManual(S(u"B42"), Pair, Ex), S(u"1,5"));
    EXPECT_EQ(GetOrderProcentSellManual(S(u"B43"), Pair, Ex), S(u"0"));
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDQueryManualEditSellOrder).active());
    EXPECT_EQ(GetOrderIDSTRING(Pair, S(u"77"), Ex), S(u"abc-77"));
    EXPECT_EQ(GetOrderIDSTRING(Pair, S(u"78"), Ex), S(u"null"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
    // Missing rows and unknown thread names are ordinary results, so they raise no message box.
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
}

TEST_F(OrderLookups, LastRowNumberOfTheWholeTable)
{
    EXPECT_EQ(GetLastOrderBuyID(), 0);
    // The insert trigger numbers a row without a number; a Null number comes only from an update.
    database().execute(S(u"insert into ORDERBUY (ORDERID) values ('a')"));
    // The one row in the table now has a Null number, which must read as 0, just like an empty
    // table.
    database().execute(S(u"update ORDERBUY set IDNUMBER=NULL"));
    EXPECT_EQ(GetLastOrderBuyID(), 0);
    order(7, S(u"x"), S(u"1"));
    // The highest number sits in a row of another pair with no exchange, inserted between 7 and
    // 12. The answer 31 therefore rules out a filter by pair or exchange and a reading of the
    // latest insert.
    database().execute(S(u"insert into ORDERBUY (ORDERID, IDNUMBER, VALUTNAYAPARA) values ('b', 31, 'ETH/BTC')"));
    order(12, S(u"y"), S(u"1"));
    EXPECT_EQ(GetLastOrderBuyID(), 31) << "Nulls come last when descending";
}

} // namespace
