// The books of a band's pump orders on a real database: the market buy's rows, line and announcement, the sell
// order and its trailing move, the market sale that ends the band's pump, the names and types that book nothing,
// rows that are not found and statements that fail.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "positions/Announcement.h"
#include "pump/PumpBooking.h"
#include "services/Globals.h"
#include "services/log/Log.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::DayLog;
using testsupport::S;

// Books pump orders through OrderCreatePumpPotok on a real database and reads back what the call
// left: rows in ORDERBUY, ORDERBUYPUMP and PUMP, lines in the day logs, texts handed to the
// announcement senders, and the band's state. An order is built by type with order(); a sell or a
// market sale needs the number of a bought row, so buy() comes first or the test supplies a number
// itself. Tables with several cases share one database, so each round first puts back the rows and
// logs it depends on. Band state, globals and senders live for the whole process and are reset by
// the fixture.
const QString Thread = QStringLiteral("Pump0_100");
const QString Pair = QStringLiteral("ABC/USDT");
const QString Ex = QStringLiteral("BINANCE");

// Holds one settings group, notifications switched on, and three pairs in the pump of the same
// band. The senders are replaced by recorders, so nothing leaves the process.
class PumpBooking : public DatabaseTest
{
protected:
    PumpBooking()
    {
        // Two seconds later than the exchange time set on the next line, so a row shows which of
        // the two clocks a column was filled from.
        core::clock::setLocalForTest(core::DateTime{2026, 12, 16, 12, 0, 0, 0});
        TimeBirza.set(S(u"16.12.2026 11:59:58"));
        KomissiyaBirza = 0.075;
        QDir(folder()).mkpath(QStringLiteral("python"));
        // The pair reaches its stop-loss percent through the group '0.1': this row names the
        // group, and the row inserted next gives it STOPLOSS 2.
        sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('ABC/USDT', '0.1', "
              u"'BINANCE')"));
        sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, STOPLOSS, TRAILINGSTOP, BIRZA) values ('0.1', '2', '1', "
              u"'BINANCE')"));
        sql(S(u"insert into PUMP_NOTIFICATION (VK_BUY, TEL_BUY, VK_STOPLOSS, TEL_STOPLOSS, BIRZA) values "
              u"('да', 'да', 'да', 'да', 'BINANCE')"));
        // The three rows are alike and name the same band, but QQQ/USDT is left out of the band's
        // pair list below. That shows whether a sale ends pumps by the list or by the row.
        for (const QString& p : {Pair, S(u"XYZ/USDT"), S(u"QQQ/USDT")})
            sql(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, ORDERBUY, TYPEPUMP, CHECKCLINECOUNT) values "
                  u"('%1', 'BINANCE', 'да', 'нет', 'Pump0_100', '3')")
                    .arg(p));
        // Each sender records its text before answering, with a prefix for the channel, so m_sent
        // also gives the order of sending. The replies are members and can be turned into errors
        // by a test.
        setAnnouncementSenders({[this](const QString& text) {
                                    m_sent << S(u"vk|") + text;
                                    return m_vkReply;
                                },
                                [this](const QString& text) {
                                    m_sent << S(u"tg|") + text;
                                    return m_tgReply;
                                }});
        pump::bandState(Thread)->PumpValPairList.set({S(u"XYZ/USDT"), Pair});
    }
    ~PumpBooking() override
    {
        // The senders captured this fixture's address, so they have to be removed before it is
        // gone.
        setAnnouncementSenders({});
        // Goes through the whole table rather than the one band used here, so that no band carries
        // an active pump or an order into another test.
        for (const pump::Band& band : pump::bands()) {
            pump::BandState& state = pump::bandState(band);
            state.PumpActive = false;
            state.PumpValPairList.set({});
            state.PumpTradeValPair.set({});
            state.PumpTradeQuantity.set({});
            state.PumpTradeOrderIDSell.set({});
        }
        pump::pumpStatus().set({});
        PumpEmulationMode = false;
        KomissiyaBirza = 0;
        TimeBirza.set({});
        NotificationReply.set({});
        core::clock::resetForTest();
    }

    void sql(const QString& statement) { database().execute(statement); }
    QString value(const QString& select) { return database().scalar(select); }

    // Fills a booking as its type needs it. A type other than market_buy and sell gets the fields
    // of a market sale. For a sell, orderIdOrBuyId is the bought order 123 and orderId the new
    // order S1; for a sale both are M1.
    static PumpOrderBooking order(const QString& type)
    {
        PumpOrderBooking o;
        o.threadName = Thread;
        o.pair = Pair;
        o.birza = Ex;
        o.type = type;
        o.quantity = S(u"10");
        o.price = S(u"0.5");
        if (type == u"market_buy") {
            o.orderIdOrBuyId = S(u"123");
            o.amount = S(u"5");
        } else if (type == u"sell") {
            o.orderIdOrBuyId = S(u"123");
            o.orderId = S(u"S1");
            o.idNumber = boughtRowNumber();
        } else {
            o.orderIdOrBuyId = S(u"M1");
            o.orderId = S(u"M1");
            // A decimal comma on purpose: the sale must cope with it, and the tests expect it kept
            // in ORDERBUY but turned into a point in the log line and in ORDERBUYPUMP.
            o.amount = S(u"5,1");
            o.price = S(u"0.51");
            o.idNumber = boughtRowNumber();
        }
        return o;
    }
    // The IDNUMBER of the bought row (set by the test's own buy).
    static inline QString s_row;
    // The number is static and outlives a test, so it is only valid after buy() or an explicit
    // assignment in the running test.
    static QString boughtRowNumber() { return s_row; }

    // Books the purchase, then fetches the number the database gave the row, which later sells use
    // to find it.
    void buy()
    {
        pump::OrderCreatePumpPotok(order(S(u"market_buy")));
        s_row = value(S(u"select IDNUMBER from ORDERBUY where ORDERID='123'"));
    }
    void buyAndSell()
    {
        buy();
        pump::OrderCreatePumpPotok(order(S(u"sell")));
    }
    // The flush comes first: lines still waiting to be written would otherwise appear in the new
    // files and be counted for the next step.
    void clearLogsAndSent()
    {
        flushLogs();
        QFile::remove(testsupport::dayLogPath(DayLog::Pump));
        QFile::remove(testsupport::dayLogPath(DayLog::Main));
        m_sent.clear();
    }

    QStringList m_sent;
    QString m_vkReply = S(u"vk-ok");
    QString m_tgReply = S(u"tg-ok");
};

