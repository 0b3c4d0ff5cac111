// The open-orders table on a real database and the fake exchange: what a second sighting keeps, the short list,
// the realised deposit after each change, the clear, the check against the hidden grid, and the re-cancel of an
// order cancelled before.

#include "../exchanges/OrderTestFixture.h"

#include "FailureLines.h"
#include "LogAssert.h"
#include "RefuseRows.h"
#include "TextLiteral.h"
#include "database/Accessor.h"
#include "database/fb/Counters.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/log/OnceLines.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

const QString Pair = QStringLiteral("LTC/BTC");
const QString ResyncLine = QStringLiteral("Синхронизация текущих открытых ордеров");

class OpenOrdersTable : public OrderTest
{
protected:
    OpenOrdersTable()
    {
        installOpenOrdersTable();
        ActiveBirzaName.set(S(u"EXMO"));
        SLValutnayaParaTrade.set({S(u"BTC/USDT"), Pair});
        for (const char16_t* row : {u"'LTC/BTC', 'EXMO'", u"'BTC/USDT', 'EXMO'", u"'LTC/BTC', 'KUNA'"}) {
            m_db.database().execute(
                S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOREALISED) values (%1, '0')").arg(S(row)));
            // The orders the cases list by number are this folder's own: its bought rows name them.
            for (int id = 1; id <= 30; ++id)
                m_db.database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA) values ('%1', %2)")
                                            .arg(QString::number(id), S(row)));
        }
    }
    ~OpenOrdersTable() override
    {
        setOpenOrdersHooks({});
        setOpenOrdersDelHook({});
        SLValutnayaParaTrade.set({});
        HomeForm.SLOrderActiveShort.set({});
        HomeForm.SG.setRows({});
        TrashOrderRecancel = false;
        OpenOrdersResync = false;
    }

    static void add(const QString& id, const QString& type, const QString& amount, const QString& birza = S(u"EXMO"),
                    const QString& stopLoss = S(u"---"), const QString& time = S(u"01.02.2026 10:00:00"),
                    const QString& pair = Pair)
    {
        OpenOrdersAdd(id, time, pair, type, S(u"0.0035"), S(u"1"), amount, stopLoss, S(u"---"), birza);
    }
    QStringList rows(const QString& columns = S(u"ORDERID, DATETIME, TYPEORDER, AMOUNT, STOPLOSS, BIRZA"))
    {
        return testsupport::queryRows(m_db.database().admin(),
                                      S(u"select %1 from OPENORDERS order by IDNUMBER").arg(columns));
    }
    QString deposit(const QString& pair = Pair, const QString& birza = S(u"EXMO"))
    {
        return m_db.database().scalar(
            S(u"select DEPOREALISED from VALUTNAYAPARA where VALPAIR='%1' and BIRZA='%2'").arg(pair, birza));
    }
    void setDeposit(const QString& value)
    {
        m_db.database().execute(S(u"update VALUTNAYAPARA set DEPOREALISED='%1'").arg(value));
    }
    void ladderSell(const QString& id)
    {
        m_db.database().execute(
            S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, BIRZA) "
              u"values ('1', '%1', 'LTC/BTC', 'Нет', 'sell', 'EXMO')")
                .arg(id));
    }
    static QString shorts() { return HomeForm.SLOrderActiveShort.get().join(u','); }
};

