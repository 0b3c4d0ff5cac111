// The follow-up of a pair's buy orders: the duplicate test of a filled buy's rows, and the open-row pass against the
// fake exchange.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/OrderBuyParts.h"

namespace {

using testsupport::S;

class OrderBuyPartsRows : public DatabaseTest
{
protected:
    // A booked row of buy 501 on EXMO with quantity 0.5.
    void row(const QString& sell, const QString& sellyes)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, TYPEORDER, TYPERECORDS, "
                             u"TYPEPOSITION, SELL, SELLYES) values ('501', 'LTC/BTC', 'EXMO', '0.5', 'buy', 'ботом', "
                             u"'long', '%1', '%2')")
                               .arg(sell, sellyes));
    }
};

TEST_F(OrderBuyPartsRows, DuplicateRowsOfAFilledBuy)
{
    const struct Case
    {
        const char* what;
        QList<QStringList> rows; // SELL, SELLYES
        bool clone;
    } cases[] = {
        {"two rows with SELLYES set", {{S(u"Да"), S(u"Нет")}, {S(u"Да"), S(u"Да")}}, true},
        {"two rows with empty SELLYES and SELL Нет", {{S(u"Нет"), S(u"")}, {S(u"Нет"), S(u"")}}, true},
        {"one row", {{S(u"Нет"), S(u"")}}, false},
        {"two rows with empty SELLYES and SELL Да", {{S(u"Да"), S(u"")}, {S(u"Да"), S(u"")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"delete from ORDERBUY"));
        for (const QStringList& r : c.rows)
            row(r[0], r[1]);
        EXPECT_EQ(GetTrashCloneOrderIDBuy(S(u"501"), S(u"0.5"), S(u"LTC/BTC"), S(u"EXMO")), c.clone);
    }
    // The quantity is compared as text: another spelling of the same amount finds no rows.
    database().execute(S(u"delete from ORDERBUY"));
    row(S(u"Да"), S(u"Нет"));
    row(S(u"Да"), S(u"Да"));
    EXPECT_FALSE(GetTrashCloneOrderIDBuy(S(u"501"), S(u"0.50"), S(u"LTC/BTC"), S(u"EXMO")));
}

class OrderBuyPartsExchange : public OrderCreateTest
{
protected:
    OrderBuyPartsExchange()
    {
        http::setInstantWaits(true);
        conf(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"true");
    }
    ~OrderBuyPartsExchange() override
    {
        http::setInstantWaits(false);
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        RequestError = false;
    }
};

TEST_F(OrderBuyPartsExchange, AnOpenRowUnknownToTheExchangeIsRemovedOnlyAfterAnAnswer)
{
    const struct Case
    {
        const char* what;
        int statusFailures;
        bool removed;
    } cases[] = {
        {"the exchange no longer knows the order", 0, true},
        {"no answer to the order's state after the last try", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, PRICE, TYPEORDER, TYPERECORDS, "
              u"TYPEPOSITION, SELL, SELLYES) values ('601', 'LTC/BTC', 'EXMO', '0.5', '100', 'buy', 'ботом', 'long', "
              u"'Нет', '')"));
        if (c.statusFailures)
            m_fake->failNext("/v1/order_trades", c.statusFailures, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
        const qsizetype before = logLines().size();

        runOrderBuyParts(Pair, S(u"EXMO"));

        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='601'")),
                  c.removed ? S(u"0") : S(u"1"));
        EXPECT_EQ(logLines().mid(before).filter(S(u"Обнаружена мусорная запись (по БД запись есть, а на бирже ее нет). "
                                                  u"Ордер 601")).size(),
                  c.removed ? 1 : 0)
            << logLines().mid(before).join(u'\n').toStdString();
    }
}

} // namespace
