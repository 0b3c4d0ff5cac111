#pragma once
// The order requests of the five exchanges as pure builders: the placement request of an order (address, its
// parameters in the exchange's order, signature, the address RequestErrorURL names after an error status), the
// exchange's symbol of a pair, and the signed forms that cancels and status requests share. The keys, nonce and
// settings come in as arguments, the addresses from the endpoint table; any thread.

#include <QtCore/qstring.h>

#include <optional>

#include "exchanges/Signing.h"

namespace exchanges {

// The exchanges in the order of the exchange list; Unknown for any other name.
enum class Birza { Exmo, Binance, Yobit, Hitbtc, Kuna, Unknown };
Birza birzaOf(QStringView name);

// The exchange's symbol of a pair "BASE/QUOTE": EXMO "LTC_BTC", Binance and HitBTC "LTCBTC", YoBit "ltc_btc",
// Kuna "ltcbtc"; the pair itself for any other exchange.
QString exchangeSymbol(Birza birza, const QString& pair);

// One order as it goes on the wire.
struct OrderFields
{
    QString symbol;   // exchangeSymbol of the pair
    QString type;     // "buy", "sell", "market_sell" or "market_buy"; EXMO and YoBit send it as it is
    QString quantity; // already cut to the pair's digits
    QString price;    // not sent for market orders, except by EXMO and YoBit
    QString nonce;
};

struct Credentials
{
    QString key;
    QString secret;
    QString recvWindow; // Binance's [core] RecvWindowBinance
};

// The active exchange's API key and secret and [core] RecvWindowBinance (default "60000"), read now.
Credentials activeCredentials();

struct OrderRequest
{
    signing::SignedRequest request; // always a POST
    QString errorUrl;               // what RequestErrorURL names after an error status; not yet masked
};

// The placement request; nothing for an exchange outside the five. No key or secret goes into an address or a body
// but where the exchange's documented authentication puts it.
std::optional<OrderRequest> orderRequest(Birza birza, const OrderFields& order, const Credentials& account);

// EXMO's error address of a placement: the order endpoint + "/?" + the form it sent.
QString exmoOrderErrorUrl(const OrderFields& order);

// A request signed as each exchange signs a private one, with the account's key and secret.
signing::SignedRequest exmoForm(const QString& url, const QString& body, const Credentials& account);
signing::SignedRequest yobitForm(const QString& body, const Credentials& account);
signing::SignedRequest hitbtcSigned(const QString& url, const Credentials& account);

// The order id of an accepted placement answer, read by its member name (YoBit's inside "return"); HitBTC also its
// client order id ("client_order_id"). The id is empty when the member is absent, is no whole number, or the answer is
// no whole JSON, and for YoBit's 0 (an order filled at once, which YoBit names by no id: the look-up finds it in the
// history).
struct PlacedIds
{
    QString orderId;
    QString clientId;
};
PlacedIds placedIds(Birza birza, const QString& answer);

// YoBit's "success" member read by name: true for 1, false for 0; none for an answer without it (cut short, no JSON).
std::optional<bool> yobitSuccess(const QString& answer);

// EXMO's "result" member read by name: true or false; none for an answer without it (cut short, no JSON).
std::optional<bool> exmoResult(const QString& answer);

// Whether a placement answer of a success status shows the order accepted, read by member: EXMO "result" true, YoBit
// "success" 1, Kuna and HitBTC an order object with its "id" member, Binance an object without "code".
bool placementAccepted(Birza birza, const QString& answer);
// Whether such an answer shows the exchange's own refusal: EXMO "result" false (every EXMO answer has "error"), YoBit
// "success" 0, Kuna and HitBTC an object with its "error" member, Binance one with "code" or "error". An answer with
// neither mark (empty, cut short) tells nothing of the order's fate.
bool placementRefused(Birza birza, const QString& answer);
// Whether the exchange takes the commission of a buy in the quote currency, so that the bought coins arrive whole:
// HitBTC's spot symbols name the quote as their fee currency.
bool buyFeeInQuote(Birza birza);

// The word of the exchange's error text that says the account lacks the funds: Binance "balance", HitBTC
// "Insufficient", Kuna "Failed"; empty for EXMO and YoBit, which refuse inside a success status.
QString insufficientFundsWord(Birza birza);
// Whether a failed pass's text is the exchange's refusal for lack of funds: that word in the refusal's own words
// (Binance "msg", HitBTC's and Kuna's "error.message"), never anywhere in the answer.
bool refusedForFunds(Birza birza, const QString& errorText);

} // namespace exchanges
