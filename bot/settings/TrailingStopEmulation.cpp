#include "settings/TrailingStopEmulation.h"

#include "services/Numbers.h"

namespace trailingemulation {

namespace {

// A result that does not convert back to text (infinite after an overflow) counts as a failed conversion.
std::optional<QString> shown(double value, const QString& currency)
{
    try {
        return numbers::format(value, u"0.########") + u' ' + currency;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<FirstTrigger> firstTrigger(const QString& buy, const QString& profit, const QString& trailing,
                                         const QString& stopLoss, double fee, const QString& currency)
{
    const std::optional<double> b = numbers::tryParse(buy);
    const std::optional<double> p = numbers::tryParse(profit);
    const std::optional<double> t = numbers::tryParse(trailing);
    if (!b || !p || !t)
        return std::nullopt;
    const double sell = *b + *b * *p / 100;
    std::optional<QString> stop;
    if (stopLoss.contains(u'%')) {
        const std::optional<double> q = numbers::tryParse(QString(stopLoss).remove(u'%'));
        if (!q)
            return std::nullopt;
        // The percent is taken from the sell price, not the buy price.
        stop = shown(sell - sell * *q / 100, currency);
    } else {
        if (!numbers::tryParse(stopLoss))
            return std::nullopt;
        stop = QString(stopLoss).replace(u',', u'.') + u' ' + currency;
    }
    const std::optional<QString> sellText = shown(sell, currency);
    const std::optional<QString> trailingText = shown(*b + *b * (2 * fee / 100) + *b * *t / 100, currency);
    if (!sellText || !trailingText || !stop)
        return std::nullopt;
    return FirstTrigger{*sellText, *trailingText, *stop};
}

std::optional<NextTrigger> nextTrigger(const QString& shownStopLoss, const QString& trailing, const QString& newBuy,
                                       const QString& currency)
{
    const qsizetype blank = shownStopLoss.indexOf(u' ');
    const std::optional<double> s1 = numbers::tryParse(blank < 0 ? shownStopLoss : shownStopLoss.left(blank));
    const std::optional<double> t = numbers::tryParse(trailing);
    const std::optional<double> n = numbers::tryParse(newBuy);
    if (!s1 || !t || !n)
        return std::nullopt;
    const double raised = *s1 + *s1 * *t / 100;
    const NextTrigger none{Null.toString(), Null.toString()};
    if (*n <= raised)
        return none;
    const double trail = *n - *n * *t / 100;
    if (trail <= *s1)
        return none;
    const std::optional<QString> trailText = shown(trail, currency);
    const std::optional<QString> raisedText = shown(raised, currency);
    if (!trailText || !raisedText)
        return std::nullopt;
    return NextTrigger{*trailText, *raisedText};
}

} // namespace trailingemulation
