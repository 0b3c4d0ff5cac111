// The deposit-limit cancel of a pair's open buys (and its failed delete) and the removal of zero-quantity rows with
// what follows each, against the fake exchange of EXMO and a real database.

#include "OrderCreateFixture.h"

#include "FakeBuyOrders.h"

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/DepoLimitCancel.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using testsupport::S;

// Each open buy is set up twice, on the fake exchange and in the database, so a test can tell what
// was cancelled there from what was removed from the tables. Hooks and the API error count are
// process-wide and are put back after each test.
class DepoLimitCancel : public OrderCreateTest
{
protected:
    DepoLimitCancel() { installRepurchase(); }
    ~DepoLimitCancel() override
    {
        setAddTrashOrderHook({});
        setOrderBookingHooks({});
        setCheckDepoOrdersBuyHook({});
        // The last test's hook holds references to its locals, so it must not stay installed once
        // that test is over.
        setTickerWindowHooks({});
        CountErrorAPI = 0;
    }

    // An open buy of `amount` on the fake and in OPENORDERS, with or without the bot's unsold row.
    void openBuy(const std::string& id, const QString& amount, bool botRow = true)
    {
        // The fake gets the same figures for every order; `amount` goes only into the tables. The
        // limit cases differ by amount, so their outcome rests on the table rows.
        testsupport::addFakeBuy(*m_fake, id, "100.00000000", "1.00000000");
        const QString orderId = QString::fromStdString(id);
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('%1', 'LTC/BTC', "
              u"'buy', '%2', 'EXMO')")
                .arg(orderId, amount));
        if (botRow)
            sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, SELL, "
                  u"TYPERECORDS, TYPEPOSITION, BIRZA) values ('%1', 'LTC/BTC', '1', '100', 'buy', '%2', 'Нет', "
                  u"'ботом', 'long', 'EXMO')")
                    .arg(orderId, amount));
    }
    QString fakeStatus(const std::string& id) const { return testsupport::fakeStatus(*m_fake, id); }
    QStringList bought() { return column(S(u"select ORDERID from ORDERBUY order by ORDERID")); }
    // A null string becomes an SQL NULL without quotes; other text goes in exactly as written,
    // which matters because zeros are told apart by their form. The order id is fixed, so two
    // calls give two rows with the same id.
    void zeroRow(const QString& quantity)
    {
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, SELL, TYPERECORDS, "
              u"TYPEPOSITION, BIRZA) values ('7', 'LTC/BTC', %1, '100', 'buy', 'Нет', 'ботом', 'long', 'EXMO')")
                .arg(quantity.isNull() ? S(u"NULL") : S(u"'") + quantity + S(u"'")));
    }
};

