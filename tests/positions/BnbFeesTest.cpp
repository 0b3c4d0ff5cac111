// The BNB fee bookkeeping against the fake exchange's trade list: per order only its own BNB fills are summed, an
// order not listed yet stays open, a failed or unreadable answer stores nothing, and the look-up and clear; and the
// recording of each placed order while fees are paid in BNB.

#include "../exchanges/OrderTestFixture.h"

#include <gtest/gtest.h>

#include <QtCore/qfile.h>
#include <QtCore/qregularexpression.h>

#include "../trading/FailureLines.h"
#include "LogAssert.h"
#include "SilentEcho.h"
#include "TextLiteral.h"
#include "positions/BnbFees.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/InternetCheck.h"
#include "services/views/WindowCommand.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::FakeFill;
using testsupport::FakeOrder;
using testsupport::S;

const QString Pair = QStringLiteral("LTC/BTC");

// Price and quantity are fixed because the tests vary only what the fee sum depends on: the trade
// id, the fee, its asset and the time.
FakeFill fill(const char* id, const char* fee, long long time, const char* asset = "BNB")
{
    FakeFill f;
    f.id = id;
    f.price = "0.1";
    f.quantity = "1";
    f.fee = fee;
    f.time = time;
    f.feeAsset = asset;
    return f;
}

// Sets the fee table against the fake's trade list. record() writes rows straight into the table,
// fills() gives the exchange an order with its trades, and fees() reads the table back, so a test
// sees just what the routine between them changed.
class BnbFees : public OrderTest
{
protected:
    BnbFees() : fake(exchange(ExchangeDialect::Binance)) {}

    // An empty fee is stored as NULL, which means not known yet. That differs from a stored zero:
    // the routine looks again for the first and leaves the second alone.
    void record(const QString& orderId, const QString& fee = {})
    {
        m_db.database().execute(S(u"insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, "
                                  u"BNBKOMISSIYA) values ('") +
                                orderId + S(u"', '") + Pair + S(u"', 'BINANCE', 'sell', ") +
                                (fee.isEmpty() ? S(u"NULL") : S(u"'") + fee + S(u"'")) + S(u")"));
    }
    // Each call appends a new filled LTC/BTC sale and never alters an earlier one, so an order's
    // fills have to be given in one list.
    void fills(const std::string& orderId, std::vector<FakeFill> list)
    {
        fake.edit([&](testsupport::FakeState& state) {
            FakeOrder order;
            order.id = orderId;
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "0.1";
            order.quantity = "1";
            order.status = "filled";
            order.fills = std::move(list);
            state.orders.push_back(order);
        });
    }
    // ORDERID=fee (NULL as "null") of every row, by ORDERID.
    QStringList fees()
    {
        return testsupport::queryRows(m_db.database().admin(),
                                      S(u"select ORDERID||'='||coalesce(BNBKOMISSIYA,'null') from "
                                        u"BINANCE_KOMISSIYA_BNB order by ORDERID"));
    }

    testsupport::FakeExchange& fake;
};

