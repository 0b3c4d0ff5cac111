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

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "LogAssert.h"
#include "LoopbackConnection.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "ui/web/ConnectionGate.h"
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
    std::string retryAfter;
    std::string frameOptions;
    std::string contentSecurity;
    std::string body;
};

// The status line and headers of one request sent byte by byte from `source` (a loopback address of this
// machine), as far as the server answers within 10 s; empty when it does not. Only `request` is sent: a body its
// Content-Length announces never follows, so an answer shows that the server did not wait to read it.
std::string rawAnswer(int port, const std::string& request, const char* source = "127.0.0.1")
{
    const int fd = testsupport::connectFrom(source, port);
    if (fd < 0)
        return {};
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (answer.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, std::size_t(got));
        }
    }
    ::close(fd);
    return answer;
}

std::string basicHeader(const std::string& password)
{
    return "Authorization: Basic " + QByteArray(("user:" + password).c_str()).toBase64().toStdString() + "\r\n";
}

// A connection from `source` that sent the first lines of a request and never the blank line that ends its head.
int idleConnection(int port, const std::string& source)
{
    const int fd = testsupport::connectFrom(source, port);
    const std::string half = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (fd >= 0 && ::send(fd, half.data(), half.size(), MSG_NOSIGNAL) != ssize_t(half.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int closedByServer(const std::vector<int>& connections)
{
    return int(std::count_if(connections.begin(), connections.end(), testsupport::closedByServer));
}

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
        // The waits after wrong passwords go by this clock.
        core::clock::setUtcForTest(1'700'000'000'000);
    }
    ~WebServerTest() override
    {
        core::clock::resetForTest();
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
            answer.retryAfter = result->get_header_value("Retry-After");
            answer.frameOptions = result->get_header_value("X-Frame-Options");
            answer.contentSecurity = result->get_header_value("Content-Security-Policy");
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
    // The page's form as shown: its token and what its button promised.
    httplib::Params shown(bool start) const
    {
        return {{"csrf", m_server.csrf().toStdString()}, {"press", start ? "start" : "stop"}};
    }
    // Past the longest wait that wrong passwords impose on a peer.
    static void waitOut() { core::clock::advanceForTest(61'000); }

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
                waitOut();
                const Answer answer = request(method, path, password, token());
                EXPECT_EQ(answer.status, 401);
                EXPECT_EQ(answer.authenticate, "Basic realm=\"Korvex\"");
                EXPECT_EQ(answer.frameOptions, "DENY");
                EXPECT_EQ(answer.contentSecurity, "default-src 'self'; style-src 'self' 'unsafe-inline'");
                EXPECT_FALSE(holds(answer, u"Бот"));
            }
        }
    }
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
    EXPECT_TRUE(BotRunning.load());
}

TEST_F(WebServerTest, EveryAnswerForbidsFramingAndOutsideSources)
{
    start();
    for (const std::string path : {"/", "/log", "/balance"}) {
        SCOPED_TRACE(path);
        const Answer answer = get(path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.frameOptions, "DENY");
        EXPECT_EQ(answer.contentSecurity, "default-src 'self'; style-src 'self' 'unsafe-inline'");
    }
}

// A body is read only after the password was checked, and only up to the size of the page's form: a large body,
// announced and never sent, is answered at once.
TEST_F(WebServerTest, LargeOrUnauthorisedBodiesAreAnsweredBeforeTheyAreRead)
{
    start();
    const struct
    {
        const char* name;
        std::string headers;
        const char* status;
    } cases[] = {
        {"512 MiB without a password", "Content-Length: 536870912\r\n", "HTTP/1.1 401 "},
        {"512 MiB with the password", basicHeader(Password) + "Content-Length: 536870912\r\n", "HTTP/1.1 413 "},
        {"5 KB with the password", basicHeader(Password) + "Content-Length: 5000\r\n", "HTTP/1.1 413 "},
        {"chunked with the password", basicHeader(Password) + "Transfer-Encoding: chunked\r\n", "HTTP/1.1 413 "},
        {"a length that is no number", basicHeader(Password) + "Content-Length: 12x\r\n", "HTTP/1.1 413 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer =
            rawAnswer(m_server.port(), "POST /botstopstart HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers +
                                           "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
        EXPECT_NE(answer.find("X-Frame-Options: DENY\r\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find("Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'\r\n"),
                  std::string::npos)
            << answer;
    }
    // The form itself still passes.
    BotRunning = true;
    EXPECT_EQ(command("POST", shown(false)).status, 303);
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 1);
}

TEST_F(WebServerTest, WrongPasswordsMakeThatPeerWaitLongerEachTimeAndOthersNot)
{
    start();
    const auto tryFrom = [&](const char* peer, const std::string& password) {
        return rawAnswer(m_server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicHeader(password) + "\r\n",
                         peer);
    };
    const auto statusOf = [](const std::string& answer) { return answer.substr(0, 13); };
    // Each wrong password is answered 401 and starts a wait twice the last, up to 60 s; inside it every try of that
    // peer, the right password included, is answered 429 at once, while another peer is served.
    const int waits[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (const int seconds : waits) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(statusOf(tryFrom("127.0.0.1", "wrong")), "HTTP/1.1 401 ");
        const std::string held = tryFrom("127.0.0.1", Password);
        EXPECT_EQ(statusOf(held), "HTTP/1.1 429 ");
        EXPECT_NE(held.find("Retry-After: " + std::to_string(seconds) + "\r\n"), std::string::npos) << held;
        EXPECT_EQ(statusOf(tryFrom("127.0.0.2", Password)), "HTTP/1.1 200 ");
        core::clock::advanceForTest(seconds * 1000 - 1);
        EXPECT_EQ(statusOf(tryFrom("127.0.0.1", Password)), "HTTP/1.1 429 ");
        core::clock::advanceForTest(1);
    }
    // The right password ends the burst: the next wrong one waits 1 s again and writes a new line.
    EXPECT_EQ(statusOf(tryFrom("127.0.0.1", Password)), "HTTP/1.1 200 ");
    EXPECT_EQ(statusOf(tryFrom("127.0.0.1", "wrong")), "HTTP/1.1 401 ");
    EXPECT_NE(tryFrom("127.0.0.1", Password).find("Retry-After: 1\r\n"), std::string::npos);
    // A request without a password, as a browser's first, does not count.
    waitOut();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(rawAnswer(m_server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "127.0.0.3")),
                  "HTTP/1.1 401 ");
    EXPECT_EQ(statusOf(tryFrom("127.0.0.3", Password)), "HTTP/1.1 200 ");

    int lines = 0;
    for (const QString& line : testsupport::dayLogTexts())
        lines += line.contains(S(u"Web сервер: неверный пароль (адрес 127.0.0.1)"));
    EXPECT_EQ(lines, 2) << "one line per burst";
}

TEST(WebServerAddressNote, OnlyAnAddressBeyondThisMachineGetsTheNote)
{
    const struct
    {
        const char16_t* address;
        bool note;
    } cases[] = {{u"127.0.0.1", false}, {u"127.3.4.5", false}, {u"::1", false}, {u"::ffff:127.0.0.1", false},
                 {u"192.168.1.5", true}, {u"0.0.0.0", true},   {u"::", true},   {u"2001:db8::1", true},
                 {u"not an address", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.address).toStdString());
        const QString note = webServerAddressNote(S(c.address));
        EXPECT_EQ(!note.isEmpty(), c.note);
        if (c.note) {
            EXPECT_TRUE(note.contains(S(u"в открытом виде")));
        }
    }
}

// The press runs before the answer, which sends the browser to the page by a GET of its own (303): a reload of the
// page never sends the form again. The press carries what the page showed.
TEST_F(WebServerTest, PostWithTheTokenPressesWhatThePageShowedAndRedirects)
{
    start();
    BotRunning = true;
    Answer page = get("/");
    EXPECT_TRUE(holds(page, u"<input type=\"hidden\" name=\"press\" value=\"stop\">"));
    Answer answer = command("POST", shown(false));
    EXPECT_EQ(answer.status, 303);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(m_ui.calls().filter(S(u"pressStartStop")), QStringList{S(u"pressStartStop|stop")});
    EXPECT_FALSE(BotRunning.load());
    EXPECT_FALSE(RemoteStartBot.load());
    page = get("/");
    EXPECT_TRUE(holds(page, u"Бот остановлен"));
    EXPECT_TRUE(holds(page, u"  ЗАПУСТИТЬ БОТ  "));
    EXPECT_TRUE(holds(page, u"<input type=\"hidden\" name=\"press\" value=\"start\">"));

    answer = command("POST", shown(true));
    EXPECT_EQ(answer.status, 303);
    EXPECT_EQ(m_ui.calls().filter(S(u"pressStartStop")).last(), S(u"pressStartStop|start"));
    EXPECT_TRUE(BotRunning.load());
    EXPECT_TRUE(RemoteStartBot.load());
    EXPECT_TRUE(holds(get("/"), u"Бот запущен"));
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
                 {"POST without the field", "POST", {{"other", "1"}, {"press", "stop"}}},
                 {"POST without what the page showed", "POST", {{"csrf", "."}}},
                 {"POST with a wrong field", "POST", {{"csrf", "0123456789abcdef0123456789abcdef"}, {"press", "stop"}}},
                 {"POST with an empty field", "POST", {{"csrf", ""}, {"press", "stop"}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Params form = c.form;
        // The page's own token, only what the page showed left out.
        if (form.count("csrf") && form.find("csrf")->second == ".")
            form = token();
        const Answer answer = command(c.method, form);
        // A POST is answered by the way to the page, whatever it pressed.
        EXPECT_EQ(answer.status, c.method == "POST" ? 303 : 200);
        if (c.method != "POST") {
            EXPECT_TRUE(holds(answer, u"Бот запущен"));
        }
    }
    EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
    EXPECT_TRUE(BotRunning.load());
    int lines = 0;
    for (const QString& line : testsupport::dayLogTexts())
        lines += line.contains(S(u"Web сервер: запуск/остановка бота не выполнены")) &&
                 line.contains(S(u"(адрес 127.0.0.1)"));
    EXPECT_EQ(lines, 5);
    // A new activation makes a new token: the old one no longer presses.
    const httplib::Params old = shown(false);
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
    waitOut();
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

// A second program asking for the port of a running page stays off with one line that says why; the first keeps
// answering every request alone.
TEST_F(WebServerTest, TwoServersAskingTheSamePortTheSecondStaysOff)
{
    start();
    const QString port = QString::number(m_server.port());
    WebServer second;
    EXPECT_FALSE(second.activate(S(u"127.0.0.1"), port));
    EXPECT_FALSE(second.active());
    int lines = 0;
    for (const QString& line : testsupport::dayLogTexts())
        lines += line.startsWith(S(u"Web сервер не запущен"));
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(logged(S(u"Web сервер не запущен: не удается открыть порт ") + port +
                       S(u" на адресе 127.0.0.1 (порт занят другой программой)")));
    // With the port shared, the system would hand connections to both in turn.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(get("/").status, 200) << i;
    EXPECT_EQ(m_server.port(), port.toInt());
}

// Connections that never finish their head wait in the gate, not on a worker: a complete request is answered while
// they are open, their oldest give way when an address or the whole page reaches its limit, and the server closes
// the rest once their head wait is over.
TEST_F(WebServerTest, IdleConnectionsHoldNothingUpAndGiveWayAtTheLimits)
{
    const web::ConnectionLimits limits;
    const struct
    {
        const char* name;
        int addresses;
        int perAddress;
    } cases[] = {
        {"200 from four addresses", 4, 50},
        {"200 from the asking address", 1, 200},
        {"300 from five addresses", 5, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::vector<int> idle;
        int kept = 0;
        for (int a = 0; a < c.addresses; ++a) {
            const std::string source = "127.0.0." + std::to_string(1 + a);
            for (int i = 0; i < c.perAddress; ++i) {
                const int fd = idleConnection(m_server.port(), source);
                ASSERT_GE(fd, 0) << source << " " << i;
                idle.push_back(fd);
            }
            kept += std::min(c.perAddress, int(limits.perPeer));
        }
        kept = std::min(kept, int(limits.total));
        const int evicted = int(idle.size()) - kept;
        ASSERT_TRUE(QTest::qWaitFor([&] { return closedByServer(idle) >= evicted; }, 30000));

        const auto begin = std::chrono::steady_clock::now();
        const std::string answer = rawAnswer(m_server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                                  basicHeader(Password) + "\r\n");
        const auto took = std::chrono::steady_clock::now() - begin;
        std::printf("[ %s ] page answered in %lld ms\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
        // Answered before any head wait ran out: at most the one the request itself displaced has gone since.
        EXPECT_LE(closedByServer(idle), evicted + 1);

        if (c.addresses == 4) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return closedByServer(idle) == int(idle.size()); }, 60000))
                << "the head wait closes what never completes";
        }
        for (const int fd : idle)
            ::close(fd);
        m_server.deactivate();
    }
}

// Authorised POSTs whose bodies trickle in hold no worker: they wait at the door like half heads, and a plain GET is
// answered while they are all still open (only the one it displaced has gone), from the flooding address or beside
// four others.
TEST_F(WebServerTest, SlowAuthorisedBodiesHoldNothingUp)
{
    const struct
    {
        const char* name;
        int firstAddress;
        int addresses;
        int perAddress;
    } cases[] = {
        {"64 from the asking address", 1, 1, 64},
        {"256 from four other addresses", 2, 4, 64},
    };
    const std::string head = "POST /botstopstart HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicHeader(Password) +
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\nc";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::vector<int> slow;
        for (int a = 0; a < c.addresses; ++a) {
            const std::string source = "127.0.0." + std::to_string(c.firstAddress + a);
            for (int i = 0; i < c.perAddress; ++i) {
                const int fd = testsupport::connectFrom(source, m_server.port());
                ASSERT_GE(fd, 0) << source << " " << i;
                ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
                slow.push_back(fd);
            }
        }
        const std::string answer = rawAnswer(m_server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                                  basicHeader(Password) + "\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
        // Answered before the flood's own wait ran out: at most the one the request displaced has gone.
        EXPECT_LE(closedByServer(slow), 1);
        EXPECT_EQ(m_ui.count(S(u"pressStartStop")), 0);
        for (const int fd : slow)
            ::close(fd);
        m_server.deactivate();
    }
}

// One address holds at most its share of the workers, and the last free worker waits for an address that holds
// none: in each case a third whole request of the first address, queued first, is passed over for the other's.
TEST(ConnectionGate, OneAddressHoldsItsShareAndTheLastWorkerWaitsForAnother)
{
    const struct
    {
        const char* name;
        int workers;
        int perPeer;
    } cases[] = {
        {"the address's share", 4, 2},
        {"the last free worker", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::ConnectionLimits limits;
        limits.workers = c.workers;
        limits.workersPerPeer = c.perPeer;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> served;
        bool release = false;
        web::ConnectionGate gate(limits, [&](int socket, std::string, std::chrono::steady_clock::time_point) {
            std::unique_lock lock(mutex);
            served.push_back(web::peerAddress(socket));
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        std::vector<int> clients;
        const auto request = [&](const std::string& source) {
            const int client = testsupport::connectFrom(source, ntohs(address.sin_port));
            ASSERT_GE(client, 0);
            clients.push_back(client);
            const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ASSERT_EQ(::send(client, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
            gate.admit(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        };
        const auto servedCount = [&](std::size_t count) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(30), [&] { return served.size() >= count; });
        };
        request("127.0.0.2");
        request("127.0.0.2");
        ASSERT_TRUE(servedCount(2));
        request("127.0.0.2");
        request("127.0.0.3");
        ASSERT_TRUE(servedCount(3));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(served, (std::vector<std::string>{"127.0.0.2", "127.0.0.2", "127.0.0.3"}));
            release = true;
        }
        changed.notify_all();
        // Once the workers are free, the held-back request is answered too.
        EXPECT_TRUE(servedCount(4));
        gate.stop();
        for (const int client : clients)
            ::close(client);
        ::close(listener);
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
        return bool(client.Post("/botstopstart", httplib::Params{{"csrf", csrf}, {"press", "stop"}}));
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
    // The pages of an emulated run say so.
    SetConfValue(conf::section::core, conf::key::Emul, u"true");
    for (const char* path : {"/", "/openorders", "/trade"}) {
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
        // Kept for the eye beside the windows' screenshots.
        QDir().mkpath(QDir::currentPath() + S(u"/screenshots"));
        const QString kept = QDir::currentPath() + S(u"/screenshots/web") + QString::fromLatin1(path).replace(u'/', u'-') +
                             S(u".png");
        QFile::remove(kept);
        QFile::copy(png, kept);
    }
    SetConfValue(conf::section::core, conf::key::Emul, u"false");
    SLValutnayaParaTrade.set({});
    priceBoard().clear();
}

} // namespace
