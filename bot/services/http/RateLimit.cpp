#include "services/http/RateLimit.h"

#include "core/Clock.h"
#include "services/http/Client.h"
#include "services/log/Log.h"

#include <QtCore/qdatetime.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace http {

namespace {

constexpr std::int64_t MinuteMs = 60'000;
// The exchange's minute turns by its own clock: a request waits this much past our turn of the minute.
constexpr std::int64_t TurnMarginMs = 1'000;

struct Server
{
    std::int64_t notBefore = 0; // no request before this instant (the program's clock, ms)
    CountedMinute minute = -1;  // the minute `used` belongs to
    int used = 0;               // the weight counted in it: the server's report, and what went out since
};

std::mutex serversMutex;
std::map<QString, Server> servers;

// "https://host:port" of an address, in lower case; the address itself when it has no scheme.
QString serverOf(const QString& url)
{
    const qsizetype scheme = url.indexOf(u"://");
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = url.size();
    for (const QChar mark : {u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(mark, from);
        if (at >= 0)
            end = std::min(end, at);
    }
    return url.left(end).toLower();
}

// The seconds of a Retry-After value: a number of seconds, or an HTTP date; none when it is neither.
std::optional<std::int64_t> retryAfterMs(const QByteArray& value, std::int64_t now)
{
    bool ok = false;
    const qint64 seconds = value.trimmed().toLongLong(&ok);
    if (ok)
        return std::max<qint64>(0, seconds) * 1000;
    // An HTTP date names its zone "GMT", which the RFC 2822 reading may not take.
    QString text = QString::fromLatin1(value.trimmed());
    if (text.endsWith(u" GMT"))
        text.replace(text.size() - 3, 3, QStringLiteral("+0000"));
    const QDateTime at = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    return std::max<std::int64_t>(0, at.toMSecsSinceEpoch() - now);
}

} // namespace

std::optional<Turn> awaitTurn(const QString& url, const RequestWeight& cost, const StopTest& stop)
{
    const QString key = serverOf(url);
    // A wait that ran to its end counts as that much time gone, even where a test's clock did not move.
    std::int64_t waitedUntil = 0;
    for (;;) {
        std::int64_t until = 0;
        {
            std::lock_guard lock(serversMutex);
            const std::int64_t now = std::max(core::clock::utcMsecs(), waitedUntil);
            Server& server = servers[key];
            const CountedMinute minute = now / MinuteMs;
            if (server.minute != minute) {
                server.minute = minute;
                server.used = 0;
            }
            if (now < server.notBefore) {
                until = server.notBefore;
            } else if (cost.limitPerMinute > 0 && server.used > 0 &&
                       server.used + cost.weight > cost.limitPerMinute) {
                until = (minute + 1) * MinuteMs + TurnMarginMs;
            } else {
                server.used += cost.weight;
                return Turn{minute, waitedUntil > 0};
            }
        }
        if (!pauseUntil(Wait::RateLimit, until, stop))
            return std::nullopt;
        waitedUntil = until;
    }
}

void noteAnswer(const QString& url, const RequestWeight& cost, CountedMinute minute, const Response& response,
                bool pump)
{
    // A firewall's or a proxy's 401 or 403 that names its Retry-After is waited out as a rate limit is.
    const bool limited = response.status == 429 || response.status == 418 ||
                         ((response.status == 401 || response.status == 403) &&
                          !response.header("Retry-After").isEmpty());
    const QByteArray usedText = cost.usedHeader.isEmpty() ? QByteArray() : response.header(cost.usedHeader);
    if (!limited && usedText.isEmpty())
        return;
    std::optional<std::int64_t> waitMs;
    {
        std::lock_guard lock(serversMutex);
        Server& server = servers[serverOf(url)];
        bool ok = false;
        const int used = usedText.trimmed().toInt(&ok);
        // A report from a minute gone by says nothing of this one.
        if (ok && server.minute == minute)
            server.used = std::max(server.used, used);
        if (limited) {
            const std::int64_t now = core::clock::utcMsecs();
            waitMs = retryAfterMs(response.header("Retry-After"), now);
            if (waitMs)
                server.notBefore = std::max(server.notBefore, now + *waitMs);
        }
    }
    if (!limited)
        return;
    const auto log = pump ? AddLogPump : AddLog;
    if (!waitMs) {
        log(QStringLiteral("ОШИБКА API! Биржа ограничила частоту запросов: %1"), {response.statusLine});
        return;
    }
    log(QStringLiteral("ОШИБКА API! Биржа ограничила частоту запросов: %1. Следующий запрос к %2 не раньше чем через "
                       "%3 сек."),
        {response.statusLine, serverOf(url), QString::number((*waitMs + 999) / 1000)});
}

void resetRateLimits()
{
    std::lock_guard lock(serversMutex);
    servers.clear();
}

} // namespace http
