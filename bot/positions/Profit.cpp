/*
 * Works out what a sale brought against its buy, net of the exchange fee, as an amount and as a
 * percent, and turns price differences into text for the bot's status cells and messages. The
 * profit getters share one path: the buy's row in ORDERBUY is read, the sale's amount is taken
 * from that row or computed from quantity and price, and two small functions turn the pair of
 * amounts into the result. The fee comes from the shared `KomissiyaBirza` at calculation time, so
 * it must already hold the fee of the exchange in question. The last two functions stand apart:
 * one fills the stop cells of a thread, the other builds a sentence about the last buy.
 */
#include "positions/SoldOrders.h"

#include <cmath>
#include <exception>
#include <optional>

#include "database/Accessor.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/Activation.h"
#include "positions/StopLoss.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TextHelpers.h"
#include "trading/pumpstate/PumpStatus.h"

namespace positions {

using namespace detail;

namespace {

using accessor::Definition;
using Q = TDM::Q;

// The parameter names here must match the ones bound in `saleAmounts`; both column lists are read
// with this same condition.
constexpr QStringView WhereSoldRow =
    u"where ORDERIDSELL=:ordersell AND IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza";

// R, the amount spent on the buy, and S, the amount of the sale; none after a failed read.
struct SaleAmounts
{
    // Zero in either field means "nothing to compare": the profit is then 0 and the percent "0". A
    // missing row leaves both at zero.
    double spent = 0;
    double sold = 0;
};

// `plainPair`: the pair of a stored sale's read without a thread name (the window flag reads on the window pair).
std::optional<SaleAmounts> saleAmounts(QStringView routine, const QString& orderIdSell, const QString& idNumber,
                                       const QString& pair, const QString& birza, const QString& threadName,
                                       bool window, const QString& price, Q plainPair = Q::QuerySelect)
{
    // When the sale is computed, SUMM is not selected, so the reader below must not touch column
    // 1. A price passed together with a thread name is ignored: the stored SUMM is used then.
    const bool computed = window || (threadName.isEmpty() && !price.isEmpty());
    Definition def{.name = routine,
                   .select = computed ? u"select ORDERSELLS from ORDERBUY" : u"select ORDERSELLS,SUMM from ORDERBUY",
                   .where = WhereSoldRow,
                   .pair = window ? Q::QueryFormSelect : plainPair,
                   .report = window ? DbReport::MessageBox : DbReport::Log,
                   .bandPairs = !window};
    SaleAmounts result;
    // A window read drops the caller's thread name.
    const QString name = window ? QString() : threadName;
    // A Null value counts as "0", and so does a text that is no number.
    const bool ok = accessor::runFrame(
        def, {{u"ordersell", orderIdSell}, {u"idnum", idNumber}, {u"valpair", pair}, {u"birza", birza}}, name,
        [&](fb::Query& q) {
            if (q.eof())
                return;
            // ORDERSELLS, despite its name, is the amount spent on the buy; SUMM is the amount of
            // the sale.
            result.spent = q.isNull(0) ? 0 : amount(q.asString(0));
            if (!computed)
                result.sold = q.isNull(1) ? 0 : amount(q.asString(1));
        });
    if (!ok)
        return std::nullopt;
    // The window values the quantity at the exchange's current sell price and ignores `price`.
    if (window) {
        const double quantity = GetQuantityBuy(pair, idNumber, birza, true);
        result.sold = amount(price8(quantity * amount(GetCurrentSellBirzaForm(pair, birza))));
    } else if (computed) {
        // The buy's id is looked up from the sell order here; `idNumber` serves only the row read
        // above.
        const double quantity = GetQuantityBuy(pair, GetIDBuy(pair, orderIdSell, birza), birza, false);
        result.sold = amount(price8(quantity * amount(price)));
    }
    return result;
}

// Keeps two outcomes apart for `percentOf`: a failed read stays empty and gives an empty text,
// while an exception becomes zero amounts and gives "0".
std::optional<SaleAmounts> safeAmounts(QStringView routine, const QString& orderIdSell, const QString& idNumber,
                                       const QString& pair, const QString& birza, const QString& threadName,
                                       bool window, const QString& price, Q plainPair = Q::QuerySelect)
{
    try {
        return saleAmounts(routine, orderIdSell, idNumber, pair, birza, threadName, window, price, plainPair);
    } catch (const std::exception&) {
        return SaleAmounts{}; // a quantity that is no number: no profit to report
    }
}

double profitOf(const std::optional<SaleAmounts>& a)
{
    if (!a || isZero(a->spent) || isZero(a->sold))
        return 0;
    // With 100 spent, 110 sold and a fee of 0.2 %: 110 - 99.8 - (0.2 + 0.22) = 9.78.
    const double fee = KomissiyaBirza.load();
    // The fee of the sale counts, the fee of the buy does not.
    return a->sold - (a->spent - a->spent * fee / 100) - (a->spent * fee / 100 + a->sold * fee / 100);
}

QString percentOf(const std::optional<SaleAmounts>& a)
{
    if (!a)
        return {};
    if (isZero(a->spent) || isZero(a->sold))
        return QStringLiteral("0");
    // The base is the buy less its fee, not the full amount spent. With 100 spent, 110 sold and a
    // fee of 0.2 %: 109.78 * 100 / 99.8 - 100 = 10, where the amount from `profitOf` is 9.78.
    const double fee = KomissiyaBirza.load();
    const double net = a->spent - a->spent * fee / 100;
    // Only a fee of 100 % leaves nothing of the buy to compare with.
    if (isZero(net))
        return QStringLiteral("0");
    return percent2((a->sold - a->sold * fee / 100) * 100 / net - 100);
}

} // namespace

// A result of 0 may be a failed read, a missing row or a sale that broke even; the caller cannot
// tell them apart.
double GetProfitOrderSell(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                          const QString& birza, const QString& threadName, bool window, const QString& price)
{
    return profitOf(safeAmounts(u"GetProfitOrderSell", orderIdSell, idNumber, pair, birza, threadName, window, price));
}

QString GetProfitOrderSellProcent(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                  const QString& birza, const QString& threadName, bool window, const QString& price)
{
    return percentOf(
        safeAmounts(u"GetProfitOrderSellProcent", orderIdSell, idNumber, pair, birza, threadName, window, price));
}

// Without a window flag, thread name or price, the sale's amount is the stored SUMM, yet the read
// runs on the window's query pair.
QString GetProfitOrderSellProcentForm(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                      const QString& birza)
{
    return percentOf(safeAmounts(u"GetProfitOrderSellProcent", orderIdSell, idNumber, pair, birza, {}, false, {},
                                 Q::QueryFormSelect));
}

// Both figures come from one read, so they cannot disagree about the row. After a failed read the
// amount is 0 and the percent is empty.
SaleProfit GetProfitOrderSellWithProcent(const QString& orderIdSell, const QString& idNumber, const QString& pair,
                                         const QString& birza, const QString& threadName, bool window,
                                         const QString& price)
{
    const std::optional<SaleAmounts> a =
        safeAmounts(u"GetProfitOrderSell", orderIdSell, idNumber, pair, birza, threadName, window, price);
    return {profitOf(a), percentOf(a)};
}

// Shows what the stop price would bring for the whole quantity. Without a quantity or a stop price
// it returns early and the cells keep what they showed.
void ViewProfitStopLossTrailingStop(const QString& pair, const QString& quantity, const QString& orderIdSell,
                                    const QString& birza, const QString& threadName)
{
    QString quantityText = quantity;
    if (quantityText.isEmpty())
        quantityText = GetFindLostQuantityPump(pair, orderIdSell, birza, threadName);
    if (quantityText.isEmpty())
        return;
    double stop = 0;
    double spent = 0;
    try {
        stop = readSellRow(pair, orderIdSell, birza, threadName).stop;
        spent = GetOrderSells(pair, orderIdSell, birza, QStringLiteral("sell"), threadName);
    } catch (const std::exception&) {
        // The stop may already be read when the spent amount throws; clearing it ends the function
        // below, otherwise the whole proceeds would show as profit.
        stop = 0;
    }
    if (isZero(stop))
        return;
    // No fee is taken off: a stop of 95 for a quantity of 2 with 200 spent gives -10. The uncut
    // stop is used; cutting to the tick size affects only the caption.
    const double result = stop * amount(quantityText) - spent;
    const QString resultText = price8(result);
    QString stopText = price8(stop);
    if (birza != u"YOBIT")
        stopText = numbers::cutOrFillDecimals(stopText, GetLimitsTickSizePump(pair, birza, threadName));
    QString caption;
    qint64 colour = 0;
    try {
        caption = TruncPriceDigitsView(stopText, 0);
    } catch (const std::exception&) {
        caption = stopText;
    }
    // The arrow carries the sign, so the minus is removed from the text. A result of zero takes
    // the up arrow.
    if (less(result, 0)) {
        colour = GetConfValue(conf::section::core, conf::key::LogColorSell.toString() + birza,
                              activation::LogColorSellDefault(birza))
                     .toLongLong();
        caption += QStringLiteral("(↓") + QString(resultText).remove(u'-') + u')';
    } else {
        colour = GetConfValue(conf::section::core, conf::key::LogColorTrailingStopPlus, u"2601756").toLongLong();
        caption += QStringLiteral("(↑") + resultText + u')';
    }
    // Both cells take the colour of the stop's result, though the trailing cell shows the next
    // activation price.
    pump::setStatusColour(threadName, pump::StatusCell::StopLoss, colour);
    pump::setStatusColour(threadName, pump::StatusCell::TrailingStop, colour);
    pump::setStatusCaption(threadName, pump::StatusCell::StopLoss, caption);
    const QString next = GetTrailingStopActivationPrice(orderIdSell, pair, birza, true, threadName);
    QString trailing;
    try {
        trailing = TruncPriceDigitsView(next, 1);
    } catch (const std::exception&) {
        trailing = next;
    }
    pump::setStatusCaption(threadName, pump::StatusCell::TrailingStop, trailing);
}

QString GetDifferenceLastOrderBuy(const QString& leadingText, const QString& lastBuyPrice, const QString& pair,
                                  const QString& birza)
{
    const double last = amount(lastBuyPrice);
    // Without a last buy price there is no difference to show.
    if (isZero(last))
        return leadingText;
    const double current = amount(GetCurrentBuyBirzaForm(pair, birza));
    const double difference = last - current;
    // For a last buy at 100 and a current price of 110 the difference is -10 and the percent 10;
    // at 90 they are 10 and -10. The signs are always opposite, so each branch below turns only
    // the negative one positive.
    const double percent = current * 100 / last - 100;
    const QString quote = quoteOf(pair);
    QString line;
    if (less(difference, 0))
        line = QStringLiteral("Разница между последним купленным ордером и текущей ценой ВЫШЕ на ") +
               numbers::format(-difference, u"0.########") + u' ' + quote + QStringLiteral(" (") + percent2(percent) +
               QStringLiteral("%)");
    else
        line = QStringLiteral("Разница между последним купленным ордером и текущей ценой НИЖЕ на ") +
               numbers::format(difference, u"0.########") + u' ' + quote + QStringLiteral(" (") +
               percent2(std::fabs(percent)) + QStringLiteral("%)");
    return leadingText + QStringLiteral("\r\r") + line;
}

} // namespace positions