// Five rows are open and one already has its fee. A single request must settle every open order
// the list contains, matching fills by the whole order id, and the later calls show which rows
// still count as open.
TEST_F(BnbFees, SumsOnlyEachOrdersOwnBnbFills)
{
    for (const char* id : {"123", "1234", "55", "77", "88"})
        record(QString::fromLatin1(id));
    record(S(u"99"), S(u"0.5")); // known already: not looked at again
    fills("123", {fill("900", "0.00010000", 1), fill("901", "0.00005000", 1)});
    // Order 1234 contains "123"; trade 123 and a time with 123 in it belong to other orders.
    fills("1234", {fill("902", "0.00100000", 1230)});
    fills("55", {fill("123", "0.00000007", 123)});
    // A fee paid in USDT adds nothing to the BNB sum, but the order has been found, so its result
    // is a known zero and not NULL.
    fills("77", {fill("903", "0.3", 1, "USDT")});
    // The exchange reports 0.7 for an order stored with 0.5; the stored value must win because the
    // row is not open.
    fills("99", {fill("904", "0.7", 1)});
    // Order 88 has no fill listed yet.

    ParsingKomissiyaBNB(Pair);

    // For order 123 the sum is 0.00010000 + 0.00005000 = 0.00015000, written with eight decimals.
    EXPECT_EQ(fees(), (QStringList{S(u"123=0.00015000"), S(u"1234=0.00100000"), S(u"55=0.00000007"),
                                   S(u"77=0.00000000"), S(u"88=null"), S(u"99=0.5")}));
    // One request serves all the open orders of the pair, not one request for each.
    EXPECT_EQ(fake.requestsTo("/api/v3/myTrades").size(), 1u);

    // The open order is looked for again next time; nothing open, no request.
    fills("88", {fill("905", "0.00000100", 2)});
    ParsingKomissiyaBNB(Pair);
    EXPECT_TRUE(fees().contains(S(u"88=0.00000100")));
    fake.clearRequests();
    // Order 77's stored zero counts as known here; if it were taken for a missing fee, this call
    // would send a request.
    ParsingKomissiyaBNB(Pair);
    EXPECT_TRUE(fake.requestsTo("/api/v3/myTrades").empty());

    // The look-up: a stored fee, an empty id without a query, and the export's reading of a cleared fee.
    EXPECT_DOUBLE_EQ(GetBNBKomissiyaOrder(S(u"123"), Pair), 0.00015);
    EXPECT_DOUBLE_EQ(GetBNBKomissiyaOrder(QString(), Pair), 0);
    // An order without a row gives 0, the same number as an order whose fee is NULL, so the
    // look-up alone cannot tell them apart.
    EXPECT_DOUBLE_EQ(GetBNBKomissiyaOrder(S(u"404"), Pair), 0);
    ClearBNBKomissiya();
    for (const QString& row : fees())
        EXPECT_TRUE(row.endsWith(S(u"=null"))) << row.toStdString();
    EXPECT_DOUBLE_EQ(GetBNBKomissiyaOrder(S(u"123"), Pair), 0);
    // Clearing empties the fee but keeps the row, so the order is still found as recorded.
    EXPECT_TRUE(GetExistOrderIdKomissiyaBinanceBNB(Pair, S(u"BINANCE"), S(u"123")));
    EXPECT_FALSE(GetExistOrderIdKomissiyaBinanceBNB(Pair, S(u"EXMO"), S(u"123")));
    // "12" is only the beginning of the recorded "123"; the id must match as a whole.
    EXPECT_FALSE(GetExistOrderIdKomissiyaBinanceBNB(Pair, S(u"BINANCE"), S(u"12")));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
}

