// The per-server limits: the weight budget of a minute, fed by the server's used-weight header, and the
// Retry-After time of a 429 or 418. The clock is frozen; an instant wait moves it on by the time it waited.

#include "HttpTestFixture.h"

#include "core/Clock.h"
#include "services/http/Client.h"
#include "services/http/RateLimit.h"
#include "services/http/Waits.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qlocale.h>

#include <gtest/gtest.h>

namespace {

const QString Server = QStringLiteral("https://api.example:8443/api/v3/account?timestamp=1&signature=s");
const QString OtherServer = QStringLiteral("https://other.example/api/v3/time");
const http::RequestWeight Counted{20, 100, "X-USED"};

class RateLimit : public HttpTest
{
protected:
    RateLimit()
    {
        http::resetRateLimits();
        http::setInstantWaits(true);
        // 10 s into a minute.
        core::clock::setUtcForTest(1'800'000'010'000 - 1'800'000'010'000 % 60'000 + 10'000);
    }
    ~RateLimit() override
    {
        http::setInstantWaits(false);
        http::resetRateLimits();
    }

    static http::Response answer(int status, std::initializer_list<std::pair<QByteArray, QByteArray>> headers)
    {
        http::Response response;
        response.status = status;
        response.statusLine = status == 200 ? QStringLiteral("HTTP/1.1 200 OK")
                                            : QStringLiteral("HTTP/1.1 %1 Too Many Requests").arg(status);
        response.headers = headers;
        return response;
    }

