// The booking of placed limit orders: the rows of ORDERBUY and ORDERBUYSHORT column by column, the lines, the
// hand-overs to the pump booking and the other buys' cancel, the trailing re-sell percent, emulated ids, and an
// order whose booking fails being cancelled on the exchange.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "positions/Announcement.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"

#include <QtCore/qlocale.h>

#include <clocale>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;
using Inputs = ordercreate::Inputs;

// The columns B1 and S2 write, in their order.
const QStringList OrderBuyColumns{
    S(u"ORDERID"),   S(u"DATETIME"),           S(u"VALUTNAYAPARA"), S(u"QUANTITY"),      S(u"PRICE"),
    S(u"TYPEORDER"), S(u"ORDERSELLS"),         S(u"PROCENTSELL"),   S(u"SUMMASELL"),     S(u"SELL"),
    S(u"SUMM"),      S(u"ORDERIDSELL"),        S(u"TYPERECORDS"),   S(u"TYPEPOSITION"),  S(u"DATETIMELOCAL"),
    S(u"BIRZA"),     S(u"KOMISSIYA"),          S(u"STOPLOSS"),      S(u"TRAILINGPRICE"), S(u"SELLYES"),
    S(u"PUMP"),      S(u"STARTORDERBUYPRICE"), S(u"TYPEPUMP"),      S(u"FIRSTSELL")};
// AShortPositionBooksBuysAndSellsInTheShortTableOnly reads DATETIMELOCAL by its position 9 in this
// list, just as the ORDERBUY tests read it at 14 in theirs. A column added or moved before it
// shifts those indexes, and the expected value lists are matched by position as well.
const QStringList ShortColumns{S(u"IDSHORT"),   S(u"ORDERID"),       S(u"DATETIME"),   S(u"VALUTNAYAPARA"),
                               S(u"QUANTITY"),  S(u"PRICE"),         S(u"ORDERSELLS"), S(u"SELL"),
                               S(u"TYPEORDER"), S(u"DATETIMELOCAL"), S(u"BIRZA")};
// Stands for an SQL null in the texts row() returns, so that a column never written ("<null>") can
// be told from one written as an empty text. It has to stay the same text as the coalesce in
// row().
const QString Null = S(u"<null>");

// Fixture of the booking tests. It swaps the booking's outward calls for recorders that append one
// '|'-joined text per call to the lists below, so a test can check both that a hand-over happened
// and with which arguments. Placing and the fake exchange come from the base fixture; the helpers
// here read back what the booking left in the database.
class OrderCreateBooking : public OrderCreateTest
{
protected:
    OrderCreateBooking()
    {
        OrderBookingHooks hooks;
        // Half the price it is given, so that a test sees which price the stop loss was taken from.
        hooks.getStopLossPriceOrder = [](const QString&, const QString& price, const QString&, const QString&, bool,
                                         const QString&) {
            // The pattern drops trailing zeros, so 0.003 gives "0.0015" and 0.004 gives "0.002",
            // which are the STOPLOSS texts the tests expect.
            return numbers::format(numbers::parse(price) / 2, u"0.########");
        };
        // Recorded as pair|exchange|id. The tests show that the id handed over is that of the new
        // sell, not that of the bought order.
        hooks.cancelOrderBuyAfterSell = [this](const QString& pair, const QString& birza, const QString& id) {
            m_cancelledBuys << pair + u'|' + birza + u'|' + id;
        };
        // All ten fields are joined, empty ones included, so an amount left empty shows up as "||"
        // in the expected text instead of vanishing.
        hooks.orderCreatePumpPotok = [this](const PumpOrderBooking& o) {
            m_pump << QStringList{o.threadName, o.orderIdOrBuyId, o.pair, o.idNumber, o.orderId,
                                  o.birza,      o.amount,         o.type, o.price,    o.quantity}
                          .join(u'|');
        };
        // The query argument is ignored: nothing is written for the emulated order, it is only
        // noted. The two bools become words so that a mix-up of market and pump can be read from a
        // failing comparison.
        hooks.recordEmulatedOrder = [this](fb::Query&, const EmulatedOrder& o) {
            m_emulated << QStringList{o.orderId,
                                      o.pair,
                                      o.birza,
                                      o.side,
                                      o.price,
                                      o.quantity,
                                      o.market ? S(u"market") : S(u"limit"),
                                      o.pump ? S(u"pump") : S(u"main")}
                              .join(u'|');
        };
        setOrderBookingHooks(hooks);
        // Starts from a copy of the hooks in force and replaces one of them, so the remaining
        // open-orders hooks keep working during the test.
        OpenOrdersHooks grid = openOrdersHooks();
        grid.loadOpenOrdersGrid = [this](const QString&) { ++m_gridLoads; };
        setOpenOrdersHooks(grid);
        // These settings feed the expected rows: the percent 1.5 comes back as "1,5" in
        // PROCENTSELL and in the SUMMASELL of a long buy.
        sql(S(u"update VALUTNAYAPARA set SHORTENABLE = 'нет', PROCENTSELL = '1.5'"));
        // The time has to be saved before the next line overwrites it. The Binance tests put it
        // back before they place an order.
        m_fakeTime = TimeBirza.get();
        // A fixed exchange time makes DATETIME predictable: each booked row must show 2026-12-14
        // 10:00:00.0000.
        TimeBirza.set(S(u"14.12.2026 10:00:00"));
        http::clearRecordedWaits();
    }
    // The recorders capture this fixture, so they are taken out before its members die; a later
    // call would otherwise write into a destroyed object. The globals outlive the test too, and
    // are reset here so that a flag left set by a failed or aborted test does not steer the next
    // one.
    ~OrderCreateBooking() override
    {
        setOrderBookingHooks({});
        setOpenOrdersHooks({});
        priceBoard().clear();
        ViewBalanceStore.clear();
        OrderCreateOK = false;
        SellBoughtOrder = false;
        SellTypeMinimal = false;
        CountOrderBuyOpen = 0;
        CountErrorAPI = 0;
        ValPairTypeStrategy.set({});
    }

