/*
 * Reduces an order's unsold ORDERBUY row to what its trades bought. executedOf turns an order's
 * progress into quantity and amount, and bookExecutedPart subtracts from them what the order's
 * rows with a sell already hold. The rest goes into the oldest unsold row, and the other unsold
 * rows are deleted in the same transaction. Log, announcement and the setting aside of the order
 * follow only once that transaction has succeeded. cutRowLines and bindCutRow are two halves of
 * one statement: they test the same fields for emptiness and must change together.
 */
#include "trading/booking/ExmoPartFill.h"

#include "database/Accessor.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "trading/booking/TrashOrders.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/ordercreate/OrderMinimal.h"

#include <vector>

namespace exmopart {

namespace {

using Q = TDM::Q;

const QString Routine = QStringLiteral("OrderBuyParts");

// The bot's long rows of the order.
void bindOrder(fb::Query& q, const QString& orderId, const QString& pair, const QString& birza)
{
    // The select in orderRows and the delete in bookExecutedPart both name these five parameters,
    // so a condition added here has to enter both texts.
    q.setParam(u"orderid", orderId);
    q.setParam(u"valpair", pair);
    q.setParam(u"birza", birza);
    q.setParam(u"typerecors", QStringLiteral("ботом"));
    q.setParam(u"typeposition", QStringLiteral("long"));
}

// The order's rows in two groups: those with a sell count by their summed quantity, those without
// one by their ids, because only the latter may still be changed.
struct OrderRows
{
    double withSell = 0;         // the quantity of the rows whose sell was placed
    std::vector<QString> unsold; // IDNUMBER of the rows still without one, oldest first
    QString unsoldQuantity;      // the first unsold row's quantity
};

// An order without rows gives an empty OrderRows; no value means that the select failed or a sold
// quantity did not read.
std::optional<OrderRows> orderRows(const QString& orderId, const QString& pair, const QString& birza)
{
    OrderRows rows;
    bool readable = true;
    const bool read = accessor::runQuery(
        Q::QuerySelect, {.tag = functionTag(Routine)},
        {QStringLiteral("select IDNUMBER, QUANTITY, SELL, SELLYES from ORDERBUY"),
         QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND "
                        "TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition"),
         QStringLiteral("order by IDNUMBER")},
        [&](fb::Query& q) { bindOrder(q, orderId, pair, birza); },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next()) {
                const QString quantity = q.isNull(1) ? QString() : q.asString(1);
                const QString sell = q.isNull(2) ? QString() : q.asString(2);
                // A sell placed or done marks either column.
                if (sell == u"Да" || !(q.isNull(3) || q.asString(3).isEmpty())) {
                    // Only rows with a sell need a readable quantity, since theirs is subtracted
                    // from the traded one; an unsold row's quantity is kept as text and gets
                    // overwritten.
                    const std::optional<double> value = numbers::tryParse(quantity);
                    readable = readable && value.has_value();
                    rows.withSell += value.value_or(0);
                } else if (sell == u"Нет" && !q.isNull(0)) {
                    // Rows arrive by IDNUMBER, so this is the quantity of the row that will be
                    // cut. A row whose SELL is neither value and whose SELLYES is empty enters no
                    // group.
                    if (rows.unsold.empty())
                        rows.unsoldQuantity = quantity;
                    rows.unsold.push_back(q.asString(0));
                }
            }
        });
    // A sold row whose quantity does not read leaves the part unknown: nothing is cut on a guess.
    if (!read || !readable)
        return std::nullopt;
    return rows;
}

} // namespace

std::optional<Executed> executedOf(const exchanges::OrderProgress& progress)
{
    // The dereference of `executed` below relies on tradedSome() being false whenever that member
    // is unset.
    if (!progress.tradedSome() || !progress.averagePrice)
        return std::nullopt;
    // The amount is rebuilt from the average: 2 coins at 1.5 give 3, and bookExecutedPart divides
    // it back to 1.5.
    return Executed{*progress.executed, *progress.executed * *progress.averagePrice};
}

QStringList cutRowLines(const RowCut& cut)
{
    QString set =
        QStringLiteral("set QUANTITY=:quantity,ORDERSELLS=:ordersells,SUMMASELL=:summasell,ORDERPARTS=:parts");
    // An empty price or idNumber leaves its clause out instead of writing an empty value; without
    // idNumber the update reaches every row of this order, pair and exchange.
    if (!cut.price.isEmpty())
        set += QStringLiteral(",PRICE=:price");
    QString where = QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza");
    if (!cut.idNumber.isEmpty())
        where += QStringLiteral(" AND IDNUMBER=:idnumber");
    return {QStringLiteral("update ORDERBUY"), set, where};
}

