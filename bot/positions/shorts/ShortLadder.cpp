/*
 * Works out the figures of a short's ladder: the amount, quantity and price of a buy level, and
 * the quantity and price of the sell that closes the long and the ladder together. The deposit is
 * split by the weights K^1 to K^N, and each level's price lies a fixed percentage below the one
 * above. Routines given a short id also read its rows, while the emulation routines work on passed
 * figures and read only the pair's limits. Results return through an output string, where an empty
 * text or "-1" means there is no figure.
 */
#include "positions/shorts/ShortLadder.h"

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "positions/shorts/ShortReads.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/ordercreate/OrderCreateHistory.h"

#include <cmath>
#include <optional>

namespace {

using accessor::Definition;

constexpr QStringView Eight = u"0.00000000";

// How an exchange's figures are written: cut to its own decimals, kept at 8 decimals, or not at all.
enum class Precision { Cut, Eight, None };

// An exchange not listed here gets None, and the level and sell price texts for it then come out
// empty.
Precision precisionOf(QStringView birza)
{
    if (birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA")
        return Precision::Cut;
    if (birza == u"YOBIT")
        return Precision::Eight;
    return Precision::None;
}

// Rounded to 8 decimals first, then cut to `decimals` without rounding.
QString cut(double value, int decimals)
{
    // Rounding first removes binary noise: 0.3 is stored slightly below 0.3, and a direct cut to
    // two decimals would give 0.29 instead of 0.30.
    return numbers::cutDecimals(numbers::format(value, Eight), decimals);
}

// The figure as the exchange takes it; `decimals` is asked only where it cuts.
QString written(double value, Precision precision, const std::function<int()>& decimals)
{
    // The callback defers the limit lookup, so an exchange kept at 8 decimals never asks for one.
    switch (precision) {
    case Precision::Cut:
        return cut(value, decimals());
    case Precision::Eight:
        return numbers::format(value, Eight);
    case Precision::None:
        break;
    }
    return {};
}

// A quotient only when the divisor allows one.
std::optional<double> divided(double dividend, double divisor)
{
    if (divisor == 0)
        return std::nullopt;
    // The quotient can still overflow, or be undefined when an input already is, so it is tested
    // as well as the divisor.
    const double quotient = dividend / divisor;
    if (!std::isfinite(quotient))
        return std::nullopt;
    return quotient;
}

// K + K^2 + ... + K^N; K for N = 0 and 0 for N < 0.
double weightSum(double k, int n)
{
    if (n == 0)
        return k;
    // For K = 2 and N = 3 the sum is 2 + 4 + 8 = 14; a deposit of 140 then has a unit of 10 and
    // levels of 20, 40 and 80.
    double sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += std::pow(k, i);
    return sum;
}

// The price one level below `price`.
double levelBelow(double price, double procentDown)
{
    // The percentage is taken from the level just above, not from the start: 100 with 2 percent
    // gives 98, then 96.04.
    return price - price * procentDown / 100;
}

// The newest ladder price the ladder goes on from, by the pair's all-levels setting.
double lastLadderPrice(const QString& pair, const QString& idShort, const QString& birza)
{
    return GetShortLastOrderPrice(pair, idShort, GetShortOrdersSetka(pair, birza), birza);
}

QString commaDecimal(QString text)
{
    // The text is taken by value, so the caller's string keeps its point; the comma form goes only
    // into the journal.
    return text.replace(u'.', u',');
}

// ------------------------------------------------------------------ the take-profit sell's reads

constexpr QStringView WhereBaseRow = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza";
constexpr Definition QuantitySellBase{.name = u"GetShortQuantitySell",
                                      .select = u"select QUANTITY from ORDERSSHORTCURRENT",
                                      .where = WhereBaseRow,
                                      .tag = u"процедура: GetShortQuantitySell"};
// Short ids are unique row numbers, so the ladder rows need no exchange condition.
constexpr QStringView WhereLadderAll = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder";
// A filled level is marked by its SELL column, which the callers bind to "Да".
constexpr QStringView WhereLadderFilled =
    u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND SELL=:sell";
constexpr Definition quantitySell(QStringView select, QStringView where)
{
    return {
        .name = u"GetShortQuantitySell", .select = select, .where = where, .tag = u"процедура: GetShortQuantitySell"};
}
// Each count and its select share one WHERE text, so both speak of the same rows. Change the
// condition in the shared constant, not in one of the pair.
constexpr Definition QuantityAllCount = quantitySell(u"select count(*) from ORDERBUYSHORT", WhereLadderAll);
constexpr Definition QuantityAllSelect = quantitySell(u"select QUANTITY from ORDERBUYSHORT", WhereLadderAll);
constexpr Definition QuantityFilledCount = quantitySell(u"select count(*) from ORDERBUYSHORT", WhereLadderFilled);
constexpr Definition QuantityFilledSelect = quantitySell(u"select QUANTITY from ORDERBUYSHORT", WhereLadderFilled);

constexpr Definition priceSell(QStringView select, QStringView where)
{
    return {.name = u"GetShortPriceSell", .select = select, .where = where, .tag = u"процедура: GetShortPriceSell"};
}
constexpr Definition PriceSellBase = priceSell(u"select ORDERSELLS from ORDERSSHORTCURRENT", WhereBaseRow);
// Unlike the quantity reads of the ladder, this condition also binds the exchange, so its callers
// must supply that parameter.
constexpr QStringView WhereFilledOnExchange = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND SELL=:sell AND "
                                              u"TYPEORDER=:typeorder AND BIRZA=:birza";
constexpr Definition PriceSellCount = priceSell(u"select count(*) from ORDERBUYSHORT", WhereFilledOnExchange);
constexpr Definition PriceSellSelect = priceSell(u"select ORDERSELLS from ORDERBUYSHORT", WhereFilledOnExchange);

// (M + M x profit / 100) / (q - q x fee / 100); none when the divisor is not positive.
std::optional<double> sellPrice(double amount, double profit, double quantity)
{
    // The fee shrinks the quantity that brings in money, which raises the price. Spending 190 for
    // a quantity of 2 with profit 1 and fee 0.2 gives 191.9 / 1.996, about 96.1423. The negated
    // test also turns away a divisor that is not a number.
    const double divisor = quantity - quantity * KomissiyaBirza.load() / 100;
    if (!(divisor > 0))
        return std::nullopt;
    return divided(amount + amount * profit / 100, divisor);
}

} // namespace

// Gives one figure of one level, chosen by `type`. `countOrders` is the level's index from 0,
// while `countAllOrders` is the number of levels the deposit is split over. `result` is assigned
// only at the very end, so an exception on the way leaves it as it was.
void GetShortSetkaOrderValue(int countOrders, int countAllOrders, const QString& shortKoefficient,
                             const QString& depoShort, const QString& depoLong, const QString& priceLong,
                             const QString& procentDown, const QString& procentProfit, const QString& pair,
                             const QString& idShort, const QString& type, const QString& birza, bool emulation,
                             QString& result)
{
    // The journal's entries: the inputs as given first, then as converted with the result.
    auto entries = [&](const QString& k, const QString& depo, const QString& depoL, const QString& price,
                       const QString& down, const QString& profit) {
        return QStringList{QStringLiteral("InCountOrders=") + QString::number(countOrders),
                           QStringLiteral("InCountAllOrders=") + QString::number(countAllOrders),
                           QStringLiteral("InShortKoefficient=") + k,
                           QStringLiteral("InDepoShort=") + depo,
                           QStringLiteral("InDepoLong=") + depoL,
                           QStringLiteral("InPriceLong=") + price,
                           QStringLiteral("InProcentDown=") + down,
                           QStringLiteral("InProcentProfit=") + profit,
                           QStringLiteral("InValutnayaPara=") + pair,
                           QStringLiteral("InShortID=") + idShort,
                           QStringLiteral("InType=") + type,
                           QStringLiteral("InNameBirza=") + birza};
    };
    // The inputs go to the journal before the first parse, so they are handed over even when a
    // text does not read as a number.
    QStringList given = entries(shortKoefficient, depoShort, depoLong, priceLong, procentDown, procentProfit);
    given.append(QStringLiteral("InEmulation=") + (emulation ? QStringLiteral("True") : QStringLiteral("False")));
    OrderCreateHistory(pair, birza, QStringLiteral("short"), given.join(u'\r'));

    const double k = numbers::parse(shortKoefficient);
    const double depo = numbers::parse(depoShort);
    const double price = numbers::parse(priceLong);
    const double down = numbers::parse(procentDown);

    // Amount of the level: the deposit split by the weights K^1 .. K^N.
    const std::optional<double> unit = divided(depo, weightSum(k, countAllOrders));
    // The index starts at 0 and the weights at K^1, hence the added 1. Without a unit there is no
    // amount, but the price can still be worked out.
    const std::optional<double> amount =
        unit ? std::optional<double>(*unit * std::pow(k, countOrders + 1)) : std::nullopt;

    // Price chain; with ladder buys it restarts at the last one.
    int placed = 0;
    double last = 0;
    // Without a short id nothing has been placed, so `placed` stays 0 and the whole chain hangs on
    // the long price.
    if (!pair.isEmpty() && !idShort.isEmpty()) {
        const QString allLevels = GetShortOrdersSetka(pair, birza);
        last = GetShortLastOrderPrice(pair, idShort, allLevels, birza);
        placed = GetShortOrdersBuyCount(pair, idShort, allLevels, birza);
    }
    double z = 0;
    // At the index equal to the number of placed buys the chain drops what it computed and goes on
    // from the real last price. With two placed, the last at 95, and 2 percent, index 2 gives 93.1
    // and index 3 gives 91.238.
    for (int i = 0; i <= countOrders; ++i) {
        if (i == 0)
            z = levelBelow(price, down);
        else if (placed > 0 && i == placed)
            z = levelBelow(last, down);
        else
            z = levelBelow(z, down);
    }
    if (!idShort.isEmpty()) {
        const double previous = lastLadderPrice(pair, idShort, birza);
        // A new buy is meant to lie below the one before it. The correction is a single further
        // step: 96 against a previous 95 becomes 94.08 at 2 percent.
        if (z >= previous) {
            AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Рассчитаная цена покупки ордера short(ShortID=%1) больше или "
                                  "равна предыдущей цене ранее выставленного ордера, будет сделан пересчет "
                                  "рассчитаной цены ордера short"),
                   {idShort});
            z = levelBelow(z, down);
        }
    }

    const Precision precision = precisionOf(birza);
    auto stepDecimals = [&] { return GetLimitsStepSize(pair, birza); };
    auto tickDecimals = [&] { return GetLimitsTickSize(pair, birza); };
    // A `type` that none of the branches knows keeps the text the caller passed in.
    QString value = result;
    if (precision == Precision::None) {
        value.clear();
    } else if (type == u"кол-во фиата") {
        value = amount ? written(*amount, precision, stepDecimals) : QString();
        // The uncut amount in brackets is for display; cellAmount in ShortEmulation.cpp relies on
        // the " (" to separate the two.
        if (amount && emulation && precision == Precision::Cut)
            value += QStringLiteral(" (") + numbers::format(*amount, Eight) + u')';
    } else if (type == u"кол-во крипты") {
        // The quantity is bought at the price the exchange takes.
        const double levelPrice = numbers::parse(written(z, precision, tickDecimals));
        const std::optional<double> quantity = amount ? divided(*amount, levelPrice) : std::nullopt;
        value = quantity ? written(*quantity, precision, stepDecimals) : QString();
    } else if (type == u"цена покупки") {
        value = written(z, precision, tickDecimals);
    }

    QStringList converted = entries(commaDecimal(shortKoefficient), commaDecimal(depoShort), commaDecimal(depoLong),
                                    commaDecimal(priceLong), commaDecimal(procentDown), commaDecimal(procentProfit));
    converted.append(QStringLiteral("Result=") + value);
    OrderCreateHistory(pair, birza, QStringLiteral("short"), converted.join(u'\r'));
    result = value;
}

