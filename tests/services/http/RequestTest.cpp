#include "services/http/Request.h"
#include "HttpTestFixture.h"
#include "LoopbackHttpServer.h"
#include "SocksPeers.h"
#include "services/Globals.h"
#include "services/views/WindowCommand.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;

class GetResponce : public HttpTest
{
protected:
    GetResponce()
    {
        m_server.server().Get("/flaky", [this](const httplib::Request&, httplib::Response& reply) {
            if (m_hits++ == 0) {
                reply.status = 503;
                return;
            }
            reply.set_content("{\"price\":\"1.5\"}", "application/json");
        });
        m_server.server().Get("/boom", [this](const httplib::Request&, httplib::Response& reply) {
            ++m_hits;
            reply.status = 500;
            reply.set_content("internal", "text/plain");
        });
        m_server.server().Get("/api/v3/account", [this](const httplib::Request&, httplib::Response& reply) {
            ++m_hits;
            reply.status = 400;
            reply.set_content("{\"code\":-1102,\"msg\":\"Mandatory parameter <x> was not sent\"}", "application/json");
        });
        m_server.server().Get("/stall", [this](const httplib::Request&, httplib::Response& reply) {
            if (m_hits++ == 0) {
                reply.status = 503;
                return;
            }
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, 30s, [this] { return m_release; });
        });
        // Holds its request until released; the program's end begins while it is held.
        m_server.server().Get("/held", [this](const httplib::Request&, httplib::Response& reply) {
            ++m_hits;
            ExitRequested = true;
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, 30s, [this] { return m_release; });
            reply.set_content("{}", "application/json");
        });
        m_server.start();
    }
    ~GetResponce() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }

    QString url(const std::string& path) const { return QString::fromStdString(m_server.url(path)); }

    // The handlers use these, so they outlive the server.
    std::atomic<int> m_hits{0};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    LoopbackHttpServer m_server;
};

TEST_F(GetResponce, ASecondAttemptThatSucceedsLeavesNoError)
{
    RequestError = true;
    RequestErrorText.set(QStringLiteral("old"));
    RequestErrorURL.set(QStringLiteral("old"));
    http::RequestOutcome outcome;
    const QString body = GetResponceToServer(url("/flaky"), &outcome);
    EXPECT_EQ(body, QStringLiteral("{\"price\":\"1.5\"}"));
    EXPECT_EQ(m_hits, 2);
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(RequestErrorText.get(), QString());
    EXPECT_EQ(RequestErrorURL.get(), QString());
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.status, 200);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
}

TEST_F(GetResponce, InternalServerErrorTwiceSetsTheErrorWithoutAnApiLine)
{
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/boom"), &outcome), QString());
    EXPECT_EQ(m_hits, 2);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("HTTP/1.1 500 Internal Server Error / internal"));
    EXPECT_EQ(RequestErrorURL.get(), url("/boom"));
    EXPECT_EQ(outcome.failure, http::FailureKind::HttpStatus);
    EXPECT_EQ(outcome.errorText, RequestErrorText.get());
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА API")), 0);
}

TEST_F(GetResponce, AClientErrorTwiceLogsTheApiLineWithTheAddressMasked)
{
    const QString address = url("/api/v3/account?timestamp=1700000000000&signature=c0ffee42");
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(address, &outcome), QString());
    EXPECT_EQ(m_hits, 2);
    const QString masked = url("/api/v3/account?timestamp=1700000000000&signature=***");
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(RequestErrorURL.get(), masked);
    EXPECT_EQ(outcome.errorUrl, masked);
    EXPECT_EQ(
        RequestErrorText.get(),
        QStringLiteral("HTTP/1.1 400 Bad Request / {\"code\":-1102,\"msg\":\"Mandatory parameter <x> was not sent\"}"));
    EXPECT_EQ(outcome.status, 400);

    const QString line =
        QStringLiteral("ОШИБКА API: HTTP/1.1 400 Bad Requestфункция: GetResponceToServer\r\nзапрос:\r\n") + masked;
    EXPECT_EQ(logCount(line), 1) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("c0ffee42")), 0) << "the signature must not reach the log";
}

TEST_F(GetResponce, ADeadServerIsASocketError)
{
    const QString address = QStringLiteral("https://127.0.0.1:%1/x").arg(testsupport::unusedLoopbackPort());
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(address, &outcome), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(outcome.failure, http::FailureKind::Socket);
    EXPECT_FALSE(RequestErrorText.get().isEmpty());
    EXPECT_EQ(RequestErrorURL.get(), QString()) << "only an error status keeps the address";
    EXPECT_EQ(logCount(QStringLiteral("EIdSocketError: ") + RequestErrorText.get()), 1)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("проверьте DNS сервер")), 0);
}

