// The web server on 127.0.0.1 with a port the system chooses, reached with cpp-httplib's client: authentication,
// the Start/Stop command and its form token, the binding, the content and the failures that keep it off.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qstandardpaths.h>
#include <QtGui/qimage.h>
#include <QtTest/QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <future>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/MainStatus.h"
#include "services/PriceBoard.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/web/WebServer.h"

#include "platform/Cp1251.h"

namespace {

using testsupport::S;

const std::string Password = "s3cret-pass";

struct Answer
{
    bool connected = false;
    int status = 0;
    std::string contentType;
    std::string authenticate;
    std::string body;
};

class WebServerTest : public DatabaseTest
{
protected:
    WebServerTest()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        BotRunning = false;
        RemoteStartBot = false;
        MainStatus.set({});
        m_ui.setPressAction([] { BotRunning = !BotRunning.load(); });
        SetConfValue(conf::section::core, conf::key::WebServerPassword, QString::fromStdString(Password));
    }
    ~WebServerTest() override
    {
        m_server.deactivate();
        BotRunning = false;
        RemoteStartBot = false;
        ActiveBirzaName.set({});
    }

    void start(const QString& address = S(u"127.0.0.1"))
    {
        ASSERT_TRUE(m_server.activate(address, S(u"0")));
        ASSERT_TRUE(m_server.active());
        ASSERT_GT(m_server.port(), 0);
    }

    // One request on a thread of its own while this thread runs the window's events (the press runs here).
    Answer request(const std::string& method, const std::string& path, const std::optional<std::string>& password,
                   const httplib::Params& form = {}, const std::string& host = "127.0.0.1")
    {
        const int port = m_server.port() ? m_server.port() : m_lastPort;
        m_lastPort = port;
        auto future = std::async(std::launch::async, [=] {
            httplib::Client client(host, port);
            client.set_connection_timeout(5);
            client.set_read_timeout(20);
            if (password)
                client.set_basic_auth("user", *password);
            const httplib::Result result = method == "POST" ? client.Post(path, form) : client.Get(path);
            Answer answer;
            if (!result)
                return answer;
            answer.connected = true;
            answer.status = result->status;
            answer.contentType = result->get_header_value("Content-Type");
            answer.authenticate = result->get_header_value("WWW-Authenticate");
            answer.body = result->body;
            return answer;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    30000));
        return future.get();
    }
    Answer get(const std::string& path) { return request("GET", path, Password); }
    Answer command(const std::string& method, const httplib::Params& form)
    {
        return request(method, "/botstopstart", Password, form);
    }
    httplib::Params token() const { return {{"csrf", m_server.csrf().toStdString()}}; }

    static bool holds(const Answer& answer, const char16_t* text)
    {
        return answer.body.find(codec::toCp1251(S(text)).toStdString()) != std::string::npos;
    }
    static bool logged(const QString& part)
    {
        for (const QString& line : testsupport::dayLogTexts())
            if (line.contains(part))
                return true;
        return false;
    }

    WebServer m_server;
    int m_lastPort = 0;
};

TEST_F(WebServerTest, PagesAreWindows1251HtmlBehindThePassword)
{
    start();
    const Answer page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=windows-1251");
    EXPECT_TRUE(holds(page, u"Бот остановлен"));
    EXPECT_EQ(page.body.find("Бот остановлен"), std::string::npos) << "no UTF-8 bytes";
    const Answer history = get("/history/log");
    EXPECT_TRUE(holds(history, u"ИСТОРИЯ ТОРГОВ"));
    EXPECT_TRUE(holds(history, u"Нет проданных ордеров"));
    EXPECT_FALSE(holds(history, u"Ограниченый")) << "not the log page";
}

