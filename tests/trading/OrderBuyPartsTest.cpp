// The follow-up of a pair's buy orders: the duplicate test of a filled buy's rows.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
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

} // namespace
