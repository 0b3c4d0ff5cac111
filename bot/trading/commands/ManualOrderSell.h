#pragma once
// The hand-made sale of a bought history row that has no sell order: the new price of each option, the price text
// as the sell sends it, and the sale with its refusals, the sell order and the booking on the row (boxes through the
// UiBridge). GUI thread, inside the caller's window command, while the bot is stopped.

#include <QtCore/qstring.h>

namespace manualordersell {

// The shown new price: the order price plus the row's profit percent at eight decimals, or the own price with "."
// for ","; each followed by a blank and the quote currency. Empty for an empty own price.
QString newPriceFromPercent(const QString& price, const QString& percent, const QString& quote);
QString newPriceFromOwn(const QString& ownPrice, const QString& quote);
// The shown new price as the sell sends it: the quote currency removed, "." for ",", trimmed, and at least eight
// decimals ("5" -> "5.00000000", "1.25" -> "1.25000000"; a longer fraction stays).
QString sellPriceText(const QString& shownPrice, const QString& quote);

struct SellInput
{
    bool percentTicked = false; // "цена рассчитанная от % профита "
    bool ownTicked = false;     // "своя цена"
    QString ownPrice;           // the own price as typed
    QString orderPrice;         // the buy price of the row
    QString quantity;
    QString shownNewPrice; // the new price label: price, blank, quote currency
    QString pair;
    QString idNumber;
    QString exchange;
};

enum class SellEnd {
    Refused,   // a refusal box; nothing sent
    NotPlaced, // the exchange's error answer, or a failed request, in the error box; nothing written
    NotBooked, // the order stands on the exchange but the row could not name it (logged with both ids)
    Sold,      // placed and booked on the row
};
struct SellResult
{
    SellEnd end = SellEnd::Refused;
    QString orderId;
};
// Checks, places the limit sell and books it on the row. Refreshes and the success box are the caller's.
SellResult sell(const SellInput& in);

// After a sale: the balances, the pair's prices and the open orders, while the bot is stopped.
void refreshAfterSale(const QString& pair, const QString& exchange);

} // namespace manualordersell
