// The proxy tool's windows: the opening, the port field, the save's stop at a missing login, the harvest and the
// editor against proxy.list, the server list with its row choice, and a screenshot of each window.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../Screenshot.h"
#include "FakeExchange.h"
#include "LoopbackHttpServer.h"
#include "ProgramFolderFixture.h"
#include "SocksPeers.h"
#include "TempDir.h"
#include "TestCertificate.h"

#include "HomeForm.h"
#include "SmallForms.h"
#include "ToolMessages.h"
#include "exchanges/Endpoints.h"
#include "platform/Seal.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"

#include <QtCore/qfile.h>

namespace {

// Drives the proxy tool's windows through their click handlers and named widgets, then checks the
// fields, the saved settings, proxy.list and the message boxes, which are recorded as values of
// this type. The base fixture redirects the tool's global settings to folders and a sink of the
// test, and gives them back at the end. A test writes its settings and list first and then calls
// makeHome, because the opening reads them. The listing fixture adds a local HTTPS server and
// points both site hosts at it, so harvests and server lists come from fixed pages.
struct Shown
{
    QString text;
    QString caption;
    toolui::MessageIcon icon;
};

// A program folder of its own, the message boxes recorded, the test CA trusted, the pauses instant.
class VelmoraWindows : public ProgramFolderTest
{
protected:
    // The members are built before this body runs, so the key folder exists when its path is set
    // and m_shown is ready for the sink.
    VelmoraWindows()
    {
        services::setProgramFolderOverride(folder());
        platform::setSealKeyFolder(QString::fromStdString(m_keys.path().string()));
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        http::setInstantWaits(true);
        toolui::setMessageSink([this](const QString& text, const QString& caption, toolui::MessageIcon icon) {
            m_shown.push_back({text, caption, icon});
        });
    }
    // This body runs while m_shown and the forms still exist, so the sink that points into the
    // fixture is gone before they are. The other resets keep the next test from inheriting this
    // one's folders, CA file and instant waits.
    ~VelmoraWindows() override
    {
        toolui::setMessageSink({});
        http::setInstantWaits(false);
        http::setExtraCaFile({});
        platform::setSealKeyFolder({});
        services::clearProgramFolderOverride();
    }

