#include "services/http/TechnicalAnalysis.h"
#include "HttpTestFixture.h"
#include "LoopbackHttpServer.h"
#include "SocksPeers.h"
#include "services/Globals.h"

#include <atomic>
#include <functional>

namespace {

TEST(TechnicalAnalysisQuery, StampIdAndQuery)
{
    const std::optional<QString> stamp = http::taStamp(QStringLiteral("05.03.2026 7:08:09"));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(*stamp, QStringLiteral("20260305070809"));
    EXPECT_EQ(http::taRequestId(QStringLiteral("K"), *stamp),
              QStringLiteral("e40f3fbef6157da774ee6ab903bdbe6ff7df9023b350354e1a695091e9883d3a"));
    EXPECT_EQ(http::taRequestId(QStringLiteral("ключ"), *stamp),
              QStringLiteral("eab78d4badcabd5e3fd6e26b5a079a65835fed0e9579711ae3a0a78382b40cca"))
        << "the key goes in as UTF-8";
    EXPECT_EQ(http::taQueryUrl(QStringLiteral("https://ta.example/api"), QStringLiteral("ID"), *stamp,
                               QStringLiteral("1h&x=2"), QStringLiteral("BINANCE")),
              QStringLiteral("https://ta.example/api?id=ID&key=20260305070809&boundaryTA=1h%26x%3D2&exchange=BINANCE"));

    for (const char* bad : {"", "05.03.2026 25:00:00", "31.02.2026 1:00:00", "2026-03-05 07:08:09"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(http::taStamp(QString::fromLatin1(bad)));
    }
}

class TechnicalAnalysisRequest : public HttpTest
{
protected:
    TechnicalAnalysisRequest()
    {
        m_server.server().Get("/ta", [this](const httplib::Request& request, httplib::Response& reply) {
            ++m_hits;
            m_query.set(QString::fromStdString(request.get_param_value("id") + "|" + request.get_param_value("key") +
                                               "|" + request.get_param_value("boundaryTA") + "|" +
                                               request.get_param_value("exchange")));
            if (m_fail) {
                reply.status = 403;
                reply.set_content("denied", "text/plain");
                return;
            }
            reply.set_content("{\"result\":\"Ok\"}", "application/json");
        });
        m_server.start();
        TAServiceAddress.set(QString::fromStdString(m_server.url("/ta")));
        TAServiceKey.set(QStringLiteral("K"));
    }
    ~TechnicalAnalysisRequest() override
    {
        TAServiceAddress.set({});
        TAServiceKey.set({});
    }

    std::atomic<int> m_hits{0};
    std::atomic<bool> m_fail{false};
    Guarded<QString> m_query;
    testsupport::LoopbackHttpServer m_server;
};

TEST_F(TechnicalAnalysisRequest, SendsTheSignedQuery)
{
    EXPECT_EQ(
        GetResponceToServerTA(QStringLiteral("05.03.2026 7:08:09"), QStringLiteral("4h"), QStringLiteral("BINANCE")),
        QStringLiteral("{\"result\":\"Ok\"}"));
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(
        m_query.get(),
        QStringLiteral("e40f3fbef6157da774ee6ab903bdbe6ff7df9023b350354e1a695091e9883d3a|20260305070809|4h|BINANCE"));
}

TEST_F(TechnicalAnalysisRequest, AnErrorStatusTwiceReportsTheBareServiceAddress)
{
    m_fail = true;
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServerTA(QStringLiteral("05.03.2026 7:08:09"), QStringLiteral("4h"),
                                    QStringLiteral("BINANCE"), &outcome),
              QString());
    EXPECT_EQ(m_hits, 2);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(RequestErrorURL.get(), TAServiceAddress.get());
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("HTTP/1.1 403 Forbidden / denied"));
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Тех анализ валютных пар: не удалось получить данные технического "
                                      "анализа: сервер ответил ошибкой HTTP/1.1 403 Forbidden\r\nзапрос:\r\n") +
                       TAServiceAddress.get()),
              1)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("20260305070809")), 0);
}

TEST_F(TechnicalAnalysisRequest, ATimeThatIsNoDateTimeSendsNothing)
{
    http::RequestOutcome outcome;
    EXPECT_EQ(GetResponceToServerTA(QStringLiteral("soon"), QStringLiteral("4h"), QStringLiteral("BINANCE"), &outcome),
              QString());
    EXPECT_EQ(m_hits, 0);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(outcome.failure, http::FailureKind::Other);
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Тех анализ валютных пар: не удалось получить данные технического "
                                      "анализа: нет времени биржи: soon")),
              1)
        << logLines().join(u'\n').toStdString();
}

// The window's user reads what failed in words: no line of its request names a routine of the program.
TEST_F(TechnicalAnalysisRequest, EveryFailureLineSaysWhatFailedInWords)
{
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QString time;
        const char16_t* after; // what follows the window's words
    } cases[] = {
        {"error status", [this] { m_fail = true; }, QStringLiteral("05.03.2026 7:08:09"), u"сервер ответил ошибкой"},
        {"no service address", [] { TAServiceAddress.set({}); }, QStringLiteral("05.03.2026 7:08:09"), u""},
        {"connection refused",
         [] { TAServiceAddress.set(QStringLiteral("https://127.0.0.1:%1/ta").arg(testsupport::unusedLoopbackPort())); },
         QStringLiteral("05.03.2026 7:08:09"), u"нет соединения с сервером"},
        {"no exchange time", [] {}, QStringLiteral("soon"), u"нет времени биржи"},
    };
    const QString words =
        QStringLiteral("ОШИБКА! Тех анализ валютных пар: не удалось получить данные технического анализа: ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = logLines().size();
        m_fail = false;
        TAServiceAddress.set(QString::fromStdString(m_server.url("/ta")));
        c.arrange();
        EXPECT_EQ(GetResponceToServerTA(c.time, QStringLiteral("4h"), QStringLiteral("BINANCE")), QString());
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(words + QString::fromUtf16(c.after)).size(), 1) << lines.join(u'\n').toStdString();
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(u"GetResponceToServerTA")) << line.toStdString();
            EXPECT_FALSE(line.contains(u"функция")) << line.toStdString();
        }
    }
}

} // namespace
