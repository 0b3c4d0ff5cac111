/*
 * Turns the calculator's typed numbers into display texts and ladder rows, and fills the short
 * orders view, without touching a widget. Each text is first tested with typedNumber and then
 * handed on to the ladder arithmetic, which parses the same string again. Values come from the
 * pair editor through openingInputs and return to it through applyToEditor. The table is built
 * level by level with running sums, so a row describes the whole position down to its level. No
 * state is kept between calls; the fee is read from the shared KomissiyaBirza.
 */
#include "positions/shorts/ShortEmulation.h"

#include "database/accessors/LimitAccessors.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortLadder.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "settings/pairs/SeveralPairTexts.h"

namespace shortcalc {

namespace {

const QString Eight = QStringLiteral("0.00000000");

using severalpair::typedNumber;

// The same four exchanges make up the Cut case of precisionOf in ShortLadder.cpp. The lists must
// stay equal, or the profit text would use a quantity with other decimals than the ladder.
bool cutsOn(const QString& birza)
{
    return birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA";
}

// The amount of a ladder cell: the cut figure before its " (" (the whole text on YOBIT).
std::optional<double> cellAmount(const QString& text)
{
    // A cell such as "20.12 (20.12345678)" yields 20.12, the figure the exchange would take, so
    // the running sums use that one.
    const qsizetype bracket = text.indexOf(QStringLiteral(" ("));
    return typedNumber(bracket >= 0 ? text.left(bracket) : text);
}

} // namespace

QString applyCaption(const QString& startPair)
{
    return startPair.isEmpty() ? ApplyCaption.toString() : ApplyCaption.toString() + u' ' + startPair;
}

Results ShortEmulationRecalc(const Inputs& in, const QString& startPair, const QString& quoteCaption,
                             const QString& birza)
{
    Results r;
    // The label is filled before any check, so it follows the fields even when a return below
    // leaves the other results at their defaults.
    r.allDownLabel = severalpair::ShortProcentDownKursAllLabel(in.procentDown, in.countOrders);
    const std::optional<double> depoLong = typedNumber(in.depoLong);
    const std::optional<double> depoShort = typedNumber(in.depoShort);
    // A short deposit below the long one gives no results, whatever the other fields hold.
    if (depoLong && depoShort && *depoShort < *depoLong)
        return r;
    const std::optional<double> price = typedNumber(in.priceLong);
    const std::optional<double> k = typedNumber(in.koefficient);
    if (!depoLong || !depoShort || !price || !k || !typedNumber(in.procentDown) || !typedNumber(in.profit) ||
        in.pair.isEmpty())
        return r;
    // A koefficient of 0 (or one that reads as 0) splits the deposit by nothing; one that ends in a separator is
    // still being typed.
    if (*k == 0 || in.koefficient.endsWith(u'.') || in.koefficient.endsWith(u','))
        return r;
    if (*price <= 0)
        return r;
    QString total;
    // The ladder routine parses the texts itself and may throw; a throw ends like an unreadable
    // field, with the defaults kept.
    try {
        GetShortEmulationTotal(in.countOrders, in.koefficient, in.depoShort, in.depoLong, in.priceLong, in.procentDown,
                               in.profit, in.pair, birza, 0, total);
    } catch (const numbers::NumberFormatError&) {
        return r;
    }
    // The total is empty when a division was impossible, for example a fall of 100 percent that
    // brings a level price to zero.
    if (total.isEmpty())
        return r;
    r.allDepo = numbers::format(*depoLong + *depoShort, u"0.########") + u' ' + quoteCaption;
    r.allCount = total + u' ' + in.pair.section(u'/', 0, 0);
    r.infoEnabled = true;
    // Settings can go back only to the pair the calculator was opened with. For another pair the
    // button is off and its caption names no pair.
    r.applyEnabled = in.pair == startPair;
    r.applyCaption = applyCaption(r.applyEnabled ? startPair : QString());
    return r;
}

Inputs openingInputs(const EditorFields& e)
{
    Inputs in;
    // With both deposit fields empty the caption is ignored and the long deposit stays empty,
    // which later gives no results.
    if (!e.depoProcent.isEmpty() || !e.depo.isEmpty()) {
        // "Будет использоваться депо: 25.5 USDT": the amount between ": " and the next blank.
        const qsizetype colon = e.longProcentCaption.indexOf(u':');
        const QString rest = colon >= 0 ? e.longProcentCaption.mid(colon + 2) : QString();
        in.depoLong = rest.section(u' ', 0, 0);
    }
    in.depoShort = e.shortDepo;
    // The texts "2" and "0.8" are recognised again by applyToEditor, so a changed default has to
    // be changed in both functions.
    in.koefficient = e.koefficientAuto ? QStringLiteral("1") : e.koefficient;
    in.procentDown = e.procentDownAuto ? QStringLiteral("2") : e.procentDown;
    in.profit = e.profitAuto ? QStringLiteral("0.8") : e.profit;
    in.countOrders = e.countOrders;
    return in;
}

Apply applyToEditor(const Inputs& in)
{
    Apply a;
    a.shortDepo = in.depoShort;
    a.koefficient = in.koefficient;
    // This compares text, not value: "2" ticks the box, while "2.0" is written out as a typed
    // figure.
    a.procentDownAuto = in.procentDown == u"2";
    a.procentDown = a.procentDownAuto ? QString() : in.procentDown;
    // The comma is replaced in a copy before the comparison, so "0,8" counts as automatic too.
    const QString profit = QString(in.profit).replace(u',', u'.');
    a.profitAuto = profit == u"0.8";
    a.profit = a.profitAuto ? QString() : profit;
    a.countOrders = in.countOrders;
    return a;
}

// Values the sale of the long and the ladder together. With a long of 100 at price 100, a ladder
// quantity of 1 for 90, a sell price of 96 and a fee of 0.2, the proceeds are 192, the spending
// 190, the profit 1.616 and the percent 1.05.
QString GetShortRachetCellText(const QString& birza, const QString& pair, const QString& priceLong,
                               const QString& depoLong, const QString& priceSell, double ladderQuantity,
                               double ladderAmount)
{
    const std::optional<double> price = typedNumber(priceLong);
    const std::optional<double> depo = typedNumber(depoLong);
    const std::optional<double> sell = typedNumber(priceSell);
    if (!price || !depo || !sell || *price == 0)
        return {};
    QString total = numbers::format(ladderQuantity + *depo / *price, Eight);
    // Only whole steps can be sold, so the remainder is dropped before the proceeds are worked
    // out.
    if (cutsOn(birza))
        total = numbers::cutDecimals(total, GetLimitsStepSize(pair, birza));
    const double proceeds = numbers::parse(total) * *sell;
    const double spent = ladderAmount + *depo;
    const double fee = KomissiyaBirza.load();
    const double spentLessFee = spent - spent * fee / 100;
    if (spentLessFee == 0)
        return {};
    const double profit = proceeds - spentLessFee - (spent * fee / 100 + proceeds * fee / 100);
    const double percent = (proceeds - proceeds * fee / 100) * 100 / spentLessFee - 100;
    return numbers::format(profit, Eight) + QStringLiteral(" (") + numbers::format(percent, u"0.00") +
           QStringLiteral("%)");
}

// The window grows with the table until the last row lies below 500, then keeps its size and the
// box scrolls. Row 4 has top 74, which gives 89 and 159.
RachetHeights FitFormShortRachetEmulationHeight(int top)
{
    if (top > 500)
        return {500, 565};
    return {top + 15, top + 85};
}

RachetTable ShortRachetEmulationFill(const Inputs& in, const QString& birza)
{
    RachetTable table;
    const QString quote = in.pair.section(u'/', 1);
    table.infoPriceLong = QStringLiteral("Цены покупки и продажи рассчиты от\rцены ордера long ") + in.priceLong +
                          u' ' + quote + QStringLiteral(" и депо ") + in.depoLong + u' ' + quote;
    const std::optional<double> depoLong = typedNumber(in.depoLong);
    const std::optional<double> price = typedNumber(in.priceLong);
    if (!depoLong || !price || *depoLong == 0 || *price == 0)
        return table;
    // These texts are parsed again inside the ladder routines, so an unreadable one must stop the
    // fill here.
    for (const QString* text : {&in.depoShort, &in.koefficient, &in.procentDown, &in.profit}) {
        if (!typedNumber(*text))
            return table;
    }
    const double longQuantity = *depoLong / *price;
    double amountSum = 0;
    double quantitySum = 0;
    // The empty short id passed below keeps placed orders out of the calculation, so the price
    // chain starts from the typed long price.
    for (int i = 0; i < in.countOrders; ++i) {
        RachetRow row;
        row.level = QString::number(i + 1);
        row.top = rachetRowTop(i);
        GetShortSetkaOrderValue(i, in.countOrders, in.koefficient, in.depoShort, in.depoLong, in.priceLong,
                                in.procentDown, in.profit, in.pair, {}, QStringLiteral("кол-во фиата"), birza, true,
                                row.quantity);
        GetShortSetkaOrderValue(i, in.countOrders, in.koefficient, in.depoShort, in.depoLong, in.priceLong,
                                in.procentDown, in.profit, in.pair, {}, QStringLiteral("цена покупки"), birza, false,
                                row.priceBuy);
        // Despite its name, the cell holds an amount of quote currency; dividing it by the level
        // price gives the coins bought.
        const std::optional<double> amount = cellAmount(row.quantity);
        const std::optional<double> levelPrice = typedNumber(row.priceBuy);
        if (!amount || !levelPrice || *levelPrice == 0)
            break;
        amountSum += *amount;
        quantitySum += *amount / *levelPrice;
        // The sums already include this level, so the sell price covers the long and all buys down
        // to this row.
        GetShortPriceSellEmulation(in.profit, in.pair, birza, *depoLong, amountSum, longQuantity, quantitySum,
                                   row.priceSell);
        row.profit =
            GetShortRachetCellText(birza, in.pair, in.priceLong, in.depoLong, row.priceSell, quantitySum, amountSum);
        // An incomplete row is dropped and the rows before it stay.
        if (row.priceSell.isEmpty() || row.profit.isEmpty())
            break;
        // A minus in either the profit or the percent sets the flag, and one such row is enough.
        // The text is read before the row is moved away.
        table.negativeProfit = table.negativeProfit || row.profit.contains(u'-');
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::optional<shortorders::ViewFill> ShortOrdersNotBuyViewFill(const QString& pair, const QString& birza)
{
    using shortorders::Condition;
    const QStringList ids = GetCurrentActiveAllShortID(pair, birza);
    shortorders::ViewFill fill;
    QList<Condition> conditions;
    if (!ids.isEmpty()) {
        Condition in;
        QStringList names;
        // Each id gets its own placeholder: two ids give "IN (:idshort0,:idshort1)". The names in
        // the line and in the parameters must match.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString name = QStringLiteral("idshort%1").arg(i);
            names << u':' + name;
            in.params.append({name, ids.at(i)});
        }
        in.line = QStringLiteral(" AND IDSHORT IN (") + names.join(u',') + u')';
        conditions.append(in);
    } else {
        conditions.append({QStringLiteral(" AND SELL=:sell"), {{QStringLiteral("sell"), QStringLiteral("Нет")}}});
        if (!pair.isEmpty())
            conditions.append({QStringLiteral(" AND VALUTNAYAPARA=:valpair"), {{QStringLiteral("valpair"), pair}}});
    }
    std::optional<shortorders::Rows> rows = shortorders::readShortOrders(birza, conditions);
    if (!rows)
        return std::nullopt;
    fill.rows = std::move(*rows);
    // The profit is asked for one pair only, and an answer still equal to "null" leaves the text
    // unset.
    if (!ids.isEmpty() && !pair.isEmpty()) {
        QString profit = Null.toString();
        positions::GetShortVirtualProfitNow(pair, ids.join(u','), birza, profit);
        if (profit != Null)
            fill.profitText = QStringLiteral("Профит(примерный) в случае продажи ордера short\r") + profit;
    }
    return fill;
}

} // namespace shortcalc
