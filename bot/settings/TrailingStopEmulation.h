#pragma once
// The arithmetic of the TrailingStop and StopLoss calculator: from a buy price the first sell, TrailingStop and
// StopLoss prices, and from a later buy price the next TrailingStop and StopLoss. Texts in (typed with "," or
// "."), texts out ("0.########" with "." and " " + the currency). Pure functions: any thread.

#include <QtCore/qstring.h>

#include <optional>

namespace trailingemulation {

// The text every result shows when there is nothing to show.
inline constexpr QStringView Null = u"null";

struct FirstTrigger
{
    QString sell, trailingStop, stopLoss;
};
// buy b, profit p, TrailingStop t, fee f (KomissiyaBirza): sell = b + b*p/100; first TrailingStop =
// b + b*(2f/100) + b*t/100; a StopLoss ending in "%" is that percent below the sell price, any other is the fixed
// price shown as typed (with "," as "."). None when a text that must be a number is not one.
std::optional<FirstTrigger> firstTrigger(const QString& buy, const QString& profit, const QString& trailing,
                                         const QString& stopLoss, double fee, const QString& currency);

struct NextTrigger
{
    QString trailingStop, stopLoss;
};
// From the first StopLoss as shown (its number before the first blank), TrailingStop t and the new buy n:
// raised = s1 + s1*t/100; when n > raised and trail = n - n*t/100 is above s1, trail and raised; else "null" twice.
// None when a text does not convert.
std::optional<NextTrigger> nextTrigger(const QString& shownStopLoss, const QString& trailing, const QString& newBuy,
                                       const QString& currency);

} // namespace trailingemulation
