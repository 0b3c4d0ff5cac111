/*
 * Chooses a host for each exchange and builds the request addresses from it. InitBirzaURL walks
 * HostSlots, takes each host from the settings or else from its constant, stores the result in
 * builtHosts and then fills the EP_ texts. The roots are set first, because the longer addresses
 * are made by reading them back from the table. apiHost answers from builtHosts, so it names the
 * same hosts as the addresses.
 */
#include "exchanges/Endpoints.h"

#include "exchanges/Signing.h"

#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"
#include "services/log/Log.h"

#include <array>
#include <optional>

// These texts stay empty until InitBirzaURL has run.
Guarded<QString> EP_EXMO_v1;
Guarded<QString> EP_EXMO_v1_1;
Guarded<QString> EP_BINANCE_v3;
Guarded<QString> EP_YOBIT_base;
Guarded<QString> EP_HITBTC_v3;
Guarded<QString> EP_KUNA_public;
Guarded<QString> EP_KUNA_private;
Guarded<QString> EP_KUNA_v3;
Guarded<QString> EP_KUNA_apiv2;
Guarded<QString> EP_EXMO_user_info;
Guarded<QString> EP_EXMO_ticker;
Guarded<QString> EP_EXMO_currency;
Guarded<QString> EP_EXMO_pair_settings_v1_1;
Guarded<QString> EP_EXMO_order_create;
Guarded<QString> EP_EXMO_user_open_orders;
Guarded<QString> EP_EXMO_order_cancel;
Guarded<QString> EP_EXMO_order_trades;
Guarded<QString> EP_EXMO_user_trades;
Guarded<QString> EP_EXMO_trades;
Guarded<QString> EP_BINANCE_account;
Guarded<QString> EP_BINANCE_time;
Guarded<QString> EP_BINANCE_exchangeInfo;
Guarded<QString> EP_BINANCE_openOrders;
Guarded<QString> EP_BINANCE_bookTicker;
Guarded<QString> EP_BINANCE_allOrders;
Guarded<QString> EP_BINANCE_order;
Guarded<QString> EP_BINANCE_myTrades;
Guarded<QString> EP_YOBIT_info;
Guarded<QString> EP_YOBIT_tapi;
Guarded<QString> EP_YOBIT_ticker;
Guarded<QString> EP_HITBTC_currency;
Guarded<QString> EP_HITBTC_trades_btcusdt;
Guarded<QString> EP_HITBTC_symbol;
Guarded<QString> EP_HITBTC_balance;
Guarded<QString> EP_HITBTC_order;
Guarded<QString> EP_HITBTC_ticker;
Guarded<QString> EP_HITBTC_history_order;
Guarded<QString> EP_KUNA_timestamp;
Guarded<QString> EP_KUNA_markets;
Guarded<QString> EP_KUNA_markets2;
Guarded<QString> EP_KUNA_currencies;
Guarded<QString> EP_KUNA_tickers;
Guarded<QString> EP_KUNA_members_me;
Guarded<QString> EP_KUNA_orders;
Guarded<QString> EP_KUNA_trades_my;
Guarded<QString> EP_KUNA_order_delete;