TEST_F(WebServerTest, WithoutTheRightPasswordEveryRequestIsRefused)
{
    start();
    BotRunning = true;
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("x"),
                                                        std::optional<std::string>(Password + "x")}) {
        for (const std::string path : {"/", "/log", "/balance", "/botstopstart"}) {
            for (const std::string method : {"GET", "POST"}) {
                SCOPED_TRACE(method + " " + path + " " + password.value_or("(none)"));
                const Answer answer = request(method, path, password, token());
                EXPECT_EQ(answer.status, 401);
                EXPECT_EQ(answer.authenticate, "Basic realm=\"Korvex\"");
                EXPECT_FALSE(holds(answer, u"Бот"));
            }
        }
    }
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
    EXPECT_TRUE(BotRunning.load());
}

TEST_F(WebServerTest, PostWithTheTokenPressesStopOrStartBeforeThePageIsBuilt)
{
    start();
    BotRunning = true;
    Answer answer = command("POST", token());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 1);
    EXPECT_FALSE(BotRunning.load());
    EXPECT_FALSE(RemoteStartBot.load());
    EXPECT_TRUE(holds(answer, u"Бот остановлен"));
    EXPECT_TRUE(holds(answer, u"  ЗАПУСТИТЬ БОТ  "));

    answer = command("POST", token());
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 2);
    EXPECT_TRUE(BotRunning.load());
    EXPECT_TRUE(RemoteStartBot.load());
    EXPECT_TRUE(holds(answer, u"Бот запущен"));
}

TEST_F(WebServerTest, CommandWithoutPostOrTokenPressesNothingAndIsLogged)
{
    start();
    BotRunning = true;
    const struct
    {
        const char* name;
        std::string method;
        httplib::Params form;
    } cases[] = {{"GET", "GET", {}},
                 {"POST without the field", "POST", {{"other", "1"}}},
                 {"POST with a wrong field", "POST", {{"csrf", "0123456789abcdef0123456789abcdef"}}},
                 {"POST with an empty field", "POST", {{"csrf", ""}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = command(c.method, c.form);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(holds(answer, u"Бот запущен"));
    }
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
    EXPECT_TRUE(BotRunning.load());
    int lines = 0;
    for (const QString& line : testsupport::dayLogTexts())
        lines += line.contains(S(u"Web сервер: запуск/остановка бота не выполнены")) &&
                 line.contains(S(u"(адрес 127.0.0.1)"));
    EXPECT_EQ(lines, 4);
    // A new activation makes a new token: the old one no longer presses.
    const httplib::Params old = token();
    m_server.deactivate();
    start();
    command("POST", old);
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
}

TEST_F(WebServerTest, EmptyPasswordBecomesRandomHexThatNoLogLineHolds)
{
    SetConfValue(conf::section::core, conf::key::WebServerPassword, u"");
    start();
    const QString password = GetConfValue(conf::section::core, conf::key::WebServerPassword, u"");
    EXPECT_TRUE(QRegularExpression(S(u"^[0-9a-f]{32}$")).match(password).hasMatch()) << password.toStdString();
    EXPECT_EQ(request("GET", "/", password.toStdString()).status, 200);
    EXPECT_EQ(request("GET", "/", Password).status, 401);
    command("GET", {}); // a logged refusal
    m_server.deactivate();
    start();
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::WebServerPassword, u""), password) << "kept once made";
    for (const QString& line : testsupport::dayLogTexts())
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
}

TEST_F(WebServerTest, BindsOnlyTheConfiguredAddress)
{
    start();
    EXPECT_EQ(m_server.address(), S(u"127.0.0.1"));
    EXPECT_FALSE(request("GET", "/", Password, {}, "127.0.0.2").connected);
    m_server.deactivate();
    EXPECT_FALSE(m_server.active());

    start(S(u"127.0.0.2"));
    EXPECT_EQ(request("GET", "/", Password, {}, "127.0.0.2").status, 200);
    EXPECT_FALSE(request("GET", "/", Password, {}, "127.0.0.1").connected);
    m_server.deactivate();

    start(S(u"localhost; rm -rf /"));
    EXPECT_EQ(m_server.address(), S(u"127.0.0.1"));
    EXPECT_TRUE(logged(S(u"Web сервер: localhost; rm -rf / не является IP-адресом, сервер открыт на адресе 127.0.0.1")));
}

