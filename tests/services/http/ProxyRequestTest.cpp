#include "HttpTestFixture.h"
#include "LoopbackHttpServer.h"
#include "SocksPeers.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/http/Request.h"

#include <atomic>
#include <mutex>

namespace {

using testsupport::LoopbackHttpServer;
using testsupport::SocksPeer;

// An HTTPS server that answers "/from" with the address the connection came from, and "/bad" with a 400.
class ThroughProxy : public HttpTest
{
protected:
    ThroughProxy()
    {
        m_server.server().Get("/from", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(request.remote_addr, "text/plain");
        });
        m_server.server().Get("/bad", [this](const httplib::Request&, httplib::Response& reply) {
            ++m_badHits;
            reply.status = 400;
            reply.set_content("bad parameters", "text/plain");
        });
        m_server.start();
        setConf(u"proxy", u"TypeProxy", u"везде");
    }

    QString url(const std::string& path) const { return QString::fromStdString(m_server.url(path)); }

    void useProxy(int port, QStringView socks)
    {
        setConf(u"proxy", u"Server", u"127.0.0.1");
        setConf(u"proxy", u"Port", QString::number(port));
        setConf(u"proxy", u"Socks", socks);
    }

    static QByteArray listLine(int port, const char* socks = "Socks5")
    {
        return "127.0.0.1;" + QByteArray::number(port) + ";" + socks + "\r\n";
    }

    std::atomic<int> m_badHits{0};
    LoopbackHttpServer m_server;
};

TEST_F(ThroughProxy, Socks5WithoutLogin)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    useProxy(peer->port(), u"Socks5");
    EXPECT_EQ(GetResponceToServer(url("/from")), QString::fromLatin1(testsupport::ProxiedFrom));
    EXPECT_FALSE(RequestError);

    // TypeProxy of the Telegram sender only: the same request goes out directly.
    for (const char16_t* type : {u"", u"телеграм"}) {
        setConf(u"proxy", u"TypeProxy", type);
        EXPECT_EQ(GetResponceToServer(url("/from")), QStringLiteral("127.0.0.1"));
    }
}

TEST_F(ThroughProxy, Socks5WithLogin)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startMicrosocks(&whyNot, "trader", "pa55word");
    if (!peer)
        GTEST_SKIP() << whyNot;
    useProxy(peer->port(), u"Socks5");
    setConf(u"proxy", u"Auth", u"true");
    setConf(u"proxy", u"AuthLogin", u"trader");
    setConf(u"proxy", u"AuthPwd", u"pa55word");
    EXPECT_EQ(GetResponceToServer(url("/from")), QString::fromLatin1(testsupport::ProxiedFrom));
    EXPECT_FALSE(RequestError);

    setConf(u"proxy", u"AuthPwd", u"wrong");
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/from"), &outcome), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(outcome.failure, http::FailureKind::Socket) << outcome.errorText.toStdString();
    EXPECT_FALSE(outcome.proxyRemoved) << "the settings proxy is not a list proxy";
    EXPECT_EQ(logCount(QStringLiteral("pa55word")), 0);
}

TEST_F(ThroughProxy, Socks4ThroughDante)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startDante(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    useProxy(peer->port(), u"Socks4");
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/from"), &outcome), QString::fromLatin1(testsupport::ProxiedFrom))
        << outcome.errorText.toStdString();
    EXPECT_FALSE(RequestError);
}

TEST_F(ThroughProxy, ADeadListProxyIsRemovedAndTheNextOneUsed)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    const int deadPort = testsupport::unusedLoopbackPort();
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList(listLine(deadPort) + listLine(peer->port()));

    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/from"), &outcome), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_TRUE(outcome.proxyRemoved);
    EXPECT_EQ(readProxyList(), listLine(peer->port()));
    EXPECT_EQ(
        logCount(
            QStringLiteral("ОШИБКА! Прокси сервер 127.0.0.1:%1 недоступен, удаление из прокси-листа").arg(deadPort)),
        1)
        << logLines().join(u'\n').toStdString();

    EXPECT_EQ(GetResponceToServer(url("/from")), QString::fromLatin1(testsupport::ProxiedFrom));
    EXPECT_FALSE(RequestError);
}

TEST_F(ThroughProxy, AWorkingListProxyStaysOnAnErrorStatus)
{
    std::string whyNot;
    const std::unique_ptr<SocksPeer> peer = SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    setConf(u"proxy", u"ProxyList", u"true");
    const QByteArray list = listLine(peer->port()) + listLine(1, "Socks4");
    writeProxyList(list);

    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/bad?apikey=abc"), &outcome), QString());
    EXPECT_EQ(m_badHits, 2);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(outcome.status, 400);
    EXPECT_FALSE(outcome.proxyRemoved);
    EXPECT_EQ(readProxyList(), list);
    EXPECT_EQ(logCount(QStringLiteral("недоступен, удаление из прокси-листа")), 0);
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА API: HTTP/1.1 400 Bad Request")), 1);
}

class NoReplyEcho final : public http::Echo
{
public:
    http::EchoResult send(std::chrono::milliseconds) override { return {}; }
};

TEST_F(ThroughProxy, NoListProxyIsRemovedWhileTheInternetCheckFindsNoInternet)
{
    const int deadPort = testsupport::unusedLoopbackPort();
    setConf(u"core", u"checkinternet", u"true");
    http::setEchoFactory([](const QString&) { return std::make_unique<NoReplyEcho>(); });
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList(listLine(deadPort));

    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/from"), &outcome), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_FALSE(outcome.proxyRemoved);
    EXPECT_EQ(readProxyList(), listLine(deadPort));
}

TEST_F(ThroughProxy, AnEmptyListSendsDirectlyAndSwitchesTheListOff)
{
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList("");
    EXPECT_EQ(GetResponceToServer(url("/from")), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("false"));
    EXPECT_FALSE(proxyListExists());
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Прокси-лист пуст. Отключение прокси")), 1);
}

} // namespace