    // Call it after the settings and proxy.list are written, since FormShow loads them. The exit
    // is replaced by a counter, so a completed save shows as m_exits going up and the test process
    // goes on.
    void makeHome()
    {
        m_home = std::make_unique<velmora::TFormHome>(m_pleaseWait, m_activeBirza, m_edtProxyList);
        m_home->setExit([this] { ++m_exits; });
        m_home->FormShow();
    }
    // Finds a widget by its object name and its type together. The check is an EXPECT because a
    // fatal ASSERT returns without a value and can't be used in a function that returns a pointer.
    template <typename T> T* child(const char* name)
    {
        T* widget = m_home->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Replaces the whole file, with the bytes exactly as given: no text mode is asked for, so the
    // line ends are those of the caller. A failed open ends this helper but not the test that
    // called it.
    void writeList(const QByteArray& bytes)
    {
        QFile file(folder() + QStringLiteral("proxy.list"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readList() const
    {
        QFile file(folder() + QStringLiteral("proxy.list"));
        // The marker tells a file that can't be opened from one that is empty, so a comparison
        // fails with a readable reason.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    testsupport::TempDir m_keys;
    std::vector<Shown> m_shown;
    int m_exits = 0;
    velmora::TFormPleaseWait m_pleaseWait;
    velmora::TFormActiveBirza m_activeBirza;
    velmora::TFormEdtProxyList m_edtProxyList;
    // Built from the three forms above and declared after them, so it is destroyed first and they
    // outlive it.
    std::unique_ptr<velmora::TFormHome> m_home;
};

TEST_F(VelmoraWindows, OpeningShowsTheSavedSettingsWithTheListAndAMaskedPassword)
{
    SetConfValue(u"proxy", u"Server", u"10.0.0.9");
    SetConfValue(u"proxy", u"Port", u"1080");
    SetConfValue(u"proxy", u"Socks", u"Socks5");
    SetConfValue(u"proxy", u"Auth", u"true");
    SetConfValue(u"proxy", u"AuthLogin", u"trader");
    // The setting holds the sealed text while the field is expected to show pa55word, so the
    // opening has to unseal it with the key in the fixture's key folder.
    SetConfValue(u"proxy", u"AuthPwd", platform::seal(QStringLiteral("pa55word")).text);
    SetConfValue(u"proxy", u"ProxyList", u"true");
    writeList("1.1.1.1;1080;Socks5\r\n2.2.2.2;1081;Socks4\r\n");
    makeHome();
    EXPECT_EQ(m_home->windowTitle(), QStringLiteral("Velmora v.2.6"));
    EXPECT_EQ(child<QLineEdit>("edtVelmora")->text(), QStringLiteral("10.0.0.9"));
    EXPECT_TRUE(child<QRadioButton>("radiobtnSocks5")->isChecked());
    QLineEdit* password = child<QLineEdit>("edtAuthPwd");
    EXPECT_TRUE(password->isEnabled());
    // text() returns the real content whatever the echo mode, so the value and the mask need a
    // check each.
    EXPECT_EQ(password->text(), QStringLiteral("pa55word"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QCheckBox>("chkboxProxyList")->isChecked());
    EXPECT_TRUE(child<QWidget>("btnEdtProxyList")->isEnabled());
    // The 2 counts the lines written to proxy.list above. This caption has no trailing space,
    // unlike the one a harvest sets.
    EXPECT_EQ(child<QGroupBox>("GBProxy")->title(), QStringLiteral(" Прокси-лист (2)"));

    child<QCheckBox>("chkboxAuth")->setChecked(false);
    EXPECT_FALSE(password->isEnabled());
}

TEST_F(VelmoraWindows, PortFieldIgnoresLetters)
{
    makeHome();
    QLineEdit* port = child<QLineEdit>("edtProxyPort");
    port->clear();
    // The letters are typed as key events because setText bypasses a line edit's validator. Of
    // 10a8b0 the digits 1, 0, 8 and 0 remain.
    QTest::keyClicks(port, QStringLiteral("10a8b0"));
    EXPECT_EQ(port->text(), QStringLiteral("1080"));
}

TEST_F(VelmoraWindows, SaveStopsAtAMissingPasswordAndEndsTheToolOnceComplete)
{
    makeHome();
    child<QLineEdit>("edtVelmora")->setText(QStringLiteral("10.0.0.7"));
    child<QLineEdit>("edtProxyPort")->setText(QStringLiteral("1080"));
    child<QCheckBox>("chkboxAuth")->setChecked(true);
    child<QLineEdit>("edtAuthLogin")->setText(QStringLiteral("trader"));
    m_home->btnSaveClick();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("Не заполнены поля Логин или Пароль"));
    EXPECT_EQ(m_shown[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(m_exits, 0);
    // The server is already stored although the save stopped at the password: the login check
    // comes after that write, and a stopped save isn't rolled back.
    EXPECT_EQ(GetConfValue(u"proxy", u"Server", u""), QStringLiteral("10.0.0.7"));

    child<QLineEdit>("edtAuthPwd")->setText(QStringLiteral("pa55word"));
    m_home->btnSaveClick();
    EXPECT_EQ(m_exits, 1);
    // The value is read in its stored form, where the prefix shows that the password was sealed
    // before it was written.
    EXPECT_TRUE(GetConfValue(u"proxy", u"AuthPwd", u"").startsWith(u"enc1:"));
}

TEST_F(VelmoraWindows, ProxyTestAnswersWhetherTheProxyFitsTheChosenExchange)
{
    makeHome();
    // Server and port are still empty here, so the answer comes from the field check and needs no
    // proxy.
    m_home->btnVelmoraCheckClick();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("Не заполнены поля Сервер или Порт"));
    EXPECT_EQ(m_shown[0].caption, QStringLiteral("Результат"));

    std::string whyNot;
    const std::unique_ptr<testsupport::SocksPeer> peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    // Without a SOCKS server to start, the rest is skipped with the reason; the empty-field check
    // above has already run by then.
    if (!peer)
        GTEST_SKIP() << whyNot;
    testsupport::FakeExchange exchange(testsupport::ExchangeDialect::Binance);
    exchange.start();
    http::ProxySettings proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(peer->port());
    m_activeBirza.show();
    m_activeBirza.setProxy(QStringLiteral("127.0.0.1"), proxy);
    m_activeBirza.btnSaveClick(); // nothing chosen: nothing happens
    EXPECT_EQ(m_shown.size(), 1u);
    m_activeBirza.choose(QStringLiteral("BINANCE"));
    m_activeBirza.btnSaveClick();
    // Nothing listens on this port, so the same exchange now can't be reached through the proxy.
    // The choice of BINANCE outlives setProxy, as the third message names it again.
    proxy.port = quint16(testsupport::unusedLoopbackPort());
    m_activeBirza.setProxy(QStringLiteral("127.0.0.1"), proxy);
    m_activeBirza.btnSaveClick();
    // One message from the empty fields, none from the save without a choice, and one from each of
    // the two real tests make three.
    ASSERT_EQ(m_shown.size(), 3u);
    EXPECT_EQ(m_shown[1].text, QStringLiteral("Прокси сервер 127.0.0.1 подходит для биржи BINANCE"));
    EXPECT_EQ(m_shown[1].icon, toolui::MessageIcon::Information);
    EXPECT_EQ(m_shown[2].text, QStringLiteral("Прокси сервер 127.0.0.1 не подходит для биржи BINANCE"));
    EXPECT_EQ(m_shown[2].icon, toolui::MessageIcon::Error);
    EXPECT_EQ(m_shown[2].caption, QStringLiteral("Результат"));
    QFile::remove(confPath()); // the exchange hosts go back to the constants for the next test
    InitBirzaURL();
}

// A listing site on a loopback HTTPS server: the SOCKS list and the two server-list pages.
class VelmoraListing : public VelmoraWindows
{
protected:
    // The base constructor has already redirected the program folder, so the hosts set here land
    // in the test's own settings. They are written after the start because the address needs the
    // running server's port.
    VelmoraListing()
    {
        m_server.server().Get("/ru/proxylist/country/UA/socks/ping/all",
                              [this](const httplib::Request&, httplib::Response& reply) {
                                  // The status is read at each request, so a test can turn the
                                  // page into a failure later by changing m_status.
                                  reply.status = m_status;
                                  reply.set_content("<td><script>document.write(Base64.decode(\"" +
                                                        QByteArray("91.200.1.2").toBase64().toStdString() +
                                                        "\"))</script></td><td><span class=\"fport\" style=''>1080"
                                                        "</span></td><td><small>SOCKS4</small></td>",
                                                    "text/html");
                              });
        m_server.server().Get("/", [](const httplib::Request& request, httplib::Response& reply) {
            // The fields don't hold what their keys say: "ip" carries address and port together,
            // and "port" carries the proxy type. Each length is written as 1 whatever the text, so
            // the parser can't rely on it.
            const auto record = [](const std::string& ip, const std::string& type) {
                return "object(stdClass)#1 (4) { [\"ip\"]=> string(1) \"" + ip +
                       "\" [\"country\"]=> string(1) \"Ukraine\" [\"speed\"]=> string(1) \"0.123 c\" [\"port\"]=> "
                       "string(1) \"" +
                       type + "\" }\n";
            };
            // Page 1 gives three records, the middle one with no address, and any other page gives
            // one. Two usable records and one more make the three rows the grid test expects.
            reply.set_content(request.get_param_value("pg") == "1"
                                  ? record("51.15.1.1:1080", "socks5") + record("", "socks5") +
                                        record("62.1.2.3:4145", "socks4")
                                  : record("77.7.7.7:9050", "socks5"),
                              "text/plain");
        });
        m_server.start();
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        SetConfValue(u"Velmora", u"ProxySiteHost", host);
        SetConfValue(u"Velmora", u"ServerListHost", host);
    }

    int m_status = 200;
    // Declared after m_status, so the server is destroyed before the value its handler reads.
    testsupport::LoopbackHttpServer m_server;
};

TEST_F(VelmoraListing, HarvestReachesTheListOnlyBySavingAndAFailedPageSaysSo)
{
    writeList("1.1.1.1;1080;Socks5\r\n");
    makeHome();
    child<QCheckBox>("chkboxProxyList")->setChecked(true);
    // The harvest replaces the list in memory and doesn't add to it: the entry from proxy.list is
    // gone from SLProxyList and the caption counts 1.
    m_home->btnAddProxyListClick();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("В прокси-лист добавлено: 1 прокси"));
    EXPECT_EQ(m_shown[0].caption, QStringLiteral("Успех"));
    EXPECT_EQ(child<QGroupBox>("GBProxy")->title(), QStringLiteral(" Прокси-лист (1) "));
    EXPECT_EQ(m_home->SLProxyList(), QStringList{QStringLiteral("91.200.1.2;1080;Socks4")});
    EXPECT_EQ(readList(), QByteArray("1.1.1.1;1080;Socks5\r\n")) << "nothing reaches proxy.list before the save";

    m_home->btnSaveClick();
    EXPECT_EQ(m_exits, 1);
    // The save overwrites the file with the harvested list, each line ended by CR LF, so the old
    // entry is lost here and not at the harvest.
    EXPECT_EQ(readList(), QByteArray("91.200.1.2;1080;Socks4\r\n"));
    EXPECT_EQ(GetConfValue(u"proxy", u"ProxyList", u""), QStringLiteral("true"));

    m_status = 404;
    m_home->btnAddProxyListClick();
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1].text, QStringLiteral("Не удалось получить актуальный список с Proxy"));
    EXPECT_EQ(m_shown[1].caption, QStringLiteral("Ошибка"));
    // A failed harvest leaves the list in memory empty; the entry harvested before is not kept.
    EXPECT_TRUE(m_home->SLProxyList().isEmpty());
}

TEST_F(VelmoraListing, EditorRefusesTheWholeListForOneLineWithoutItsSecondSeparator)
{
    writeList("1.1.1.1;1080;Socks5\r\n");
    // The editor works straight on proxy.list, so this test opens it by its own FormShow and needs
    // no main window.
    velmora::TFormEdtProxyList& editor = m_edtProxyList;
    editor.FormShow();
    EXPECT_EQ(editor.editor()->toPlainText(), QStringLiteral("1.1.1.1;1080;Socks5\n"));
    // The first line is complete and the second has one separator instead of two. The file must
    // stay as it was, so the good line isn't saved alone.
    editor.editor()->setPlainText(QStringLiteral("2.2.2.2;1081;Socks4\n3.3.3.3;1082"));
    editor.btnSaveClick();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("В списке присутсвует некорректный формат прокси"));
    EXPECT_EQ(m_shown[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(readList(), QByteArray("1.1.1.1;1080;Socks5\r\n"));

    editor.editor()->setPlainText(QStringLiteral("2.2.2.2;1081;Socks4\n3.3.3.3;1082;Socks5"));
    editor.btnSaveClick();
    // Still one message, the earlier refusal: a successful save of the list shows no box.
    EXPECT_EQ(m_shown.size(), 1u);
    // The editor's plain line feeds become CR LF, and the last line gets its end although the
    // typed text has none.
    EXPECT_EQ(readList(), QByteArray("2.2.2.2;1081;Socks4\r\n3.3.3.3;1082;Socks5\r\n"));
}

TEST_F(VelmoraListing, ServerListFillsTheGridAndARowFillsTheFields)
{
    makeHome();
    m_home->Button1Click();
    QTableWidget* grid = child<QTableWidget>("SGProxyList");
    ASSERT_EQ(grid->rowCount(), 3) << "the record without an address is left out";
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("51.15.1.1"));
    // The record says 0.123 c, in seconds, and the grid shows it as 0.123 * 1000 = 123
    // milliseconds.
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("123 мс"));
    // Row 2 comes from the second page, so this also shows that the pages are joined in order.
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("77.7.7.7"));
    EXPECT_EQ(child<QLabel>("lblCountServers")->text(), QStringLiteral("Серверов: 3"));
    EXPECT_TRUE(child<QWidget>("btnCheckAll")->isEnabled());
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), QStringLiteral("Тип"));

