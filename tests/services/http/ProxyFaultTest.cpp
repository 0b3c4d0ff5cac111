// Whose fault a failed request through a SOCKS proxy is: the proxy's (it is pruned from proxy.list) or the
// target's (the proxy stays), and which line of the list is used.
#include "HttpTestFixture.h"
#include "SocksPeers.h"

#include "services/http/Client.h"
#include "services/http/Proxy.h"
#include "services/http/Request.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// A TCP port on 127.0.0.1 whose connections the kernel completes but nobody ever reads or answers.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = testsupport::listenOnLoopback(16, &m_port);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

using ProxyFaultRequest = HttpTest;

} // namespace

// A working list proxy must not be removed because the exchange behind it is slow: a TLS handshake that stalls
// after the SOCKS proxy connected us is the target's fault.
TEST(ProxyFault, AStalledTargetBehindAWorkingProxyIsNoProxyFault)
{
    std::string whyNot;
    const auto peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    SilentListener target;
    http::ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(peer->port());
    http::Client client;
    client.setProxy(proxy);
    client.setConnectTimeout(400ms);
    const http::Response response = client.get(QStringLiteral("https://127.0.0.1:%1/").arg(target.port()));
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.proxyFault) << "the proxy answered; the target stalled: " << response.message.toStdString();
}

// The same through the request layer: a working proxy of proxy.list is deleted from the list.
TEST_F(ProxyFaultRequest, AWorkingListProxyStaysWhenTheTargetStallsItsHandshake)
{
    std::string whyNot;
    const auto peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    SilentListener target;
    const QByteArray line = "127.0.0.1;" + QByteArray::number(peer->port()) + ";Socks5\r\n";
    setConf(u"proxy", u"ProxyList", u"true");
    setConf(u"proxy", u"TypeProxy", u"везде");
    setConf(u"core", u"BirzaConnectTimeout", u"1");
    writeProxyList(line);
    http::RequestOutcome outcome;
    GetResponceToServer(QStringLiteral("https://127.0.0.1:%1/").arg(target.port()), &outcome);
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(outcome.proxyRemoved) << outcome.errorText.toStdString();
    EXPECT_EQ(readProxyList(), line);
}

// The reverse: a proxy that takes the TCP connection but never answers the SOCKS greeting is the proxy's fault.
TEST(ProxyFault, AProxyThatNeverAnswersItsGreetingIsAProxyFault)
{
    SilentListener deadProxy;
    http::ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(deadProxy.port());
    http::Client client;
    client.setProxy(proxy);
    client.setConnectTimeout(400ms);
    const http::Response response =
        client.get(QStringLiteral("https://127.0.0.1:%1/").arg(testsupport::unusedLoopbackPort()));
    EXPECT_FALSE(response.ok());
    EXPECT_TRUE(response.proxyFault) << "the proxy never spoke: " << response.message.toStdString();
}

// With the list on, a blank first line must not send requests out without the configured proxy.
TEST_F(ProxyFaultRequest, ABlankFirstLineOfTheProxyListDoesNotBypassTheProxy)
{
    setConf(u"proxy", u"ProxyList", u"true");
    setConf(u"proxy", u"TypeProxy", u"везде");
    writeProxyList("\r\n127.0.0.1;1080;Socks5\r\n");
    const std::optional<http::ChosenProxy> chosen = http::chooseProxy(http::ProxyUse::Exchange);
    EXPECT_TRUE(chosen.has_value()) << "requests go out without the configured proxy";
}

// A list line without a host fails the request instead of sending it without a proxy.
TEST_F(ProxyFaultRequest, AListLineWithoutAHostFailsTheChoice)
{
    setConf(u"proxy", u"ProxyList", u"true");
    setConf(u"proxy", u"TypeProxy", u"везде");
    writeProxyList(";1080;Socks5\r\n");
    EXPECT_THROW(http::chooseProxy(http::ProxyUse::Exchange), http::SettingError);
}
