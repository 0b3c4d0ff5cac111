#pragma once
// The exchange steps that the short activation and the short cycle share: the test that gives way to a stop or a
// manual action, an order's state under the resend routine with that test before and after, and the
// cancel-and-confirm step with the short routines' loops. Trading thread.

#include <QtCore/qstring.h>

#include <optional>

#include "trading/openorders/CancelConfirm.h"

namespace positions::shortsteps {

// The bot stopped or a manual action waits for the trading thread.
bool stopRequested();

// The resend loop of the short routines: SpeedDelay between tries, CountErrorAPI, the stop test before each try.
exchanges::ResendLoop resendLoop();

// The order's state under the resend loop; none when a stop or a manual action came before or after the request.
std::optional<QString> orderStatus(const QString& orderId, const QString& pair, const QString& birza);

// The cancel of an order (its OPENORDERS row removed) and, unless confirmed, its state. `stopAroundCancel` asks the
// stop test before and after the cancel too; the state is always asked under it.
CancelConfirmStep cancelStep(const QString& orderId, const QString& pair, const QString& birza, bool stopAroundCancel);

} // namespace positions::shortsteps