TEST_F(DepoLimitCancel, OpenBuysGoOnlyWhenTheEngagedDepositPassesTheLimit)
{
    // The engaged sum is the realised deposit plus both buys, unless SummOrdersBuy is true and the
    // realised figure already holds them. Exactly 100 is still within a limit of 100, while 60 +
    // 20 + 20.01 is past it. With "true", 90 stays under the limit although adding the buys would
    // give 130. In binary floating point 0.1 + 0.1 + 0.1 comes out slightly above 0.3, so an
    // unrounded comparison would cancel wrongly.
    const struct Case
    {
        const char* what;
        const char16_t* summOrdersBuy;
        const char16_t* procentDepoType;
        const char16_t* depo;
        const char16_t* fiks;
        const char16_t* realised;
        const char16_t* first;
        const char16_t* second;
        bool botRows;
        bool cancelled;
    } cases[] = {
        {"percent deposit sets no limit", u"false", u"All", u"0", u"10", u"60", u"20", u"20", true, false},
        {"within the limit", u"false", u"Fiks", u"100", u"0", u"60", u"20", u"20", true, false},
        {"past the limit", u"false", u"Fiks", u"100", u"0", u"60", u"20", u"20.01", true, true},
        {"fixed percent limit", u"false", u"Fiks", u"0", u"50", u"30", u"10", u"10.01", true, true},
        {"realised already holds the buys", u"true", u"Fiks", u"100", u"0", u"90", u"20", u"20", true, false},
        {"realised alone past the limit", u"true", u"Fiks", u"100", u"0", u"100.01", u"20", u"20", true, true},
        {"sums compared at eight decimals", u"false", u"Fiks", u"0.3", u"0", u"0.1", u"0.1", u"0.1", true, false},
        {"no unsold bot row", u"false", u"Fiks", u"100", u"0", u"100", u"50", u"50", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one database and one fake, so the rows and orders of the case before
        // have to go first.
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from OPENORDERS"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        conf(conf::section::core, conf::key::SummOrdersBuy, c.summOrdersBuy);
        conf(conf::section::core, conf::key::ProcentDepoType, c.procentDepoType);
        sql(S(u"update VALUTNAYAPARA set DEPO = '%1', DEPOPROCENTFIKS = '%2', DEPOREALISED = '%3'")
                .arg(S(c.depo), S(c.fiks), S(c.realised)));
        openBuy("301", S(c.first), c.botRows);
        openBuy("302", S(c.second), c.botRows);
        // The log grows across the cases, so only the difference is compared.
        const int linesBefore = int(linesWith(S(u"больше допустимого лимита депо, отмена ордера")).size());

        CheckDepoOrdersBuy(Pair, S(u"EXMO"));

        const QString expected = c.cancelled ? S(u"cancelled") : S(u"open");
        // Both orders share one fate: past the limit the two are cancelled, even where dropping
        // one of them would already bring the sum below it.
        EXPECT_EQ(fakeStatus("301"), expected);
        EXPECT_EQ(fakeStatus("302"), expected);
        // The table can be empty for two reasons: the buys were cancelled, or the case never had a
        // bot row.
        EXPECT_EQ(bought().isEmpty(), c.cancelled || !c.botRows);
        EXPECT_EQ(linesWith(S(u"больше допустимого лимита депо, отмена ордера")).size() - linesBefore,
                  c.cancelled ? 2 : 0);
    }
}

TEST_F(DepoLimitCancel, FailedDeleteEndsTheCancelsWithItsLines)
{
    conf(conf::section::core, conf::key::SummOrdersBuy, u"false");
    sql(S(u"update VALUTNAYAPARA set DEPO = '100', DEPOREALISED = '60'"));
    openBuy("301", S(u"20"));
    openBuy("302", S(u"20.01"));
    // The condition holds for every row, so each delete from ORDERBUY fails while reads and
    // inserts go on working.
    testsupport::refuseRows(database(), S(u"delete"), S(u"ORDERBUY"), S(u"1 = 1"));
    const qsizetype before = logLines().size();

    CheckDepoOrdersBuy(Pair, S(u"EXMO"));

    // The first order of the list is cancelled and its delete fails; the other stays open.
    const QString first = fakeStatus("301") == S(u"cancelled") ? S(u"301") : S(u"302");
    // The test does not assume which order the routine takes first; it reads that from the fake
    // and derives the other.
    const std::string other = first == S(u"301") ? "302" : "301";
    EXPECT_EQ(fakeStatus(first.toStdString()), S(u"cancelled"));
    EXPECT_EQ(fakeStatus(other), S(u"open"));
    // The cancel on the exchange comes before the delete, so after a failure the cancelled order
    // still has its row.
    EXPECT_EQ(bought(), (QStringList{S(u"301"), S(u"302")}));
    testsupport::expectFailureLines(
        logLines().mid(before),
        {S(u"ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long").arg(first),
         tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"процедура: CheckDepoOrdersBuy"))});
}

