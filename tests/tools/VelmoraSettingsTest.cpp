#include "HttpTestFixture.h"
#include "LoopbackHttpServer.h"
#include "SecondProcess.h"
#include "SocksPeers.h"
#include "StandInProcess.h"
#include "TempDir.h"

#include "MonitorStop.h"
#include "ProxySettings.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/http/Proxy.h"
#include "services/http/Request.h"

#include <QtCore/qfile.h>

#include <csignal>
#include <map>
#include <optional>
#include <thread>

namespace {

using velmora::ProxyForm;
using velmora::SaveOutcome;

constexpr const char* ChildFolderVariable = "KORVEX_VELMORA_CHILD_FOLDER";
constexpr int ChildKeys = 200;

// A program folder of its own, with the seal key in a temp folder so that no test touches the user's key.
class VelmoraSettings : public HttpTest
{
protected:
    VelmoraSettings() { platform::setSealKeyFolder(QString::fromStdString(m_keys.path().string())); }
    ~VelmoraSettings() override { platform::setSealKeyFolder({}); }

    QString proxyValue(QStringView key) const { return GetConfValue(u"proxy", key, u"<none>"); }

    testsupport::TempDir m_keys;
};

ProxyForm formWithLogin(const QString& login, const QString& password)
{
    ProxyForm form;
    form.server = QStringLiteral("10.0.0.7");
    form.port = QStringLiteral("1080");
    form.socks4 = false;
    form.auth = true;
    form.login = login;
    form.password = password;
    return form;
}

TEST_F(VelmoraSettings, SaveWritesItsKeysInOrderAndStopsAtAMissingLogin)
{
    struct Case
    {
        const char* name;
        ProxyForm form;
        QStringList harvested;
        SaveOutcome outcome;
        std::map<QString, QString> keys; // "<none>": not written
        std::optional<QByteArray> list;  // proxy.list afterwards; nullopt: as before
    };
    const QByteArray oldList = "1.1.1.1;1080;Socks5\r\n2.2.2.2;1081;Socks4\r\n";
    ProxyForm noPassword = formWithLogin(QStringLiteral("trader"), QString());
    ProxyForm noLogin = formWithLogin(QString(), QStringLiteral("pa55"));
    ProxyForm plain;
    plain.server = QStringLiteral("10.0.0.8");
    plain.port = QStringLiteral("1081");
    ProxyForm listKept = plain;
    listKept.useList = true;
    const QString none = QStringLiteral("<none>");
    const std::vector<Case> cases = {
        {"login ticked, password empty",
         noPassword,
         {},
         SaveOutcome::LoginMissing,
         {{QStringLiteral("Server"), QStringLiteral("10.0.0.7")},
          {QStringLiteral("Port"), QStringLiteral("1080")},
          {QStringLiteral("Socks"), QStringLiteral("Socks5")},
          {QStringLiteral("Auth"), none},
          {QStringLiteral("AuthPwd"), none},
          {QStringLiteral("ProxyList"), QStringLiteral("true")}},
         std::nullopt},
        {"login ticked, login empty",
         noLogin,
         {},
         SaveOutcome::LoginMissing,
         {{QStringLiteral("Socks"), QStringLiteral("Socks5")}, {QStringLiteral("Auth"), none}},
         std::nullopt},
        {"no login, list cleared",
         plain,
         {},
         SaveOutcome::Saved,
         {{QStringLiteral("Server"), QStringLiteral("10.0.0.8")},
          {QStringLiteral("Socks"), QStringLiteral("Socks4")},
          {QStringLiteral("Auth"), QStringLiteral("false")},
          {QStringLiteral("AuthLogin"), QString()},
          {QStringLiteral("AuthPwd"), QString()},
          {QStringLiteral("ProxyList"), QStringLiteral("false")}},
         std::nullopt},
        {"list ticked, nothing harvested",
         listKept,
         {},
         SaveOutcome::Saved,
         {{QStringLiteral("ProxyList"), QStringLiteral("true")}},
         std::nullopt},
        {"list ticked, two harvested",
         listKept,
         {QStringLiteral("5.5.5.5;1080;Socks5"), QStringLiteral("6.6.6.6;4145;Socks4")},
         SaveOutcome::Saved,
         {{QStringLiteral("ProxyList"), QStringLiteral("true")}},
         QByteArray("5.5.5.5;1080;Socks5\r\n6.6.6.6;4145;Socks4\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(confPath());
        SetConfValue(u"proxy", u"ProxyList", u"true"); // the list was in use as the tool opened
        writeProxyList(oldList);
        EXPECT_EQ(velmora::saveProxyForm(c.form, c.harvested), c.outcome);
        for (const auto& [key, value] : c.keys)
            EXPECT_EQ(proxyValue(key), value) << key.toStdString();
        EXPECT_EQ(readProxyList(), c.list.value_or(oldList));
    }
}

TEST_F(VelmoraSettings, PortFieldKeepsOnlyDigits)
{
    const std::pair<const char*, const char*> cases[] = {{"1080", "1080"}, {"10a80", "1080"}, {"abc", ""},
                                                         {"８0", "0"},     {"-1 2", "12"},    {"", ""}};
    for (const auto& [typed, kept] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(velmora::digitsOnly(QString::fromUtf8(typed)), QString::fromUtf8(kept));
    }
}

TEST_F(VelmoraSettings, PasswordIsStoredSealedAndOpensAgainOnOpening)
{
    ASSERT_EQ(velmora::saveProxyForm(formWithLogin(QStringLiteral("trader"), QStringLiteral("pa55word")), {}),
              SaveOutcome::Saved);
    const QString stored = proxyValue(u"AuthPwd");
    EXPECT_TRUE(stored.startsWith(u"enc1:")) << stored.toStdString();
    EXPECT_FALSE(readConf().contains("pa55word"));
    const velmora::ProxyOpening opening = velmora::loadProxyForm();
    EXPECT_TRUE(opening.form.auth);
    EXPECT_EQ(opening.form.login, QStringLiteral("trader"));
    EXPECT_EQ(opening.form.password, QStringLiteral("pa55word"));

    // A password written by hand is shown and sealed by the next save.
    SetConfValue(u"proxy", u"AuthPwd", u"typed-by-hand");
    ProxyForm form = velmora::loadProxyForm().form;
    EXPECT_EQ(form.password, QStringLiteral("typed-by-hand"));
    ASSERT_EQ(velmora::saveProxyForm(form, {}), SaveOutcome::Saved);
    EXPECT_TRUE(proxyValue(u"AuthPwd").startsWith(u"enc1:"));
    EXPECT_FALSE(readConf().contains("typed-by-hand"));

    // Another machine's key cannot open it: the field comes back empty, to be entered again.
    testsupport::TempDir otherKeys;
    platform::setSealKeyFolder(QString::fromStdString(otherKeys.path().string()));
    EXPECT_EQ(velmora::loadProxyForm().form.password, QString());
}

TEST_F(VelmoraSettings, SealedPasswordCarriesTheRequestsThroughASocksPeerWithLogin)
{
    std::string whyNot;
    const std::unique_ptr<testsupport::SocksPeer> peer =
        testsupport::SocksPeer::startMicrosocks(&whyNot, "trader", "pa55word");
    if (!peer)
        GTEST_SKIP() << whyNot;
    testsupport::LoopbackHttpServer server;
    server.server().Get("/from", [](const httplib::Request& request, httplib::Response& reply) {
        reply.set_content(request.remote_addr, "text/plain");
    });
    server.start();
    const QString url = QString::fromStdString(server.url("/from"));
    setConf(u"proxy", u"TypeProxy", u"везде");

    ProxyForm form = formWithLogin(QStringLiteral("trader"), QStringLiteral("pa55word"));
    form.server = QStringLiteral("127.0.0.1");
    form.port = QString::number(peer->port());
    ASSERT_EQ(velmora::saveProxyForm(form, {}), SaveOutcome::Saved);
    ASSERT_TRUE(proxyValue(u"AuthPwd").startsWith(u"enc1:"));
    EXPECT_EQ(GetResponceToServer(url), QString::fromLatin1(testsupport::ProxiedFrom));
    EXPECT_FALSE(RequestError);

    // A plain password written by hand still works.
    SetConfValue(u"proxy", u"AuthPwd", u"pa55word");
    EXPECT_EQ(GetResponceToServer(url), QString::fromLatin1(testsupport::ProxiedFrom));
    EXPECT_FALSE(RequestError);

    // A sealed value this machine cannot open sends nothing (and never names the value).
    ASSERT_EQ(velmora::saveProxyForm(form, {}), SaveOutcome::Saved);
    testsupport::TempDir otherKeys;
    platform::setSealKeyFolder(QString::fromStdString(otherKeys.path().string()));
    EXPECT_THROW(http::chooseProxy(http::ProxyUse::Exchange), http::SettingError);
    GetResponceToServer(url);
    EXPECT_TRUE(RequestError);
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(u"pa55word")) << line.toStdString();
}

// The writer that AnotherProcessWritingMeanwhileLosesNothing starts as a second process.
TEST(VelmoraSettingsChild, DISABLED_WritesConfForAnotherProcess)
{
    const char* folder = std::getenv(ChildFolderVariable);
    if (!folder)
        GTEST_SKIP() << "runs only as the second process of AnotherProcessWritingMeanwhileLosesNothing";
    services::setProgramFolderOverride(QFile::decodeName(folder));
    ASSERT_TRUE(testsupport::SecondProcess::signalReady());
    for (int i = 0; i < ChildKeys; ++i)
        SetConfValue(u"core", QStringLiteral("Child%1").arg(i), QString::number(i));
    services::clearProgramFolderOverride();
}

TEST_F(VelmoraSettings, AnotherProcessWritingMeanwhileLosesNothing)
{
    testsupport::SecondProcess child("VelmoraSettingsChild.DISABLED_WritesConfForAnotherProcess", ChildFolderVariable,
                                     m_dir.path().string());
    ASSERT_TRUE(child.started());
    const bool ready = child.waitReady();
    ProxyForm form = formWithLogin(QStringLiteral("trader"), QStringLiteral("pa55word"));
    int saves = 0;
    if (ready) {
        for (; saves < 20; ++saves) {
            form.port = QString::number(1000 + saves);
            ASSERT_EQ(velmora::saveProxyForm(form, {}), SaveOutcome::Saved);
        }
    }
    const bool succeeded = child.succeeded();
    ASSERT_TRUE(ready) << "the child never started writing";
    ASSERT_TRUE(succeeded) << "child status " << child.status();
    for (int i = 0; i < ChildKeys; ++i)
        ASSERT_EQ(GetConfValue(u"core", QStringLiteral("Child%1").arg(i), u"lost"), QString::number(i)) << i;
    EXPECT_EQ(proxyValue(u"Port"), QString::number(1000 + saves - 1));
    EXPECT_EQ(proxyValue(u"AuthLogin"), QStringLiteral("trader"));
}

TEST_F(VelmoraSettings, PruningAndASaveAtOnceLeaveAWholeList)
{
    QStringList oldLines;
    QStringList newLines;
    for (int i = 0; i < 40; ++i) {
        oldLines.append(QStringLiteral("10.0.0.%1;1080;Socks5").arg(i));
        newLines.append(QStringLiteral("10.1.0.%1;4145;Socks4").arg(i));
    }
    ASSERT_TRUE(::writeProxyList(oldLines));
    std::atomic<bool> done{false};
    std::atomic<int> brokenReads{0};
    std::thread reader([&] {
        while (!done) {
            const QString line = GetProxyListValue(QStringLiteral("line"));
            if (!line.isEmpty() && !oldLines.contains(line) && !newLines.contains(line))
                ++brokenReads;
        }
    });
    std::thread pruner([&] {
        for (int i = 0; i < 40; ++i) {
            DelProxyFromList(QStringLiteral("10.0.0.%1").arg(i));
            DelProxyFromList(QStringLiteral("10.1.0.%1").arg(i));
        }
    });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(::writeProxyList(newLines));
    pruner.join();
    done = true;
    reader.join();
    EXPECT_EQ(brokenReads.load(), 0);
    const QList<QByteArray> lines = readProxyList().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLatin1(raw).remove(u'\r');
        if (!line.isEmpty()) {
            EXPECT_TRUE(newLines.contains(line) || oldLines.contains(line)) << line.toStdString();
        }
    }
}

// The monitor's stop takes this folder's monitor only: another installation's keeps running.
TEST(VelmoraMonitor, TheStopEndsThisFoldersMonitorAndNotAnotherFolders)
{
    testsupport::TempDir folder;
    testsupport::TempDir otherFolder;
    testsupport::StandInProcess monitor(folder.path(), "Halvert");
    testsupport::StandInProcess otherMonitor(otherFolder.path(), "Halvert");
    ASSERT_TRUE(monitor.running());
    ASSERT_TRUE(otherMonitor.running());
    services::setProgramFolderOverride(QString::fromStdString(folder.path().string()));
    velmora::stopMonitor();
    services::clearProgramFolderOverride();
    EXPECT_EQ(monitor.endSignal(), SIGKILL) << "the monitor was not killed";
    EXPECT_TRUE(otherMonitor.running()) << "another folder's monitor was killed";
}

// The death test's child runs this body again: a stand-in started here would hold its output open until it ended,
// so the exit is tried on a folder without a monitor (the stop itself is the test above).
TEST(VelmoraMonitor, KillMonitorAndExitEndsTheToolWithZero)
{
    testsupport::TempDir folder;
    services::setProgramFolderOverride(QString::fromStdString(folder.path().string()));
    EXPECT_EXIT(velmora::KillMonitorAndExit(), ::testing::ExitedWithCode(0), "");
    services::clearProgramFolderOverride();
}

} // namespace
