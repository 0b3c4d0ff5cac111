#pragma once
// The values the two manual edit windows compute while the user picks an option, and the checks of their buttons,
// apart from the widgets. Pure functions of the windows' texts.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace manualedit {

// The raise window's percent list, refilled on every show.
QStringList raisePercents();
// The stop-loss window's signed percent list (both pages).
QStringList stopLossPercents();

// The options of a window's page as the user left them.
struct Options
{
    bool percentTicked = false;
    QString percentEntry{}; // the list's chosen entry, empty when none
    bool ownTicked = false;
    QString ownValue{}; // the edit's text
};

// The raise window's new price from the current price text: none when neither option is ticked (nothing changes);
// else "0.00000000" with ".", empty when the result is 0 or no number.
std::optional<QString> ManualEditSellOrderNewPrice(const QString& currentPrice, const Options& options);

// The stop-loss window's new value from the page's base text (its StopLoss or TrailingStop): none when neither
// option is ticked; else as above. A base that is no number ("null") gives the percent option no value.
std::optional<QString> ManualEditStopLossNewPrice(const QString& base, const Options& options);

// The raise button's refusal, or none: neither option, no new price, an own price below the current one.
std::optional<QString> raiseRefusal(const Options& options, const QString& newPrice, const QString& currentPrice);
// The percent the raise passes on: the entry without "%" for the percent option, else "0".
QString raisePercent(const Options& options);

// The grid's StopLoss or TrailingStop text without the bracketed figure it ends with ("0.95(+1.2)" -> "0.95").
QString withoutFigure(const QString& gridText);
// The StopLoss that follows a new TrailingStop by the pair's step percent, "0.00000000" with ".".
QString stopLossOfTrailing(const QString& newTrailingStop, double stepPercent);

} // namespace manualedit
