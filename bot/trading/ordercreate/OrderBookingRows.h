#pragma once
// The ORDERBUY row that the booking of OrderCreate inserts (a placed long buy, a sell without a bought row, a
// market buy): its 24 columns, all texts; an empty optional writes Null.

#include <QtCore/qstring.h>

#include <optional>

namespace fb {
class Query;
}

namespace ordercreate {

struct OrderBuyRow
{
    std::optional<QString> orderId; // none: a hand-made row without a buy order
    QString dateTime;
    QString pair;
    QString quantity;
    QString price;
    QString typeOrder;
    QString orderSells;
    QString procentSell;
    QString summaSell;
    QString sell;
    QString summ;
    std::optional<QString> orderIdSell;
    QString typeRecords;
    QString typePosition;
    QString dateTimeLocal;
    QString birza;
    QString komissiya;
    QString stopLoss;
    QString trailingPrice;
    QString sellYes;
    QString pump;
    QString startOrderBuyPrice;
    std::optional<QString> typePump;
    std::optional<QString> firstSell;
};

// The insert's lines, for the failure report.
const QStringList& orderBuyInsertLines();
// Runs the insert on `query` inside a routine (its transaction stays open); throws as the query does.
void execOrderBuyInsert(fb::Query& query, const OrderBuyRow& row);

} // namespace ordercreate