// Each case acts on a fresh table and reports what it left; the texts compared are the rows, lists and deposits.
TEST_F(OpenOrdersTable, BookkeepingOfEachChange)
{
    struct Case
    {
        const char* what;
        std::function<QString()> run;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"a second sighting keeps the first time and type",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"1"), S(u"sell"), S(u"0.7"), S(u"EXMO"), S(u"---"), S(u"02.02.2026 11:00:00"));
             return rows().join(u';');
         },
         u"1|01.02.2026 10:00:00|buy|0.7|---|EXMO"},
        {"the stop-loss text takes the quote currency; a lone parenthesis stays",
         [this] {
             add(S(u"1"), S(u"sell"), S(u"1"), S(u"EXMO"), S(u"0.0030 (-0.5)"));
             add(S(u"2"), S(u"sell"), S(u"1"), S(u"EXMO"), S(u"0.0030 (-0.5"));
             return rows(S(u"STOPLOSS")).join(u';');
         },
         u"0.0030 (-0.5 BTC);0.0030 (-0.5"},
        {"a ladder sell seen three times stands three times; one delete takes one",
         [this] {
             ladderSell(S(u"7"));
             add(S(u"9"), S(u"sell"), S(u"1"));
             for (int i = 0; i < 3; ++i)
                 add(S(u"7"), S(u"sell"), S(u"1"));
             const QString before = shorts();
             OpenOrdersDel(S(u"7"), Pair, S(u"EXMO"));
             return before + u'/' + shorts() + u'/' + rows(S(u"ORDERID")).join(u',');
         },
         u"7,7,7/7,7/9"},
        {"the deposit follows every sighting: buys and sells",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"sell"), S(u"0.25"));
             return deposit();
         },
         u"0.75"},
        {"a buy deleted beyond the deposit leaves 0",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"5"));
             setDeposit(S(u"3"));
             OpenOrdersDel(S(u"1"), Pair, S(u"EXMO"));
             return deposit();
         },
         u"0"},
        {"a buy deleted lowers the deposit by its amount",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"buy"), S(u"0.25"));
             OpenOrdersDel(S(u"2"), Pair, S(u"EXMO"));
             return deposit();
         },
         u"0.5"},
        {"a sell deleted while a buy stays open leaves the buy's amount",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"sell"), S(u"0.7"));
             OpenOrdersDel(S(u"2"), Pair, S(u"EXMO"));
             return deposit();
         },
         u"0.5"},
        {"with SummOrdersBuy false only sells count",
         [this] {
             setConf(conf::section::core, conf::key::SummOrdersBuy, u"false");
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             const QString onlyBuys = deposit();
             add(S(u"2"), S(u"sell"), S(u"0.7"));
             return onlyBuys + u'/' + deposit();
         },
         u"0/0.7"},
        {"a delete takes the order's text ids with it",
         [this] {
             m_db.database().execute(S(u"insert into ORDERID_STRING (VALUTNAYAPARA, BIRZA, ORDERID, ORDERIDSTRING) "
                                       u"values ('LTC/BTC', 'EXMO', '1', 'c1')"));
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             OpenOrdersDel(S(u"1"), Pair, S(u"EXMO"));
             return m_db.database().scalar(S(u"select count(*) from ORDERID_STRING"));
         },
         u"0"},
        {"clearing every pair empties all exchanges but zeroes only the active one's deposits",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"buy"), S(u"0.5"), S(u"KUNA"));
             add(S(u"3"), S(u"buy"), S(u"0.5"), S(u"EXMO"), S(u"---"), S(u"01.02.2026 10:00:00"), S(u"BTC/USDT"));
             HomeForm.SLOrderActiveShort.set({S(u"5")});
             OpenOrdersClear({});
             return QString::number(rows().size()) + u'/' + deposit() + u'/' + deposit(S(u"BTC/USDT")) + u'/' +
                    deposit(Pair, S(u"KUNA")) + u'/' + shorts();
         },
         u"0/0/0/0.5/"},
        {"clearing a pair takes its rows of every exchange",
         [this] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"buy"), S(u"0.5"), S(u"KUNA"));
             add(S(u"3"), S(u"buy"), S(u"0.5"), S(u"EXMO"), S(u"---"), S(u"01.02.2026 10:00:00"), S(u"BTC/USDT"));
             OpenOrdersClear(Pair);
             return rows(S(u"ORDERID")).join(u',') + u'/' + deposit() + u'/' + deposit(S(u"BTC/USDT"));
         },
         u"3/0/0.5"},
        {"counts by type, of a pair or of the exchange",
         [] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"buy"), S(u"0.5"), S(u"EXMO"), S(u"---"), S(u"01.02.2026 10:00:00"), S(u"BTC/USDT"));
             add(S(u"3"), S(u"sell"), S(u"0.5"));
             add(S(u"4"), S(u"buy"), S(u"0.5"), S(u"KUNA"));
             return QStringList{QString::number(GetCountOrdersBirzaBD(Pair, S(u"buy"), S(u"EXMO"))),
                                QString::number(GetCountOrdersBirzaBD({}, S(u"buy"), S(u"EXMO"))),
                                QString::number(GetCountOpenOrdersValPair(Pair, S(u"EXMO"))),
                                GetOpenOrdersExist(S(u"4"), Pair, S(u"EXMO")) ? S(u"yes") : S(u"no")}
                 .join(u',');
         },
         u"1,2,2,no"},
        {"counts by type of a pair in a refresh's scope, read set-wise and following a write",
         [] {
             add(S(u"1"), S(u"buy"), S(u"0.5"));
             add(S(u"2"), S(u"buy"), S(u"0.5"), S(u"EXMO"), S(u"---"), S(u"01.02.2026 10:00:00"), S(u"BTC/USDT"));
             add(S(u"3"), S(u"sell"), S(u"0.5"));
             add(S(u"4"), S(u"buy"), S(u"0.5"), S(u"KUNA"));
             const accessor::PrefetchScope scope;
             const auto count = [](const QString& pair, const char16_t* type, const char16_t* birza = u"EXMO") {
                 return QString::number(GetCountOrdersBirzaBD(pair, S(type), S(birza)));
             };
             QStringList counts{count(Pair, u"buy"), count(Pair, u"sell"), count(S(u"BTC/USDT"), u"buy"),
                                count(S(u"BTC/USDT"), u"sell"), count(Pair, u"buy", u"KUNA")};
             // Read once: the next pairs' counts run no statement.
             const std::uint64_t before = fb::counters().statements;
             counts << count(S(u"BTC/USDT"), u"buy") + count(Pair, u"sell");
             counts << QString::number(fb::counters().statements - before);
             add(S(u"5"), S(u"buy"), S(u"0.5"));
             counts << count(Pair, u"buy");
             return counts.join(u',');
         },
         u"1,1,1,0,1,11,0,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.database().execute(S(u"delete from OPENORDERS"));
        m_db.database().execute(S(u"delete from ORDERBUYSHORT"));
        setDeposit(S(u"0"));
        HomeForm.SLOrderActiveShort.set({});
        setConf(conf::section::core, conf::key::SummOrdersBuy, u"true");
        EXPECT_EQ(c.run(), S(c.expected));
    }
}

