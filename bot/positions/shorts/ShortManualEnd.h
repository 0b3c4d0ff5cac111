#pragma once
// Ending a pair's active short by hand, while the bot is stopped: the short's bought orders turned back into long
// rows put up for sale (ToLong), the short deleted with its orders cancelled (CancelAll), or deleted from the books
// only (DeleteOnly). Questions, the wait window, boxes and log lines go through the UiBridge; the pair settings
// window is reached through its hooks. GUI thread: the exchange calls run inside the caller's window command.

#include <QtCore/qstring.h>

#include <functional>

namespace shortend {

// ManualShortDisableParam: 0 none chosen, then the ways in the order of the dialog's buttons (MarketSale is shown
// disabled and does nothing).
enum class Way { None = 0, ToLong = 1, CancelAll = 2, DeleteOnly = 3, MarketSale = 4 };

// The caption of the way's button; any other value gives the empty text.
QString ManualShortDisableParamCaption(int way);
// The caption of the check box that deletes the short after an error.
QString deleteOnErrorCaption();

// The Yes/No question of a way ("Уточнение"); `profitText` is the percent the pair window shows for the short,
// used by ToLong's question only.
QString question(Way way, const QString& profitText);

// What the pair settings window does for the dialog (installed with that window; none installed: nothing happens,
// there being no window to update).
struct PairWindowHooks
{
    std::function<void()> refreshGrid;                          // FormSeveralPairRefreshGrid
    std::function<void(const QString& pair)> forgetActiveShort; // the pair's last entry in its active-short list
    std::function<void()> closedWithoutWay;                     // sets its ShortDisableNO
};
void setPairWindowHooks(PairWindowHooks hooks);
PairWindowHooks pairWindowHooks();

// How a way ended: Done and Failed close the dialog, Stayed keeps it open.
enum class End { Done, Failed, Stayed };

// ToLong and CancelAll, after the user's Yes. `deleteOnError`: chkboxDoesNotMatter. Without a short id ("0") the box
// says so and nothing is cancelled or deleted (Stayed).
End disableToLong(const QString& pair, const QString& birza, bool deleteOnError);
End disableCancelAll(const QString& pair, const QString& birza, bool deleteOnError);
// DeleteOnly, after the user's Yes.
End disableOnly(const QString& pair, const QString& birza);

} // namespace shortend
