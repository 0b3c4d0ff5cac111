#pragma once
// Inside exchange access: one private request as the account, open-order, ticker and trade routines send it. The
// nonce is taken once the Internet check passed, the request built from it and sent once through the signed frame;
// an error status is logged as the routine's row of the error table says. Any thread; each call stands alone.

#include <QtCore/qstring.h>

#include <functional>

#include "exchanges/Transport.h"

namespace exchanges {

// The line an error status writes.
enum class StatusLog {
    None,
    ApiLine, // "ОШИБКА API: " + status line + "функция: " + routine + the address, in the error style
    ProtocolException, // "EIdHTTPProtocolException: " + RequestErrorText through AddLog
};

struct PrivateRequest
{
    QString routine;
    Method method = Method::Get;
    StatusText statusText = StatusText::MessageAndBody;
    StatusLog statusLog = StatusLog::None;
    // The request built from the nonce.
    std::function<signing::SignedRequest(const QString& nonce)> build;
    // RequestErrorURL after an error status, from the request and its nonce; empty: the full address.
    std::function<QString(const signing::SignedRequest&, const QString& nonce)> reportUrl;
    // Runs just before the nonce is taken (the open-order check line).
    std::function<void()> beforeSend;
    // Pump mode: only the pump copy of the request-error state and the pump log.
    bool pump = false;
    // Sent even after Stop or during a manual action (the lookup of an order that is already filled).
    bool throughStop = false;
    // False for a request that carries no nonce (YoBit's public ticker): it takes none, so the key's nonces go to
    // its signed requests alone and do not run ahead of the clock for nothing.
    bool takesNonce = true;
};

struct PrivateAnswer
{
    http::RequestOutcome outcome;
    QString reportUrl; // masked: what RequestErrorURL holds after an error status, also for other failures
};

PrivateAnswer sendPrivate(const PrivateRequest& request);

// The API key and secret of the active exchange.
QString apiKey();
QString apiSecret();

} // namespace exchanges