    // The instant waits taken so far, in ms.
    static std::vector<qint64> waited()
    {
        std::vector<qint64> times;
        for (const http::RecordedWait& wait : http::recordedWaits()) {
            EXPECT_EQ(wait.kind, http::Wait::RateLimit);
            times.push_back(wait.time.count());
        }
        return times;
    }
};

// The server's report of its used weight decides whether the next request fits; one that does not waits until the
// minute turns (and a second more, for the exchange's clock), then goes as the first of the new minute.
TEST_F(RateLimit, ARequestThatWouldPassTheBudgetWaitsForTheMinuteToTurn)
{
    const struct
    {
        const char* name;
        const char* reported; // the used-weight header of the first answer; empty: none
        int weight;           // of the next request
        bool waits;
    } cases[] = {
        {"fits", "70", 20, false},
        {"fits exactly", "80", 20, false},
        {"one over", "81", 20, true},
        {"without a report only what went out counts", "", 80, false},
        {"a report below what went out keeps the count", "5", 81, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::resetRateLimits();
        http::clearRecordedWaits();
        core::clock::setUtcForTest(1'800'000'010'000 - 1'800'000'010'000 % 60'000 + 10'000);
        const std::int64_t start = core::clock::utcMsecs();

        const std::optional<http::Turn> first = http::awaitTurn(Server, Counted, {});
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->waited);
        if (*c.reported)
            http::noteAnswer(Server, Counted, first->minute, answer(200, {{"x-used", c.reported}}));

        const std::optional<http::Turn> next = http::awaitTurn(Server, {c.weight, 100, "X-USED"}, {});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->waited, c.waits);
        EXPECT_EQ(waited(), c.waits ? std::vector<qint64>{50'000 + 1'000} : std::vector<qint64>{});
        EXPECT_EQ(next->minute, first->minute + (c.waits ? 1 : 0));
        EXPECT_EQ(core::clock::utcMsecs(), start + (c.waits ? 51'000 : 0));
    }
}

// A report from a minute gone by says nothing of the current one; another server keeps its own budget.
TEST_F(RateLimit, StaleReportsAndOtherServersDoNotCount)
{
    const std::optional<http::Turn> old = http::awaitTurn(Server, Counted, {});
    ASSERT_TRUE(old);
    core::clock::advanceForTest(60'000);
    http::noteAnswer(Server, Counted, old->minute, answer(200, {{"X-USED", "100"}}));
    http::noteAnswer(OtherServer, Counted, old->minute + 1, answer(200, {{"X-USED", "100"}}));
    ASSERT_TRUE(http::awaitTurn(Server, Counted, {}));
    ASSERT_TRUE(http::awaitTurn(OtherServer, Counted, {}));
    EXPECT_TRUE(waited().empty());
}

// After a 429 or 418 no request goes to that server before its Retry-After time (seconds or an HTTP date) has
// passed, with one line; other servers go on. Without Retry-After nothing is waited.
TEST_F(RateLimit, RetryAfterHoldsEveryRequestToThatServer)
{
    const struct
    {
        int status;
        QByteArray retryAfter;
        qint64 wait;
        const char* line;
    } cases[] = {
        {429, "30", 30'000,
         "ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 429 Too Many Requests. Следующий запрос к "
         "https://api.example:8443 не раньше чем через 30 сек."},
        {418, "120", 120'000,
         "ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 418 Too Many Requests. Следующий запрос к "
         "https://api.example:8443 не раньше чем через 120 сек."},
        {429, "", 0, "ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 429 Too Many Requests"},
        // A firewall's 403 (Binance's) or a proxy's 401 that names its Retry-After holds the server likewise; one
        // without it is a failure like any other.
        {403, "60", 60'000,
         "ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 403 Too Many Requests. Следующий запрос к "
         "https://api.example:8443 не раньше чем через 60 сек."},
        {401, "5", 5'000,
         "ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 401 Too Many Requests. Следующий запрос к "
         "https://api.example:8443 не раньше чем через 5 сек."},
        {403, "", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        http::resetRateLimits();
        http::clearRecordedWaits();
        const qsizetype before = logLines().size();
        const std::int64_t start = core::clock::utcMsecs();
        const std::optional<http::Turn> sent = http::awaitTurn(Server, {}, {});
        ASSERT_TRUE(sent);
        http::noteAnswer(Server, {}, sent->minute,
                         c.retryAfter.isEmpty() ? answer(c.status, {}) : answer(c.status, {{"Retry-After", c.retryAfter}}));
        EXPECT_EQ(logLines().mid(before), c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList());

        ASSERT_TRUE(http::awaitTurn(OtherServer, {}, {}));
        EXPECT_TRUE(waited().empty()) << "another server is not held";

        const std::optional<http::Turn> next = http::awaitTurn(Server, {}, {});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->waited, c.wait > 0);
        EXPECT_EQ(waited(), c.wait > 0 ? std::vector<qint64>{c.wait} : std::vector<qint64>{});
        EXPECT_GE(core::clock::utcMsecs(), start + c.wait) << "the request goes only once the time has passed";
    }

    // An HTTP date.
    http::resetRateLimits();
    http::clearRecordedWaits();
    const std::optional<http::Turn> sent = http::awaitTurn(Server, {}, {});
    ASSERT_TRUE(sent);
    const QByteArray at = QLocale::c()
                              .toString(QDateTime::fromMSecsSinceEpoch(core::clock::utcMsecs() + 90'000, Qt::UTC),
                                        u"ddd, dd MMM yyyy hh:mm:ss 'GMT'")
                              .toLatin1();
    http::noteAnswer(Server, {}, sent->minute, answer(429, {{"Retry-After", at}}));
    ASSERT_TRUE(http::awaitTurn(Server, {}, {}));
    EXPECT_EQ(waited(), std::vector<qint64>{90'000});
}

// The wait asks its stop test: a stop sends nothing. Without instant waits a frozen clock holds the wait until the
// clock reaches its end.
TEST_F(RateLimit, AStopEndsTheWaitAndAFrozenClockHoldsIt)
{
    http::setInstantWaits(false);
    const std::optional<http::Turn> sent = http::awaitTurn(Server, {}, {});
    ASSERT_TRUE(sent);
    http::noteAnswer(Server, {}, sent->minute, answer(429, {{"Retry-After", "30"}}));

    int asked = 0;
    EXPECT_FALSE(http::awaitTurn(Server, {}, [&] { return ++asked > 2; }));
    EXPECT_EQ(asked, 3);

    // The clock moves on from within the stop test, as another thread would move it: the wait ends only past the
    // Retry-After time.
    const std::int64_t end = core::clock::utcMsecs() + 30'000;
    std::int64_t sentAt = 0;
    const std::optional<http::Turn> later = http::awaitTurn(Server, {}, [&] {
        core::clock::advanceForTest(10'000);
        sentAt = core::clock::utcMsecs();
        return false;
    });
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->waited);
    EXPECT_GE(sentAt, end);
}

} // namespace
