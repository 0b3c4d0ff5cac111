#pragma once
// The current-balance window's panel, computed on the engine side; the window applies it on its own thread.
// The rows are built on the window thread at each activation of an exchange; the layout may be asked for from any
// thread (the balance refresh runs on worker threads): the built rows sit behind one mutex.

#include <QtCore/qstring.h>

// Rebuilds the rows of the exchange's currencies (every amount "0"), then reads its balances and, for EXMO, BINANCE
// and HITBTC, its open orders until they arrive: during start-up a wrong API key offers the settings window and
// other failures ask whether to go on (unless [core] autorun is set); outside start-up every failure pauses and
// counts, and the tenth ends the program.
void GenerateFormViewBalance(const QString& exchange);
// Re-lays the shown balance rows (rows with a zero balance hidden when [core] NoVisibleNullBalance is "true"), sets
// the window caption and sizes the window.
void NoVisibleNullBalance();
// Whether the balance window shows a row for `currency` (a currency without a row is not shown). Any thread.
bool balanceRowVisible(const QString& currency);
// Sizes the scroll box and the window for a last shown row at `top`.
void FitFormViewBalanceHeight(int top);

// The coin icons of the folder "icons": true when they are there as many as the service settings announce, after
// downloading and unpacking the icon archive when fewer are; false when icons are off or cannot be had. Only plain
// "*.png" names of the archive are unpacked, and a download that arrives short is tried at most MaxIconTries times.
// Main thread at start-up (the download reports on the start-up window).
bool GetCheckIconBalance();

namespace balanceview {

// The code label's top of the k-th shown row.
constexpr int rowTop(int k)
{
    return 17 * k + 6;
}
// Rows below this top scroll.
inline constexpr int MaxScrollBoxHeight = 500;
// The exit status when the user refuses to go on or the failures ran out.
inline constexpr int ExitBalanceUnavailable = 1;
inline constexpr int MaxIconTries = 3;
// The picture of a coin: "icons/" + code + ".png" in the program folder, or "icons/NO_ICON.png" when that is missing.
QString iconFile(const QString& currency);

} // namespace balanceview
