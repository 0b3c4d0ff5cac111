/*
 * Decides whether a pair's unsold MINIMAL rows together make an order the exchange would accept,
 * and gives their total and price. All reads go through unsold(), which limits them to the running
 * kind and keeps a failed read (no value) apart from an empty list. GetOrderMinimal takes the fee
 * off the total, gets the price from GetOrderMinimalPriceSell, and tests the minimums before the
 * balance. Nothing here places an order or changes a row.
 */
#include "trading/ordercreate/OrderMinimal.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/prices/PairPrecision.h"

#include <algorithm>
#include <optional>

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView UnsoldWhere = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND BIRZA=:birza";

// Each read needs a count and a select over the same rows. Their where is left out here because
// unsold() fills it in for both.
constexpr Definition CountForMinimal{.name = u"GetOrderMinimal", .select = u"select count(QUANTITY) from MINIMAL"};
constexpr Definition QuantitiesForMinimal{.name = u"GetOrderMinimal", .select = u"select QUANTITY from MINIMAL"};
constexpr Definition CountForQuantity{.name = u"GetOrderMinimalQuantity",
                                      .select = u"select count(QUANTITY) from MINIMAL"};
constexpr Definition Quantities{.name = u"GetOrderMinimalQuantity", .select = u"select QUANTITY from MINIMAL"};
constexpr Definition CountForPrice{
    .name = u"GetOrderMinimalPriceSell", .select = u"select count(PRICE) from MINIMAL", .pair = Q::QuerySelect2};
constexpr Definition Prices{
    .name = u"GetOrderMinimalPriceSell", .select = u"select PRICE from MINIMAL", .pair = Q::QuerySelect2};

// The unsold rows of the running kind: an emulated run neither counts nor sells a real run's rows, nor the other
// way round.
QStringView unsoldWhere()
{
    const auto where = [](bool emulation) {
        return UnsoldWhere.toString() + QStringLiteral(" AND ") + virtualorders::runKindCondition(u"MINIMAL", emulation);
    };
    // Static because the function returns a view, which must not outlive its text. EmulationMode
    // is still read on every call, so a switch of mode counts from the next read.
    static const QString real = where(false);
    static const QString emulated = where(true);
    return EmulationMode.load() ? emulated : real;
}

// The values of the pair's unsold rows; none after a failed read.
std::optional<QStringList> unsold(const Definition& count, const Definition& select, const QString& pair,
                                  const QString& birza)
{
    // The constants cannot be changed, so the condition goes into copies, the same one for the
    // count and the select.
    Definition counted = count;
    Definition selected = select;
    counted.where = selected.where = unsoldWhere();
    return accessor::tryReadList(counted, selected, {{u"valpair", pair}, {u"sell", u"Нет"}, {u"birza", birza}});
}

double sum(const QStringList& values)
{
    double total = 0;
    for (const QString& value : values)
        total += numbers::parse(value);
    return total;
}

} // namespace

QString GetOrderMinimalQuantity(const QString& pair, const QString& birza)
{
    const std::optional<QStringList> quantities = unsold(CountForQuantity, Quantities, pair, birza);
    if (!quantities)
        return {};
    const double total = sum(*quantities);
    return total == 0 ? QStringLiteral("0") : numbers::format(total, u"0.00000000");
}

QString GetOrderMinimalPriceSell(const QString& pair, const QString& birza)
{
    const std::optional<QStringList> prices = unsold(CountForPrice, Prices, pair, birza);
    if (!prices)
        return {};
    // Must precede the calculation: first() and the division by the size both need at least one
    // row.
    if (prices->isEmpty())
        return QStringLiteral("0");
    const QString type = GetConfValue(conf::section::core, conf::key::OrderMinimalType, u"макс");
    double price = 0;
    if (type == u"макс") {
        price = numbers::parse(prices->first());
        for (const QString& value : *prices)
            price = std::max(price, numbers::parse(value));
    } else if (type == u"средняя") {
        // A plain mean, not weighted by quantity: prices 100 and 104 give 102, where "макс" gives
        // 104.
        price = sum(*prices) / prices->size();
    }
    return numbers::format(price, u"0.00000000");
}

bool GetOrderMinimal(const QString& pair, const QString& birza)
{
    const std::optional<QStringList> quantities = unsold(CountForMinimal, QuantitiesForMinimal, pair, birza);
    if (!quantities || quantities->isEmpty())
        return false;
    const double minQuantity = GetLimitsMinQuantity(pair, birza);
    const double total = sum(*quantities);
    // Where the exchange takes its commission in the quote currency, the bought coins arrived whole.
    double quantity =
        exchanges::buyFeeInQuote(exchanges::birzaOf(birza)) ? total : total - total * KomissiyaBirza.load() / 100;
    // Tested on the net before the cut to the step; the amount below uses the cut figures. A total
    // of 10 with a fee of 0.1 is tested as 9.99.
    const bool quantityOk = quantity >= minQuantity;

    const double minAmount = GetLimitsMinAmount(pair, birza);
    const QString priceText = GetOrderMinimalPriceSell(pair, birza);
    // Empty means a failed read. A "0" passes on and makes the amount 0.
    if (priceText.isEmpty())
        return false;
    double price = numbers::parse(priceText);
    if (cutsToPairPrecision(birza)) {
        // The amount is judged on what an order could carry: 9.99 with one decimal becomes 9.9,
        // which at a price of 104 makes 1029.6.
        quantity = numbers::parse(
            numbers::cutDecimals(numbers::format(quantity, u"0.00000000"), GetLimitsStepSize(pair, birza)));
        price = numbers::parse(numbers::cutOrFillDecimals(priceText, GetLimitsTickSize(pair, birza)));
    }
    const bool amountOk = quantity * price >= minAmount;
    if (!quantityOk || !amountOk)
        return false;

    // Compared with the quantity after the cut, so a balance short only by the part cut off still
    // passes.
    if (numbers::parse(GetBalanceValue(5, pair)) < quantity)
        return false;
    AddLog(QStringLiteral("По валютной паре ") + pair +
           QStringLiteral(" в ордерах меньше лимита накопилось достаточное кол-во для выставления ордера на продажу, "
                          "попытка выставить ордер"));
    return true;
}