// The booking is the same in emulation; the expected line differs by the mark after the thread
// name. Both replies are made errors to show which of them reaches the main log.
TEST_F(PumpBooking, MarketBuyWritesBothRowsLineAnnouncementAndMark)
{
    const struct Case
    {
        bool emulation;
        QString line;
    } cases[] = {
        {false, S(u"Pump0_100. Куплен ордер по рынку 123 (10 ABC по цене 0.5 USDT на сумму 5 USDT по позиции long)")},
        {true, S(u"Pump0_100 (ЭМУЛЯЦИЯ). Куплен ордер по рынку 123 (10 ABC по цене 0.5 USDT на сумму 5 USDT по "
                 u"позиции long)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emulation);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        // Clearing the band's name here makes the later check of "даPump0_100" prove that the
        // purchase writes both columns.
        sql(S(u"update PUMP set ORDERBUY='нет', TYPEPUMP=NULL"));
        clearLogsAndSent();
        PumpEmulationMode = c.emulation;
        // Only the Telegram reply of a buy reaches the main log.
        m_vkReply = S(u"ОШИБКА vk");
        m_tgReply = S(u"ОШИБКА tg");

        buy();

        // Joins the row into one text. In SQL a NULL operand makes the whole result NULL, hence
        // coalesce on the columns that may hold one. STOPLOSS is the buy price less the group's 2
        // percent: 0.5 * 0.98 = 0.49000000. SUMM holds a single space and SELLYES an empty text,
        // neither of them NULL. DATETIME carries the exchange's time 11:59:58, DATETIMELOCAL the
        // local 12:00:00.
        EXPECT_EQ(
            value(S(u"select ORDERID||'|'||VALUTNAYAPARA||'|'||QUANTITY||'|'||PRICE||'|'||TYPEORDER||'|'||"
                    u"ORDERSELLS||'|'||PROCENTSELL||'|'||SUMMASELL||'|'||SELL||'|'||SUMM||'|'||"
                    u"coalesce(ORDERIDSELL,'null')||'|'||TYPERECORDS||'|'||TYPEPOSITION||'|'||BIRZA||'|'||"
                    u"KOMISSIYA||'|'||STOPLOSS||'|'||TRAILINGPRICE||'|'||coalesce(SELLYES,'null')||'|'||PUMP||'|'||"
                    u"STARTORDERBUYPRICE||'|'||TYPEPUMP||'|'||DATETIME||'|'||DATETIMELOCAL from ORDERBUY")),
            S(u"123|ABC/USDT|10|0.5|market_buy|5|0|0.5|Нет| |null|ботом|long|BINANCE|0,075|0.49000000|0||Да|0.5|"
              u"Pump0_100|2026-12-16 11:59:58.0000|2026-12-16 12:00:00.0000"));
        // The pump's own row starts with the selling order and the last date as NULL; a later sell
        // and sale fill them.
        EXPECT_EQ(value(S(u"select ORDERID||'|'||VALUTNAYAPARA||'|'||QUANTITY||'|'||PRICE||'|'||ORDERSELLS||'|'||SELL||"
                          u"'|'||BIRZA||'|'||coalesce(ORDERIDSELL,'null')||'|'||coalesce(LASTDATE,'null')||'|'||"
                          u"DATETIME from ORDERBUYPUMP")),
                  S(u"123|ABC/USDT|10|0.5|5|Нет|BINANCE|null|null|2026-12-16 11:59:58.0000"));
        EXPECT_EQ(value(S(u"select ORDERBUY||TYPEPUMP from PUMP where VALUTNAYAPARA='ABC/USDT'")), S(u"даPump0_100"));
        EXPECT_TRUE(testsupport::dayLogIs(DayLog::Pump, {c.line}));
        // The announcement is the log line unchanged, sent to VK first and to Telegram second.
        EXPECT_EQ(m_sent, (QStringList{S(u"vk|") + c.line, S(u"tg|") + c.line}));
        EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main, {S(u"ОШИБКА tg")}));
    }
}