// A difference resynchronises. Fewer orders at the exchange than in the table is an order that filled (or was
// cancelled) before the table followed, as after 12 of 17 ordinary fills: no error. More at the exchange is one, told
// when it begins, not again at the next pass while the counts stay.
TEST_F(OpenOrdersTable, GridCheckResynchronisesOnlyOnADifference)
{
    using Row = OpenOrdersWorkTable::Row;
    const Row header{};
    const Row ltc{S(u"1"), S(u"t"), S(u"LTC_BTC"), S(u"buy")};
    const Row usdt{S(u"2"), S(u"t"), S(u"BTC_USDT"), S(u"buy")};
    const QString difference = S(u"ОШИБКА! По валютной паре LTC/BTC идет расхождение в открытых ордерх между БД и "
                                 u"биржей. Будет сделана проверка открытых ордеров.");
    struct Case
    {
        const char* what;
        int tableRows;
        QVector<Row> grid;
        QStringList first;  // the lines of the first check
        QStringList second; // and of the next pass's, the grid as before
    };
    const Case cases[] = {
        {"no rows in the table: never", 0, {header, ltc, ltc}, {}, {}},
        {"as many rows as the grid", 2, {header, ltc, usdt, ltc}, {}, {}},
        {"fewer grid rows of the pair: an order filled", 1, {header, usdt, usdt}, {ResyncLine}, {ResyncLine}},
        {"more grid rows of the pair", 1, {header, ltc, ltc}, {difference, ResyncLine}, {ResyncLine}},
    };
    exchange(ExchangeDialect::Exmo);
    addOpenOrder("77");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oncelines::beginPeriod();
        m_db.database().execute(S(u"delete from OPENORDERS"));
        for (int i = 0; i < c.tableRows; ++i)
            add(QString::number(i + 1), S(u"buy"), S(u"0.5"));
        for (const QStringList* expected : {&c.first, &c.second}) {
            HomeForm.SG.setRows(c.grid);
            const qsizetype linesBefore = testsupport::dayLogTexts().size();

            CheckOpenOrdersDBAndGrid(Pair, S(u"EXMO"));

            EXPECT_EQ(testsupport::dayLogTexts().mid(linesBefore), *expected);
            EXPECT_FALSE(OpenOrdersResync.load());
        }
        // A resynchronisation clears the table and takes the exchange's copy again.
        if (c.first.isEmpty()) {
            EXPECT_EQ(rows(S(u"ORDERID")).size(), c.tableRows);
        } else {
            EXPECT_EQ(rows(S(u"ORDERID")), QStringList{S(u"77")});
        }
    }
}

