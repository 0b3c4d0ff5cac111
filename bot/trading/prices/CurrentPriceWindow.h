#pragma once
// The current-price window's engine side: building the rows of the board, the freeze, unfreeze and profit cells,
// the hide-frozen view with its layout, the reserved-deposit hint of a pair name, a press on a pair name, and the
// main window's price panel (the price line, the in-orders line and the order-count line in MainStatus).
// Any thread: everything here writes the board (services/views/PriceBoard.h) or MainStatus, never a widget; the window
// follows both on the GUI thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <functional>

// What other parts of the program answer or open for the window; the windows install theirs at start. The short's
// profit is the short close's own figure unless a test installs a fake.
struct CurrentPriceWindowHooks
{
    // (pair, short id, current sell price, exchange): the approximate profit of the active short, "---" for none.
    // Tests only: empty means the short close's own figure.
    std::function<QString(const QString& pair, const QString& idShort, const QString& sellPrice,
                          const QString& exchange)>
        getPriceValPairProfitShort;
    // The pair window, opened for the pair as from the price panel (OpenedFromPricePanel, PricePanelValPair).
    std::function<void(const QString& pair)> openPairWindow;
    // The running-pair editor, shown modally for the pair (CurrentValPair).
    std::function<void(const QString& pair)> openFlyEditor;
};
void setCurrentPriceWindowHooks(CurrentPriceWindowHooks hooks);
CurrentPriceWindowHooks currentPriceWindowHooks();
QString GetPriceValPairProfitShort(const QString& pair, const QString& idShort, const QString& sellPrice,
                                   const QString& exchange);

// Rebuilds every row of the board for the exchange's pairs of SLValutnayaParaTrade and applies the stored
// hide-frozen choice.
void buildCurrentPriceRows(const QString& exchange);
// "Зарезервировано: " + the pair's long (and short) deposit.
QString CurrentPriceValPairDepoHint(const QString& pair, const QString& exchange);
// Mode 1: the freeze price of a trading pair; mode 2: the unfreeze price (or the minutes left) of a frozen one.
void CurrentPriceValPairFreezLabel(const QString& pair, const QString& exchange, int mode, bool timeOnly, double price,
                                   double percent);
// The profit cell of every pair.
void currentPriceProfitCells(const QString& exchange);
// Shows every row (true) or hides the rows of frozen pairs (false) and stores the layout.
void CurrentPriceValPairVisibleFreez(bool showFrozen);
// Sets the toggle's caption and hint, then the view above.
void CurrentPriceValPairFreezToggle(bool showFrozen);
// The toggle's click: the other view, stored in [core] VisibleFreezValPairCurrentPriceValPair.
void lblVisibleFreeazValPairClick();
// The hide-frozen choice as the toggle shows it, for callers that re-apply it after a pair froze or unfroze.
bool currentPriceShowsFrozen();

// A press on a pair's name: another button than the left opens its charting page; the left one the running-pair
// editor while the bot runs or has not finished stopping, the pair window otherwise.
void FormGenerateCurrentTradePriceMouseDown(const QString& pair, bool leftButton);
// The pair's page on the charting site: [core] ChartSiteAddress + "/symbols/" + the pair without "/", its path
// percent-encoded.
QString chartPageAddress(const QString& pair);

// The eight optional columns in the order of the column chooser (buy, sell, freeze, unfreeze, short, short to long,
// trailing stop, profit): shown unless section CurrentPriceForm holds anything but "true" for it.
std::array<bool, 8> currentPriceColumns();
// Stores the chooser's choice, each column "true" or "false" in that order, and rebuilds the board's rows for the
// active exchange with it.
void saveCurrentPriceColumns(const std::array<bool, 8>& shown);

// The main window's price panel for the pair.
void updateCurrentPriceTextBody(const QString& pair, const QString& exchange);
// After OPENORDERS rows of `pairs` (empty: of every pair) of `exchange` changed: the price panel once more when it
// shows one of them, so that its order counts and engaged amount say what is open now. Any thread.
void followPanelPairOrders(const QStringList& pairs, const QString& exchange);
// P + " buy (b) | sell (s)", or "Кол-во ордеров ..." for an empty pair, with its coloured parts.
void UpdateOrdersCountText(int buyCount, int sellCount, const QString& pair, const QString& exchange);
// The order-count line after the bot has finished stopping.
inline constexpr QStringView OrdersCountStopped = u"Кол-во ордеров buy (0) | sell (0)";
// Whether the main window's order-count line reads OrdersCountStopped: the trading thread has finished stopping.
bool ordersCountLineStopped();

// Installs the routines above into the ticker's window hooks and the exchange activation's row builder.
void installCurrentPriceWindow();