TEST_F(WebServerTest, BadOrBusyPortLeavesTheServerOff)
{
    const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(busy, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString busyPort = QString::number(ntohs(address.sin_port));

    EXPECT_FALSE(m_server.activate(S(u"127.0.0.1"), busyPort));
    EXPECT_FALSE(m_server.active());
    EXPECT_TRUE(logged(S(u"Web сервер не запущен: не удается открыть порт ") + busyPort + S(u" на адресе 127.0.0.1")));
    ::close(busy);

    for (const char16_t* port : {u"abc", u"65536", u"-1", u"", u"80.5", u" 8888"}) {
        SCOPED_TRACE(S(port).toStdString());
        EXPECT_FALSE(m_server.activate(S(u"127.0.0.1"), S(port)));
        EXPECT_FALSE(m_server.active());
        EXPECT_TRUE(logged(S(u"Web сервер не запущен: порт ") + S(port) + S(u" не является")));
    }
}

TEST_F(WebServerTest, FailedPageAnswers500AndTheServerGoesOn)
{
    start();
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"not a colour");
    const Answer failed = get("/trade");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.body.empty());
    EXPECT_TRUE(logged(S(u"Web сервер: ошибка при построении страницы 5")));
    EXPECT_EQ(get("/balance").status, 200);
}

TEST_F(WebServerTest, DeactivationDropsAPressThatHasNotRun)
{
    start();
    BotRunning = true;
    const int port = m_server.port();
    const std::string csrf = m_server.csrf().toStdString();
    // The window thread does not run events here, so the press waits for it.
    auto pending = std::async(std::launch::async, [=] {
        httplib::Client client("127.0.0.1", port);
        client.set_basic_auth("user", Password);
        client.set_read_timeout(20);
        return bool(client.Post("/botstopstart", httplib::Params{{"csrf", csrf}}));
    });
    // Wait until the request reached the server (its thread) without running the window's events.
    bool waiting = false;
    for (int i = 0; i < 20000 && !waiting; ++i) {
        waiting = pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
                  m_server.pressesWaiting() > 0;
    }
    ASSERT_TRUE(waiting);
    m_server.deactivate();
    pending.get();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
    EXPECT_TRUE(BotRunning.load());
}

TEST_F(WebServerTest, HeadlessChromiumDrawsTheLivePages)
{
    const QString chromium = QStandardPaths::findExecutable(S(u"chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (./test.sh installs it)";
    start();
    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    priceBoard().addRow(S(u"LTC/BTC"));
    priceBoard().setCaption(S(u"lblLTC_BTCbuy"), S(u"↑0.0035"));
    for (const char* path : {"/openorders", "/trade"}) {
        SCOPED_TRACE(path);
        const QString png = folder() + S(u"page.png");
        QFile::remove(png);
        QProcess browser;
        QStringList arguments = {S(u"--headless"), S(u"--no-sandbox"), S(u"--disable-gpu"),
                                 S(u"--screenshot=") + png, S(u"--window-size=1000,700"),
                                 S(u"--user-data-dir=") + folder() + S(u"chromium")};
        arguments << S(u"http://user:%1@127.0.0.1:%2%3")
                         .arg(QString::fromStdString(Password), QString::number(m_server.port()), QString::fromLatin1(path));
        browser.start(chromium, arguments);
        ASSERT_TRUE(browser.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 60000))
            << "chromium did not finish in 60 s";
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << browser.readAllStandardError().toStdString();
        bool varied = false;
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height() && !varied; y += 4)
            for (int x = 0; x < image.width() && !varied; x += 4)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << "the screenshot is blank";
    }
    SLValutnayaParaTrade.set({});
    priceBoard().clear();
}

} // namespace