// Separates failures that are resent from an answer that arrives but cannot be used. An error
// status is tried up to ten times, while a status 200 whose body is no list ends the fetch after
// one request.
TEST_F(BnbFees, AFailedOrUnreadableAnswerStoresNothing)
{
    record(S(u"123"));
    fills("123", {fill("900", "0.00010000", 1)});
    const struct Case
    {
        const char* what;
        int failures;     // failed tries of the request in a row
        std::string body; // of each failure
        int statusCode;
        // With ten failures the tenth request is the last, yet it too writes a resend line, so
        // both counts are 10. With one failure the second request succeeds: two tries, one line.
        std::size_t tries; // requests the routine makes
        int resendLines;
        QString stored;
    } cases[] = {
        {"gives up after the resends", 10, "bad gateway", 502, 10, 10, S(u"123=null")},
        {"a resend that succeeds", 1, "{\"code\":-1021,\"msg\":\"late\"}", 400, 2, 1, S(u"123=0.00010000")},
        {"an answer that is no list", 1, "{\"a\":1}", 200, 1, 0, S(u"123=null")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The successful resend stores a fee; without this reset the next case would have no open
        // order and would send no request.
        m_db.database().execute(S(u"update BINANCE_KOMISSIYA_BNB set BNBKOMISSIYA=NULL"));
        fake.clearRequests();
        QFile::remove(testsupport::dayLogPath());
        fake.failNext("/api/v3/myTrades", c.failures, {FakeFault::Kind::Status, c.statusCode, c.body, {}});
        ParsingKomissiyaBNB(Pair);
        EXPECT_EQ(fees(), QStringList{c.stored});
        EXPECT_EQ(fake.requestsTo("/api/v3/myTrades").size(), c.tries);
        EXPECT_EQ(testsupport::dayLogTexts()
                      .filter(S(u"ОШИБКА API! Отправка повторного запроса...(ParsingKomissiyaBNB)"))
                      .size(),
                  c.resendLines);
        // The error counter is global, so it is set back before the next case and the next test.
        CountErrorAPI = 0;
    }
}

// Dropping the fee column makes each statement that names it fail while the table itself remains.
// Each routine has to come back with its empty result and log its own name with the SQL.
TEST_F(BnbFees, FailingStatementsGiveTheEmptyResult)
{
    record(S(u"123"), S(u"0.1"));
    m_db.database().execute(S(u"alter table BINANCE_KOMISSIYA_BNB drop BNBKOMISSIYA"));
    EXPECT_DOUBLE_EQ(GetBNBKomissiyaOrder(S(u"123"), Pair), 0);
    // Checked before the other routines run, so the one message box belongs to the look-up.
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox")),
              QStringList{S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")});
    EXPECT_TRUE(GetKomissiyaBNBOrderIDNotBNB(Pair).isEmpty());
    ClearBNBKomissiya();
    UpdateBNBKomissiya(Pair, S(u"123"), S(u"0.2"));
    const QStringList lines = testsupport::dayLogTexts();
    for (const char16_t* tag : {u"функция: GetBNBKomissiyaOrder", u"функция: GetKomissiyaBNBOrderIDNotBNB",
                                u"процедура: ClearBNBKomissiya", u"процедура: UpdateBNBKomissiya"})
        EXPECT_EQ(lines.filter(S(tag) + S(u"\r\nSQL запрос:")).size(), 1) << S(tag).toStdString();
}

// The recording of a placed order for its BNB fee.
class BnbFeeRows : public BnbFees
{
protected:
    // Writes both fee rates of an exchange; for BINANCE the keys are Fee_BINANCE_Taker and
    // Fee_BINANCE_Maker.
    static void feeSettings(QStringView birza, QStringView taker, QStringView maker)
    {
        SetConfValue(conf::section::core, S(u"Fee_") + birza.toString() + S(u"_Taker"), taker);
        SetConfValue(conf::section::core, S(u"Fee_") + birza.toString() + S(u"_Maker"), maker);
    }
    // ORDERID|VALUTNAYAPARA|BIRZA|TYPEORDER|DATETIME|BNBKOMISSIYA (Null as "null") of every row, by ORDERID.
    QStringList rows()
    {
        return testsupport::queryRows(m_db.database().admin(),
                                      S(u"select ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, DATETIME, "
                                        u"coalesce(BNBKOMISSIYA, 'null') from BINANCE_KOMISSIYA_BNB order by ORDERID"));
    }
    // Counts since the last clearRequests(), so a case must clear before it inserts.
    std::size_t tradeListRequests() const { return fake.requestsTo("/api/v3/myTrades").size(); }
};

// A row is written only for BINANCE with both rates above 0. Buys leave the fee NULL, whereas
// sales go on to fetch the trade list, which holds a matching fill for order 123.
TEST_F(BnbFeeRows, RecordsEachOrderOnceWhileFeesArePaidInBnb)
{
    fills("123", {fill("900", "0.00010000", 1)});
    // The expected rows contain this value, so the test relies on TimeBirza staying the same until
    // its end.
    const QString time = TimeBirza.get();
    const struct Case
    {
        const char* what;
        const char16_t* taker;
        const char16_t* maker;
        const char16_t* birza;
        const char16_t* type;
        QStringList rows;
        std::size_t tradeLists; // requests for the pair's trade list
    } cases[] = {
        {"both fees 0: no row", u"0", u"0", u"BINANCE", u"sell", {}, 0},
        {"one fee 0: no row", u"0.075", u"0", u"BINANCE", u"buy", {}, 0},
        {"the other fee 0: no row", u"0", u"0.075", u"BINANCE", u"buy", {}, 0},
        {"another exchange: no row", u"0.075", u"0.075", u"EXMO", u"sell", {}, 0},
        {"a buy is recorded, its fee left for later",
         u"0.075",
         u"0.075",
         u"BINANCE",
         u"buy",
         {S(u"123|LTC/BTC|BINANCE|buy|%1|null").arg(time)},
         0},
        {"a market buy likewise",
         u"0.075",
         u"0.075",
         u"BINANCE",
         u"market_buy",
         {S(u"123|LTC/BTC|BINANCE|market_buy|%1|null").arg(time)},
         0},
        {"a sale's fee is fetched at once",
         u"0.075",
         u"0.075",
         u"BINANCE",
         u"sell",
         {S(u"123|LTC/BTC|BINANCE|sell|%1|0.00010000").arg(time)},
         1},
        {"a market sale's too",
         u"0.075",
         u"0.075",
         u"BINANCE",
         u"market_sell",
         {S(u"123|LTC/BTC|BINANCE|market_sell|%1|0.00010000").arg(time)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.database().execute(S(u"delete from BINANCE_KOMISSIYA_BNB"));
        fake.clearRequests();
        feeSettings(c.birza, c.taker, c.maker);

        InsertKomissiyaBinanceBNB(Pair, S(c.birza), S(c.type), S(u"123"));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(tradeListRequests(), c.tradeLists);

        // A second insert for the same order: no second row, no second look for its fee.
        InsertKomissiyaBinanceBNB(Pair, S(c.birza), S(c.type), S(u"123"));
        // The requests were not cleared in between, so an unchanged count proves that the repeated
        // insert fetched nothing. This matters for sales, where the first insert made one request.
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(tradeListRequests(), c.tradeLists);
    }
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
}

// The insert names TYPEORDER, so dropping that column makes it fail. A sale is used because it
// would otherwise fetch its fee at once; with no row to fill, no request may follow.
TEST_F(BnbFeeRows, AFailedInsertReportsAndFetchesNoFee)
{
    feeSettings(u"BINANCE", u"0.075", u"0.075");
    m_db.database().execute(S(u"alter table BINANCE_KOMISSIYA_BNB drop TYPEORDER"));

    InsertKomissiyaBinanceBNB(Pair, S(u"BINANCE"), S(u"sell"), S(u"123"));

    EXPECT_EQ(tradeListRequests(), 0u);
    testsupport::expectFailureLines(
        testsupport::dayLogTexts(),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u" процедура: InsertKomissiyaBinanceBNB"))});
}

} // namespace

