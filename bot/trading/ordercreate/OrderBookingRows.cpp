/*
 * Writes one ORDERBUY row from a filled OrderBuyRow. The SQL lives in a single list of lines that
 * serves both the execution and the failure report, so the two cannot drift apart. Values are
 * bound by parameter name, and the caller keeps control of the transaction.
 */
#include "trading/ordercreate/OrderBookingRows.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"

#include <QtCore/qstringlist.h>

namespace ordercreate {

const QStringList& orderBuyInsertLines()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The database pairs columns and values by position: a new column needs its parameter
    // at the same place in the values list, and a binding in execOrderBuyInsert.
    static const QStringList lines{
        QStringLiteral("insert into ORDERBUY (ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,TYPEORDER,ORDERSELLS,"
                       "PROCENTSELL,SUMMASELL,SELL,SUMM,ORDERIDSELL,TYPERECORDS,TYPEPOSITION,DATETIMELOCAL,BIRZA,"
                       "KOMISSIYA,STOPLOSS,TRAILINGPRICE,SELLYES,PUMP,"),
        QStringLiteral("STARTORDERBUYPRICE,TYPEPUMP,FIRSTSELL)"),
        QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:TYPEORDER,:ORDERSELLS,"
                       ":PROCENTSELL,:SUMMASELL,:SELL,:SUMM,:ORDERIDSELL,:TYPERECORDS,:TYPEPOSITION,:DATETIMELOCAL,"
                       ":BIRZA,:KOMISSIYA,:STOPLOSS,:TRAILINGPRICE,:SELLYES,:PUMP,:STARTORDERBUYPRICE,:TYPEPUMP,"
                       ":FIRSTSELL)"),
    };
    return lines;
}

void execOrderBuyInsert(fb::Query& query, const OrderBuyRow& row)
{
    // Only a missing value becomes Null; an optional that holds an empty text writes that empty
    // text.
    const auto optional = [](fb::Query& q, QStringView name, const std::optional<QString>& value) {
        if (value)
            q.setParam(name, *value);
        else
            q.setParamNull(name);
    };
    accessor::execLines(query, orderBuyInsertLines(), [&](fb::Query& q) {
        optional(q, u"ORDERID", row.orderId);
        q.setParam(u"DATETIME", row.dateTime);
        q.setParam(u"VALUTNAYAPARA", row.pair);
        q.setParam(u"QUANTITY", row.quantity);
        q.setParam(u"PRICE", row.price);
        q.setParam(u"TYPEORDER", row.typeOrder);
        q.setParam(u"ORDERSELLS", row.orderSells);
        q.setParam(u"PROCENTSELL", row.procentSell);
        q.setParam(u"SUMMASELL", row.summaSell);
        q.setParam(u"SELL", row.sell);
        q.setParam(u"SUMM", row.summ);
        optional(q, u"ORDERIDSELL", row.orderIdSell);
        q.setParam(u"TYPERECORDS", row.typeRecords);
        q.setParam(u"TYPEPOSITION", row.typePosition);
        q.setParam(u"DATETIMELOCAL", row.dateTimeLocal);
        q.setParam(u"BIRZA", row.birza);
        q.setParam(u"KOMISSIYA", row.komissiya);
        q.setParam(u"STOPLOSS", row.stopLoss);
        // GetCheckStartTrailigStopValPairActivation takes every text but "0" here as an armed
        // trailing stop, so a row without one must carry exactly "0".
        q.setParam(u"TRAILINGPRICE", row.trailingPrice);
        // The same look-up counts a row as unsold only when this is "Нет".
        q.setParam(u"SELLYES", row.sellYes);
        q.setParam(u"PUMP", row.pump);
        q.setParam(u"STARTORDERBUYPRICE", row.startOrderBuyPrice);
        optional(q, u"TYPEPUMP", row.typePump);
        optional(q, u"FIRSTSELL", row.firstSell);
    });
}

} // namespace ordercreate
