#pragma once
// Binance fees paid in BNB, booked per order in BINANCE_KOMISSIYA_BNB: the exists test of the order recording, the
// orders whose fee is still open, filling them in from the pair's trade list, clearing all fees for a full
// recalculation and the look-up of the history export. Any thread; reads run on the shared select pair, writes on
// the shared update pair, the look-up on the window pair. Callers of ParsingKomissiyaBNB hold no query pair.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>
#include <vector>

bool GetExistOrderIdKomissiyaBinanceBNB(const QString& pair, const QString& birza, const QString& orderId);
// Records a just placed Binance order whose fee is paid in BNB (both fee settings of the exchange not "0"), once per
// order id; the fee of a sale is looked for at once. Nothing on other exchanges. Runs on the placing thread.
void InsertKomissiyaBinanceBNB(const QString& pair, const QString& birza, const QString& type, const QString& orderId);
// The pair's order ids whose fee is NULL (any exchange); empty after a failure.
QStringList GetKomissiyaBNBOrderIDNotBNB(const QString& pair);
void UpdateBNBKomissiya(const QString& pair, const QString& orderId, const QString& fee);
// Fills in the open fees of the pair from its Binance trade list: per order the sum of the BNB commissions of its
// own fills, "0.00000000" when all its fills were paid in another currency. An order with no fill in the list yet
// stays open, and so does every order when the exchange fails or the answer is no trade list.
void ParsingKomissiyaBNB(const QString& pair);
void ClearBNBKomissiya();
// The recalculation of every stored BNB fee for `pairs` (the pairs of the trade history): the fees are cleared and
// fetched anew pair by pair under the progress window. A fee that the fetch does not give again (a pair whose fetch
// gave up, an order the trade list no longer holds) gets its stored value back, so no known fee is lost. Nothing
// happens for no pairs, or when the stored fees cannot be read first. Any exchange call inside a window command
// gives up with the command's offline checks.
void RecalculateKomissiyaBNB(const QStringList& pairs);
// The order's BNB fee; 0 while not known and for an empty id. A failure also shows a box "Ошибка данных".
double GetBNBKomissiyaOrder(const QString& orderId, const QString& pair);

// The BNB fee of every order of `orderIds` found in a trade list answer, as "0.00000000" texts; an order with no
// fill in the list has no entry. None when the answer is not a JSON list.
struct OrderFee
{
    QString orderId;
    QString fee;
};
std::optional<std::vector<OrderFee>> bnbFeesOfOrders(const QString& answer, const QStringList& orderIds);
