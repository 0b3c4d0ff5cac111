#pragma once
// The account and open-order requests of the five exchanges. Each returns the exchange's answer unparsed, an error
// text beginning with "ОШИБКА!", or "" after a failure, and leaves the request-error state for the caller's resend
// loop. Any thread: each call builds its own client; the request-error state is program-wide.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// EXMO's maintenance: an answer whose "error" member says "work in progress" (its code 40016, "Maintenance work in
// progress"), or a text that is no JSON (its maintenance page, or a failed pass's status line and page) that says so.
// The words anywhere else (a currency's name, a quoted parameter) say nothing.
bool exmoMaintenance(const QString& answer);

QString GetUserInfoEXMO();
QString GetUserInfoBINANCE();
QString GetUserInfoYOBIT();
QString GetUserInfoHITBTC();
QString GetUserInfoKUNA();

QString GetUserOpenOrdersEXMO();
QString GetUserOpenOrdersBINANCE();
// Binance's open orders of one pair ("BASE/QUOTE"), asked by symbol: weight 6 where every pair's cost 80. Nothing is
// asked and the result is "" for an empty pair or "0".
QString GetPairOpenOrdersBINANCE(const QString& pair);
QString GetUserOpenOrdersHITBTC();
// The open orders of one pair ("BASE/QUOTE"); nothing is asked and the result is "" for an empty pair or "0".
QString GetUserOpenOrdersYOBIT(const QString& pair);
QString GetUserOpenOrdersKUNA(const QString& pair);

// EXMO's currency list and its ticker of all pairs (GetStatValParEXMO signs its nonce, GetStatValParPrice the empty
// text, as the exchange accepts both).
QString GetCurrencyEXMO();
QString GetStatValParEXMO();
QString GetStatValParPrice();
// EXMO's pair settings (limits and precisions), signed with the nonce as the ticker is; "" after a failure.
QString GetPairSettingsEXMO();

// At most this many pairs go into one YoBit ticker request.
inline constexpr int YobitTickerBatch = 45;

// YoBit's ticker: of `pair` alone when it is given; otherwise of a batch of the caller's chosen list `pairs`: its
// 45 entries from `startIndex` (countFromEnd 0), or its last `countFromEnd` entries (at most 45). Nothing is asked
// and "" comes back when there is no pair and the list is empty or shorter than the start index. A failure gives
// "ОШИБКА! " + the address.
QString GetStatValPairYOBIT(const QString& tickerAddress, const QString& pair, const QStringList& pairs, int startIndex,
                            int countFromEnd);

// The user's Binance trades of one pair ("BASE/QUOTE"), or only those of one order when `orderId` is given.
QString GetMyTradesBINANCE(const QString& pair, const QString& orderId = {});

// In a Kuna trade list (trades/my, read by member name): the last trade object of the order, written back as compact
// JSON with its "volume" the order's total (8 decimals, quoted) and, for several trades, its "funds" their sum and
// its "price" their volume-weighted average where their prices differ, or "" when the order has no trade or the
// answer is no whole list. Trades are the order's by their "order_id" alone, a number or a string alike.
QString GetSummVolumeOrder(const QString& answer, const QString& orderId);
