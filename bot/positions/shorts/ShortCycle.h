#pragma once
// The cycle of an active short, step by step on the trading thread: the ladder and its take-profit sell, the
// re-examination of that sell, the cancel of the open ladder buys and the test for the switch into a long.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace positions {

// The step code 0..4 that the trading run acts on.
int ShortOrderBuyOrSell(const QString& pair, const QString& idShort, const QString& birza);
// True when the sell order is cancelled; `switchToLong` false also deletes its ORDERBUYSHORT row.
bool ShortOrderSellReexamination(const QString& orderIdSell, const QString& pair, const QString& birza,
                                 bool switchToLong);
// Cancels the short's open ladder buys; a confirmed cancel of a buy that traded nothing takes its row out. A buy
// that traded, whole before the cancel reached it or in part, is a filled level of what it bought. What stays: the
// buys whose cancel was not confirmed or whose traded part is not known yet (their rows kept), and whether a stop
// ended the cancels early (the rest then untried and kept).
struct LadderBuysLeft
{
    QStringList standing;
    QStringList unread; // cancelled, but no answer said what they traded: asked again by the next pass
    bool stopped = false;
};
LadderBuysLeft DisableOrderBuyShort(const QString& pair, const QString& idShort, const QString& birza);
bool GetShortToLongSwitch(const QString& pair, const QString& birza, const QString& idShort);

} // namespace positions