// A percent of 0 still gives a stop price, equal to the buy price and written with eight decimals.
// Without a readable price the column gets an empty text and the purchase is booked all the same,
// because the order has already been filled.
TEST_F(PumpBooking, MarketBuyStopLossFromTheGroupOrNone)
{
    const struct Case
    {
        const char* what;
        QString percent;
        QString price;
        QString amount;
        QString stopLoss;
        QString line;
    } cases[] = {
        {"percent 0: the buy price", S(u"0"), S(u"0.5"), S(u"5"), S(u"0.50000000"),
         S(u"Pump0_100. Куплен ордер по рынку 123 (10 ABC по цене 0.5 USDT на сумму 5 USDT по позиции long)")},
        // A fill that could not be read: booked, without a stop price.
        {"unreadable fill", S(u"2"), QString(), QString(), QString(),
         S(u"Pump0_100. Куплен ордер по рынку 123 (10 ABC по цене  USDT на сумму  USDT по позиции long)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        sql(S(u"update PUMP_SETTINGS set STOPLOSS='%1'").arg(c.percent));
        clearLogsAndSent();
        PumpOrderBooking o = order(S(u"market_buy"));
        o.price = c.price;
        o.amount = c.amount;
        pump::OrderCreatePumpPotok(o);
        EXPECT_EQ(value(S(u"select coalesce(STOPLOSS,'null') from ORDERBUY")), c.stopLoss);
        // The second row must be there too, even where price and amount were empty.
        EXPECT_EQ(value(S(u"select count(*) from ORDERBUYPUMP")), S(u"1"));
        EXPECT_TRUE(testsupport::dayLogIs(DayLog::Pump, {c.line}));
    }
}

// Runs a first sell order and then a trailing move over the same bought row, so the second round
// updates values the first one wrote. The sum is worked out from quantity and price: 10 * 0.5 =
// 5.00000000, then 10 * 0.55 = 5.50000000.
TEST_F(PumpBooking, SellOrderAndTrailingMove)
{
    buy();
    // The purchase is still listed as an open order; booking the sell must remove it. The row goes
    // in once, so the second round finds the table already empty.
    sql(S(u"insert into OPENORDERS (ORDERID, TYPEORDER, VALUTNAYAPARA, BIRZA) values ('123', 'buy', 'ABC/USDT', "
          u"'BINANCE')"));
    const struct Case
    {
        bool emulation;
        bool trailing;
        QString price;
        QString line;
        QString summaSell;
    } cases[] = {
        {false, false, S(u"0.5"),
         S(u"Pump0_100. Создан ордер на продажу ранее купленного ордера S1 (10 ABC по цене 0.5 USDT на сумму "
           u"5.00000000 USDT)"),
         S(u"0.5")},
        {true, true, S(u"0.55"),
         S(u"Pump0_100 (ЭМУЛЯЦИЯ). Создан ордер на продажу ранее купленного ордера S1 (10 ABC по цене 0.55 USDT на "
           u"сумму 5.50000000 USDT)"),
         S(u"0.55")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trailing);
        clearLogsAndSent();
        PumpEmulationMode = c.emulation;
        PumpOrderBooking o = order(S(u"sell"));
        o.price = c.price;
        o.trailingUpdate = c.trailing;
        pump::OrderCreatePumpPotok(o);

        const QString sum = c.trailing ? S(u"5.50000000") : S(u"5.00000000");
        // The same sum is stored with a decimal comma in ORDERBUY and with a point in
        // ORDERBUYPUMP. SELL also differs: "Да" with SELLYES "Нет" in the first table, "Нет" in
        // the second, as the selling order exists but is not filled.
        EXPECT_EQ(value(S(u"select SELL||'|'||SUMM||'|'||ORDERIDSELL||'|'||SELLYES||'|'||SUMMASELL from ORDERBUY")),
                  S(u"Да|") + QString(sum).replace(u'.', u',') + S(u"|S1|Нет|") + c.summaSell);
        EXPECT_EQ(value(S(u"select ORDERIDSELL||'|'||PRICE||'|'||ORDERSELLS||'|'||SELL from ORDERBUYPUMP")),
                  S(u"S1|") + c.price + u'|' + sum + S(u"|Нет"));
        EXPECT_TRUE(testsupport::dayLogIs(DayLog::Pump, {c.line}));
        EXPECT_EQ(value(S(u"select count(*) from OPENORDERS")), S(u"0"));
        // From here the band follows the selling order by the id kept in its state.
        EXPECT_EQ(pump::bandState(Thread)->PumpTradeOrderIDSell.get(), S(u"S1"));
        EXPECT_EQ(pump::bandState(Thread)->PumpTradeValPair.get(), Pair);
        EXPECT_NE(pump::statusLabel(Thread, pump::StatusCell::StopLoss).caption, QString());
        // Neither placing nor moving a sell order is announced, although the notifications are on.
        EXPECT_TRUE(m_sent.isEmpty());
    }
}

// Sells a position that already has a sell order, so the rows move from S1 to M1. The sale is
// written to both tables, announced, and closes the pump of the whole band.
TEST_F(PumpBooking, MarketSaleSellsBothRowsAnnouncesAndEndsTheBandsPumps)
{
    buyAndSell();
    clearLogsAndSent();
    m_vkReply = S(u"ОШИБКА vk");
    // Set by hand so that finding it false at the end can only come from the sale.
    pump::bandState(Thread)->PumpActive = true;

    pump::OrderCreatePumpPotok(order(S(u"market_sell")));

    // TYPEORDER changes from market_buy to market_sell, and SUMM keeps the comma of the amount
    // passed in.
    EXPECT_EQ(value(S(u"select TYPEORDER||'|'||SELL||'|'||SUMM||'|'||ORDERIDSELL||'|'||SELLYES from ORDERBUY")),
              S(u"market_sell|Да|5,1|M1|Да"));
    // LASTDATE comes from the local clock, 12:00:00, not from the exchange time two seconds
    // earlier.
    EXPECT_EQ(value(S(u"select ORDERIDSELL||'|'||PRICE||'|'||ORDERSELLS||'|'||SELL||'|'||LASTDATE from ORDERBUYPUMP")),
              S(u"M1|0.51|5.1|Да|2026-12-16 12:00:00.0000"));
    const QStringList pumpLines = testsupport::dayLogTexts(DayLog::Pump);
    ASSERT_EQ(pumpLines.size(), 1);
    // The line names the bought order 123, not the sale M1. What follows the bracket is the profit
    // text, whose figures are not fixed here.
    const QString head = S(u"Pump0_100. STOP LOSS! Продан ордер 123 (10 ABC по цене 0.51 USDT на сумму 5.1 USDT");
    EXPECT_TRUE(pumpLines[0].startsWith(head + S(u") Профит "))) << pumpLines[0].toStdString();
    // Skips the closing bracket and the space, so profit starts at its first word. The
    // announcement has the same parts with an empty line between them instead of the space.
    const QString profit = pumpLines[0].mid(head.size() + 2);
    EXPECT_EQ(m_sent, (QStringList{S(u"vk|") + head + S(u")\n\n") + profit, S(u"tg|") + head + S(u")\n\n") + profit}));
    // The VK reply of this sale holds an error: it reaches the main log.
    EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main, {S(u"ОШИБКА vk")}));
    // Every pair of the band's list and the sold one leave the pump; a pair outside the list keeps its.
    EXPECT_EQ(value(S(u"select list(VALUTNAYAPARA||PUMPENABLED, ',') from (select * from PUMP order by "
                      u"VALUTNAYAPARA)")),
              S(u"ABC/USDTнет,QQQ/USDTда,XYZ/USDTнет"));
    // With the pump over, the band also forgets the sell order it was following.
    EXPECT_FALSE(pump::bandState(Thread)->PumpActive.load());
    EXPECT_TRUE(pump::bandState(Thread)->PumpTradeOrderIDSell.get().isEmpty());
}