// Adds the ladder's quantity to that of the short's base row. With `allLevels` every buy row
// counts, otherwise only the filled ones. A failed read leaves `quantity` untouched, so the
// caller's starting value shows that nothing was learned.
void GetShortQuantitySell(const QString& pair, const QString& idShort, const QString& birza, QString& quantity,
                          bool allLevels)
{
    std::optional<QString> base;
    if (!shortreads::readField(QuantitySellBase, {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}}, base))
        return;
    // The read worked but brought no base quantity; "-1" keeps this apart from a failed read.
    if (!base) {
        quantity = QStringLiteral("-1");
        return;
    }
    const std::optional<double> ladder =
        allLevels ? shortreads::readSum(QuantityAllCount, QuantityAllSelect,
                                        {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"buy"}})
                  : shortreads::readSum(
                        QuantityFilledCount, QuantityFilledSelect,
                        {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"sell", u"Да"}});
    if (!ladder)
        return;
    quantity = numbers::format(shortreads::amount(*base) + *ladder, Eight);
}

// Sets the sell price so that the base amount, the filled buys and `extraAmount` come back with
// the profit after the sell fee. `quantity` must cover the same buys as the money counted here, or
// the price is off. As in GetShortQuantitySell, a failed read leaves the output untouched.
void GetShortPriceSell(const QString& pair, const QString& idShort, const QString& procentProfit,
                       const QString& quantity, const QString& birza, const QString& extraAmount, QString& price)
{
    const double q = shortreads::amount(quantity);
    const double profit = shortreads::amount(procentProfit);
    std::optional<QString> base;
    if (!shortreads::readField(PriceSellBase, {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}}, base))
        return;
    if (!base) {
        price = QStringLiteral("-1");
        return;
    }
    const std::optional<double> filled = shortreads::readSum(
        PriceSellCount, PriceSellSelect,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"sell", u"Да"}, {u"typeorder", u"buy"}, {u"birza", birza}});
    if (!filled)
        return;
    const double spent = shortreads::amount(*base) + *filled + shortreads::amount(extraAmount);
    // No quantity to sell (or the whole of it eaten by the fee): no price; the caller places nothing.
    const std::optional<double> sell = sellPrice(spent, profit, q);
    price = sell ? numbers::format(*sell, Eight) : QStringLiteral("-1");
}

