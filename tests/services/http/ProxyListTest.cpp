/*
 * Checks proxy.list together with the proxy settings from three sides: reading the fields of the
 * first line, removing entries, and choosing the proxy for a request. The tests write settings and
 * file through the fixture, call the function and compare the file's bytes, the settings and the
 * log. One rule links removal and choice: whichever finds a list without entries deletes the file
 * and switches the list off in the settings. Removals may run at the same time and work under a
 * lock file, so some tests use threads or hold that lock themselves.
 */
#include "HttpTestFixture.h"

#include "platform/Files.h"
#include "services/SettingsFile.h"
#include "services/http/Proxy.h"

#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using ProxyList = HttpTest;

TEST_F(ProxyList, FieldsOfTheFirstLine)
{
    struct Case
    {
        QByteArray file;
        const char* host;
        const char* port;
        const char* socks;
        const char* whole;
    };
    // The line is split at its first two semicolons and the rest stays in the third field, so
    // "a;b;c;d" gives "c;d". Spaces are kept, and a line without a semicolon is returned for each
    // field. A blank first line gives empty fields: this reader does not go on to the next line.
    const Case cases[] = {
        {"1.2.3.4;1080;Socks5", "1.2.3.4", "1080", "Socks5", "1.2.3.4;1080;Socks5"},
        {"1.2.3.4;1080;Socks4\r\n5.6.7.8;1081;Socks5\r\n", "1.2.3.4", "1080", "Socks4", "1.2.3.4;1080;Socks4"},
        {"noseparator\n", "noseparator", "noseparator", "noseparator", "noseparator"},
        {" h ; 1 ;Socks5", " h ", " 1 ", "Socks5", " h ; 1 ;Socks5"},
        {"h;1", "h", "1", "", "h;1"},
        {"a;b;c;d", "a", "b", "c;d", "a;b;c;d"},
        {"", "", "", "", ""},
        {"\r\n1.2.3.4;1080;Socks5", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeProxyList(c.file);
        EXPECT_EQ(GetProxyListValue(QStringLiteral("host")).toStdString(), c.host);
        EXPECT_EQ(GetProxyListValue(QStringLiteral("port")).toStdString(), c.port);
        EXPECT_EQ(GetProxyListValue(QStringLiteral("socks")).toStdString(), c.socks);
        EXPECT_EQ(GetProxyListValue(QStringLiteral("line")).toStdString(), c.whole);
    }
}

TEST_F(ProxyList, MissingFileGivesEmptyFields)
{
    EXPECT_EQ(GetProxyListValue(QStringLiteral("host")), QString());
    EXPECT_EQ(GetProxyListValue(QString()), QString());
}

TEST_F(ProxyList, EnabledBySettingsOrByTheList)
{
    EXPECT_FALSE(GetProxyEnabled());
    setConf(u"proxy", u"Server", u"10.0.0.1");
    // A server and a port are needed together; either the pair or the list setting is enough to
    // count as enabled.
    EXPECT_FALSE(GetProxyEnabled()) << "a server without a port is no proxy";
    setConf(u"proxy", u"Port", u"1080");
    EXPECT_TRUE(GetProxyEnabled());
    setConf(u"proxy", u"Server", u"");
    // The server is empty again and no list file was written, so the setting alone decides here.
    setConf(u"proxy", u"ProxyList", u"true");
    EXPECT_TRUE(GetProxyEnabled());
    // The value is compared with its case: "True" does not switch the list on.
    setConf(u"proxy", u"ProxyList", u"True");
    EXPECT_FALSE(GetProxyEnabled());
}

TEST_F(ProxyList, RemovingALineKeepsTheOthersByteForByte)
{
    writeProxyList("11.2.3.4;1080;Socks5\r\n1.2.3.4;1081;Socks4\r\n1.2.3.4;1082;Socks5\r\n9.9.9.9;1;Socks5");
    DelProxyFromList(QStringLiteral("1.2.3.4"));
    EXPECT_EQ(readProxyList(), QByteArray("11.2.3.4;1080;Socks5\r\n1.2.3.4;1082;Socks5\r\n9.9.9.9;1;Socks5"));

    // The last line has no line break of its own; removing it leaves the CR LF of the line before
    // in place.
    DelProxyFromList(QStringLiteral("9.9.9.9"));
    EXPECT_EQ(readProxyList(), QByteArray("11.2.3.4;1080;Socks5\r\n1.2.3.4;1082;Socks5\r\n"));

    // As long as the list has entries, an empty host or one that is not in it changes nothing and
    // does not switch the list off.
    DelProxyFromList(QString());
    DelProxyFromList(QStringLiteral("8.8.8.8"));
    EXPECT_EQ(readProxyList(), QByteArray("11.2.3.4;1080;Socks5\r\n1.2.3.4;1082;Socks5\r\n"));
    EXPECT_EQ(logCount(QStringLiteral("Прокси-лист пуст")), 0);
}

TEST_F(ProxyList, ALastLineRemovedLeavesAnEmptyFileAndTheNextRemovalSwitchesTheListOff)
{
    setConf(u"proxy", u"Server", u"10.0.0.1");
    setConf(u"proxy", u"Port", u"1080");
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList("1.2.3.4;1080;Socks5\r\n");

    // Taking out the last entry only empties the file; the setting stays on. It is the next
    // removal, which finds nothing left, that deletes the file, clears server and port and logs
    // the line.
    DelProxyFromList(QStringLiteral("1.2.3.4"));
    ASSERT_TRUE(proxyListExists());
    EXPECT_EQ(readProxyList(), QByteArray());
    EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("true"));

    DelProxyFromList(QStringLiteral("1.2.3.4"));
    EXPECT_FALSE(proxyListExists());
    EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("false"));
    // With "x" as the third argument an empty result cannot be the fallback itself.
    EXPECT_EQ(GetConfValue(u"proxy", u"Server", u"x"), QString());
    EXPECT_EQ(GetConfValue(u"proxy", u"Port", u"x"), QString());
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Прокси-лист пуст. Отключение прокси")), 1);
}

