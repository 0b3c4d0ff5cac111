#pragma once
// Binance's requests. Its unsigned GET reports an error status as GetResponceToServer does: the status line and the
// body in RequestErrorText, an "ОШИБКА API: " line unless the server answered "Internal Server Error". Any thread.

#include <QtCore/qstring.h>

#include "services/http/RateLimit.h"

namespace http {
struct RequestOutcome;
}

// The body of a GET of the public address URL (an endpoint-table entry plus its query), "" after a failure.
// `outcome`, when given, receives this call's own result.
QString GetResponceToServerBINANCE(const QString& URL, http::RequestOutcome* outcome = nullptr);

namespace exchanges {

// Binance's budget of request weight a minute per address, and the header of every answer that reports its use.
inline constexpr int BinanceWeightPerMinute = 6000;
inline constexpr char BinanceUsedWeightHeader[] = "X-MBX-USED-WEIGHT-1M";

// The documented weight of one request to Binance's API by its method, path ("/api/v3/openOrders") and query: the
// open orders of every pair 80 (of one pair 6), the account, trade lists and exchange information 20 (the trades of
// one order 5), an order's status 4, the book tickers of every pair 4 (of one 2), a placement, a cancel and the
// time 1.
int binanceRequestWeight(QStringView method, QStringView path, QStringView query);

// What a request to `url` counts against Binance's budget; nothing counted for an address outside Binance's API.
http::RequestWeight binanceWeight(QStringView method, const QString& url);

} // namespace exchanges
