/*
 * Checks the exchange address table that InitBirzaURL fills, first with its built-in addresses and
 * then with hosts taken from the settings. A test writes its settings, calls InitBirzaURL and then
 * reads the EP_ values, since the expected addresses are those of the settings at that call. A
 * refused host gives way to the next usable one and leaves one log line, so addresses and log are
 * compared together. The last test covers http::isBareHost, the rule for what counts as a host, on
 * its own.
 */
#include "exchanges/Endpoints.h"

#include "../services/http/HttpTestFixture.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"

#include <gtest/gtest.h>

namespace {

using EndpointTable = HttpTest;

TEST_F(EndpointTable, DefaultsAreTheFixedAddresses)
{
    InitBirzaURL();
    // Holds pointers to the table's entries, so the loop reads the values as InitBirzaURL left
    // them. EP_KUNA_v3 and EP_KUNA_apiv2 are path pieces, not whole addresses.
    const std::pair<const Guarded<QString>*, const char*> expected[] = {
        {&EP_EXMO_user_info, "https://api.exmo.com/v1/user_info"},
        {&EP_EXMO_pair_settings_v1_1, "https://api.exmo.com/v1.1/pair_settings"},
        {&EP_EXMO_trades, "https://api.exmo.com/v1/trades"},
        {&EP_BINANCE_bookTicker, "https://api.binance.com/api/v3/ticker/bookTicker"},
        {&EP_BINANCE_time, "https://api.binance.com/api/v3/time"},
        {&EP_YOBIT_base, "https://yobit.net/"},
        {&EP_YOBIT_info, "https://yobit.net/api/3/info"},
        {&EP_YOBIT_tapi, "https://yobit.net/tapi"},
        {&EP_YOBIT_ticker, "https://yobit.net/api/3/ticker"},
        {&EP_HITBTC_trades_btcusdt, "https://api.hitbtc.com/api/3/public/trades/BTCUSDT?limit=1"},
        {&EP_HITBTC_history_order, "https://api.hitbtc.com/api/3/spot/history/order"},
        {&EP_KUNA_public, "https://api.kuna.io/"},
        {&EP_KUNA_private, "https://kuna.io"},
        {&EP_KUNA_v3, "v3"},
        {&EP_KUNA_apiv2, "/api/v2"},
        {&EP_KUNA_timestamp, "https://api.kuna.io/v3/timestamp"},
        {&EP_KUNA_markets2, "https://api.kuna.io/v3/markets"},
        {&EP_KUNA_tickers, "https://api.kuna.io/v3/tickers?symbols=ALL"},
        {&EP_KUNA_members_me, "https://kuna.io/api/v2/members/me"},
        {&EP_KUNA_order_delete, "https://kuna.io/api/v2/order/delete"},
    };
    for (const auto& [endpoint, address] : expected) {
        SCOPED_TRACE(address);
        EXPECT_EQ(endpoint->get(), QString::fromUtf8(address));
    }
    EXPECT_EQ(exchanges::apiHost(u"KUNA"), QStringLiteral("api.kuna.io"));
    EXPECT_EQ(exchanges::apiHost(u""), QString());
    EXPECT_TRUE(logLines().isEmpty());
}

// One row of settings and its outcome. A null pointer leaves the key unwritten, while an empty
// text writes it empty, and the two keys differ there: an empty API_YOBIT counts as absent, an
// empty override is refused and logged.
struct HostCase
{
    const char* name;
    const char* apiYobit;  // nullptr: the key is absent
    const char* override_; // [ExchangeHosts] YOBIT; nullptr: absent
    const char* expectedBase;
    bool logged;
};

TEST_F(EndpointTable, YobitHostFromTheSettingsOnlyWhenBare)
{
    const HostCase cases[] = {
        {"absent", nullptr, nullptr, "https://yobit.net/", false},
        {"empty", "", nullptr, "https://yobit.net/", false},
        {"another host", "yobit.io", nullptr, "https://yobit.io/", false},
        {"with scheme", "https://x", nullptr, "https://yobit.net/", true},
        {"with path", "x/y", nullptr, "https://yobit.net/", true},
        {"with user", "u@h", nullptr, "https://yobit.net/", true},
        {"with blank", "a b", nullptr, "https://yobit.net/", true},
        {"override", nullptr, "127.0.0.1:4431", "https://127.0.0.1:4431/", false},
        {"override, empty API_YOBIT", "", "127.0.0.1:4431", "https://127.0.0.1:4431/", false},
        {"API_YOBIT wins over the override", "yobit.io", "127.0.0.1:4431", "https://yobit.io/", false},
        {"refused API_YOBIT leaves the override", "https://x", "127.0.0.1:4431", "https://127.0.0.1:4431/", true},
        {"refused override", nullptr, "h/p", "https://yobit.net/", true},
        {"empty override", nullptr, "", "https://yobit.net/", true},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's keys; a leftover API_YOBIT would win over this row's override.
        writeConf({});
        if (c.apiYobit)
            setConf(conf::section::core, conf::key::API_YOBIT, QString::fromUtf8(c.apiYobit));
        if (c.override_)
            setConf(conf::section::ExchangeHosts, u"YOBIT", QString::fromUtf8(c.override_));
        // The log grows over all rows, so the lines of this row are those past this count.
        const int before = int(logLines().size());
        InitBirzaURL();
        const QString base = QString::fromUtf8(c.expectedBase);
        EXPECT_EQ(EP_YOBIT_base.get(), base);
        EXPECT_EQ(EP_YOBIT_info.get(), base + QStringLiteral("api/3/info"));
        EXPECT_EQ(EP_YOBIT_tapi.get(), base + QStringLiteral("tapi"));
        EXPECT_EQ(EP_YOBIT_ticker.get(), base + QStringLiteral("api/3/ticker"));
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.size(), c.logged ? 1 : 0) << lines.join(u'\n').toStdString();
        // A wrong line count above does not stop the test, so the index needs its own check.
        if (c.logged && !lines.isEmpty()) {
            EXPECT_TRUE(lines[0].contains(QStringLiteral("YOBIT")));
        }
    }
}