TEST_F(ProxyList, AMissingOrBlankListSwitchesTheListOff)
{
    // A null array stands for no file at all, which is why isNull() is asked and not isEmpty().
    // The setting is written again in each pass because the pass before switched it off.
    for (const QByteArray& content : {QByteArray(), QByteArray("\r\n  \r\n")}) {
        SCOPED_TRACE(content.isNull() ? "missing" : "blank lines");
        setConf(u"proxy", u"ProxyList", u"true");
        if (!content.isNull())
            writeProxyList(content);
        DelProxyFromList(QString());
        EXPECT_FALSE(proxyListExists());
        EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("false"));
    }
}

// Each of the 40 threads reads the list, drops its own line and writes the rest back. Without a
// lock around the whole of it, one thread could write back a line that another had just removed,
// and the list would not end up empty.
TEST_F(ProxyList, ConcurrentRemovalsLoseNoUpdate)
{
    constexpr int Count = 40;
    QByteArray list;
    for (int i = 0; i < Count; ++i)
        list += "10.0.0." + QByteArray::number(i) + ";1080;Socks5\r\n";
    writeProxyList(list);
    std::vector<std::thread> threads;
    for (int i = 0; i < Count; ++i)
        threads.emplace_back([i] { DelProxyFromList(QStringLiteral("10.0.0.%1").arg(i)); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(readProxyList(), QByteArray());
}

// The proxy tool holds proxy.list.lock while it rewrites the list: past the wait the list and the settings stay.
TEST_F(ProxyList, AListWhoseLockAnotherWriterKeepsIsLeftAsItIs)
{
    setConf(u"proxy", u"ProxyList", u"true");
    // The default wait is shared by the whole process. It is shortened to keep the test quick, and
    // the guard below puts it back even when an ASSERT leaves the test early.
    platform::FileLock::setDefaultWait(100);
    struct DefaultWaitBack
    {
        ~DefaultWaitBack() { platform::FileLock::setDefaultWait(platform::FileLock::ConfiguredWait); }
    } back;
    // An flock belongs to the open file description, so the lock taken here also holds off another
    // descriptor within the same process.
    const int holder = ::open((m_dir.path() / "proxy.list.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    testing::internal::CaptureStderr();
    // The first list has a line to remove and the second is blank, which would normally switch the
    // list off; without the lock neither may happen.
    for (const QByteArray& content : {QByteArray("1.2.3.4;1080;Socks5\r\n5.6.7.8;1;Socks5\r\n"), QByteArray("\r\n")}) {
        SCOPED_TRACE(content.toStdString());
        writeProxyList(content);
        DelProxyFromList(QStringLiteral("1.2.3.4"));
        EXPECT_EQ(readProxyList(), content);
        EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("true"));
    }
    testing::internal::GetCapturedStderr();
    ::close(holder);
}

TEST_F(ProxyList, ChoiceFollowsTheSettings)
{
    setConf(u"proxy", u"Server", u"10.0.0.1");
    setConf(u"proxy", u"Port", u"1080");
    // Only the types in the second loop send exchange requests through the proxy. ProxyUse::Always
    // does not depend on the type, so it yields a proxy for each value here.
    for (const char16_t* type : {u"", u"телеграм", u"другое"}) {
        setConf(u"proxy", u"TypeProxy", type);
        EXPECT_FALSE(http::chooseProxy(http::ProxyUse::Exchange)) << QString::fromUtf16(type).toStdString();
        EXPECT_TRUE(http::chooseProxy(http::ProxyUse::Always));
    }
    for (const char16_t* type : {u"везде", u"биржа"}) {
        setConf(u"proxy", u"TypeProxy", type);
        const auto chosen = http::chooseProxy(http::ProxyUse::Exchange);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->settings.host, QStringLiteral("10.0.0.1"));
        EXPECT_EQ(chosen->settings.port, 1080);
        EXPECT_EQ(chosen->settings.version, http::SocksVersion::Socks4) << "Socks4 is the default";
        EXPECT_TRUE(chosen->settings.login.isEmpty());
        EXPECT_FALSE(chosen->fromList);
    }
    setConf(u"proxy", u"Socks", u"Socks5");
    setConf(u"proxy", u"Auth", u"true");
    setConf(u"proxy", u"AuthLogin", u"user");
    setConf(u"proxy", u"AuthPwd", u"pass");
    auto chosen = http::chooseProxy(http::ProxyUse::Exchange);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->settings.version, http::SocksVersion::Socks5);
    EXPECT_EQ(chosen->settings.login, QStringLiteral("user"));
    EXPECT_EQ(chosen->settings.password, QStringLiteral("pass"));

    // Server, port and login are still configured, yet the list goes first: host, port and version
    // come from its line.
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList("5.6.7.8;3128;Socks4\r\n");
    chosen = http::chooseProxy(http::ProxyUse::Exchange);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->fromList);
    EXPECT_EQ(chosen->settings.host, QStringLiteral("5.6.7.8"));
    EXPECT_EQ(chosen->settings.port, 3128);
    EXPECT_EQ(chosen->settings.version, http::SocksVersion::Socks4);
    EXPECT_TRUE(chosen->settings.login.isEmpty()) << "list proxies take no login";
}