namespace exchanges {

namespace {

// One row for each host, not for each exchange: Kuna has two, with public and private requests
// going to different ones.
struct HostSlot
{
    QStringView exchange; // the name apiHost answers to; empty for the second Kuna host
    QStringView key;      // its key in [ExchangeHosts]
    // Used when the settings give no acceptable host.
    QStringView constant;
};

// The row order is shared with Slot and with the array in builtHosts; a row moved or added here
// needs the same change there, or an exchange gets another one's host.
constexpr std::array<HostSlot, 6> HostSlots{{
    {u"EXMO", u"EXMO", ExmoApiHost},
    {u"BINANCE", u"BINANCE", BinanceApiHost},
    {u"YOBIT", u"YOBIT", DefaultAPIYOBIT},
    {u"HITBTC", u"HITBTC", HitbtcApiHost},
    {u"KUNA", u"KUNA_PUBLIC", KunaPublicHost},
    {u"", u"KUNA", KunaMainHost},
}};
// Unscoped, so that a name serves directly as an array index: hosts[Yobit] is hosts[2].
enum Slot { Exmo, Binance, Yobit, Hitbtc, KunaPublic, KunaMain };

// The hosts the table was built with, in the order of HostSlots.
Guarded<std::array<QString, 6>> builtHosts;

// "localhost:8080" gives "localhost". An IPv6 address holds colons of its own, so its brackets
// mark the end instead: "[::1]:8080" gives "[::1]".
QString withoutPort(const QString& host)
{
    if (host.startsWith(u'['))
        return host.left(host.indexOf(u']') + 1);
    const qsizetype colon = host.indexOf(u':');
    return colon < 0 ? host : host.left(colon);
}

// Marks an absent key: no settings text holds this character.
constexpr QStringView Absent = u"\x01";

// The host of a setting, or nothing: when the key is absent (or is an empty API_YOBIT, the settings window's
// "none"), and, logged with its key, when it is not a bare host[:port].
std::optional<QString> hostSetting(QStringView section, QStringView key, bool emptyIsNone)
{
    // Passing Absent as the default tells a missing key from one that is present but empty.
    const QString value = GetConfValue(section, key, Absent);
    // With emptyIsNone false, an empty value is not taken as absent and goes on to the bare-host
    // check.
    if (value == Absent || (value.isEmpty() && emptyIsNone))
        return std::nullopt;
    if (http::isBareHost(value))
        return value;
    AddLog(QStringLiteral("ОШИБКА! Адрес биржи в настройке [%1] %2 не является именем хоста, используется "
                          "адрес по умолчанию: %3"),
           {section.toString(), key.toString(), value});
    return std::nullopt;
}

// Every full address in the table gets its scheme here, so a host from the settings is also
// reached over https only.
QString https(const QString& host)
{
    return QStringLiteral("https://") + host;
}

} // namespace

QString apiHost(QStringView exchangeName)
{
    // Works on a copy, so the lock is not held during the search.
    const std::array<QString, 6> hosts = builtHosts.get();
    for (std::size_t i = 0; i < HostSlots.size(); ++i) {
        // Without the test for an empty name, an empty exchangeName would match the second Kuna
        // row and return its host. "KUNA" therefore gives the public host.
        if (HostSlots[i].exchange.isEmpty() || HostSlots[i].exchange != exchangeName)
            continue;
        // The entries are empty until InitBirzaURL stores them; the row's constant stands in until
        // then.
        return withoutPort(hosts[i].isEmpty() ? HostSlots[i].constant.toString() : hosts[i]);
    }
    return {};
}

} // namespace exchanges