// Runs the whole ladder in one pass: kind 0 gives the total quantity including the long, kind 1
// the price at which that total returns both deposits plus the profit. Another kind leaves
// `result` as it was.
void GetShortEmulationTotal(int countAllOrders, const QString& shortKoefficient, const QString& depoShort,
                            const QString& depoLong, const QString& priceLong, const QString& procentDown,
                            const QString& procentProfit, const QString& pair, const QString& birza, int kind,
                            QString& result)
{
    if (kind != 0 && kind != 1)
        return;
    const double k = numbers::parse(shortKoefficient);
    const double depo = numbers::parse(depoShort);
    const double depoL = numbers::parse(depoLong);
    const double price = numbers::parse(priceLong);
    const double down = numbers::parse(procentDown);
    const double profit = numbers::parse(procentProfit);

    const std::optional<double> unit = divided(depo, weightSum(k, countAllOrders));
    // This happens when the weights add up to zero, as with a koefficient of 0 or a negative
    // number of levels.
    if (!unit) {
        result.clear();
        return;
    }
    const bool cuts = precisionOf(birza) == Precision::Cut;
    // The limits are looked up once before the loop, and only when there are levels to cut.
    const int tick = cuts && countAllOrders > 0 ? GetLimitsTickSize(pair, birza) : 0;
    const int step = cuts && countAllOrders > 0 ? GetLimitsStepSize(pair, birza) : 0;
    double z = price;
    double q = 0;
    for (int i = 0; i < countAllOrders; ++i) {
        z = levelBelow(z, down);
        // The cut price feeds the next level, so cuts add up. With one decimal and 2 percent, 100
        // goes to 98.0, 96.0 and 94.0; GetShortSetkaOrderValue cuts only its final price and would
        // reach 94.1.
        if (cuts)
            z = numbers::parse(cut(z, tick));
        const std::optional<double> levelQuantity = divided(*unit * std::pow(k, i + 1), z);
        if (!levelQuantity) {
            result.clear();
            return;
        }
        q += *levelQuantity;
        // The running quantity is cut after every level, not just at the end, so `q` holds whole
        // steps throughout.
        if (cuts)
            q = numbers::parse(cut(q, step));
    }
    // The long's quantity comes from the price as typed and is added without a cut.
    const std::optional<double> longQuantity = divided(depoL, price);
    if (!longQuantity) {
        result.clear();
        return;
    }
    const double total = q + *longQuantity;
    if (kind == 0) {
        result = numbers::format(total, Eight);
        return;
    }
    // No fee enters this price: deposits of 200 together with 1 percent profit over a total of 2.5
    // give 80.8.
    const std::optional<double> sell = divided((depoL + depo) * (1 + profit / 100), total);
    result = sell ? numbers::format(*sell, Eight) : QString();
}

// Uses the same formula as GetShortPriceSell, but on sums the caller has gathered, and writes the
// price in the exchange's own decimals.
void GetShortPriceSellEmulation(const QString& procentProfit, const QString& pair, const QString& birza,
                                double longAmount, double ladderAmount, double longQuantity, double ladderQuantity,
                                QString& price)
{
    const Precision precision = precisionOf(birza);
    const std::optional<double> sell =
        sellPrice(longAmount + ladderAmount, numbers::parse(procentProfit), longQuantity + ladderQuantity);
    // An empty price makes the ladder table end at this level.
    if (precision == Precision::None || !sell) {
        price.clear();
        return;
    }
    price = written(*sell, precision, [&] { return GetLimitsTickSize(pair, birza); });
}