void bindCutRow(fb::Query& q, const RowCut& cut)
{
    q.setParam(u"quantity", cut.quantity);
    q.setParam(u"ordersells", cut.orderSells);
    q.setParam(u"summasell", cut.summaSell);
    q.setParam(u"parts", QStringLiteral("TRUE"));
    // Bound under the same condition that put :price into the text, as is :idnumber below.
    if (!cut.price.isEmpty())
        q.setParam(u"price", cut.price);
    q.setParam(u"orderid", cut.orderId);
    q.setParam(u"valpair", cut.pair);
    q.setParam(u"birza", cut.birza);
    if (!cut.idNumber.isEmpty())
        q.setParam(u"idnumber", cut.idNumber);
}

// Example: the trades bought 5 for 10 and a row with a sell holds 3. The unsold row gets quantity
// 2, price 10 / 5 = 2 and amount 4.00000000; with a sell percent of 1 its sell price is 2 + 2 * 1
// / 100 = 2.02.
Result bookExecutedPart(const QString& orderId, const QString& pair, const QString& birza, const Executed& traded)
{
    const std::optional<OrderRows> rows = orderRows(orderId, pair, birza);
    // The default Result is Failed, here as well as after a failed transaction.
    if (!rows || rows->unsold.empty())
        return {};
    // The trades' own quantities are the exchange's steps already: their rest is only rounded to eight decimals.
    const QString quantity = numbers::format(traded.quantity - rows->withSell, u"0.########");
    // The rounded text is tested, not the raw difference: sells of 0.1 and 0.2 against 0.3 traded
    // leave a tiny binary remainder, which must not become a row.
    if (numbers::tryParse(quantity).value_or(0) <= 0)
        return {Outcome::NothingLeft, {}};

    // The average runs over all the order's trades, those already put up for sale included, not
    // over the rest alone.
    const double price = traded.amount / traded.quantity;
    // A percent that does not read counts as 0, which makes the sell price equal to the average
    // price.
    const double percent = numbers::tryParse(GetProcentSell(pair, birza)).value_or(0);
    const QString priceText = numbers::format(price, u"0.########");
    // Computed from the rounded quantity, so that the amount belongs to the quantity stored beside
    // it.
    const QString amount = numbers::format(numbers::parse(quantity) * price, u"0.00000000");
    const QString summaSell = ordercreate::localText(price + price * percent / 100);
    const QString idNumber = rows->unsold.front();
    const QString description =
        GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("long"), birza, {});

    DbFailureSite site;
    site.tag = functionTag(Routine);
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось обновить запись в БД о частичной покупки ордера %1%2");
    site.ownOutside = {orderId, description};
    // The cut and the delete of the cancelled rest commit together: apart, a failure between them would leave both
    // rows, and the extra sells would be refused for want of coins.
    const bool cut = accessor::runRoutine(Q::QueryUpdate, site, [&](fb::Query& q, fb::Transaction& t) {
        // Filled by position: apart from the field order nothing tells these eight strings apart,
        // so a reordered RowCut would put values into the wrong columns without a compile error.
        const RowCut row{orderId, pair, birza, idNumber, quantity, priceText, amount, summaSell};
        accessor::execLines(q, cutRowLines(row), [&](fb::Query& p) { bindCutRow(p, row); });
        // The cancelled rest leaves with the order's other rows that wait for a sell: the cut row holds all it bought.
        accessor::execLines(q,
                            {QStringLiteral("DELETE from ORDERBUY"),
                             QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND "
                                            "TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
                                            "SELL=:sell AND (SELLYES IS NULL OR SELLYES='') AND "
                                            "IDNUMBER<>:idnumber")},
                            [&](fb::Query& p) {
                                bindOrder(p, orderId, pair, birza);
                                p.setParam(u"sell", QStringLiteral("Нет"));
                                // Spares the row just cut, which still has SELL "Нет" and would
                                // otherwise match. The sell conditions are tested anew here, so a
                                // row that got its sell since the select stays.
                                p.setParam(u"idnumber", idNumber);
                            });
        if (t.active())
            t.commit();
        q.close();
    });
    if (!cut)
        return {};

    // A repeat on a single row already cut finds equal quantities and stays silent. The comparison
    // is of text, so "2.0" against "2" counts as a change.
    if (rows->unsoldQuantity != quantity || rows->unsold.size() > 1) {
        const QString message = QStringLiteral(
            "Ордер %1%2 был куплен частично, будет изменено кол-во выставленной на покупку валюты %3 %4 на "
            "фактическое кол-во купленной %5 %4");
        const QStringList outside{orderId, description, rows->unsoldQuantity, pair.section(u'/', 0, 0), quantity};
        AddLog(message, outside);
        minimal::announceBuy(logtext::withOutside(message, outside, false), pair, birza, Routine, true);
    }
    // Outside the condition above, so a silent repeat also makes sure that the order is set aside.
    if (!GetExistTrashOrder(pair, birza, orderId))
        AddTrashOrder(pair, birza, orderId);
    UpdateTrashOrderIDNotAdd(pair, birza, orderId);
    return {Outcome::Cut, {idNumber, quantity}};
}

} // namespace exmopart
