#pragma once
// The sell order of the hand-made sell operations (the manual sell window, the manual market sale, the manual
// re-pricing of a sell order): one signed request, nothing booked. Runs on the caller's thread (the GUI thread for
// the windows); it shares the program-wide request-error state.

#include <QtCore/qstring.h>

#include <stdexcept>

#include "services/http/Failure.h"

// A request that failed without an answer from the exchange (socket, time-out, TLS, a setting that is no number).
// The window that called the sell catches it and shows its class name and message.
class ManualSellError : public std::runtime_error
{
public:
    ManualSellError(http::FailureKind kind, const QString& message);
    http::FailureKind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    http::FailureKind m_kind;
};

// Places a sell of `quantity` of the pair ("BASE/QUOTE") at `price` (ignored for a market order) on the exchange.
// `orderId` receives the exchange's order id, or a text beginning "ОШИБКА! " (an exchange outside the five: nothing is
// sent). In emulation nothing is sent: the id is a generated "s" id. Throws ManualSellError as said above.
void GetOrderCreateEditSell(const QString& pair, const QString& quantity, const QString& price, QString& orderId,
                            bool market, const QString& birza);

namespace trading {

// The quantity and price texts as the sell sends them: quantity cut to `stepDigits` (YoBit: formatted with 8
// decimals, not cut), price cut to or filled up to `tickDigits` (YoBit: as given), "0" for a market order.
struct SellTexts
{
    QString quantity;
    QString price;
};
SellTexts sellTexts(bool yobit, const QString& quantity, const QString& price, bool market, int stepDigits,
                    int tickDigits);

} // namespace trading