TEST_F(DepoLimitCancel, OnlyWrittenZerosOfUpToEightDecimalsAreTrash)
{
    // The written form decides, not the numeric value: nine zeros after the point equal 0 as a
    // number, yet that row stays, as does a zero with a comma.
    const struct Case
    {
        QString quantity;
        bool deleted;
    } cases[] = {
        {S(u"0.000"), true},        {S(u"0"), true},      {S(u"0.00000000"), true}, {S(u"0.000000000"), false},
        {S(u"0,0"), false},         {S(u""), false},      {S(u"0.001"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity.toStdString());
        // A row that was rightly kept would otherwise still be there in the next case.
        sql(S(u"delete from ORDERBUY"));
        zeroRow(c.quantity);

        TrashOrderQuantityZero(Pair, S(u"EXMO"));

        EXPECT_EQ(bought().isEmpty(), c.deleted);
    }
}

TEST_F(DepoLimitCancel, FailedZeroRowDeleteEndsTheRoutine)
{
    testsupport::refuseRows(database(), S(u"delete"), S(u"ORDERBUY"), S(u"1 = 1"));
    zeroRow(S(u"0.0"));
    zeroRow(S(u"0.00"));
    // The fake does not know order 9, so a refresh of the open orders would remove it. Finding it
    // afterwards shows that the routine stopped before that step.
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('9', 'LTC/BTC', 'buy', "
          u"'1', 'EXMO')"));
    m_fake->clearRequests();
    const qsizetype before = logLines().size();

    TrashOrderQuantityZero(Pair, S(u"EXMO"));

    EXPECT_EQ(bought().size(), 2);
    // One failure is logged for two zero rows: the second is not tried after the first delete
    // fails.
    testsupport::expectFailureLines(
        logLines().mid(before),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"процедура: TrashOrderQuantityZero"))});
    EXPECT_EQ(column(S(u"select ORDERID from OPENORDERS")), QStringList{S(u"9")});
    EXPECT_TRUE(m_fake->requests().empty());
}

TEST_F(DepoLimitCancel, EachZeroRowIsFollowedByAClearAndARefresh)
{
    // Each price line is drawn after its row's delete and refresh: what the database and the fake hold then.
    QStringList priceLines;
    // The hook runs inside the routine, so it catches the state between two rows, which checks
    // after the call could not see.
    setTickerWindowHooks({[&](const QString& pair, const QString& birza) {
                              int refreshes = 0;
                              for (const testsupport::RecordedRequest& r : m_fake->requests())
                                  refreshes += r.path.find("user_open_orders") != std::string::npos;
                              priceLines << S(u"%1 %2: %3 rows, %4 refreshes")
                                                .arg(pair, birza, QString::number(bought().size()),
                                                     QString::number(refreshes));
                          },
                          {}});
    zeroRow(S(u"0.0"));
    zeroRow(S(u"0.00"));
    sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, AMOUNT, BIRZA) values ('9', 'LTC/BTC', 'buy', "
          u"'1', 'EXMO')"));
    // From here on only the requests of the routine itself are counted.
    m_fake->clearRequests();

    TrashOrderQuantityZero(Pair, S(u"EXMO"));

    EXPECT_TRUE(bought().isEmpty());
    EXPECT_EQ(linesWith(S(u"Обнаружена мусорная запись (Кол-во по ордеру не может быть равно 0). Запись по БД ")).size(),
              2);
    EXPECT_TRUE(column(S(u"select ORDERID from OPENORDERS where ORDERID = '9'")).isEmpty());
    int openOrderRequests = 0;
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        openOrderRequests += r.path.find("user_open_orders") != std::string::npos;
    EXPECT_EQ(openOrderRequests, 2);
    // One row left after one refresh, then none after two: delete, refresh and price line are
    // finished for a row before the next is touched. Deleting both rows first would give 0 rows in
    // the first line.
    EXPECT_EQ(priceLines,
              (QStringList{S(u"LTC/BTC EXMO: 1 rows, 1 refreshes"), S(u"LTC/BTC EXMO: 0 rows, 2 refreshes")}));
}

} // namespace
