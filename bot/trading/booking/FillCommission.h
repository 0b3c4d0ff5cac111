#pragma once
// What the exchange's commission took of a filled buy's coins, so that its sell asks for what was delivered: from
// the order's status answer where it names its trades (EXMO), from the placement answer's fills or the account's
// trades of the order (Binance). Any thread; the placements kept for their sells sit behind one mutex.

#include <QtCore/qstring.h>

#include <optional>

namespace fillcommission {

// Binance's FULL answer on a placement: what the fills' commission took of `base` when the order filled at once
// wholly; none while it stands (in part), or when a fill does not name its commission.
std::optional<double> ofPlacement(const QString& answer, const QString& base);

// Keeps ofPlacement of an accepted Binance buy for the sell of its coins (nothing on the other exchanges).
void rememberPlacement(const QString& birza, const QString& pair, const QString& orderId, const QString& answer);

// What the commission took of the base coins of the filled buy `orderId` of `pair` ("BASE/QUOTE"): named by
// `statusAnswer` (EXMO's trades), else what an earlier call or the placement learnt, else on Binance the account's
// trades of the order (one request, none in emulation). What it learns is kept for the later sells of the same coins.
// None where it cannot be learnt: the fee setting stands then.
std::optional<double> ofFilledBuy(const QString& birza, const QString& pair, const QString& orderId,
                                  const QString& statusAnswer);

// Tests: forgets every kept commission.
void forgetPlacements();

} // namespace fillcommission