    grid->setCurrentCell(1, 0);
    EXPECT_EQ(child<QLineEdit>("edtVelmora")->text(), QStringLiteral("62.1.2.3"));
    EXPECT_EQ(child<QLineEdit>("edtProxyPort")->text(), QStringLiteral("4145"));
    EXPECT_TRUE(child<QRadioButton>("radiobtnSocks4")->isChecked());
    // Row 2 is socks5, so the type must follow the row back from Socks4 and not stay at the last
    // choice.
    grid->setCurrentCell(2, 0);
    EXPECT_TRUE(child<QRadioButton>("radiobtnSocks5")->isChecked());
}

TEST_F(VelmoraListing, ScreenshotsOfEveryWindowAreNotBlank)
{
    makeHome();
    m_home->Button1Click();
    m_home->show();
    EXPECT_TRUE(uitest::screenshot(*m_home, QStringLiteral("velmora_home")));
    m_home->hide();
    m_activeBirza.show();
    // The list is compared whole, so an extra name or another order fails as well.
    EXPECT_EQ(m_activeBirza.exchanges(), (QStringList{QStringLiteral("BINANCE"), QStringLiteral("EXMO"),
                                                      QStringLiteral("HITBTC"), QStringLiteral("YOBIT")}));
    EXPECT_TRUE(uitest::screenshot(m_activeBirza, QStringLiteral("velmora_active_birza")));
    m_activeBirza.hide();
    // Hands the editor an entry directly, so its picture shows a filled list without a harvest or
    // a proxy.list.
    m_edtProxyList.setHarvested({QStringLiteral("91.200.1.2;1080;Socks4")});
    m_edtProxyList.show();
    EXPECT_TRUE(uitest::screenshot(m_edtProxyList, QStringLiteral("velmora_edit_list")));
    m_edtProxyList.hide();
    m_pleaseWait.gauge()->setValue(100);
    m_pleaseWait.show();
    EXPECT_TRUE(uitest::screenshot(m_pleaseWait, QStringLiteral("velmora_please_wait")));
    m_pleaseWait.hide();
    velmora::SearchProxyWindow search;
    search.show();
    EXPECT_TRUE(uitest::screenshot(search, QStringLiteral("velmora_search")));
}

} // namespace