// The YoBit host is settled in two steps: first [ExchangeHosts] YOBIT or the constant, then
// API_YOBIT over it. An API_YOBIT that is empty, absent or refused leaves the first result in
// place.
void InitBirzaURL()
{
    using namespace exchanges;
    std::array<QString, 6> hosts;
    for (std::size_t i = 0; i < HostSlots.size(); ++i) {
        const HostSlot& slot = HostSlots[i];
        const std::optional<QString> host = hostSetting(conf::section::ExchangeHosts, slot.key, false);
        hosts[i] = host ? *host : slot.constant.toString();
    }
    // A YoBit host saved in the settings window wins over both.
    if (const std::optional<QString> host = hostSetting(conf::section::core, conf::key::API_YOBIT, true))
        hosts[Yobit] = *host;
    // Stored only after the YoBit override, so that apiHost sees the final host.
    builtHosts.set(hosts);

    const QString& exmo = hosts[Exmo];
    const QString& binance = hosts[Binance];
    const QString& yobit = hosts[Yobit];
    const QString& hitbtc = hosts[Hitbtc];
    const QString& kunaPublic = hosts[KunaPublic];
    const QString& kunaMain = hosts[KunaMain];

    EP_EXMO_v1.set(https(exmo) + QStringLiteral("/v1"));
    EP_EXMO_v1_1.set(https(exmo) + QStringLiteral("/v1.1"));
    EP_BINANCE_v3.set(https(binance) + QStringLiteral("/api/v3"));
    // This root ends with a slash, unlike those of EXMO and Binance, so the HitBTC suffixes below
    // start without one.
    EP_HITBTC_v3.set(https(hitbtc) + QStringLiteral("/api/3/"));
    EP_KUNA_public.set(https(kunaPublic) + QStringLiteral("/"));
    // Nothing is put between this root and EP_KUNA_apiv2 when they are joined below, so the slash
    // has to come from that prefix.
    EP_KUNA_private.set(https(kunaMain));
    // A bare path segment, not an address; it is joined to the public root, which already ends
    // with a slash.
    EP_KUNA_v3.set(QStringLiteral("v3"));
    EP_KUNA_apiv2.set(signing::KunaApiV2.toString()); // the prefix Kuna also signs

    const QString exmoV1 = EP_EXMO_v1.get();
    EP_EXMO_user_info.set(exmoV1 + QStringLiteral("/user_info"));
    EP_EXMO_ticker.set(exmoV1 + QStringLiteral("/ticker"));
    EP_EXMO_currency.set(exmoV1 + QStringLiteral("/currency"));
    EP_EXMO_pair_settings_v1_1.set(EP_EXMO_v1_1.get() + QStringLiteral("/pair_settings"));
    EP_EXMO_order_create.set(exmoV1 + QStringLiteral("/order_create"));
    EP_EXMO_user_open_orders.set(exmoV1 + QStringLiteral("/user_open_orders"));
    EP_EXMO_order_cancel.set(exmoV1 + QStringLiteral("/order_cancel"));
    EP_EXMO_order_trades.set(exmoV1 + QStringLiteral("/order_trades"));
    EP_EXMO_user_trades.set(exmoV1 + QStringLiteral("/user_trades"));
    EP_EXMO_trades.set(exmoV1 + QStringLiteral("/trades"));
    // binanceWeight counts only URLs that start with EP_BINANCE_v3, so an address not built from
    // it would go uncounted against the budget.
    const QString binanceV3 = EP_BINANCE_v3.get();
    EP_BINANCE_account.set(binanceV3 + QStringLiteral("/account"));
    EP_BINANCE_time.set(binanceV3 + QStringLiteral("/time"));
    EP_BINANCE_exchangeInfo.set(binanceV3 + QStringLiteral("/exchangeInfo"));
    EP_BINANCE_openOrders.set(binanceV3 + QStringLiteral("/openOrders"));
    EP_BINANCE_bookTicker.set(binanceV3 + QStringLiteral("/ticker/bookTicker"));
    EP_BINANCE_allOrders.set(binanceV3 + QStringLiteral("/allOrders"));
    EP_BINANCE_order.set(binanceV3 + QStringLiteral("/order"));
    EP_BINANCE_myTrades.set(binanceV3 + QStringLiteral("/myTrades"));
    const QString hitbtcV3 = EP_HITBTC_v3.get();
    EP_HITBTC_currency.set(hitbtcV3 + QStringLiteral("public/currency"));
    // The query is already part of this entry, so a further parameter would need "&" rather than
    // "?". One trade is enough, as GetTimeToServerHITBTC reads only the first.
    EP_HITBTC_trades_btcusdt.set(hitbtcV3 + QStringLiteral("public/trades/BTCUSDT?limit=1"));
    EP_HITBTC_symbol.set(hitbtcV3 + QStringLiteral("public/symbol"));
    EP_HITBTC_balance.set(hitbtcV3 + QStringLiteral("spot/balance"));
    EP_HITBTC_order.set(hitbtcV3 + QStringLiteral("spot/order"));
    EP_HITBTC_ticker.set(hitbtcV3 + QStringLiteral("public/ticker"));
    EP_HITBTC_history_order.set(hitbtcV3 + QStringLiteral("spot/history/order"));

    // The public calls lie under api/3 and the tapi address directly under the host, so the shared
    // base stops at the slash after the host.
    EP_YOBIT_base.set(https(yobit) + QStringLiteral("/"));
    const QString yobitBase = EP_YOBIT_base.get();
    EP_YOBIT_info.set(yobitBase + QStringLiteral("api/3/info"));
    EP_YOBIT_tapi.set(yobitBase + QStringLiteral("tapi"));
    EP_YOBIT_ticker.set(yobitBase + QStringLiteral("api/3/ticker"));

    const QString kunaPublicV3 = EP_KUNA_public.get() + EP_KUNA_v3.get();
    EP_KUNA_timestamp.set(kunaPublicV3 + QStringLiteral("/timestamp"));
    EP_KUNA_markets.set(kunaPublicV3 + QStringLiteral("/markets"));
    // Holds the same address as EP_KUNA_markets; a change to one does not reach the other.
    EP_KUNA_markets2.set(kunaPublicV3 + QStringLiteral("/markets"));
    EP_KUNA_currencies.set(kunaPublicV3 + QStringLiteral("/currencies"));
    EP_KUNA_tickers.set(kunaPublicV3 + QStringLiteral("/tickers?symbols=ALL"));
    // The account and order addresses go to the main Kuna host, not to the public one above, and
    // so follow the setting KUNA instead of KUNA_PUBLIC.
    const QString kunaPrivate = EP_KUNA_private.get() + EP_KUNA_apiv2.get();
    EP_KUNA_members_me.set(kunaPrivate + QStringLiteral("/members/me"));
    EP_KUNA_orders.set(kunaPrivate + QStringLiteral("/orders"));
    EP_KUNA_trades_my.set(kunaPrivate + QStringLiteral("/trades/my"));
    EP_KUNA_order_delete.set(kunaPrivate + QStringLiteral("/order/delete"));
}
