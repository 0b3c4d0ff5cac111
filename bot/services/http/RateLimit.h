#pragma once
// The request limits that servers publish, kept per process and per server (scheme, host and port): the weight a
// server counts in each minute where it counts one (the caller gives each request's weight, the budget and the
// header that reports the weight used), and the "Retry-After" time of a 429 or 418 answer. A request that would pass
// the budget waits until the minute turns; no request goes to a server before its Retry-After time has passed. The
// waits go through the settable waits and end when their stop test fires. Any thread: one mutex guards the table,
// and no wait holds it.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

#include <cstdint>
#include <optional>

#include "services/http/Waits.h"

namespace http {

struct Response;

// What one request counts against its server's budget; the default counts nothing (Retry-After still holds).
struct RequestWeight
{
    int weight = 0;         // the request's documented weight
    int limitPerMinute = 0; // the server's budget a minute; 0: none
    QByteArray usedHeader;  // the answer's header with the weight used in the current minute
};

// The minute (of the program's clock) a request was counted in, for the answer that follows it.
using CountedMinute = std::int64_t;

struct Turn
{
    CountedMinute minute = 0;
    bool waited = false; // the request waited: a nonce or timestamp taken before is stale now
};

// Waits until a request to the server of `url` may go: past the server's Retry-After time and, where it counts
// weight, until the minute turns when this request would pass the budget; then counts the request. Nothing when
// `stop` ended the wait: the request must not be sent then.
std::optional<Turn> awaitTurn(const QString& url, const RequestWeight& cost, const StopTest& stop);

// What a call that a stop ended while it waited its turn reports as its error text.
inline constexpr QStringView RateLimitStopped = u"Запрос не отправлен: ожидание лимита запросов биржи прервано";

// Takes in the answer of a request counted in `minute`: the weight used as the server reports it and, on a 429 or
// 418 (or a 401 or 403 that names one), its Retry-After seconds, with one line in the main log (the pump log for
// `pump`).
void noteAnswer(const QString& url, const RequestWeight& cost, CountedMinute minute, const Response& response,
                bool pump = false);

// Tests: every server forgotten.
void resetRateLimits();

} // namespace http