// In emulation the virtual book is the exchange: a table row whose virtual order filled or was cancelled leaves as the
// program's own fill does, with no difference logged; an order the book still has open, or a real one, still counts.
TEST_F(OpenOrdersTable, GridCheckInEmulationTakesTheVirtualBooksClosedOrdersAsGone)
{
    using Row = OpenOrdersWorkTable::Row;
    const Row header{};
    const Row open{S(u"b2"), S(u"t"), S(u"LTC_BTC"), S(u"buy")};
    struct Case
    {
        const char* what;
        QStringList states; // of b1 and b2 in the book
        bool resync;
        QStringList left;
    };
    const Case cases[] = {
        {"b1 filled", {S(u"filled"), S(u"open")}, false, {S(u"b2")}},
        {"b1 cancelled", {S(u"cancelled"), S(u"open")}, false, {S(u"b2")}},
        // The copy taken again holds the book's open orders beside the exchange's own.
        {"b1 still open in the book", {S(u"open"), S(u"open")}, true, {S(u"b1"), S(u"b2"), S(u"77")}},
    };
    exchange(ExchangeDialect::Exmo);
    addOpenOrder("77");
    EmulationMode = true;
    struct Off
    {
        ~Off() { EmulationMode = false; }
    } off;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.database().execute(S(u"delete from OPENORDERS"));
        m_db.database().execute(S(u"delete from VIRTUALORDERS"));
        for (int i = 0; i < 2; ++i) {
            const QString id = S(u"b%1").arg(i + 1);
            add(id, S(u"buy"), S(u"0.5"));
            m_db.database().execute(
                S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, QUANTITY, STATE, "
                  u"PUMP, PLACED) values ('%1', 'LTC/BTC', 'EXMO', 'buy', 'limit', '0.0035', '1', '%2', 'FALSE', "
                  u"'2026-02-01 10:00:00')")
                    .arg(id, c.states.at(i)));
        }
        HomeForm.SG.setRows({header, open});
        const qsizetype linesBefore = testsupport::dayLogTexts().size();

        CheckOpenOrdersDBAndGrid(Pair, S(u"EXMO"));

        const QStringList lines = testsupport::dayLogTexts().mid(linesBefore);
        // Fewer orders listed than in the table is no error, resynchronised or not.
        EXPECT_TRUE(lines.filter(S(u"ОШИБКА")).isEmpty()) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.contains(ResyncLine), c.resync) << lines.join(u'\n').toStdString();
        EXPECT_EQ(rows(S(u"ORDERID")), c.left);
    }
}