TEST_F(ProxyList, APortThatIsNoPortFailsTheChoice)
{
    setConf(u"proxy", u"TypeProxy", u"везде");
    setConf(u"proxy", u"Server", u"10.0.0.1");
    // A bad port throws instead of giving no proxy, since an empty choice would mean a request
    // sent directly. 70000 lies beyond the 16-bit limit of 65535, and "10 80" has a space inside.
    for (const char16_t* port : {u"abc", u"70000", u"0", u"-1", u"10 80"}) {
        SCOPED_TRACE(QString::fromUtf16(port).toStdString());
        setConf(u"proxy", u"Port", port);
        EXPECT_THROW(http::chooseProxy(http::ProxyUse::Exchange), http::SettingError);
    }
    // Spaces around the number are accepted, and 65535 is the highest port there is.
    setConf(u"proxy", u"Port", u" 65535 ");
    EXPECT_EQ(http::chooseProxy(http::ProxyUse::Exchange)->settings.port, 65535);
}

TEST_F(ProxyList, AnEmptyListIsSwitchedOffByTheFirstChoiceThatFindsIt)
{
    setConf(u"proxy", u"TypeProxy", u"везде");
    setConf(u"proxy", u"ProxyList", u"true");
    writeProxyList("");
    // Choosing is not a mere read: finding the empty file, it deletes the list, switches the
    // setting off and logs the line. No server is configured either, so no proxy is left to
    // choose.
    EXPECT_FALSE(http::chooseProxy(http::ProxyUse::Exchange));
    EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("false"));
    EXPECT_FALSE(proxyListExists());
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Прокси-лист пуст. Отключение прокси")), 1);
}

} // namespace
