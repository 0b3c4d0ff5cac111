// The order history's reads and popup commands on a real database and the fake exchange: the views and their bound
// filters, the row outcomes, the deletes with their refusals, the row whose buy is still open, the row set aside
// for good, and the trailing stop taken back to the ordinary stop loss.

#include "../exchanges/OrderTestFixture.h"

#include "FakeBuyOrders.h"
#include "TextLiteral.h"
#include "database/Accessor.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/history/OrderHistory.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;
namespace oh = orderhistory;

// Drives the order history's reads and delete commands against a real database, with a fake
// exchange behind them and a recorded user interface in front. A test inserts ORDERBUY rows
// through the fixture, queues the user's answers in m_ui, runs a command, then compares its
// result, the boxes shown and the rows left. m_birza is the exchange used by default both for
// inserting and for reading, so a test that switches the exchange must reassign it too. BotRunning
// and EmulationMode are globals that outlive a test: the destructor resets the first, and a test
// that sets the second must put it back.
class OrderHistory : public OrderTest
{
protected:
    OrderHistory()
    {
        exchange(ExchangeDialect::Exmo);
        m_birza = name(ExchangeDialect::Exmo);
    }
    ~OrderHistory() override { BotRunning = false; }

    // One history row; returns its IDNUMBER.
    QString row(const QString& orderId, const QString& pair, const QString& sellYes, const QString& pump = S(u"Нет"),
                const QString& birza = {}, const QString& time = S(u"2026-12-01 10:00:00"))
    {
        // The values are pasted into the statement text, so none may hold a single quote; an empty
        // order id becomes an unquoted NULL. SELL is 'Да' in every row made here, and the amounts
        // 0.0035 and 0.0036 make a sold row a profit unless a test changes them.
        m_db.database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SUMM, "
                                  u"SELL, SELLYES, PUMP, BIRZA, DATETIMELOCAL) values (%1, '%2', '1', '0.0035', "
                                  u"'0.0035', '0.0036', 'Да', '%3', '%4', '%5', '%6')")
                                    .arg(orderId.isEmpty() ? S(u"NULL") : u'\'' + orderId + u'\'', pair, sellYes, pump,
                                         birza.isEmpty() ? m_birza : birza, time));
        // Takes the highest IDNUMBER for the row just inserted, which holds as long as the numbers
        // grow with each insert.
        return m_db.database().scalar(S(u"select max(IDNUMBER) from ORDERBUY"));
    }
    QStringList orderIds(oh::View view, const QString& pair = {})
    {
        const std::optional<oh::Rows> rows = oh::readOrderBuy(view, m_birza, pair);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; the check
        // below then keeps a failed read from being dereferenced and yields an empty list.
        EXPECT_TRUE(rows.has_value());
        QStringList ids;
        if (rows)
            for (const QStringList& values : rows->values)
                ids.append(values.at(rows->field(u"ORDERID")));
        return ids;
    }
    // Counts the rows of every exchange, so a delete that reaches too far shows up here as well.
    int rowCount() { return m_db.database().scalar(S(u"select count(*) from ORDERBUY")).toInt(); }

    QString m_birza;
};