TEST_F(OpenOrdersTable, ListedTrashOrderIsCancelledAgainAndTheCopyTakenAnew)
{
    const QString listedLine = S(u"ОШИБКА! По валютной паре LTC/BTC в открытых ордерах имеется ордер 900, который "
                                 u"ранее был отменен. Повторная отмена ордера");
    struct Case
    {
        const char* what;
        const char16_t* birza;
        int failingCancels; // cancel requests that fail
        QStringList left;   // OPENORDERS ids afterwards
        int resendLines;
        bool reRead; // the exchange was asked for its open orders
    };
    const Case cases[] = {
        // Cancelled, its row deleted by the cancel; the fresh copy holds the other order only, and the sighting
        // that found it is stored last, as every sighting is, until the next copy.
        {"cancelled", u"EXMO", 0, {S(u"901"), S(u"900")}, 0, true},
        // The cancel never goes through and the exchange keeps listing the order: ten resends, one fresh copy that
        // stores the order and cancels nothing, and the routine ends.
        {"cancel keeps failing", u"EXMO", 1000, {S(u"900"), S(u"901")}, 10, true},
        // No request exists for the exchange: the cancel fails at once and no copy is asked for.
        {"outside the five", u"FOO", 0, {S(u"900")}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchange(ExchangeDialect::Exmo);
        addOpenOrder("900");
        addOpenOrder("901");
        if (c.failingCancels > 0)
            m_fake->failNext("/v1/order_cancel", c.failingCancels, testsupport::FakeFault{});
        m_db.database().execute(S(u"delete from OPENORDERS"));
        m_db.database().execute(S(u"delete from TRASH_ORDERS"));
        m_db.database().execute(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_EXECUTED) values "
                                  u"('LTC/BTC', '%1', '900', 'FALSE')")
                                    .arg(S(c.birza)));
        const qsizetype linesBefore = testsupport::dayLogTexts().size();
        CountErrorAPI = 0;

        add(S(u"900"), S(u"buy"), S(u"0.5"), S(c.birza));

        const QStringList lines = testsupport::dayLogTexts().mid(linesBefore);
        EXPECT_EQ(lines.count(listedLine), 1);
        EXPECT_EQ(lines.count(ResyncLine), 1);
        int resends = 0;
        for (const QString& line : lines)
            resends += line.startsWith(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ") ? 1 : 0;
        EXPECT_EQ(resends, c.resendLines);
        EXPECT_EQ(rows(S(u"ORDERID")), c.left);
        EXPECT_EQ(m_fake->requestsTo("/v1/user_open_orders").empty(), !c.reRead);
        EXPECT_FALSE(TrashOrderRecancel.load());
        EXPECT_FALSE(OpenOrdersResync.load());
    }
}