    // "COLUMN=value" of each column of the first row `where` selects; Null as "<null>".
    QStringList row(const QString& table, const QStringList& columns, const QString& where)
    {
        // Runs one select per column and takes the first row each time. With a `where` that
        // matches several rows the columns need not come from the same row, so callers either keep
        // a single row in the table or select by ORDERID or IDNUMBER.
        QStringList values;
        for (const QString& c : columns)
            values << c + u'=' + database().scalar(S(u"select coalesce(%1, '<null>') from %2 %3").arg(c, table, where));
        return values;
    }
    static std::string named(const QStringList& columns, const QStringList& values)
    {
        // Builds the expected side in the form row() returns, one "COLUMN=value" per line, so a
        // mismatch names the column. value(i) yields an empty text past the end, so a list that is
        // too short fails the comparison instead of reading out of range.
        QStringList out;
        for (qsizetype i = 0; i < columns.size(); ++i)
            out << columns.at(i) + u'=' + values.value(i);
        return out.join(u'\n').toStdString();
    }
    // The ids of the fake's orders of a side, in placement order, and their statuses.
    QStringList fakeOrders(const char* side, bool withStatus = false) const
    {
        // With withStatus each entry is "id:status", for example "28:cancelled". Callers take
        // constLast() for the order just placed, which needs at least one order on that side.
        QStringList ids;
        for (const testsupport::FakeOrder& o : m_fake->state().orders)
            if (o.side == side)
                ids << QString::fromStdString(withStatus ? o.id + ":" + o.status : o.id);
        return ids;
    }
    int rows(const QString& table) { return database().scalar(S(u"select count(*) from %1").arg(table)).toInt(); }
    // A bought row of the bot as B1 leaves it.
    void boughtRow(const QString& orderId, const QString& quantity, const QString& price,
                   const QString& procent = S(u"20"), const QString& birza = S(u"EXMO"))
    {
        // ORDERIDSELL, SUMM and SELLYES are left out on purpose: they are what the sell has to
        // fill in. ORDERSELLS is a fixed '0.1' whatever the quantity and price, so no expected sum
        // may be derived from it. SELL 'Нет' marks the row as still unsold.
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, PROCENTSELL, "
              u"SELL, TYPERECORDS, TYPEPOSITION, BIRZA, STOPLOSS, TRAILINGPRICE, PUMP) values ('%1', '%2', '%3', "
              u"'%4', 'buy', '0.1', '%5', 'Нет', 'ботом', 'long', '%6', '0', '0', 'Нет')")
                .arg(orderId, Pair, quantity, price, procent, birza));
    }
    // The argument goes straight after the table name, so it may be a where clause, an order by
    // clause or nothing. The first row of the result counts.
    QString idNumber(const QString& where) { return database().scalar(S(u"select IDNUMBER from ORDERBUY ") + where); }

    // Filled by the hooks set in the constructor, one entry per call and in call order. An empty
    // list therefore proves that the call was not made.
    QStringList m_cancelledBuys;
    QStringList m_pump;
    QStringList m_emulated;
    int m_gridLoads = 0;
    QString m_fakeTime; // the fake's own time, which exchanges that check the timestamp want
};