TEST_F(OrderHistory, ViewsSelectTheirRowsNewestFirstWithBoundFilters)
{
    // The dates give the expected order 3, 2, 1, 5, 6. Row 4 is both sold and pump but belongs to
    // YOBIT, so it would surface in several views if the exchange filter were lost.
    row(S(u"1"), S(u"LTC/BTC"), S(u"Да"), S(u"Нет"), {}, S(u"2026-12-01 10:00:00"));
    row(S(u"2"), S(u"ETH/BTC"), S(u"Нет"), S(u"Да"), {}, S(u"2026-12-02 10:00:00"));
    row(S(u"3"), S(u"LTC/BTC"), S(u"Нет"), S(u"Нет"), {}, S(u"2026-12-03 10:00:00"));
    row(S(u"4"), S(u"LTC/BTC"), S(u"Да"), S(u"Да"), S(u"YOBIT"));
    row(S(u"5"), S(u"ЖЁЛТ/BTC"), S(u"Нет"), S(u"Нет"), {}, S(u"2026-11-30 10:00:00"));
    row(S(u"6"), S(u"?/BTC"), S(u"Нет"), S(u"Нет"), {}, S(u"2026-11-29 10:00:00"));

    const struct
    {
        const char* what;
        oh::View view;
        QString pair;
        QStringList ids;
    } cases[] = {
        {"all", oh::View::All, {}, {S(u"3"), S(u"2"), S(u"1"), S(u"5"), S(u"6")}},
        {"pair", oh::View::Pair, S(u"LTC/BTC"), {S(u"3"), S(u"1")}},
        {"cyrillic pair", oh::View::Pair, S(u"ЖЁЛТ/BTC"), {S(u"5")}},
        // As through the main connection: what windows-1251 lacks is bound as "?".
        {"pair with a letter windows-1251 lacks", oh::View::Pair, S(u"日/BTC"), {S(u"6")}},
        {"sold", oh::View::Sale, {}, {S(u"1")}},
        {"unsold", oh::View::NotSale, {}, {S(u"3"), S(u"2"), S(u"5"), S(u"6")}},
        {"pump", oh::View::Pump, {}, {S(u"2")}},
        // A crafted pair is a value, never part of the statement.
        {"crafted pair", oh::View::Pair, S(u"x' OR '1'='1"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orderIds(c.view, c.pair), c.ids);
    }
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// What marks b1 as emulated is its entry in VIRTUALORDERS; both orders otherwise sit side by side
// in ORDERBUY for the same pair and exchange.
TEST_F(OrderHistory, EachKindOfRunListsOnlyItsOwnOrders)
{
    row(S(u"1"), S(u"LTC/BTC"), S(u"Нет"));
    row(S(u"b1"), S(u"LTC/BTC"), S(u"Нет"), S(u"Нет"), {}, S(u"2026-12-02 10:00:00"));
    m_db.database().execute(S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, "
                              u"QUANTITY, STATE, PUMP, PLACED) values ('b1', 'LTC/BTC', '%1', 'buy', 'limit', "
                              u"'0.0035', '1', 'filled', 'false', '18.02.2021 10:00:00')")
                                .arg(m_birza));
    const struct
    {
        const char* what;
        bool running;
        bool emulation; // the run's mode while running, else [core] Emul
        QStringList ids;
    } cases[] = {
        {"stopped, the next start real", false, false, {S(u"1")}},
        {"stopped, the next start emulated", false, true, {S(u"b1")}},
        {"a real run", true, false, {S(u"1")}},
        {"an emulated run", true, true, {S(u"b1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BotRunning = c.running;
        // Set only while running, so the stopped case with emulation has to take its answer from
        // the setting alone.
        EmulationMode = c.running && c.emulation;
        // While the bot runs the setting is "false" even for the emulated run, so that case lists
        // b1 only if the run's own mode wins over the setting.
        SetConfValue(conf::section::core, conf::key::Emul, c.running || !c.emulation ? S(u"false") : S(u"true"));
        EXPECT_EQ(orderIds(oh::View::All), c.ids);
        EXPECT_EQ(orderIds(oh::View::Pair, S(u"LTC/BTC")), c.ids);
    }
    // The fixture's destructor does not restore these two, and a leftover emulated mode would
    // change which rows later reads list.
    EmulationMode = false;
    SetConfValue(conf::section::core, conf::key::Emul, S(u"false"));
}

// The history is read on a connection of its own beside the main one: it sees the main one's commits and never
// outlives it.
TEST_F(OrderHistory, HistoryConnectionSeesTheMainOnesCommitsAndGoesWithIt)
{
    fb::Database& main = m_db.dm().DBASELOCAL_BD;
    fb::Database& history = m_db.dm().DBASELOCAL_BD_WIN1251;
    row(S(u"1"), S(u"LTC/BTC"), S(u"Да"));
    EXPECT_EQ(orderIds(oh::View::All), QStringList{S(u"1")});
    // The first read is what has to leave this connection open; the checks below depend on it
    // being up before the main one commits and disconnects.
    EXPECT_TRUE(history.connected());

    // Order 2 is committed while the history connection is already open, so the next read finds it
    // only if it does not keep working from an older snapshot.
    ASSERT_TRUE(accessor::runStatement(TDM::Q::QueryADD, {.tag = S(u"test")},
                                       {S(u"insert into ORDERBUY (ORDERID, BIRZA, DATETIMELOCAL) "
                                          u"values ('2', :birza, '2026-12-05 10:00:00')")},
                                       [&](fb::Query& q) { q.setParam(u"birza", m_birza); }));
    EXPECT_EQ(orderIds(oh::View::All), (QStringList{S(u"2"), S(u"1")}));

    main.disconnect();
    // Nothing here closes the history connection by hand: disconnecting the main one must take it
    // down.
    EXPECT_FALSE(history.connected());
    main.connect();
    // Only the main connection was reopened, so this read has to bring the history connection back
    // by itself.
    EXPECT_EQ(orderIds(oh::View::All), (QStringList{S(u"2"), S(u"1")}));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

TEST_F(OrderHistory, TableShowsTheGridColumnsAndFindsAnUnreadableSale)
{
    row(S(u"1"), S(u"LTC/BTC"), S(u"Да"), S(u"Нет"), {}, S(u"2026-12-01 09:05:07"));
    row(S(u"2"), S(u"LTC/BTC"), S(u"Да"), S(u"Нет"), {}, S(u"2026-12-02 10:00:00"));
    // A sum that is no number leaves the sale without a result, although the row is marked as
    // sold.
    m_db.database().execute(S(u"update ORDERBUY set SUMM='abc' where ORDERID='2'"));
    std::optional<oh::Rows> rows = oh::readOrderBuy(oh::View::All, m_birza);
    ASSERT_TRUE(rows.has_value());

    // The rows are moved into the table, so they must not be read through the optional after this
    // call.
    const oh::Table table = oh::makeTable(std::move(*rows), {}, true);

    ASSERT_EQ(table.size(), 2);
    // Row 1 is the older order, since the rows arrive newest first and the table keeps that order.
    EXPECT_EQ(table.cellText(1, 2), S(u"1"));                 // ORDERID
    EXPECT_EQ(table.cellText(1, 4), S(u"01.12.26 09:05:07")); // DATETIMELOCAL
    EXPECT_EQ(table.cellText(1, 5), S(u"LTC/BTC"));
    // Order 2 comes first with its unreadable sum; order 1 follows with 0.0036 against 0.0035, a
    // profit. The first unreadable row therefore has index 0.
    EXPECT_EQ(table.outcomes, (QList<oh::Outcome>{oh::Outcome::Unreadable, oh::Outcome::Profit}));
    EXPECT_EQ(table.firstUnreadable, 0);
}

TEST_F(OrderHistory, TextColumnsReadBackAsStoredAtTheirFullWidth)
{
    // Cyrillic filling each column to its declared length, and Null beside an empty text.
    const auto filled = [](int length) { return QString(length, QChar(u'ж')).replace(0, 3, S(u"Ёё1")); };
    // Three characters replace three, so filled(100) is "Ёё1" followed by 97 letters and is still
    // exactly 100 long. A read that cut the text or counted bytes instead of characters would
    // return something else.
    const QString id = row(filled(100), filled(20), S(u"Да"));
    m_db.database().execute(S(u"update ORDERBUY set TYPERECORDS='%1', QUANTITY='%2', ORDERIDSELL='%3', SUMM=NULL, "
                              u"ORDERSELLS='', PUMP='Нет' where IDNUMBER=%4")
                                .arg(filled(30), S(u"0,5 шт."), filled(100), id));
    const std::optional<oh::Rows> rows = oh::readOrderBuy(oh::View::All, m_birza);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    // Finds the value by column name, so the test does not depend on the order in which the read
    // selects its columns.
    const auto value = [&](const char16_t* field) { return rows->values.at(0).at(rows->field(field)); };
    EXPECT_EQ(value(u"IDNUMBER"), id);
    EXPECT_EQ(value(u"ORDERID"), filled(100));
    EXPECT_EQ(value(u"ORDERIDSELL"), filled(100));
    EXPECT_EQ(value(u"VALUTNAYAPARA"), filled(20));
    EXPECT_EQ(value(u"TYPERECORDS"), filled(30));
    EXPECT_EQ(value(u"QUANTITY"), S(u"0,5 шт."));
    EXPECT_EQ(value(u"SELLYES"), S(u"Да"));
    EXPECT_EQ(value(u"PUMP"), S(u"Нет"));
    // A null QString equals an empty one in Qt, so this check and the next accept either form:
    // Null and empty text both read back as no text.
    EXPECT_EQ(value(u"SUMM"), QString());
    EXPECT_EQ(value(u"ORDERSELLS"), QString());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

TEST_F(OrderHistory, RowOutcomeFollowsTheSaleAndTheTrailingStop)
{
    // S7 is the one sell id with an active trailing stop; S1 and S8 stand for sells without one.
    const QStringList trailing = {S(u"S7")};
    const struct
    {
        const char* what;
        // The first value is the sold flag, the third the sell id sought in the trailing list, and
        // the last two the amounts compared. For a sold row 0.003499999 is 0.000000001 short of
        // 0.0035 and still counts as even, while 0.00349 is 0.00001 short and is a loss.
        oh::OutcomeFacts row;
        // With the colour off, the same S7 row that would be TrailingStop falls back to NotFilled.
        // An empty sold flag does so too, even with S7 in the list: the trailing outcome needs an
        // explicit "Нет".
        bool trailingColour;
        oh::Outcome outcome;
    } cases[] = {
        {"sold even", {S(u"Да"), S(u"Да"), S(u"S1"), S(u"0.0035"), S(u"0.0035")}, true, oh::Outcome::Profit},
        {"sold within rounding", {S(u"Да"), S(u"Да"), S(u"S1"), S(u"0.0035"), S(u"0.003499999")}, true,
         oh::Outcome::Profit},
        {"sold below", {S(u"Да"), S(u"Да"), S(u"S1"), S(u"0.0035"), S(u"0.00349"), }, true, oh::Outcome::Loss},
        {"sold, comma", {S(u"Да"), S(u"Да"), S(u"S1"), S(u"0,0035"), S(u"0,0036")}, true, oh::Outcome::Profit},
        {"sold, no amount", {S(u"Да"), S(u"Да"), S(u"S1"), S(u"0.0035"), {}}, true, oh::Outcome::Unreadable},
        {"trailing", {S(u"Нет"), S(u"Да"), S(u"S7"), S(u"0.0035"), {}}, true, oh::Outcome::TrailingStop},
        {"trailing colour off", {S(u"Нет"), S(u"Да"), S(u"S7"), S(u"0.0035"), {}}, false, oh::Outcome::NotFilled},
        {"no trailing stop", {S(u"Нет"), S(u"Да"), S(u"S8"), S(u"0.0035"), {}}, true, oh::Outcome::NotFilled},
        {"unsold, sold flag empty", {{}, S(u"Да"), S(u"S7"), S(u"0.0035"), {}}, true, oh::Outcome::NotFilled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(oh::rowOutcome(c.row, trailing, c.trailingColour), c.outcome);
    }
}

TEST_F(OrderHistory, BulkDeletesWaitForAStoppedBotAndAskFirst)
{
    // From the rows inserted below, "unsold" removes row 2, "pair" removes row 1, and "all"
    // removes rows 1 to 3.
    const struct
    {
        const char* what;
        std::function<oh::Result()> command;
        int left; // rows of the four below left after a Yes (the fourth is another exchange's)
    } cases[] = {
        {"unsold", [&] { return oh::deleteUnsold(m_birza); }, 3},
        {"pair", [&] { return oh::deletePairRows(S(u"LTC/BTC"), m_birza); }, 3},
        {"all", [&] { return oh::deleteAllRows(4, m_birza); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.database().execute(S(u"delete from ORDERBUY"));
        row(S(u"1"), S(u"LTC/BTC"), S(u"Да"));
        row(S(u"2"), S(u"ETH/BTC"), S(u"Нет"));
        row(S(u"3"), S(u"ETH/BTC"), S(u"Да"));
        row(S(u"4"), S(u"ETH/BTC"), S(u"Да"), S(u"Нет"), S(u"YOBIT"));
        // The fixture writes SELL as 'Да' for every row, so the unsold row needs this update to
        // say 'Нет' in both SELL and SELLYES.
        m_db.database().execute(S(u"update ORDERBUY set SELL='Нет' where ORDERID='2'"));

        BotRunning = true;
        m_ui.clear();
        EXPECT_EQ(c.command(), oh::Result::Refused);
        // The list holds the error box and nothing else, so a running bot is refused before any
        // question is asked.
        EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот")});
        EXPECT_EQ(rowCount(), 4);

        BotRunning = false;
        m_ui.clear();
        // No answer is queued, and the recorded interface then answers No; the rows must survive
        // that.
        EXPECT_EQ(c.command(), oh::Result::Declined);
        EXPECT_EQ(rowCount(), 4);
        m_ui.queueAnswer(true);
        EXPECT_EQ(c.command(), oh::Result::Done);
        EXPECT_EQ(rowCount(), c.left);
    }
    // An empty history: clearing it does nothing, not even ask.
    m_ui.clear();
    EXPECT_EQ(oh::deleteAllRows(0, m_birza), oh::Result::Refused);
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(OrderHistory, RowWithAnOpenBuyIsCancelledFirstAndKeptWhenTheCancelFails)
{
    const struct
    {
        const char* what;
        ExchangeDialect dialect;
        bool refuse;
        int left;
        QString box;
    } cases[] = {
        {"cancelled", ExchangeDialect::Exmo, false, 0, {}},
        // YoBit refuses the cancel and still shows the order open: the row stays and names the order.
        {"refused", ExchangeDialect::Yobit, true, 1, S(u"messageBox|Ошибка|Не удалось отменить ордер 501")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exchange(c.dialect);
        // Rows and reads take their exchange from m_birza, so it has to follow the switch made
        // just above.
        m_birza = name(c.dialect);
        m_db.database().execute(S(u"delete from ORDERBUY"));
        m_db.database().execute(S(u"delete from OPENORDERS"));
        addOpenOrder("501");
        // The same order is entered twice, on the fake exchange and here in the local list of open
        // orders, as a buy under the row's order id.
        m_db.database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) "
                                  u"values ('501', 'LTC/BTC', 'buy', '0.0035', '%1')")
                                    .arg(m_birza));
        const QString id = row(S(u"501"), S(u"LTC/BTC"), S(u"Нет"));
        if (c.refuse)
            m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"501"}; });
        m_ui.clear();
        m_ui.queueAnswer(true);

        oh::deleteRow({id, S(u"501"), S(u"LTC/BTC"), S(u"Нет")}, 1, m_birza);

        EXPECT_EQ(m_ui.calls().value(0),
                  S(u"askYesNo|Подтверждение|На бирже стоит ордер на покупку он будет отменен\rВы точно хотите "
                    u"удалить строку %1?")
                      .arg(id));
        EXPECT_EQ(rowCount(), c.left);
        // value(1) gives an empty string when there was no second call, so the empty box of the
        // first case means the question was all the user saw.
        EXPECT_EQ(m_ui.calls().value(1), c.box);
        // Asks the fake exchange itself: the row may be gone only if the order is cancelled, and
        // must remain while the order is open.
        EXPECT_EQ(testsupport::fakeStatus(*m_fake, "501"), c.refuse ? S(u"open") : S(u"cancelled"));
    }
}

TEST_F(OrderHistory, RowDeletedForGoodIsSetAsideNeverToBeBooked)
{
    const QString id = row(S(u"601"), S(u"LTC/BTC"), S(u"Нет"), S(u"Да"));
    // The pump order has a second record in this table, and the command must remove it along with
    // the history row.
    m_db.database().execute(
        S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA) values ('601', 'LTC/BTC', '%1')").arg(m_birza));
    m_ui.queueAnswer(true);

    EXPECT_EQ(oh::deleteRowNotBooked({id, S(u"601"), S(u"LTC/BTC"), S(u"Да")}, 1, m_birza), oh::Result::Done);

    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(m_db.database().scalar(S(u"select count(*) from ORDERBUYPUMP")), S(u"0"));
    // The order id is kept with ORDER_NOT_ADD set to TRUE, which is the lasting trace of the
    // deletion once both rows are gone.
    EXPECT_EQ(testsupport::queryRows(m_db.database().admin(),
                                     S(u"select ORDERID, ORDER_NOT_ADD from TRASH_ORDERS where BIRZA = :p"), m_birza),
              QStringList{S(u"601|TRUE")});
    const QString box = m_ui.calls().value(1);
    // Only the beginning is compared, because the text after the opening quotation mark is not
    // fixed by this test.
    EXPECT_TRUE(box.startsWith(S(u"messageBox|Информация|Ордер удален\r\r«"))) << box.toStdString();

    // A row booked without a buy id cannot be set aside.
    const QString bare = row({}, S(u"LTC/BTC"), S(u"Нет"));
    m_ui.clear();
    EXPECT_EQ(oh::deleteRowNotBooked({bare, {}, S(u"LTC/BTC"), S(u"Нет")}, 1, m_birza), oh::Result::Refused);
    // One box and no question: the missing order id is noticed before the user is asked, and the
    // row stays.
    EXPECT_EQ(m_ui.calls(),
              QStringList{S(u"messageBox|Ошибка|Cтроку невозможно удалить (строка добавлена без OrderID покупки)")});
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(OrderHistory, FailedDeleteShowsTheDataErrorBoxAndKeepsTheRow)
{
    const QString id = row(S(u"701"), S(u"LTC/BTC"), S(u"Нет"));
    // Makes the database itself reject the delete of this row, so the failure comes after the user
    // has already said Yes.
    testsupport::refuseRows(m_db.database(), S(u"delete"), S(u"ORDERBUY"), S(u"old.ORDERID = '701'"));
    m_ui.queueAnswer(true);

    EXPECT_EQ(oh::deleteRow({id, S(u"701"), S(u"LTC/BTC"), S(u"Нет")}, 1, m_birza), oh::Result::Failed);

    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(m_ui.calls().value(1),
              S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
}

TEST_F(OrderHistory, TrailingStopRemovalRestoresThePairsStopLoss)
{
    // The pair's ordinary stop loss is on at 2 percent with no fixed amount; the restored price is
    // worked out from this.
    m_db.database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSS, STOPLOSSPROCENT, STOPLOSSFIKS) "
                              u"values ('LTC/BTC', '%1', 'да', '2', '0')")
                                .arg(m_birza));
    row(S(u"801"), S(u"LTC/BTC"), S(u"Нет"));
    // There is no where clause, since the row above is the only one in the table. The trailing
    // stop is armed at 105 with its stop at 104.
    m_db.database().execute(
        S(u"update ORDERBUY set PRICE='100', ORDERIDSELL='S801', TRAILINGPRICE='105', STOPLOSS='104', "
          u"TYPERECORDS='ботом', TYPEPOSITION='long'"));

    BotRunning = true;
    EXPECT_EQ(oh::removeTrailingStop(S(u"LTC/BTC"), S(u"S801"), m_birza), oh::Result::Refused);
    BotRunning = false;
    m_ui.queueAnswer(true);
    EXPECT_EQ(oh::removeTrailingStop(S(u"LTC/BTC"), S(u"S801"), m_birza), oh::Result::Done);

    // The trailing price goes back to 0, and the stop loss becomes the buy price less the pair's 2
    // percent: 100 - 2 = 98, written with eight decimals.
    EXPECT_EQ(testsupport::queryRows(m_db.database().admin(), S(u"select TRAILINGPRICE, STOPLOSS from ORDERBUY")),
              QStringList{S(u"0|98.00000000")});
    // Call 0 is the refusal box from the attempt with the running bot, as the calls were not
    // cleared in between, so the question is call 1.
    EXPECT_EQ(m_ui.calls().value(1),
              S(u"askYesNo|Подтверждение|Вы точно хотите удалить активный TrailingStop?"));
}

TEST_F(OrderHistory, QuotationsComeFromTheFirst49)
{
    QStringList first49;
    for (int i = 1; i <= 49; ++i)
        first49.append(oh::movieQuote(i));
    // removeDuplicates returns how many entries it dropped, so 0 means the 49 texts all differ.
    EXPECT_EQ(first49.removeDuplicates(), 0);
    EXPECT_NE(oh::movieQuote(50), oh::movieQuote(51));
    // Numbers below and above the range share one fallback text, and the line before shows that 50
    // still has a text of its own.
    EXPECT_EQ(oh::movieQuote(0), oh::movieQuote(51));
    // The draw is random, so this is a strong hint rather than a proof: if 50 were drawn as often
    // as the others, 200 draws would miss it about once in 55 runs.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(first49.contains(oh::GetRandomMovieQuote()));
}

} // namespace
