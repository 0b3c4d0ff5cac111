#pragma once
// The test of an entered SOCKS proxy: one public request of an exchange through it. The hosts come from the
// program's endpoint table (InitBirzaURL, with its [ExchangeHosts] override); EXMO's default host takes its last
// label from [core] API. Main thread (the window waits for the answer).

#include <QtCore/qstring.h>

namespace http {
struct ProxySettings;
}

namespace velmora {

// The address the test asks of the exchange ("EXMO", "BINANCE", "YOBIT", "HITBTC"); empty for any other name and
// when [core] API does not make a host name.
QString proxyCheckUrl(QStringView exchange);

// True exactly when the exchange answers HTTP 200 through the proxy; any transport or protocol failure is false.
// TLS 1.2 or newer with the peer verified, for every exchange.
bool CheckProxyBirza(const http::ProxySettings& proxy, QStringView exchange);

} // namespace velmora