// Runs the same buy of 1 LTC at 0.003 under three strategies and compares the whole row, so a
// column that changes unnoticed fails the test. The strategies differ in the planned sale and in
// whether the balance window is adjusted.
TEST_F(OrderCreateBooking, ALongBuyWritesEveryColumnByStrategy)
{
    // With 1.5 percent the planned sale is 0.003 * 1.015 = 0.003045, written as "0,00304500". The
    // third strategy plans no sale: its percent is empty, its sum zero, and nothing moves into
    // orders.
    const struct
    {
        const char* strategy;
        const char* procent;
        const char* summaSell;
        double inOrders;
    } cases[] = {
        {"агрессивная", "1,5", "0,00304500", 0.003},
        {"умеренная", "1,5", "0,00304500", 0.003},
        {"памп", "", "0,00000000", 0},
    };
    KomissiyaBirza = 0.2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strategy);
        // Each round must leave one row only, since the checks below read the table without a
        // where clause.
        sql(S(u"delete from ORDERBUY"));
        ValPairTypeStrategy.set(QString::fromUtf8(c.strategy));
        priceBoard().addRow(Pair);
        // A colour other than 0 is set first, so that the check for 0 at the end proves the
        // booking reset it.
        priceBoard().setColour(PriceBoard::rowName(Pair), 255);
        // Starts with nothing in orders, so the 0.003 expected below can only come from this buy.
        ViewBalanceStore.set(S(u"BTC"), S(u"1"), S(u"0"));
        const Placed placed = placeAndWatch(order(S(u"buy"), S(u"1"), S(u"0.003")));
        ASSERT_EQ(placed.sent.size(), 1);
        EXPECT_TRUE(OrderCreateOK);
        // The strategies that weigh the buy's amount move it into orders on the balance window at once.
        EXPECT_DOUBLE_EQ(numbers::parse(ViewBalanceStore.order(S(u"BTC"))), c.inOrders);
        const QString id = fakeOrders("buy").constLast();
        QStringList actual = row(S(u"ORDERBUY"), OrderBuyColumns, {});
        // The local booking time is the clock's moment: present.
        const QString local = actual.at(14);
        // "DATETIMELOCAL=" is 14 characters and "<null>" another 6, so a null gives exactly 20.
        // Asking for more than 20 rejects both an empty and a null time.
        EXPECT_GT(local.size(), 20) << local.toStdString();
        // The local time is cut out of the actual row (mid(14) drops the column name) and put back
        // as expected, because the clock's value cannot be known beforehand. The comparison also
        // keeps apart three kinds of "nothing": SUMM is a single space, SELLYES an empty text,
        // ORDERIDSELL and TYPEPUMP null.
        EXPECT_EQ(actual.join(u'\n').toStdString(), named(OrderBuyColumns, {id,
                                                                            S(u"2026-12-14 10:00:00.0000"),
                                                                            Pair,
                                                                            S(u"1"),
                                                                            S(u"0.003"),
                                                                            S(u"buy"),
                                                                            S(u"0.00300000"),
                                                                            QString::fromUtf8(c.procent),
                                                                            QString::fromUtf8(c.summaSell),
                                                                            S(u"Нет"),
                                                                            S(u" "),
                                                                            Null,
                                                                            S(u"ботом"),
                                                                            S(u"long"),
                                                                            local.mid(14),
                                                                            S(u"EXMO"),
                                                                            S(u"0,2"),
                                                                            S(u"0.0015"),
                                                                            S(u"0"),
                                                                            S(u""),
                                                                            S(u"Нет"),
                                                                            S(u"1000"),
                                                                            Null,
                                                                            S(u"нет")}));
        // Compares the whole filtered list, so a second booking line for the same buy would fail
        // as surely as a missing one.
        EXPECT_EQ(placed.lines.filter(S(u"Создан ордер на покупку ")),
                  QStringList{S(u"Создан ордер на покупку %1 (1 LTC по цене 0.003 BTC на сумму 0.00300000 BTC по "
                                u"позиции long)")
                                  .arg(id)});
        EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 0);
        EXPECT_EQ(rows(S(u"ORDERBUYSHORT")), 0);
    }
}

TEST_F(OrderCreateBooking, AShortPositionBooksBuysAndSellsInTheShortTableOnly)
{
    // The pair's current short has the number 7, and both rows below must carry it in IDSHORT: the
    // booking finds the short by itself, as the inputs do not name it.
    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values ('7', '%1', 'EXMO')").arg(Pair));
    Inputs buy = order(S(u"buy"), S(u"1"), S(u"0.003"));
    buy.InPosition = S(u"short");
    const Placed bought = placeAndWatch(buy);
    EXPECT_TRUE(OrderCreateOK);
    Inputs sell = order(S(u"sell"), S(u"2"), S(u"0.004"));
    sell.InPosition = S(u"short");
    const Placed sold = placeAndWatch(sell);
    EXPECT_TRUE(OrderCreateOK);

    EXPECT_EQ(rows(S(u"ORDERBUY")), 0);
    const QString buyId = fakeOrders("buy").constLast();
    const QString sellId = fakeOrders("sell").constLast();
    // The buy keeps its quantity as given ("1") while the sell's is written with three decimals
    // ("2.000"). The sums are 1 * 0.003 and 2 * 0.004, with eight decimals.
    for (const auto& [id, quantity, price, amount, type] :
         {std::tuple{buyId, S(u"1"), S(u"0.003"), S(u"0.00300000"), S(u"buy")},
          std::tuple{sellId, S(u"2.000"), S(u"0.004"), S(u"0.00800000"), S(u"sell")}}) {
        SCOPED_TRACE(type.toStdString());
        // The table holds both the buy and the sell by now, so the row has to be picked by its
        // order id.
        QStringList actual = row(S(u"ORDERBUYSHORT"), ShortColumns, S(u"where ORDERID = '%1'").arg(id));
        const QString local = actual.at(9).mid(14);
        EXPECT_EQ(actual.join(u'\n').toStdString(),
                  named(ShortColumns, {S(u"7"), id, S(u"2026-12-14 10:00:00.0000"), Pair, quantity, price, amount,
                                       S(u"Нет"), type, local, S(u"EXMO")}));
    }
    EXPECT_EQ(bought.lines.filter(S(u"Создан ордер на покупку ")).size(), 1);
    EXPECT_EQ(sold.lines
                  .filter(S(u"Создан ордер на продажу %1 (2.000 LTC по цене 0.004 BTC на сумму 0.00800000 "
                            u"BTC по позиции short)")
                              .arg(sellId))
                  .size(),
              1);
}

