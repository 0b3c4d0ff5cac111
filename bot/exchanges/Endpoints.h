#pragma once
// The endpoint table: every address of an exchange request comes from here. InitBirzaURL fills it once at start,
// before any request; afterwards it is only read (any thread; each text sits behind its own lock).
// Hosts are constants of the program. For tests and trial runs the section [ExchangeHosts] of conf.conf may name
// other hosts (keys EXMO, BINANCE, YOBIT, HITBTC, KUNA_PUBLIC, KUNA), and [core] API_YOBIT the YoBit host; a host
// from the settings is taken only as a bare host[:port], since it receives every signed request.

#include <QtCore/qstring.h>

#include "services/Guarded.h"

namespace exchanges {

inline constexpr QStringView ExmoApiHost = u"api.exmo.com";
inline constexpr QStringView BinanceApiHost = u"api.binance.com";
inline constexpr QStringView DefaultAPIYOBIT = u"yobit.net";
inline constexpr QStringView HitbtcApiHost = u"api.hitbtc.com";
inline constexpr QStringView KunaPublicHost = u"api.kuna.io";
inline constexpr QStringView KunaMainHost = u"kuna.io";

// The host (without a port) that the endpoint table uses for the exchange ("EXMO", "BINANCE", "YOBIT", "HITBTC",
// "KUNA"), for the ping of the API host; empty for any other name. Before InitBirzaURL: the constants.
QString apiHost(QStringView exchangeName);

} // namespace exchanges

// Fills every EP_ text. Reads [ExchangeHosts] and [core] API_YOBIT; a refused host is logged with its key and the
// constant is used instead.
void InitBirzaURL();

extern Guarded<QString> EP_EXMO_v1;
extern Guarded<QString> EP_EXMO_v1_1;
extern Guarded<QString> EP_BINANCE_v3;
extern Guarded<QString> EP_YOBIT_base;
extern Guarded<QString> EP_HITBTC_v3;
extern Guarded<QString> EP_KUNA_public;
extern Guarded<QString> EP_KUNA_private;
extern Guarded<QString> EP_KUNA_v3;
extern Guarded<QString> EP_KUNA_apiv2;
extern Guarded<QString> EP_EXMO_user_info;
extern Guarded<QString> EP_EXMO_ticker;
extern Guarded<QString> EP_EXMO_currency;
extern Guarded<QString> EP_EXMO_pair_settings_v1_1;
extern Guarded<QString> EP_EXMO_order_create;
extern Guarded<QString> EP_EXMO_user_open_orders;
extern Guarded<QString> EP_EXMO_order_cancel;
extern Guarded<QString> EP_EXMO_order_trades;
extern Guarded<QString> EP_EXMO_user_trades;
extern Guarded<QString> EP_EXMO_trades;
extern Guarded<QString> EP_BINANCE_account;
extern Guarded<QString> EP_BINANCE_time;
extern Guarded<QString> EP_BINANCE_exchangeInfo;
extern Guarded<QString> EP_BINANCE_openOrders;
extern Guarded<QString> EP_BINANCE_bookTicker;
extern Guarded<QString> EP_BINANCE_allOrders;
extern Guarded<QString> EP_BINANCE_order;
extern Guarded<QString> EP_BINANCE_myTrades;
extern Guarded<QString> EP_YOBIT_info;
extern Guarded<QString> EP_YOBIT_tapi;
extern Guarded<QString> EP_YOBIT_ticker;
extern Guarded<QString> EP_HITBTC_currency;
extern Guarded<QString> EP_HITBTC_trades_btcusdt;
extern Guarded<QString> EP_HITBTC_symbol;
extern Guarded<QString> EP_HITBTC_balance;
extern Guarded<QString> EP_HITBTC_order;
extern Guarded<QString> EP_HITBTC_ticker;
extern Guarded<QString> EP_HITBTC_history_order;
extern Guarded<QString> EP_KUNA_timestamp;
extern Guarded<QString> EP_KUNA_markets;
extern Guarded<QString> EP_KUNA_markets2;
extern Guarded<QString> EP_KUNA_currencies;
extern Guarded<QString> EP_KUNA_tickers;
extern Guarded<QString> EP_KUNA_members_me;
extern Guarded<QString> EP_KUNA_orders;
extern Guarded<QString> EP_KUNA_trades_my;
extern Guarded<QString> EP_KUNA_order_delete;
