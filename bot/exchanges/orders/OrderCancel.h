#pragma once
// The one order cancel of the system. Any thread: each call builds its own client; a call in pump mode touches only
// the pump copy of the request-error state and writes to the pump log.

#include <QtCore/qstring.h>

#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderStatus.h"

namespace exchanges {
struct PassOutcome;
}

// Cancels the order on the exchange. The result: the exchange's answer (the cancel was taken), "ОК" (refused or
// unknown to the exchange, and the order's record shows it cancelled), a text beginning "ОШИБКА!" (not cancelled:
// still open, filled, or of no known state; the error flag is clear), "Emulyation" in emulation (nothing is sent;
// it counts as cancelled), or "" with the mode's error flag set after a failed request, which the caller resends.
// Only a cancelled order is trashed and, with deleteOpenOrder, loses its OPENORDERS row. Pair "0": one log line and
// nothing else. `outcome`, when given, receives this call's own flag, error text and address, for the caller's pass
// of exchanges::resendApi; `fate`, when given, what the call learnt of the order (Unknown: nothing). Any refusal of the
// exchange's own (an error status with its code or words, or a refusal inside EXMO's and YoBit's answer) is judged by
// the order's record; one refused while the exchange still listed the order is not sent again for
// exchanges::RefusedCancelGapMs: the call answers the kept refusal at once (fate Open). An order the exchange says it
// does not know (orderUnknownToExchange) is never held: its record names it cancelled (trashed, "ОК") or filled, or
// the fate stays Unknown and the next call asks again.
QString GetOrderCencel(const QString& orderId, const QString& pair, const QString& birza, bool pump,
                       bool deleteOpenOrder, exchanges::PassOutcome* outcome = nullptr,
                       exchanges::OrderFate* fate = nullptr);

// Whether a failed request's text (or EXMO's and YoBit's answer) is the exchange's word that it knows no such order
// (cancelled or filled, which only the order's record tells apart): exchanges::RefusalKind::NoSuchOrder of the
// exchange's table (Binance -2013, -2011 "Unknown order sent."; HitBTC 20002; Kuna 2004; EXMO 50304; YoBit "invalid
// order id"), read by the refusal's documented members: the same words elsewhere in the answer say nothing.
bool orderUnknownToExchange(exchanges::Birza birza, const QString& errorText);
