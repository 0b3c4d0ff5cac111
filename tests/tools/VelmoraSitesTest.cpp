#include "HttpTestFixture.h"
#include "LoopbackHttpServer.h"

#include "ProxySites.h"
#include "services/SettingsFile.h"

namespace {

using testsupport::LoopbackHttpServer;

// One record of the SOCKS listing as the site writes it: the address Base64-coded in a script, the port in an
// "fport" span, the type in a cell of its own.
std::string record(const std::string& address, const std::string& port, const std::string& type)
{
    const QByteArray coded = QByteArray::fromStdString(address).toBase64();
    return "<tr><td class=\"left\"><script type=\"text/javascript\">document.write(Base64.decode(\"" +
           coded.toStdString() + "\"))</script></td><td style=\"\"><span class=\"fport\" style=''>" + port +
           "</span></td><td><small>" + type + "</small></td></tr>\n";
}

TEST(VelmoraHarvest, KeepsOnlySocksProxiesOfAnAddressAndAPort)
{
    const std::string page = "<html><table>" + record("91.200.1.2", "1080", "SOCKS5") +
                             record("91.200.1.3", "4145", "SOCKS4") + record("1.2.3.4;9;Socks5", "1080", "SOCKS5") +
                             record("1.2.3.4\r\n6.6.6.6", "1080", "SOCKS5") + record("91.200.1.4", "8080", "HTTP") +
                             record("91.200.1.5", "0", "SOCKS5") + record("91.200.1.6", "65536", "SOCKS5") +
                             record("proxy.example", "1080", "SOCKS5") + record("91.200.1.7", "1080;x", "SOCKS4") +
                             record("300.1.1.1", "1080", "SOCKS5") + record("91.200.1.8", "65535", "SOCKS4") +
                             "</table></html>";
    const velmora::Harvest harvest = velmora::harvestProxies(QString::fromStdString(page));
    EXPECT_EQ(harvest.lines,
              (QStringList{QStringLiteral("91.200.1.2;1080;Socks5"), QStringLiteral("91.200.1.3;4145;Socks4"),
                           QStringLiteral("91.200.1.8;65535;Socks4")}));
    EXPECT_EQ(harvest.dropped, 8);

    EXPECT_TRUE(velmora::harvestProxies(QStringLiteral("<html>no list today</html>")).lines.isEmpty());
}

TEST(VelmoraHarvest, Ipv4AddressesOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1", true}, {"255.255.255.255", true}, {"0.0.0.0", true},   {"256.0.0.1", false},
        {"1.2.3", false},   {"1.2.3.4.5", false},      {"1.2.3.x", false},  {"1.2.3.4;", false},
        {"", false},        {"1..3.4", false},         {" 1.2.3.4", false}, {"1234.1.1.1", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(velmora::isIpv4Address(QString::fromLatin1(text)), valid);
    }
}

TEST(VelmoraEditor, EveryLineNeedsTwoSeparators)
{
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.5;1080;Socks5", true},
        {"10.0.0.5;1080;Socks5\n10.0.0.6;1081;Socks4\n", true},
        {"10.0.0.5;1080;Socks5\r\n10.0.0.6;1081;Socks4", true},
        {"10.0.0.5;1080", false},
        {"10.0.0.5;1080;Socks5\n10.0.0.6;1081", false},
        {"10.0.0.5;1080;Socks5\n\n10.0.0.6;1081;Socks4", false},
        {"", false},
        {";;", true}, // the editor's check is about the form only
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text);
        QStringList lines;
        EXPECT_EQ(velmora::checkProxyListText(QString::fromLatin1(text), &lines), accepted);
        if (accepted) {
            for (const QString& line : lines)
                EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n'));
        }
    }
}

// A listing site on a loopback HTTPS server, named in the tool's settings.
class VelmoraSites : public HttpTest
{
protected:
    VelmoraSites()
    {
        m_server.server().Get("/ru/proxylist/country/UA/socks/ping/all",
                              [this](const httplib::Request&, httplib::Response& reply) {
                                  reply.status = m_status;
                                  reply.set_content(record("91.200.1.2", "1080", "SOCKS5"), "text/html");
                              });
        m_server.server().Get("/", [](const httplib::Request& request, httplib::Response& reply) {
            const std::string page = request.get_param_value("pg");
            reply.set_content(page == "1" ? pageOne() : pageTwo(), "text/plain");
        });
        m_server.start();
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        setConf(u"Velmora", u"ProxySiteHost", host);
        setConf(u"Velmora", u"ServerListHost", host);
    }

