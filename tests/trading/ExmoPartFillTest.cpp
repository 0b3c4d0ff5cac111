// EXMO's part-filled buy cut to what its trades bought: the cut row and the delete of the order's other unsold rows
// commit together or not at all.

#include "../exchanges/OrderTestFixture.h"

#include "RefuseRows.h"
#include "TextLiteral.h"
#include "trading/booking/ExmoPartFill.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

class ExmoPartFill : public OrderTest
{
protected:
    ExmoPartFill()
    {
        m_db.database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) values "
                                  u"('LTC/BTC', 'EXMO', '1')"));
        // The buy E1 was booked as two rows waiting for their sell.
        for (const char16_t* row : {u"1', '2", u"2', '3"})
            m_db.database().execute(
                S(u"insert into ORDERBUY (IDNUMBER, QUANTITY, ORDERID, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, "
                  u"SELL, PRICE) values ('%1', 'E1', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'Нет', '0.004')")
                    .arg(S(row)));
    }
    QStringList rows()
    {
        return testsupport::queryRows(m_db.database().admin(),
                                      S(u"select IDNUMBER || '|' || QUANTITY || '|' || coalesce(ORDERPARTS, '-') from "
                                        u"ORDERBUY order by IDNUMBER"));
    }
};

TEST_F(ExmoPartFill, TheCutAndTheDeleteOfTheRestCommitTogether)
{
    const QStringList before = rows();
    ASSERT_EQ(before, (QStringList{S(u"1|2|FALSE"), S(u"2|3|FALSE")}));
    // The delete of the rest fails after the cut ran: neither stays.
    testsupport::refuseRows(m_db.database(), S(u"delete"), S(u"ORDERBUY"), S(u"old.IDNUMBER = 2"));
    const exmopart::Result failed = exmopart::bookExecutedPart(S(u"E1"), S(u"LTC/BTC"), S(u"EXMO"), {1.5, 0.006});
    EXPECT_EQ(failed.outcome, exmopart::Outcome::Failed);
    EXPECT_EQ(rows(), before);

}

TEST_F(ExmoPartFill, TheCutRowHoldsWhatTheTradesBoughtAndTheRestGoes)
{
    const exmopart::Result cut = exmopart::bookExecutedPart(S(u"E1"), S(u"LTC/BTC"), S(u"EXMO"), {1.5, 0.006});
    EXPECT_EQ(cut.outcome, exmopart::Outcome::Cut);
    EXPECT_EQ(rows(), QStringList{S(u"1|1.5|TRUE")});
}

} // namespace