TEST_F(OrderCreateBooking, ASellWithoutABoughtRowIsBornSoldWithCommaTextsWhateverTheLocale)
{
    // Neither locale uses a decimal comma, so the commas expected in SUMM can only come from the
    // booking code itself. The points in PRICE and ORDERSELLS must be there as well. The Qt
    // default locale is global and is put back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::English));
    std::setlocale(LC_NUMERIC, "C");
    // In the first-sell case PRICE is 1000 and the sum 2 * 1000 = 2000, not 2 * 0.004 = 0.008. The
    // minimal case changes only TYPEORDER. ORDERSELLS and SUMM hold the same sum, once with a
    // point and once with a comma.
    const struct
    {
        const char* what;
        bool firstSell;
        bool minimal;
        const char* price;  // PRICE
        const char* amount; // ORDERSELLS
        const char* summ;   // SUMM
        const char* type;
    } cases[] = {
        {"plain", false, false, "0.004", "0.00800000", "0,00800000", "sell"},
        // A first sale is worth what the market pays now; its line still shows the asked price.
        {"first sell", true, false, "1000", "2000.00000000", "2000,00000000", "sell"},
        {"minimal", false, true, "0.004", "0.00800000", "0,00800000", "minimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        Inputs in = order(S(u"sell"), S(u"2"), S(u"0.004"));
        in.InFirstSell = c.firstSell;
        in.InTypeMinimal = c.minimal;
        const Placed placed = placeAndWatch(in);
        ASSERT_EQ(placed.sent.size(), 1);
        EXPECT_TRUE(OrderCreateOK);
        const QString id = fakeOrders("sell").constLast();
        // The quantity is taken from the row ("QUANTITY=" is 9 characters) and then also expected
        // in the log line, so the two have to agree.
        const QString quantity = row(S(u"ORDERBUY"), {S(u"QUANTITY")}, {}).constFirst().mid(9);
        QStringList actual = row(S(u"ORDERBUY"), OrderBuyColumns, {});
        const QString local = actual.at(14).mid(14);
        // A row born sold has SELL 'Да' and its own order id in ORDERIDSELL, as there is no
        // earlier buy to point at. The stop loss is 0.002 in all three cases, half of the asked
        // 0.004: even a first sale does not take it from the market price of 1000.
        EXPECT_EQ(actual.join(u'\n').toStdString(), named(OrderBuyColumns, {id,
                                                                            S(u"2026-12-14 10:00:00.0000"),
                                                                            Pair,
                                                                            quantity,
                                                                            QString::fromUtf8(c.price),
                                                                            QString::fromUtf8(c.type),
                                                                            QString::fromUtf8(c.amount),
                                                                            S(u"0"),
                                                                            S(u"0"),
                                                                            S(u"Да"),
                                                                            QString::fromUtf8(c.summ),
                                                                            id,
                                                                            S(u"ботом"),
                                                                            S(u"long"),
                                                                            local,
                                                                            S(u"EXMO"),
                                                                            S(u"0"),
                                                                            S(u"0.002"),
                                                                            S(u"0"),
                                                                            S(u"Нет"),
                                                                            S(u"Нет"),
                                                                            S(u"1000"),
                                                                            Null,
                                                                            c.firstSell ? S(u"да") : S(u"нет")}));
        EXPECT_EQ(placed.lines
                      .filter(S(u"Создан ордер на продажу %1 (%2 LTC по цене 0.004 BTC на сумму %3 BTC по "
                                u"позиции long)")
                                  .arg(id, quantity, QString::fromUtf8(c.amount)))
                      .size(),
                  1)
            << placed.lines.join(u'\n').toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(OrderCreateBooking, EachSellOfABoughtOrderLandsOnItsOwnUnsoldRow)
{
    // One order bought in two identical fills: two rows.
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
    // The rows are equal in all the columns inserted here, so only IDNUMBER can tell them apart.
    const QString first = idNumber(S(u"order by IDNUMBER"));
    const QString second = idNumber(S(u"order by IDNUMBER desc"));
    for (int i = 0; i < 2; ++i) {
        // Has to be set again for each sell, because placing one clears it, as the check below
        // shows. No row number is given, so the booking itself must find a row that is not sold
        // yet.
        SellBoughtOrder = true;
        Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
        in.InOrderIDBuy = S(u"B1");
        const Placed placed = placeAndWatch(in);
        EXPECT_TRUE(OrderCreateOK);
        EXPECT_FALSE(SellBoughtOrder);
        const QString id = fakeOrders("sell").constLast();
        EXPECT_EQ(placed.lines
                      .filter(S(u"Создан ордер на продажу ранее купленного ордера %1 (1.000 LTC по цене "
                                u"0.004 BTC на сумму 0.00400000 BTC)")
                                  .arg(id))
                      .size(),
                  1)
            << placed.lines.join(u'\n').toStdString();
    }
    const QStringList sells = fakeOrders("sell");
    const QStringList columns{S(u"SELL"), S(u"SUMM"), S(u"ORDERIDSELL"), S(u"STOPLOSS"), S(u"SELLYES")};
    // The first sell lands on the lower IDNUMBER and the second on the next one. If the update
    // matched by order id alone, both rows would end up with the same ORDERIDSELL. The stop loss
    // is half of 0.002, the price the row was bought at, not of the 0.004 it is sold at.
    EXPECT_EQ(row(S(u"ORDERBUY"), columns, S(u"where IDNUMBER = ") + first).join(u'\n').toStdString(),
              named(columns, {S(u"Да"), S(u"0,00400000"), sells.at(0), S(u"0.001"), S(u"Нет")}));
    EXPECT_EQ(row(S(u"ORDERBUY"), columns, S(u"where IDNUMBER = ") + second).join(u'\n').toStdString(),
              named(columns, {S(u"Да"), S(u"0,00400000"), sells.at(1), S(u"0.001"), S(u"Нет")}));
    EXPECT_EQ(m_cancelledBuys, (QStringList{S(u"LTC/BTC|EXMO|") + sells.at(0), S(u"LTC/BTC|EXMO|") + sells.at(1)}));
}

TEST_F(OrderCreateBooking, TheCallersRowIsSoldAndAnActiveShortTrailingCancelsNoBuy)
{
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
    // The later row is chosen deliberately: without a row number the booking would take the
    // earlier one, as the test before shows, so only a respected InNumberIDBD can lead here.
    const QString second = idNumber(S(u"order by IDNUMBER desc"));
    SellBoughtOrder = true;
    Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
    in.InOrderIDBuy = S(u"B1");
    in.InNumberIDBD = second;
    in.InActiveShortTrailing = true;
    place(in);
    EXPECT_TRUE(OrderCreateOK);
    // Exactly one of the two twin rows may be marked. The next check then says which.
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERIDSELL is not null")), S(u"1"));
    EXPECT_EQ(idNumber(S(u"where ORDERIDSELL is not null")), second);
    EXPECT_TRUE(m_cancelledBuys.isEmpty());
}

TEST_F(OrderCreateBooking, ASellOfABoughtRowThatIsNotBookedIsCancelledOnTheExchange)
{
    // Two ways for the booking to miss the row. In the first the statement runs but changes no
    // row, so there is no database failure line; in the second the statement itself fails and
    // there is one. Both must end with the order cancelled and named. The dropped column is not
    // restored in this test, so that case has to stay last; boughtRow() still works then because
    // it does not write SELLYES.
    const struct
    {
        const char* what;
        const char* setUp;
        const char* sellId; // the row's ORDERIDSELL afterwards
        bool failureLine;
    } cases[] = {
        // The only row of the order has its sell already: the update changes no row.
        {"no unsold row", "update ORDERBUY set SELL = 'Да', ORDERIDSELL = 'OLD'", "OLD", false},
        {"statement fails", "alter table ORDERBUY drop SELLYES", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
        sql(QString::fromUtf8(c.setUp));
        SellBoughtOrder = true;
        Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
        in.InOrderIDBuy = S(u"B1");
        // Set to true beforehand, so that the false expected below shows the placing cleared it
        // and is no leftover.
        OrderCreateOK = true;
        const Placed placed = placeAndWatch(in);

        ASSERT_EQ(placed.sent.size(), 1);
        const QString id = fakeOrders("sell").constLast();
        // The order did reach the exchange, as the one sent request shows, and it must not stay
        // open there without a row in the database that knows of it.
        EXPECT_EQ(fakeOrders("sell", true).constLast(), id + S(u":cancelled"));
        EXPECT_FALSE(OrderCreateOK);
        EXPECT_EQ(database().scalar(S(u"select ORDERIDSELL from ORDERBUY")), QString::fromUtf8(c.sellId));
        EXPECT_EQ(placed.lines.filter(S(u"Создан ордер")).size(), 0);
        EXPECT_EQ(placed.lines
                      .filter(S(u"ОШИБКА! Не удалось добавить запись в БД о продаже ранее купленного ордера %1 (1.000 "
                                u"LTC по цене 0.004 BTC на сумму 0.00400000 BTC)")
                                  .arg(id))
                      .size(),
                  c.failureLine ? 1 : 0);
        EXPECT_EQ(placed.lines
                      .filter(S(u"ОШИБКА! Ордер %1 по валютной паре LTC/BTC (sell, количество 1.000, цена "
                                u"0.004) не записан в БД, ордер отменен на бирже")
                                  .arg(id))
                      .size(),
                  1)
            << placed.lines.join(u'\n').toStdString();
        EXPECT_TRUE(m_cancelledBuys.isEmpty());
        EXPECT_EQ(m_gridLoads, 0);
        // The flags of the failed sell do not pass on to the next one.
        EXPECT_FALSE(SellBoughtOrder);
        sql(S(u"delete from ORDERBUY"));
    }
}

TEST_F(OrderCreateBooking, AFailingBuyInsertRollsBackAndCancelsTheBuy)
{
    // Without this column the insert of the buy fails, while the exchange has already accepted the
    // order.
    sql(S(u"alter table ORDERBUY drop FIRSTSELL"));
    priceBoard().addRow(Pair);
    // The colour must still be 255 at the end: resetting it belongs to the closing steps of a
    // successful booking.
    priceBoard().setColour(PriceBoard::rowName(Pair), 255);
    OrderCreateOK = true;
    const Placed placed = placeAndWatch(order(S(u"buy"), S(u"1"), S(u"0.003")));

    ASSERT_EQ(placed.sent.size(), 1);
    const QString id = fakeOrders("buy").constLast();
    EXPECT_EQ(fakeOrders("buy", true).constLast(), id + S(u":cancelled"));
    EXPECT_EQ(rows(S(u"ORDERBUY")), 0);
    EXPECT_FALSE(OrderCreateOK);
    const QString failure = S(u"ОШИБКА! Не удалось добавить запись в БД о покупке %1 (1 LTC по цене 0.003 BTC на сумму "
                              u"0.00300000 BTC по позиции long)")
                                .arg(id);
    const QString naming = S(u"ОШИБКА! Ордер %1 по валютной паре LTC/BTC (buy, количество 1, цена 0.003) не записан в "
                             u"БД, ордер отменен на бирже")
                               .arg(id);
    const qsizetype failureAt = placed.lines.indexOf(failure);
    const qsizetype namingAt = placed.lines.indexOf(naming);
    // indexOf gives -1 for a missing line. This check is needed before the next one, which would
    // otherwise pass when the failure line is absent and only the naming line is there.
    EXPECT_GE(failureAt, 0) << placed.lines.join(u'\n').toStdString();
    EXPECT_GT(namingAt, failureAt);
    EXPECT_EQ(placed.lines.filter(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")).size(), 1);
    EXPECT_EQ(placed.lines.filter(S(u"Создан ордер")).size(), 0);
    // None of the closing steps: no grid reload, the board untouched.
    EXPECT_EQ(m_gridLoads, 0);
    EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 255);
}

TEST_F(OrderCreateBooking, ABuyTheExchangeDoesNotCancelIsNamedAsStillOpen)
{
    startFake(ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    // Binance checks the request's timestamp, so the fixed date from the constructor has to give
    // way to the fake's own time before anything is placed.
    TimeBirza.set(m_fakeTime);
    sql(S(u"alter table ORDERBUY drop FIRSTSELL"));
    // The exchange refuses to cancel the next order; its state then shows it still open.
    m_fake->edit(
        [](testsupport::FakeState& state) { state.refusedCancels.push_back(std::to_string(state.nextOrderId)); });
    // The refusal above is registered under the id the fake will give out next, so no other order
    // may be placed between that edit and this buy.
    Inputs buy = order(S(u"buy"), S(u"1"), S(u"0.003"));
    buy.InNameBirza = S(u"BINANCE");
    const Placed placed = placeAndWatch(buy);

    ASSERT_EQ(fakeOrders("buy").size(), 1) << placed.lines.join(u'\n').toStdString();
    const QString id = fakeOrders("buy").constLast();
    // The state on the exchange decides the message: the order is still open, so the line must say
    // so and not claim a cancel, as it does in the tests before.
    EXPECT_EQ(fakeOrders("buy", true).constLast(), id + S(u":open"));
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_EQ(placed.lines
                  .filter(S(u"ОШИБКА! Ордер %1 по валютной паре LTC/BTC (buy, количество 1, цена 0.003) не записан в "
                            u"БД, отменить ордер на бирже не удалось: он остался открытым на бирже")
                              .arg(id))
                  .size(),
              1)
        << placed.lines.join(u'\n').toStdString();
}

TEST_F(OrderCreateBooking, ReSellsAfterACancelUpdateTheRowByItsNumber)
{
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"));
    const QString number = idNumber({});

    // After a time-period cancel.
    SellBoughtOrder = true;
    // The re-sell after a time-period cancel is marked twice, by this global flag and by
    // InTypeMinimal in the inputs. The global one is cleared by the placing and has to be set
    // again for the second sell below.
    SellTypeMinimal = true;
    Inputs timed = order(S(u"sell"), S(u"1"), S(u"0.004"));
    timed.InOrderIDBuy = S(u"B1");
    timed.InNumberIDBD = number;
    timed.InTypeMinimal = true;
    const Placed placed = placeAndWatch(timed);
    EXPECT_TRUE(OrderCreateOK);
    const QString id = fakeOrders("sell").constLast();
    const QStringList columns{S(u"SELL"), S(u"SUMM"), S(u"ORDERIDSELL"), S(u"STOPLOSS"), S(u"SELLYES")};
    // TYPEORDER is not among the columns compared. The sum is 1 * 0.004, and the stop loss again
    // comes from the 0.002 the row was bought at.
    EXPECT_EQ(row(S(u"ORDERBUY"), columns, {}).join(u'\n').toStdString(),
              named(columns, {S(u"Да"), S(u"0,00400000"), id, S(u"0.001"), S(u"Нет")}));
    EXPECT_EQ(placed.lines
                  .filter(S(u"Создан ордер на продажу ранее отмененного ордера по периоду времени %1 (1.000 LTC "
                            u"по цене 0.004 BTC на сумму 0.00400000 BTC)")
                              .arg(id))
                  .size(),
              1)
        << placed.lines.join(u'\n').toStdString();
    EXPECT_FALSE(SellTypeMinimal);
    EXPECT_TRUE(m_cancelledBuys.isEmpty());

    // A row number that names no row: the sell goes again.
    SellBoughtOrder = true;
    SellTypeMinimal = true;
    timed.InNumberIDBD = S(u"99999");
    place(timed);
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_EQ(fakeOrders("sell", true).constLast(), fakeOrders("sell").constLast() + S(u":cancelled"));
    // The row still names the first sell: the cancelled second one must not have overwritten it,
    // although both gave the same InOrderIDBuy.
    EXPECT_EQ(database().scalar(S(u"select ORDERIDSELL from ORDERBUY")), id);
}

// The new percent is one and a half times the stored one. When the result is too long, the pair's
// own percent is raised instead, and when that is too long as well, a fixed 10.0 is written. The
// sell is booked in all three cases.
TEST_F(OrderCreateBooking, ATrailingReSellRaisesThePercentByHalf)
{
    // 20 * 1.5 gives 30.00. 99999999 * 1.5 is 149999998.5 and too long, so the pair's 2 * 1.5 =
    // 3.00 is written. With the pair at 123456789 that product is too long too, which leaves 10.0.
    const struct
    {
        const char* what;
        const char* stored;      // PROCENTSELL of the row
        const char* pairPercent; // of the pair
        const char* written;
        bool errorLine;
    } cases[] = {
        {"raised", "20", "1.5", "30.00", false},
        {"too long, the pair's", "99999999", "2", "3.00", true},
        {"both too long", "99999999", "123456789", "10.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '%1'").arg(QString::fromUtf8(c.pairPercent)));
        boughtRow(S(u"B1"), S(u"1"), S(u"0.002"), QString::fromUtf8(c.stored));
        const QString number = idNumber({});
        SellBoughtOrder = true;
        Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
        // For a trailing re-sell this input carries the row's IDNUMBER and not the exchange's
        // order id "B1". The error line names the order by that number as well.
        in.InOrderIDBuy = number;
        in.InTrailingUpdate = true;
        const Placed placed = placeAndWatch(in);
        EXPECT_TRUE(OrderCreateOK);
        const QString id = fakeOrders("sell").constLast();
        const QStringList columns{S(u"SUMMASELL"), S(u"SUMM"), S(u"ORDERIDSELL"), S(u"PROCENTSELL")};
        EXPECT_EQ(row(S(u"ORDERBUY"), columns, {}).join(u'\n').toStdString(),
                  named(columns, {S(u"0,00400000"), S(u"0,00400000"), id, QString::fromUtf8(c.written)}));
        // Both failing cases expect the same figure, since the line reports the product of the
        // row's own percent. It comes once even when the pair's percent is too long too.
        EXPECT_EQ(placed.lines
                      .filter(S(u"ОШИБКА! Не верно рассчитан процент на продажу (значение равно = "
                                u"149999998.50%) по ордеру %1 валютной пары LTC/BTC.")
                                  .arg(number))
                      .size(),
                  c.errorLine ? 1 : 0)
            << placed.lines.join(u'\n').toStdString();
        EXPECT_EQ(
            placed.lines.filter(S(u"Создан ордер на продажу ранее отмененного ордера по TrailingStop %1 (").arg(id))
                .size(),
            1);
    }
}

TEST_F(OrderCreateBooking, PumpSellsGoToThePumpBookingAndWriteNothingHere)
{
    // The pump path has to win whether or not the sell is flagged as one of a bought row; with the
    // flag set, the booking would otherwise look for row B1, which does not exist here.
    for (bool boughtRowSell : {false, true}) {
        SCOPED_TRACE(boughtRowSell ? "bought row" : "no bought row");
        m_pump.clear();
        SellBoughtOrder = boughtRowSell;
        Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        in.InOrderIDBuy = S(u"B1");
        in.InNumberIDBD = S(u"5");
        place(in);
        EXPECT_TRUE(OrderCreateOK);
        ASSERT_EQ(m_pump.size(), 1);
        // Fields in the order of the recorder: thread, bought order, pair, row number, the new
        // sell's id, exchange, amount (empty), side, price, quantity.
        EXPECT_EQ(m_pump.constFirst(),
                  S(u"Pump0_100|B1|LTC/BTC|5|%1|EXMO||sell|0.004|1.000").arg(fakeOrders("sell").constLast()));
        EXPECT_EQ(rows(S(u"ORDERBUY")), 0);
        EXPECT_EQ(rows(S(u"ORDERBUYSHORT")), 0);
    }
}

TEST_F(OrderCreateBooking, EmulatedOrdersTakeGeneratedIdsOnEveryExchangeAndAreRecordedVirtually)
{
    // Exmo has to come first. Each round ends by deleting the pair and price rows, and only the
    // other exchanges get new ones through pairRows().
    for (ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                    ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        const QString birza = exchangeName(dialect);
        SCOPED_TRACE(birza.toStdString());
        startFake(dialect);
        if (dialect != ExchangeDialect::Exmo)
            pairRows(birza);
        // The constructor's update reached only the rows that existed then; those just added for
        // this exchange need the percent too.
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '1.5'"));
        // Drops what was requested before the orders, so that the empty list checked below speaks
        // for the two emulated orders alone.
        m_fake->clearRequests();
        m_emulated.clear();
        sql(S(u"delete from ORDERBUY"));
        // Switched on only around the two placings and off again before the checks, as the flag is
        // global.
        EmulationMode = true;
        Inputs buy = order(S(u"buy"), S(u"1"), S(u"0.003"));
        buy.InNameBirza = birza;
        place(buy);
        EXPECT_TRUE(OrderCreateOK);
        Inputs sell = order(S(u"sell"), S(u"2"), S(u"0.004"));
        sell.InNameBirza = birza;
        place(sell);
        EXPECT_TRUE(OrderCreateOK);
        EmulationMode = false;

        EXPECT_TRUE(m_fake->requests().empty());
        // Ordered by IDNUMBER, so the buy comes first and the sell second, matching the order of
        // the recorded calls. The generated ids show their side by the first letter, b or s.
        const QStringList ids = column(S(u"select ORDERID from ORDERBUY order by IDNUMBER"));
        ASSERT_EQ(ids.size(), 2);
        EXPECT_TRUE(ids.at(0).startsWith(u'b')) << ids.at(0).toStdString();
        EXPECT_TRUE(ids.at(1).startsWith(u's')) << ids.at(1).toStdString();
        ASSERT_EQ(m_emulated.size(), 2);
        EXPECT_EQ(m_emulated.at(0), S(u"%1|LTC/BTC|%2|buy|0.003|1|limit|main").arg(ids.at(0), birza));
        // The sell is compared only up to its side; its price and quantity are left out of the
        // check.
        EXPECT_TRUE(m_emulated.at(1).startsWith(S(u"%1|LTC/BTC|%2|sell|").arg(ids.at(1), birza)))
            << m_emulated.at(1).toStdString();
        sql(S(u"delete from VALUTNAYAPARA"));
        sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
        if (dialect != ExchangeDialect::Yobit)
            sql(S(u"delete from %1_LIMITS").arg(birza));
    }
}

TEST_F(OrderCreateBooking, HitbtcRecordsTheClientIdOfTheNumericIdOnce)
{
    startFake(ExchangeDialect::Hitbtc);
    pairRows(S(u"HITBTC"));
    Inputs buy = order(S(u"buy"), S(u"1"), S(u"0.003"));
    buy.InNameBirza = S(u"HITBTC");
    place(buy);
    EXPECT_TRUE(OrderCreateOK);
    // Taken from the fake, which knows both ids of the order: the numeric one that ORDERBUY must
    // hold and the client id that goes with it.
    const testsupport::FakeOrder placed = m_fake->state().orders.back();
    EXPECT_EQ(database().scalar(S(u"select ORDERID from ORDERBUY")), QString::fromStdString(placed.id));
    // The whole table is compared with a single entry, so writing the pair of ids twice would fail
    // here.
    EXPECT_EQ(column(S(u"select ORDERID || '|' || ORDERIDSTRING from ORDERID_STRING")),
              QStringList{QString::fromStdString(placed.id + "|" + placed.clientId)});
}

TEST_F(OrderCreateBooking, TheSellOfABoughtRowAnnouncesTheBuyAndStoresTheFeeRemainder)
{
    QStringList vk;
    // The first sender keeps each text in the local list, the second only answers. The first
    // lambda holds a reference to that list, so the senders are removed before the test's checks,
    // which may return early.
    setAnnouncementSenders({[&vk](const QString& text) {
                                vk << text;
                                return S(u"ok");
                            },
                            [](const QString&) { return S(u"ok"); }});
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да'"));
    // A fee of 0.1 percent on 1.2345 is 0.0012345, leaving 1.2332655. With 1.233 sold, 0.0002655
    // remains, which is the 0.00026550 expected in MINIMAL.
    KomissiyaBirza = 0.1;
    boughtRow(S(u"B1"), S(u"1.2345"), S(u"0.002"));
    SellBoughtOrder = true;
    Inputs in = order(S(u"sell"), S(u"1.2345"), S(u"0.004"));
    in.InOrderIDBuy = S(u"B1");
    place(in);
    setAnnouncementSenders({});

    EXPECT_TRUE(OrderCreateOK);
    ASSERT_FALSE(vk.isEmpty());
    EXPECT_TRUE(vk.constFirst().startsWith(S(u"Куплен ордер B1"))) << vk.constFirst().toStdString();
    // 1.2345 less the fee is 1.2332655; the exchange's step of 3 digits sells 1.233.
    EXPECT_EQ(column(S(u"select QUANTITY from MINIMAL")), QStringList{S(u"0.00026550")});
    EXPECT_EQ(database().scalar(S(u"select SELL from ORDERBUY")), S(u"Да"));
}

// A Binance limit buy that took the book at once (its FULL answer FILLED with its fills) is booked at what its
// fills cost, not at its limit: the sell and the stop loss start from the price paid.
TEST_F(OrderCreateBooking, ABinanceLimitBuyFilledAtOnceIsBookedAtItsFillsPrice)
{
    startFake(ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    TimeBirza.set(m_fakeTime);
    // Used here to give the next order request a prepared answer with status 200, a success and
    // not an error. The order therefore has the id 28 from this text, and the fills decide what is
    // booked.
    m_fake->failNextOf(
        "POST", "/api/v3/order", 1,
        {testsupport::FakeFault::Kind::Status, 200,
         R"({"symbol": "LTCBTC", "orderId": 28, "orderListId": -1, "clientOrderId": "6gCrw2kRUAF9CvJDGP16IP", )"
         R"("transactTime": 1507725176595, "price": "0.00300000", "origQty": "1.00000000", "executedQty": )"
         R"("1.00000000", "cummulativeQuoteQty": "0.00292000", "status": "FILLED", "timeInForce": "GTC", "type": )"
         R"("LIMIT", "side": "BUY", "workingTime": 1507725176595, "selfTradePreventionMode": "NONE", "fills": [)"
         R"({"price": "0.00290000", "qty": "0.60000000", "commission": "0.00060000", "commissionAsset": "LTC", )"
         R"("tradeId": 56}, {"price": "0.00295000", "qty": "0.40000000", "commission": "0.00040000", )"
         R"("commissionAsset": "LTC", "tradeId": 57}]})",
         {}});
    // The limit stays at 0.003, above both fill prices. Had the booking used it, PRICE would be
    // 0.003 and the stop loss 0.0015.
    Inputs in = order(S(u"buy"), S(u"1"), S(u"0.003"));
    in.InNameBirza = S(u"BINANCE");
    place(in);

    EXPECT_TRUE(OrderCreateOK);
    // 0.6 at 0.0029 and 0.4 at 0.00295: 0.00292 paid, the stop loss (half the price here) taken from it.
    EXPECT_EQ(database().scalar(S(u"select ORDERID || '|' || PRICE || '|' || ORDERSELLS || '|' || STOPLOSS from "
                                  u"ORDERBUY")),
              S(u"28|0.00292|0.00292000|0.00146"));
}

TEST_F(OrderCreateBooking, TheSellOfABoughtRowOnBinanceOpensTheBuysBnbFeeRow)
{
    startFake(ExchangeDialect::Binance);
    pairRows(S(u"BINANCE"));
    TimeBirza.set(m_fakeTime);
    // Taker and maker fee are both set, so the outcome does not depend on which of the two the
    // booking reads.
    for (QStringView suffix : {conf::key::FeeTakerSuffix, conf::key::FeeMakerSuffix})
        conf(conf::section::core, conf::key::Fee_.toString() + S(u"BINANCE") + suffix.toString(), u"0.075");
    // The row has to carry BINANCE as its exchange; the helper's default is EXMO.
    boughtRow(S(u"B1"), S(u"1"), S(u"0.002"), S(u"20"), S(u"BINANCE"));
    SellBoughtOrder = true;
    Inputs in = order(S(u"sell"), S(u"1"), S(u"0.004"));
    in.InNameBirza = S(u"BINANCE");
    in.InOrderIDBuy = S(u"B1");
    place(in);

    EXPECT_TRUE(OrderCreateOK);
    EXPECT_EQ(database().scalar(S(u"select ORDERIDSELL from ORDERBUY")), fakeOrders("sell").value(0));
    // The single fee row belongs to the bought order B1 with the type buy, although it was the
    // sell that caused it to be written.
    EXPECT_EQ(column(S(u"select ORDERID || '|' || TYPEORDER from "
                       u"BINANCE_KOMISSIYA_BNB")),
              QStringList{S(u"B1|buy")});
}

} // namespace
