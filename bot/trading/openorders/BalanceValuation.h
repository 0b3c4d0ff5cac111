#pragma once
// The whole balance of the active exchange in one currency, the virtual pairs whose prices that needs, and the two
// outside rates (BTC in dollars, the dollar in roubles).

#include <QtCore/qstring.h>

// Writes the total of the balance store in `currency` into the main window's total label. A stopped bot reads the
// balances first; when that fails the label keeps its text and the last failure's text is returned (else empty).
QString GetMyBalanceAll(const QString& currency, const QString& birza);
// Rebuilds SLVirtualValPair for the exchange.
void InitializationVirtualValPair(const QString& birza);
// The BTC price in dollars read from the ticker's answer; 0 on failure.
double GetBTCUSDPrice(const QString& answer);
// The rouble rate of one dollar from the daily rate list; 0 on failure.
double GetRUBUSDPrice();

// BTCTickerURL from [core] BTCTickerHost: "https://" + host + "/ticker". A value that is not a bare host[:port] is
// logged with its key and the public host is used. The main window calls it at start; GetMyBalanceAll calls it
// while the address is still empty.
void InitBTCTickerURL();
// The address of the daily rate list from [core] RateListHost by the same rule: "https://" + host +
// "/scripts/XML_daily.asp".
QString RateListURL();
