#include "trading/booking/FillCommission.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "trading/booking/TradeHistoryRecords.h"

#include <QtCore/qhash.h>

namespace fillcommission {

namespace {

// Kept by "exchange|order id" for every sell of the buy's coins (the first and each re-placed one), so that only
// the first asks the exchange; the table is emptied whole once it grows past this.
constexpr qsizetype MaxKept = 1000;

Guarded<QHash<QString, double>> kept;

QString keyOf(const QString& birza, const QString& orderId)
{
    return birza + u'|' + orderId;
}

std::optional<double> keptOf(const QString& birza, const QString& orderId)
{
    return kept.with([&](QHash<QString, double>& table) -> std::optional<double> {
        const auto it = table.constFind(keyOf(birza, orderId));
        if (it == table.constEnd())
            return std::nullopt;
        return *it;
    });
}

void keep(const QString& birza, const QString& orderId, double taken)
{
    kept.with([&](QHash<QString, double>& table) {
        if (table.size() >= MaxKept)
            table.clear();
        table.insert(keyOf(birza, orderId), taken);
    });
}

} // namespace

std::optional<double> ofPlacement(const QString& answer, const QString& base)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root || !root->isObject() || root->scalar(u"status") != QStringLiteral("FILLED"))
        return std::nullopt;
    const exchanges::json::Node* fills = root->find(u"fills");
    if (!fills || fills->items.empty())
        return std::nullopt;
    // The fills name no order id: each is the placed order's.
    return tradehistory::baseCommission(answer, root->scalar(u"orderId").value_or(QString()), base);
}

void rememberPlacement(const QString& birza, const QString& pair, const QString& orderId, const QString& answer)
{
    if (birza != u"BINANCE")
        return;
    if (const std::optional<double> taken = ofPlacement(answer, pair.section(u'/', 0, 0)))
        keep(birza, orderId, *taken);
}

std::optional<double> ofFilledBuy(const QString& birza, const QString& pair, const QString& orderId,
                                  const QString& statusAnswer)
{
    const QString base = pair.section(u'/', 0, 0);
    if (const std::optional<double> named = tradehistory::baseCommission(statusAnswer, orderId, base)) {
        keep(birza, orderId, *named);
        return named;
    }
    if (const std::optional<double> known = keptOf(birza, orderId))
        return known;
    if (birza != u"BINANCE")
        return std::nullopt;
    // Virtual orders have no trades on the account.
    if (EmulationMode.load() || PumpEmulationMode.load())
        return std::nullopt;
    const std::optional<double> traded =
        tradehistory::baseCommission(GetMyTradesBINANCE(pair, orderId), orderId, base);
    if (traded)
        keep(birza, orderId, *traded);
    return traded;
}

void forgetPlacements()
{
    kept.set({});
}

} // namespace fillcommission
