#include "FakeExchange.h"
#include "HttpTestFixture.h"
#include "SocksPeers.h"

#include "ProxyCheck.h"
#include "exchanges/Endpoints.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"

#include <QtCore/qfile.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeExchange;
using testsupport::SocksPeer;

class VelmoraCheck : public HttpTest
{
protected:
    ~VelmoraCheck() override
    {
        QFile::remove(confPath()); // no [ExchangeHosts]: the next test starts from the constants
        InitBirzaURL();
    }
};

enum class Peer { Socks5, Socks5Login, Socks4 };

std::unique_ptr<SocksPeer> startPeer(Peer kind, std::string* whyNot)
{
    switch (kind) {
    case Peer::Socks5:
        return SocksPeer::startMicrosocks(whyNot);
    case Peer::Socks5Login:
        return SocksPeer::startMicrosocks(whyNot, "trader", "pa55word");
    case Peer::Socks4:
        return SocksPeer::startDante(whyNot);
    }
    return nullptr;
}

http::ProxySettings proxyOf(Peer kind, int port)
{
    http::ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(port);
    proxy.version = kind == Peer::Socks4 ? http::SocksVersion::Socks4 : http::SocksVersion::Socks5;
    if (kind == Peer::Socks5Login) {
        proxy.login = QStringLiteral("trader");
        proxy.password = QStringLiteral("pa55word");
    }
    return proxy;
}

TEST_F(VelmoraCheck, EachExchangeAnswersThroughEachKindOfProxy)
{
    struct Case
    {
        const char* exchange;
        ExchangeDialect dialect;
        Peer peer;
        const char* path;
    };
    const Case cases[] = {
        {"EXMO", ExchangeDialect::Exmo, Peer::Socks5Login, "/v1/ticker/"},
        {"BINANCE", ExchangeDialect::Binance, Peer::Socks4, "/api/v3/time"},
        {"YOBIT", ExchangeDialect::Yobit, Peer::Socks5, "/api/3/info"},
        {"HITBTC", ExchangeDialect::Hitbtc, Peer::Socks4, "/api/3/public/currency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        std::string whyNot;
        const std::unique_ptr<SocksPeer> peer = startPeer(c.peer, &whyNot);
        if (!peer)
            GTEST_SKIP() << whyNot;
        FakeExchange exchange(c.dialect);
        exchange.start();
        EXPECT_TRUE(velmora::CheckProxyBirza(proxyOf(c.peer, peer->port()), QString::fromLatin1(c.exchange)));
        const std::vector<testsupport::RecordedRequest> requests = exchange.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().path, c.path);
        EXPECT_EQ(requests.front().from, testsupport::ProxiedFrom);
        EXPECT_TRUE(requests.front().tls == "TLSv1.2" || requests.front().tls == "TLSv1.3") << requests.front().tls;
        const auto agent = requests.front().headers.find("User-Agent");
        ASSERT_NE(agent, requests.front().headers.end());
        EXPECT_EQ(agent->second, "Mozilla/5.0 (Windows NT 10.0; WOW64; rv:56.0) Gecko/20100101 Firefox/56.0");
        if (c.dialect == ExchangeDialect::Exmo) {
            EXPECT_EQ(requests.front().query, "nonce=20260305070809000");
        }
    }
}

TEST_F(VelmoraCheck, ADeadProxyAnErrorStatusOrAnUnknownExchangeDoesNotFit)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    FakeExchange exchange(ExchangeDialect::Binance);
    exchange.start();
    EXPECT_FALSE(velmora::CheckProxyBirza(proxyOf(Peer::Socks5, testsupport::unusedLoopbackPort()), u"BINANCE"));
    exchange.failNext("/api/v3/time", 1, {});
    EXPECT_FALSE(velmora::CheckProxyBirza(proxyOf(Peer::Socks5, peer->port()), u"BINANCE"));
    EXPECT_TRUE(velmora::CheckProxyBirza(proxyOf(Peer::Socks5, peer->port()), u"BINANCE"));
    EXPECT_FALSE(velmora::CheckProxyBirza(proxyOf(Peer::Socks5, peer->port()), u"KUNA"));
    // A proxy with the wrong login is refused by the proxy.
    http::ProxySettings wrong = proxyOf(Peer::Socks5Login, peer->port());
    std::string whyNotLogin;
    const std::unique_ptr<SocksPeer> guarded = SocksPeer::startMicrosocks(&whyNotLogin, "trader", "other");
    if (guarded) {
        wrong.port = quint16(guarded->port());
        EXPECT_FALSE(velmora::CheckProxyBirza(wrong, u"BINANCE"));
    }
}

TEST_F(VelmoraCheck, TheExmoHostTakesItsLastLabelFromTheApiSetting)
{
    InitBirzaURL(); // the constants: no [ExchangeHosts]
    struct Case
    {
        const char16_t* api; // nullptr: the key is missing
        const char* url;
    };
    const Case cases[] = {
        {nullptr, "https://api.exmo.me/v1/ticker/?nonce=20260305070809000"},
        {u"com", "https://api.exmo.com/v1/ticker/?nonce=20260305070809000"},
        {u"evil.example", ""},
        {u"me/x?", ""},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.api)
            setConf(u"core", u"API", c.api);
        EXPECT_EQ(velmora::proxyCheckUrl(u"EXMO").toStdString(), c.url);
    }
    EXPECT_EQ(velmora::proxyCheckUrl(u"BINANCE"), QStringLiteral("https://api.binance.com/api/v3/time"));
    EXPECT_EQ(velmora::proxyCheckUrl(u"KUNA"), QString());
}

} // namespace