    static std::string dumped(const std::string& ip, const std::string& country, const std::string& speed,
                              const std::string& type)
    {
        return "object(stdClass)#12 (5) {\n  [\"ip\"]=>\n  string(19) \"" + ip +
               "\"\n  [\"country\"]=>\n  string(7) \"" + country + "\"\n  [\"speed\"]=>\n  string(7) \"" + speed +
               "\"\n  [\"port\"]=>\n  string(6) \"" + type + "\"\n}\n";
    }
    static std::string pageOne()
    {
        return "array(3) {\n" + dumped("51.15.1.1:1080", "France", "0.123 c", "socks5") +
               dumped("", "Nowhere", "1.5 c", "socks4") + dumped("62.1.2.3:4145", "Ukraine", "1.5 c", "socks4") + "}";
    }
    static std::string pageTwo()
    {
        return "array(1) {\n" + dumped("77.7.7.7:9050", "Germany", "0.04 c", "socks5") + "}";
    }

    int m_status = 200;
    LoopbackHttpServer m_server;
};

TEST_F(VelmoraSites, ListingPagesComeOverVerifiedHttpsOnly)
{
    const QString address = velmora::siteAddress(velmora::SitePage::HarvestList);
    EXPECT_EQ(address,
              QStringLiteral("https://127.0.0.1:%1/ru/proxylist/country/UA/socks/ping/all").arg(m_server.port()));
    const std::optional<QString> page = velmora::GetProxySitePage(address);
    ASSERT_TRUE(page);
    EXPECT_EQ(velmora::harvestProxies(*page).lines, QStringList{QStringLiteral("91.200.1.2;1080;Socks5")});

    m_status = 404;
    EXPECT_FALSE(velmora::GetProxySitePage(address));
    m_status = 200;

    // Plain HTTP is never asked; a host setting that is more than a host gives no address at all.
    QString plain = address;
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    EXPECT_FALSE(velmora::GetProxySitePage(plain));
    for (const char16_t* host : {u"evil.example/path", u"http://evil.example", u"a b", u"user@host"}) {
        SCOPED_TRACE(QString::fromUtf16(host).toStdString());
        setConf(u"Velmora", u"ProxySiteHost", host);
        EXPECT_EQ(velmora::siteAddress(velmora::SitePage::HarvestList), QString());
    }
    // No server-list host by default: no address, nothing fetched.
    setConf(u"Velmora", u"ServerListHost", u"");
    EXPECT_EQ(velmora::serverListAddress(1), QString());
}

TEST_F(VelmoraSites, ServerListReadsTheDumpedRecordsOfBothPages)
{
    QList<velmora::ServerRow> rows;
    for (int page = 1; page <= 2; ++page) {
        const std::optional<QString> text = velmora::GetProxySitePage(velmora::serverListAddress(page));
        ASSERT_TRUE(text) << page;
        rows += velmora::parseServerPage(*text);
    }
    ASSERT_EQ(rows.size(), 3);
    const QStringList expected[] = {
        {QStringLiteral("51.15.1.1"), QStringLiteral("1080"), QStringLiteral("France"), QStringLiteral("123 мс"),
         QStringLiteral("socks5")},
        {QStringLiteral("62.1.2.3"), QStringLiteral("4145"), QStringLiteral("Ukraine"), QStringLiteral("1500 мс"),
         QStringLiteral("socks4")},
        {QStringLiteral("77.7.7.7"), QStringLiteral("9050"), QStringLiteral("Germany"), QStringLiteral("40 мс"),
         QStringLiteral("socks5")},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const velmora::ServerRow& row = rows.at(i);
        EXPECT_EQ((QStringList{row.ip, row.port, row.country, row.speed, row.type}), expected[i]);
    }
}

} // namespace