// NotificationReply keeps the last answer for the whole process. A sale that sends nothing must
// not take an old error in it for its own and log it.
TEST_F(PumpBooking, OldErrorReplyIsNotLoggedAfterASaleWithoutTelegram)
{
    buyAndSell();
    clearLogsAndSent();
    // Switches off both channels of the stop-loss notice; the purchase above was announced before
    // this.
    sql(S(u"update PUMP_NOTIFICATION set VK_STOPLOSS='нет', TEL_STOPLOSS='нет'"));
    NotificationReply.set(S(u"ОШИБКА older reply"));
    pump::OrderCreatePumpPotok(order(S(u"market_sell")));
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main, {}));
}

// A purchase or sell needs a known band, and an unknown type does nothing at all. A market sale
// without a band writes no row, line or announcement either, but still takes the pair out of the
// pump.
TEST_F(PumpBooking, NamesAndTypesThatBookNothing)
{
    const struct Case
    {
        const char* what;
        QString thread;
        QString type;
        QString pumpRows; // PUMPENABLED of ABC, QQQ, XYZ afterwards
    } cases[] = {
        {"market buy of another name", S(u"Pump9"), S(u"market_buy"), S(u"да,да,да")},
        {"sell of no name", QString(), S(u"sell"), S(u"да,да,да")},
        {"another type", Thread, S(u"buy"), S(u"да,да,да")},
        // A sale without a band ends the pair's pump only, by its row's owner.
        {"sale of no name", QString(), S(u"market_sell"), S(u"нет,да,да")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what an earlier case switched off and names the band in the three rows, which is
        // how the sale without a name can find the owner.
        sql(S(u"update PUMP set PUMPENABLED='да', TYPEPUMP='Pump0_100'"));
        clearLogsAndSent();
        // For "buy" the helper would fill in the fields of a market sale, so a purchase is built
        // and its type replaced afterwards.
        PumpOrderBooking o = order(c.type == u"buy" ? S(u"market_buy") : c.type);
        o.threadName = c.thread;
        o.type = c.type;
        // Nothing was bought in this test, so the number stored by an earlier test must not be
        // used.
        o.idNumber = S(u"1");
        pump::OrderCreatePumpPotok(o);
        EXPECT_EQ(value(S(u"select count(*) from ORDERBUY")), S(u"0"));
        EXPECT_EQ(value(S(u"select count(*) from ORDERBUYPUMP")), S(u"0"));
        EXPECT_EQ(value(S(u"select list(PUMPENABLED, ',') from (select * from PUMP order by VALUTNAYAPARA)")),
                  c.pumpRows);
        EXPECT_TRUE(testsupport::dayLogTexts(DayLog::Pump).isEmpty());
        EXPECT_TRUE(m_sent.isEmpty());
    }
}

// A number that matches no row makes the update change nothing, which is not a database error. The
// booking must notice it and write its own failure line, without the internal-error line of a
// failed statement.
TEST_F(PumpBooking, RowNotFoundWritesTheFailureLine)
{
    buy();
    clearLogsAndSent();
    PumpOrderBooking sell = order(S(u"sell"));
    sell.idNumber = S(u"999");
    pump::OrderCreatePumpPotok(sell);
    EXPECT_TRUE(testsupport::dayLogIs(
        DayLog::Pump, {S(u"Pump0_100. ОШИБКА! Не удалось добавить запись в БД о продаже ранее купленного ордера S1 "
                         u"(10 ABC по цене 0.5 USDT на сумму 5.00000000 USDT)")}));
    // The sell order is live on the exchange: the band follows it.
    EXPECT_EQ(pump::bandState(Thread)->PumpTradeOrderIDSell.get(), S(u"S1"));

    clearLogsAndSent();
    // The sell above does not settle this flag, so it is raised here to see the sale clear it.
    pump::bandState(Thread)->PumpActive = true;
    PumpOrderBooking sale = order(S(u"market_sell"));
    sale.idNumber = S(u"999");
    pump::OrderCreatePumpPotok(sale);
    EXPECT_TRUE(testsupport::dayLogIs(
        DayLog::Pump, {S(u"Pump0_100. ОШИБКА! Не удалось обновить запись в БД 10 ABC по цене 0.51 USDT на сумму 5.1 "
                         u"USDT")}));
    EXPECT_TRUE(m_sent.isEmpty());
    // The position is gone from the exchange whatever the tables say, so the pump ends even though
    // the row was not found.
    EXPECT_FALSE(pump::bandState(Thread)->PumpActive.load());
    // The pump's own row stays unsold: without the ORDERBUY row the sale does not go on to the
    // second table.
    EXPECT_EQ(value(S(u"select SELL from ORDERBUYPUMP")), S(u"Нет"));
}

// Breaks a table by dropping a column the booking names, so the statement itself fails. The
// purchase writes a short notice besides the detail line; the sell and the sale write the detail
// line alone. If the second insert of a purchase fails, the line about the bought order is already
// in the log.
TEST_F(PumpBooking, FailedStatementWritesTheKindsLinesAndEndsTheCall)
{
    const struct Case
    {
        const char* what;
        QString breakIt; // the statement that breaks the booking's table
        QString restore; // and the one that mends it for the next case
        QString type;
        QStringList lines;
        QString pumpEnabled; // PUMPENABLED of the pair afterwards
    } cases[] = {
        {"buy: first insert",
         S(u"alter table ORDERBUY drop TYPEPUMP"),
         S(u"alter table ORDERBUY add TYPEPUMP varchar(15)"),
         S(u"market_buy"),
         {S(u"Pump0_100. ОШИБКА! Не удалось добавить запись в БД о покупке по рынку 123 (10 ABC по цене 0.5 USDT на "
            u"сумму 5 USDT по позиции long)"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: OrderCreatePumpPotok")},
         S(u"да")},
        {"buy: second insert",
         S(u"alter table ORDERBUYPUMP drop LASTDATE"),
         S(u"alter table ORDERBUYPUMP add LASTDATE timestamp"),
         S(u"market_buy"),
         {S(u"Pump0_100. Куплен ордер по рынку 123 (10 ABC по цене 0.5 USDT на сумму 5 USDT по позиции long)"),
          S(u"Pump0_100. ОШИБКА! Не удалось добавить запись в БД о покупке по рынку 123 (10 ABC по цене 0.5 USDT на "
            u"сумму 5 USDT по позиции long)"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: OrderCreatePumpPotok")},
         S(u"да")},
        {"sell",
         S(u"alter table ORDERBUY drop SELLYES"),
         S(u"alter table ORDERBUY add SELLYES varchar(3)"),
         S(u"sell"),
         {S(u"Pump0_100. ОШИБКА! Не удалось добавить запись в БД о продаже ранее купленного ордера S1 (10 ABC по цене "
            u"0.5 USDT на сумму 5.00000000 USDT)"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: OrderCreatePumpPotok")},
         S(u"да")},
        // A failed sale leaves the band's pump active.
        {"sale",
         S(u"alter table ORDERBUY drop SELLYES"),
         S(u"alter table ORDERBUY add SELLYES varchar(3)"),
         S(u"market_sell"),
         {S(u"Pump0_100. ОШИБКА! Не удалось обновить запись в БД 10 ABC по цене 0.51 USDT на сумму 5.1 USDT"),
          S(u"Pump0_100. ВНУТРЕННЯЯ ОШИБКА: |процедура: OrderCreatePumpPotok")},
         S(u"да")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row is written directly instead of through buy(), because the booking is what the case
        // breaks. Its number is read before the column is dropped.
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, TYPERECORDS, QUANTITY, PRICE) values ('123', "
              u"'ABC/USDT', 'BINANCE', 'ботом', '10', '0.5')"));
        s_row = value(S(u"select IDNUMBER from ORDERBUY where ORDERID='123'"));
        // The purchase is to make its own row, so the prepared one is removed again; it serves the
        // sell and the sale.
        if (c.type == u"market_buy")
            sql(S(u"delete from ORDERBUY"));
        sql(c.breakIt);
        clearLogsAndSent();
        pump::OrderCreatePumpPotok(order(c.type));
        testsupport::expectFailureLines(testsupport::dayLogTexts(DayLog::Pump), c.lines);
        EXPECT_TRUE(m_sent.isEmpty());
        // The pair stays in the pump and is not marked as bought, also where the first of the two
        // inserts succeeded.
        EXPECT_EQ(value(S(u"select PUMPENABLED||ORDERBUY from PUMP where VALUTNAYAPARA='ABC/USDT'")),
                  c.pumpEnabled + S(u"нет"));
        // The cases share one database, so the column has to be back before the next booking.
        sql(c.restore);
    }
}

} // namespace