// Each run begins with the clear: its rows and the deposit they engage go in one commit, or neither does.
TEST_F(OpenOrdersTable, TheClearTakesTheRowsAndTheirDepositInOneCommitOrNeither)
{
    // Made before the first clear prepares its statements: a deposit of 0.7 refuses the clear's "0".
    testsupport::refuseRows(m_db.database(), S(u"update"), S(u"VALUTNAYAPARA"),
                            S(u"old.DEPOREALISED = '0.7' and new.DEPOREALISED = '0'"));
    add(S(u"1"), S(u"buy"), S(u"0.7"));
    setDeposit(S(u"0.7"));
    HomeForm.SLOrderActiveShort.set({S(u"1")});
    OpenOrdersClear({});
    EXPECT_EQ(rows(S(u"ORDERID")), QStringList{S(u"1")});
    EXPECT_EQ(deposit(), S(u"0.7"));
    EXPECT_EQ(shorts(), S(u"1"));

    setDeposit(S(u"0.5"));
    const std::uint64_t commits = fb::counters().writeCommits;
    OpenOrdersClear({});
    EXPECT_EQ(fb::counters().writeCommits, commits + 1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(deposit(), S(u"0"));
    EXPECT_EQ(shorts(), S(u""));
}

TEST_F(OpenOrdersTable, FailedStatementsStopTheirRoutine)
{
    add(S(u"1"), S(u"buy"), S(u"0.5"));
    HomeForm.SLOrderActiveShort.set({S(u"1")});
    m_db.database().execute(S(u"alter table OPENORDERS drop TYPEORDER"));
    const qsizetype linesBefore = testsupport::dayLogTexts().size();

    EXPECT_EQ(GetCountOrdersBirzaBD(Pair, S(u"buy"), S(u"EXMO")), 0);
    EXPECT_EQ(GetCountOrdersBirzaBD({}, S(u"buy"), S(u"EXMO")), 0);
    OpenOrdersAdd(S(u"2"), S(u"01.02.2026 10:00:00"), Pair, S(u"buy"), S(u"1"), S(u"1"), S(u"1"), S(u"---"), S(u"---"),
                  S(u"EXMO"));
    m_db.database().execute(S(u"create exception E_NO_DELETE 'no delete'"));
    m_db.database().execute(
        S(u"create trigger OPENORDERS_NO_DELETE for OPENORDERS before delete as begin exception E_NO_DELETE; end"));
    OpenOrdersClear({});

    // The count writes its detail line alone and answers 0; the clear as well, and keeps the short list.
    testsupport::expectFailureLines(testsupport::dayLogTexts().mid(linesBefore),
                                    {tradingtest::detailLine({}, S(u"функция: GetCountOrdersBirzaBD")),
                                     tradingtest::detailLine({}, S(u"функция: GetCountOrdersBirzaBD")),
                                     tradingtest::summaryLine({}),
                                     tradingtest::detailLine({}, S(u"процедура: OpenOrdersAdd")),
                                     tradingtest::detailLine({}, S(u"процедура: OpenOrdersClear"))});
    EXPECT_EQ(rows(S(u"ORDERID")), QStringList{S(u"1")});
    EXPECT_EQ(shorts(), S(u"1"));
    EXPECT_EQ(deposit(), S(u"0.5"));
}

// An EXMO answer with `count` sells of the pair, ids 1 to count.
QString exmoSells(int count)
{
    QStringList orders;
    for (int i = 1; i <= count; ++i)
        orders << S(u"{\"order_id\":\"%1\",\"client_id\":\"0\",\"created\":\"1600000000\",\"type\":\"sell\","
                    u"\"pair\":\"LTC_BTC\",\"quantity\":\"1\",\"price\":\"0.004\",\"amount\":\"0.004\"}")
                      .arg(i);
    return S(u"{\"LTC_BTC\":[%1]}").arg(orders.join(u','));
}

TEST_F(OpenOrdersTable, ARefreshReadsItsRowsSetWiseHoweverManyOrdersItLists)
{
    // What a refresh asks of each order and its pair is read for all orders at once: the statements of a refresh
    // that finds its orders stored do not grow with them, and it keeps what the order-by-order reads gave.
    ladderSell(S(u"2"));
    std::map<int, std::uint64_t> statements;
    std::map<int, std::uint64_t> fillTransactions;
    for (const int count : {3, 30}) {
        SCOPED_TRACE(count);
        m_db.database().execute(S(u"delete from OPENORDERS"));
        HomeForm.SLOrderActiveShort.set({});
        setDeposit(S(u"0"));
        const QString answer = exmoSells(count);
        const std::uint64_t started = fb::counters().transactions;
        ParsingUserOpenOrders(answer, S(u"EXMO"), true);
        fillTransactions[count] = fb::counters().transactions - started;
        const QStringList stored = rows(S(u"ORDERID, TYPEORDER, PRICE, QUANTITY, AMOUNT, STOPLOSS, TRAILINGSTOP"));
        ASSERT_EQ(stored.size(), count);
        const QString deposited = deposit();
        EXPECT_NE(deposited, S(u"0")) << "the sells engage the deposit";
        EXPECT_EQ(shorts(), S(u"2")) << "the ladder sell among them";

        const std::uint64_t before = fb::counters().statements;
        ParsingUserOpenOrders(answer, S(u"EXMO"), true);
        statements[count] = fb::counters().statements - before;
        EXPECT_EQ(rows(S(u"ORDERID, TYPEORDER, PRICE, QUANTITY, AMOUNT, STOPLOSS, TRAILINGSTOP")), stored);
        EXPECT_EQ(deposit(), deposited);
        EXPECT_EQ(shorts(), S(u"2,2")) << "each sighting of the ladder sell lists it";
    }
    EXPECT_EQ(statements[30], statements[3]);
    EXPECT_LE(statements[3], 20u);
    // Filling the empty table writes the rows in one transaction and the deposits in one more, however many.
    EXPECT_LE(fillTransactions[30], fillTransactions[3]);
    EXPECT_LE(fillTransactions[3], 4u);
}

TEST_F(OpenOrdersTable, ARepeatedRefreshKeepsEachDepositEqualToItsOrders)
{
    // A refresh that meets its orders as stored need not look at the deposits again, but must whenever anything
    // wrote the orders or the deposits since, or the setting changed.
    const std::vector<OpenOrderValues> orders{
        {S(u"1"), S(u"01.02.2026 10:00:00"), Pair, S(u"buy"), S(u"0.0035"), S(u"1"), S(u"0.5"), S(u"---"), S(u"---")},
        {S(u"2"), S(u"01.02.2026 10:00:00"), S(u"BTC/USDT"), S(u"sell"), S(u"0.0035"), S(u"1"), S(u"0.25"), S(u"---"),
         S(u"---")}};
    const auto deposits = [this] { return deposit() + u'/' + deposit(S(u"BTC/USDT")); };
    struct Case
    {
        const char* what;
        std::function<void()> between;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"nothing in between", [] {}, u"0.5/0.25"},
        {"a deposit the program wrote",
         [] {
             DepoReleasedSet({{Pair, 7.0}}, S(u"EXMO"));
         },
         u"0.5/0.25"},
        {"a deposit another connection wrote", [this] { setDeposit(S(u"9")); }, u"0.5/0.25"},
        {"an order row the answer does not list",
         [this] {
             m_db.database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) "
                                       u"values ('3', 'LTC/BTC', 'sell', '1', 'EXMO')"));
         },
         u"1.5/0.25"},
        {"the buys no longer counted", [this] { setConf(conf::section::core, conf::key::SummOrdersBuy, u"false"); },
         u"0/0.25"},
        {"another exchange's deposits stored in between",
         [] {
             OpenOrdersAdd(S(u"4"), S(u"01.02.2026 10:00:00"), Pair, S(u"buy"), S(u"1"), S(u"1"), S(u"2"), S(u"---"),
                           S(u"---"), S(u"KUNA"));
         },
         u"0.5/0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.database().execute(S(u"delete from OPENORDERS"));
        setDeposit(S(u"0"));
        setConf(conf::section::core, conf::key::SummOrdersBuy, u"true");
        OpenOrdersStore(orders, S(u"EXMO"));
        OpenOrdersStore(orders, S(u"EXMO"));
        ASSERT_EQ(deposits(), S(u"0.5/0.25"));
        c.between();
        OpenOrdersStore(orders, S(u"EXMO"));
        EXPECT_EQ(deposits(), S(c.expected));
    }

    // With everything as stored, a refresh of the whole answer runs no statement at all.
    const QString answer = exmoSells(30);
    for (int i = 0; i < 2; ++i)
        ParsingUserOpenOrders(answer, S(u"EXMO"), true);
    const std::uint64_t before = fb::counters().statements;
    ParsingUserOpenOrders(answer, S(u"EXMO"), true);
    EXPECT_EQ(fb::counters().statements - before, 0u);
}