// A window's command that says what its requests are for: their failure lines say it in words and name no routine
// nor a library's class.
TEST_F(GetResponce, AWindowCommandsWordsTakeThePlaceOfTheRoutineInItsFailureLines)
{
    const QString words = QStringLiteral("Окно: проверка");
    const struct
    {
        const char* name;
        std::function<QString()> address;
        const char16_t* after; // what follows the words
    } cases[] = {
        {"dead server", [] { return QStringLiteral("https://127.0.0.1:%1/x").arg(testsupport::unusedLoopbackPort()); },
         u"нет соединения с сервером ("},
        {"client error", [this] { return url("/api/v3/account?signature=c0ffee42"); },
         u"сервер ответил ошибкой HTTP/1.1 400 Bad Request\r\nзапрос:\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = logLines().size();
        {
            const services::WindowCommandScope scope(1, words);
            EXPECT_EQ(GetResponceToServer(c.address()), QString());
        }
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(QStringLiteral("ОШИБКА! ") + words + QStringLiteral(": ") + QString::fromUtf16(c.after))
                      .size(),
                  1)
            << lines.join(u'\n').toStdString();
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(u"функция")) << line.toStdString();
            EXPECT_FALSE(line.contains(u"EId")) << line.toStdString();
        }
    }
    // Outside the command the lines are the routine's own again.
    const qsizetype before = logLines().size();
    EXPECT_EQ(GetResponceToServer(QStringLiteral("https://127.0.0.1:%1/x").arg(testsupport::unusedLoopbackPort())),
              QString());
    EXPECT_EQ(logLines().mid(before).filter(QStringLiteral("EIdSocketError: ")).size(), 1);
}

TEST_F(GetResponce, AStalledAnswerIsAReadTimeOut)
{
    setConf(u"core", u"BirzaReadTimeout", u"1");
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/stall"), &outcome), QString());
    EXPECT_EQ(outcome.failure, http::FailureKind::ReadTimeout) << outcome.errorText.toStdString();
    EXPECT_TRUE(RequestError);
    const QString link = http::ReadTimeoutHelpUrl.toString();
    EXPECT_EQ(logCount(QStringLiteral("EIdReadTimeout: ") + RequestErrorText.get() +
                       QStringLiteral(". Справка по ошибке: <a href=\"") + link +
                       QStringLiteral("\" target=\"_blank\">") + link + QStringLiteral("</a>")),
              1)
        << logLines().join(u'\n').toStdString();
}

// A request the program's end cuts, before it goes out or while the server holds it, is no failure of the server:
// it fails at once with nothing paused for, resent or logged, and says so in its outcome.
TEST_F(GetResponce, ARequestTheEndCutsIsNeitherResentNorLogged)
{
    for (const char* path : {"/flaky", "/held"}) {
        SCOPED_TRACE(path);
        m_hits = 0;
        ExitRequested = std::string(path) == "/flaky";
        http::setInstantWaits(true);
        const qsizetype before = logLines().size();
        http::RequestOutcome outcome;
        const QString body = GetResponceToServer(url(path), &outcome);
        const std::vector<http::RecordedWait> waits = http::recordedWaits();
        http::setInstantWaits(false);
        ExitRequested = false;
        EXPECT_EQ(body, QString());
        EXPECT_TRUE(outcome.endAborted);
        EXPECT_FALSE(outcome.ok());
        EXPECT_TRUE(RequestError);
        EXPECT_EQ(m_hits, path == std::string("/held") ? 1 : 0);
        EXPECT_TRUE(waits.empty()) << "a pause was taken";
        EXPECT_TRUE(logLines().mid(before).isEmpty()) << logLines().mid(before).join(u'\n').toStdString();
    }
}

TEST_F(GetResponce, ATimeOutThatIsNoNumberFailsWithoutARequest)
{
    setConf(u"core", u"BirzaConnectTimeout", u"30s");
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServer(url("/flaky"), &outcome), QString());
    EXPECT_EQ(m_hits, 0);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(outcome.failure, http::FailureKind::Other);
    EXPECT_EQ(logCount(QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! функция GetResponceToServer: ") + RequestErrorText.get()), 1)
        << logLines().join(u'\n').toStdString();
}

TEST_F(GetResponce, EachCallKeepsItsOwnOutcomeWhateverOtherThreadsDo)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            http::RequestOutcome outcome;
            const bool failing = i % 2 == 0;
            GetResponceToServer(failing ? url("/api/v3/account?x=1") : url("/flaky"), &outcome);
            if (outcome.ok() == failing || (failing && outcome.status != 400))
                ++wrong;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
