/*
 * Tells whether an order is present more than once in ORDERBUY, by counting rows that agree in
 * order id, quantity, pair and exchange. Up to three counts with different sale conditions are
 * made, each only when the one before has not settled the answer. The table is only read.
 */
#include "trading/OrderBuyParts.h"

#include "database/Accessor.h"

namespace {

using accessor::Definition;

constexpr QStringView CountSelect = u"select count(ORDERID) from ORDERBUY";
// A row whose SELLYES is NULL is not counted here, since an SQL comparison with NULL is never
// true.
constexpr Definition CloneSold{.name = u"GetTrashCloneOrderIDBuy",
                               .select = CountSelect,
                               .where = u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                        u"BIRZA=:birza AND SELLYES<>:sellyes"};
// Has no sale condition, so it covers every row the other two definitions can count.
constexpr Definition CloneAll{.name = u"GetTrashCloneOrderIDBuy",
                              .select = CountSelect,
                              .where = u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                       u"BIRZA=:birza"};
constexpr Definition CloneUnsold{.name = u"GetTrashCloneOrderIDBuy",
                                 .select = CountSelect,
                                 .where = u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                          u"BIRZA=:birza AND SELL=:sell AND SELLYES='' "};

} // namespace

bool GetTrashCloneOrderIDBuy(const QString& orderId, const QString& quantity, const QString& pair,
                             const QString& birza)
{
    // A failed count reads 0, which answers false at the first or second test.
    if (accessor::readCount(CloneSold, {{u"orderid", orderId},
                                        {u"quantity", quantity},
                                        {u"valpair", pair},
                                        {u"birza", birza},
                                        {u"sellyes", u""}}) > 1)
        return true;
    // A single row has no duplicate, whatever its sale state.
    if (accessor::readCount(CloneAll,
                            {{u"orderid", orderId}, {u"quantity", quantity}, {u"valpair", pair}, {u"birza", birza}}) <= 1)
        return false;
    // Reached with at least two matching rows of which the first count took no more than one. One
    // row with SELL "Нет" that fits the third condition is then enough for true; with none the
    // answer is false.
    return accessor::readCount(CloneUnsold, {{u"orderid", orderId},
                                             {u"quantity", quantity},
                                             {u"valpair", pair},
                                             {u"birza", birza},
                                             {u"sell", u"Нет"}}) != 0;
}