// A second program folder on the same account lists the first one's orders too: they are stored and shown, but only
// the orders one of this folder's rows names (a buy, its sell, a ladder, a pump or a minimal sell) take deposit.
TEST_F(OpenOrdersTable, OrdersThisFolderDidNotPlaceAreListedButTakeNoDeposit)
{
    m_db.database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, ORDERIDSELL) "
                              u"values ('b1', 'LTC/BTC', 'EXMO', 's1')"));
    ladderSell(S(u"l1"));
    m_db.database().execute(
        S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, BIRZA) values ('m1', 'LTC/BTC', 'EXMO')"));
    m_db.database().execute(S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, ORDERIDSELL) "
                              u"values ('p1', 'LTC/BTC', 'EXMO', 'ps1')"));
    m_db.database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA) values ('k1', 'LTC/BTC', 'KUNA')"));
    const struct Case
    {
        const char16_t* id;
        const char16_t* type;
        bool own;
    } cases[] = {
        {u"b1", u"buy", true},   {u"s1", u"sell", true},   {u"l1", u"sell", true},  {u"m1", u"sell", true},
        {u"ps1", u"sell", true}, {u"x1", u"sell", false}, {u"x2", u"buy", false},
        {u"k1", u"sell", false}, // another exchange's row names it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString());
        m_db.database().execute(S(u"delete from OPENORDERS"));
        setDeposit(S(u"0"));
        add(S(c.id), S(c.type), S(u"0.5"));
        EXPECT_EQ(rows(S(u"ORDERID")), QStringList{S(c.id)}) << "listed for the user either way";
        EXPECT_EQ(deposit(), c.own ? S(u"0.5") : S(u"0"));
        EXPECT_EQ(GetQuantityOpenOrders(Pair, S(u"EXMO")), c.own ? 0.5 : 0.0);
    }
}

} // namespace