TEST_F(EndpointTable, OverrideReplacesEachHostAndRefusesAnythingButAHost)
{
    // Two usable hosts and three refused ones, for a path, a user and a scheme. KUNA and
    // KUNA_PUBLIC are separate keys, so refusing the first leaves the second in force.
    setConf(conf::section::ExchangeHosts, u"EXMO", u"127.0.0.1:5001");
    setConf(conf::section::ExchangeHosts, u"BINANCE", u"h/p");
    setConf(conf::section::ExchangeHosts, u"HITBTC", u"u@h");
    setConf(conf::section::ExchangeHosts, u"KUNA", u"https://h");
    setConf(conf::section::ExchangeHosts, u"KUNA_PUBLIC", u"[::1]:5002");
    InitBirzaURL();
    EXPECT_EQ(EP_EXMO_user_info.get(), QStringLiteral("https://127.0.0.1:5001/v1/user_info"));
    EXPECT_EQ(EP_BINANCE_account.get(), QStringLiteral("https://api.binance.com/api/v3/account"));
    EXPECT_EQ(EP_HITBTC_balance.get(), QStringLiteral("https://api.hitbtc.com/api/3/spot/balance"));
    EXPECT_EQ(EP_KUNA_orders.get(), QStringLiteral("https://kuna.io/api/v2/orders"));
    EXPECT_EQ(EP_KUNA_currencies.get(), QStringLiteral("https://[::1]:5002/v3/currencies"));
    // apiHost gives the host without its port but keeps the brackets of an IPv6 address; for KUNA
    // it follows the public host.
    EXPECT_EQ(exchanges::apiHost(u"EXMO"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(exchanges::apiHost(u"KUNA"), QStringLiteral("[::1]"));
    const QStringList lines = logLines();
    // Ends the test on a wrong count, since the lines below are read by index.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[ExchangeHosts] BINANCE")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("[ExchangeHosts] HITBTC")));
    // The blank after KUNA tells this key from KUNA_PUBLIC.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("[ExchangeHosts] KUNA ")));
    // Back to the constants for the next test.
    writeConf({});
    InitBirzaURL();
}

TEST(BareHost, AcceptsOnlyAHostAndAPort)
{
    // Ports 0 and 65536 lie just outside the valid range. Brackets must be closed and hold an
    // address: [::1] passes, while [::1 without its end and [x] do not.
    const std::pair<const char*, bool> cases[] = {
        {"api.exmo.com", true}, {"127.0.0.1", true}, {"127.0.0.1:443", true},
        {"[::1]:8443", true},   {"[::1]", true},     {"", false},
        {" ", false},           {"h:0", false},      {"h:65536", false},
        {"h:", false},          {"h:80x", false},    {"https://h", false},
        {"h/p", false},         {"h?q=1", false},    {"u@h", false},
        {"u:p@h", false},       {"h#f", false},      {".h", false},
        {"-h", false},          {"[::1", false},     {"[x]", false},
        {"h :1", false},
    };
    for (const auto& [text, bare] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(http::isBareHost(QString::fromUtf8(text)), bare);
    }
}

} // namespace
