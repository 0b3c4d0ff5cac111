/*
 * Turns one booking row into the bracketed phrase that callers append to an order id. Thread name,
 * position and mode choose one of three queries; its three fields are used as stored for a buy,
 * while a sell passes through sellFigures, which works out the net quantity and the price
 * obtained. Every failure ends in "", so a caller can append the result unchecked.
 */
#include "trading/ordercreate/OrderDescription.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/fb/Query.h"
#include "services/Numbers.h"
#include "trading/prices/PairPrecision.h"

#include <array>
#include <optional>

namespace {

using accessor::Definition;

constexpr Definition BuyById{.name = u"GetHoldOrderBuyExtended",
                             .select = u"select QUANTITY,PRICE,ORDERSELLS from ORDERBUY",
                             .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                             .bandPairs = true};
// Looks up the buy booking by the id of the sell that closed it, hence the sum and the fee instead
// of the buy price.
constexpr Definition SellBySellId{.name = u"GetHoldOrderBuyExtended",
                                  .select = u"select QUANTITY,SUMM,KOMISSIYA from ORDERBUY",
                                  .where = u"where ORDERIDSELL=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                                  .bandPairs = true};
// Needs no bandPairs: this query is chosen only when the thread name is empty.
constexpr Definition ShortById{.name = u"GetHoldOrderBuyExtended",
                               .select = u"select QUANTITY,PRICE,ORDERSELLS from ORDERBUYSHORT",
                               .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};

// The sold quantity after the fee, the price obtained and the sum, as texts with ".".
std::array<QString, 3> sellFigures(const std::array<QString, 3>& row, const QString& pair, const QString& birza,
                                   const QString& threadName)
{
    // The fee is a percentage: quantity 10 with fee 0.1 leaves 9.99000000.
    const double quantity = numbers::parse(row[0]);
    const double fee = numbers::parse(row[2]);
    QString q = numbers::format(quantity - quantity * fee / 100, u"0.00000000");
    const bool cut = cutsToPairPrecision(birza);
    if (cut)
        q = numbers::cutDecimals(q, GetLimitsStepSize(pair, birza, threadName));
    // Parsed back from the cut text, so that the price belongs to the quantity shown. With one
    // decimal 9.99 becomes 9.9, and a sum of 999 gives 100.90909091, which two decimals cut to
    // 100.90.
    const double net = numbers::parse(q);
    // Nothing left after the fee and the cut: no price to compute, the rest of the text still says what was sold.
    QString p = QStringLiteral("0");
    if (net != 0) {
        p = numbers::format(numbers::parse(row[1]) / net, u"0.00000000");
        if (cut)
            p = numbers::cutDecimals(p, GetLimitsTickSizePump(pair, birza, threadName));
    }
    QString s = row[1];
    s.replace(u',', u'.');
    return {q, p, s};
}

} // namespace

QString GetHoldOrderBuyExtended(const QString& pair, const QString& orderId, const QString& mode,
                                const QString& position, const QString& birza, const QString& threadName)
{
    // Stays null for a mode or position without a query, and "" is then returned without touching
    // the database.
    const Definition* def = nullptr;
    bool sell = false;
    // Short rows ignore the mode. With a thread name the position does not affect the choice and
    // is only printed at the end.
    if (threadName.isEmpty() && position == u"short") {
        def = &ShortById;
    } else if (!threadName.isEmpty() || position == u"long") {
        if (mode == u"buy") {
            def = &BuyById;
        } else if (mode == u"sell") {
            def = &SellBySellId;
            sell = true;
        }
    }
    if (!def)
        return {};

    std::optional<std::array<QString, 3>> row;
    accessor::runFrame(*def, {{u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}}, threadName,
                       [&](fb::Query& q) {
                           if (q.eof() || q.isNull(0) || q.isNull(1) || q.isNull(2))
                               return;
                           row = std::array<QString, 3>{q.asString(0), q.asString(1), q.asString(2)};
                       });
    if (!row)
        return {};

    std::array<QString, 3> figures = *row;
    if (sell) {
        // Covers all three figures: one unreadable number drops the whole description rather than
        // showing part of it.
        try {
            figures = sellFigures(*row, pair, birza, threadName);
        } catch (const numbers::NumberFormatError&) {
            return {}; // a booking whose figures are no numbers cannot be described
        }
    }
    const QString base = pair.section(u'/', 0, 0);
    const QString quote = pair.section(u'/', 1);
    // Starts with a space because callers join it directly to the id, as in " (9.9 BTC по цене
    // 100.90 USDT на сумму 999 USDT по позиции long)".
    return QStringLiteral(" (") + figures[0] + u' ' + base + QStringLiteral(" по цене ") + figures[1] + u' ' + quote +
           QStringLiteral(" на сумму ") + figures[2] + u' ' + quote + QStringLiteral(" по позиции ") + position + u')';
}