// The recalculation of the fee window: every fee fetched anew, and no known fee lost on the way.
TEST_F(BnbFees, RecalculationKeepsEveryFeeThatNoFetchGivesAgain)
{
    // Like record(), but with a free choice of pair, since the recalculation works pair by pair.
    const auto recordFor = [this](const QString& pair, const QString& orderId, const QString& fee) {
        m_db.database().execute(S(u"insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, "
                                  u"BNBKOMISSIYA) values ('%1', '%2', 'BINANCE', 'sell', %3)")
                                    .arg(orderId, pair, fee.isEmpty() ? S(u"NULL") : u'\'' + fee + u'\''));
    };
    recordFor(S(u"ETH/BTC"), S(u"E1"), S(u"0.3"));  // its pair's fetch gives up
    recordFor(Pair, S(u"123"), S(u"0.5"));          // found again: the new fee
    recordFor(Pair, S(u"124"), S(u"0.7"));          // no longer in the trade list: kept
    recordFor(Pair, S(u"125"), {});                 // never known: stays open
    recordFor(S(u"XRP/BTC"), S(u"X1"), S(u"0.9")); // not a pair of the history: kept
    fills("123", {fill("900", "0.00010000", 1)});
    // Ten failures are exactly what one fetch uses up before it gives up. ETH/BTC comes first and
    // takes them all, so the LTC/BTC fetch is answered normally.
    fake.failNext("/api/v3/myTrades", 10, {FakeFault::Kind::Status, 502, "bad gateway", {}});

    RecalculateKomissiyaBNB({S(u"ETH/BTC"), Pair});

    // Only 123 gets a new value, 0.00010000 in place of 0.5. The others keep what they had,
    // whether the fetch failed, the order was not listed or the pair was not asked for.
    EXPECT_EQ(fees(), (QStringList{S(u"123=0.00010000"), S(u"124=0.7"), S(u"125=null"), S(u"E1=0.3"),
                                   S(u"X1=0.9")}));
    // Other window calls are filtered out. The bar's values fit done * 100 / 2 - 1: -1 with no
    // pair done and 49 with one of two done.
    EXPECT_EQ(m_ui.calls().filter(QRegularExpression(S(u"^(show|set|close)Progress"))),
              (QStringList{S(u"showProgress|Процесс пересчета. Пересчитано 0 из 2"), S(u"setProgress|0"),
                           S(u"setProgress|-1"), S(u"showProgress|Процесс пересчета. Пересчитано 1 из 2"),
                           S(u"setProgress|49"), S(u"showProgress|Процесс пересчета. Пересчитано 2 из 2"),
                           S(u"closeProgress")}));
    CountErrorAPI = 0;
}

// An empty pair list could fetch nothing back, so it has to end before any fee is cleared, any
// window call is made or any request is sent.
TEST_F(BnbFees, RecalculationWithoutPairsClearsNothing)
{
    record(S(u"123"), S(u"0.5"));
    RecalculateKomissiyaBNB({});
    EXPECT_EQ(fees(), QStringList{S(u"123=0.5")});
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_TRUE(fake.requestsTo("/api/v3/myTrades").empty());
}

// The recalculation must return by itself although no request gets through, and the old fee must
// survive even though the exchange holds a different one for the order.
TEST_F(BnbFees, RecalculationOfflineEndsAndKeepsTheFees)
{
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
    // The echo factory refers to this counter, so the factory is replaced before the test returns.
    std::atomic<int> sends{0};
    http::setEchoFactory([&sends](const QString&) { return std::make_unique<testsupport::SilentEcho>(sends); });
    record(S(u"123"), S(u"0.5"));
    fills("123", {fill("900", "0.00010000", 1)});
    // The exchange is out of reach: every request loses its connection.
    fake.failNext("/api/v3/myTrades", 1000, {FakeFault::Kind::Drop, 0, {}, {}});
    {
        // As the fee window runs it: a window command.
        const services::WindowCommandScope scope(CountRepeatAPI);
        RecalculateKomissiyaBNB({Pair});
    }
    http::setEchoFactory({});
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));

    // Shows that the Internet check really ran; otherwise the case would test no more than failing
    // requests.
    EXPECT_GT(sends.load(), 0);
    EXPECT_EQ(fees(), QStringList{S(u"123=0.5")});
    // Ending early must still close the progress window, and only once.
    EXPECT_EQ(m_ui.count(S(u"closeProgress")), 1);
    CountErrorAPI = 0;
}
