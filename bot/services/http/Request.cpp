#include "services/http/Request.h"

#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/InternetCheck.h"
#include "services/http/RedactUrl.h"
#include "services/http/UserWait.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"

#include <algorithm>

namespace http {

namespace {

// Seconds from a [core] setting as milliseconds; zero or less means "none". Throws SettingError.
std::chrono::milliseconds secondsSetting(QStringView key, QStringView defaultValue)
{
    const QString text = GetConfValue(conf::section::core, key, defaultValue);
    bool ok = false;
    const qint64 seconds = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw SettingError(QStringLiteral("'%1' is not a valid integer value ([core] %2)").arg(text, key));
    // Beyond a day makes no difference to a request and keeps the product in range.
    return std::chrono::milliseconds(std::clamp<qint64>(seconds, 0, 86400) * 1000);
}

class ErrorWriting
{
public:
    ErrorWriting() { LogErrorWriting = true; }
    ~ErrorWriting() { LogErrorWriting = false; }
    ErrorWriting(const ErrorWriting&) = delete;
    ErrorWriting& operator=(const ErrorWriting&) = delete;
};

} // namespace

void setRequestError(const QString& text, const QString& url)
{
    RequestErrorText.set(text);
    RequestErrorURL.set(url);
    RequestError = true;
}

QStringList standardHeaders()
{
    return {QStringLiteral("Connection:Keep-alive"), QStringLiteral("Content-Type:application/x-www-form-urlencoded"),
            QStringLiteral("Accept-Charset:utf-8"),
            QStringLiteral("Accept:application/json, text/javascript, */*; q=0.01")};
}

PreparedClient makeClient(ProxyUse use, const QStringList& authHeaders)
{
    PreparedClient prepared;
    setSettingsTimeouts(prepared.client);
    prepared.proxy = chooseProxy(use);
    Client& client = prepared.client;
    if (prepared.proxy)
        client.setProxy(prepared.proxy->settings);
    client.setMinimumTls(TlsVersion::Tls1_2);
    client.setHeaders(authHeaders + standardHeaders());
    client.setUserAgent(UserAgent.toString());
    return prepared;
}

void setSettingsTimeouts(Client& client)
{
    const std::chrono::milliseconds readTimeout = secondsSetting(conf::key::BirzaReadTimeout, u"10");
    const std::chrono::milliseconds connectTimeout = secondsSetting(conf::key::BirzaConnectTimeout, u"30");
    client.setReadTimeout(readTimeout);
    client.setConnectTimeout(connectTimeout);
}

RequestOutcome getWithResend(const GetCall& call)
{
    RequestOutcome outcome;
    const QString otherLabel = QStringLiteral("функция ") + call.routine;
    const QString words = call.words.isEmpty() ? windowWords() : call.words;
    const auto logLine = [&](FailureKind kind, const QString& message) {
        if (words.isEmpty())
            logFailure(kind, message, otherLabel);
        else
            logFailureInWords(kind, message, words);
    };

    std::optional<PreparedClient> prepared;
    try {
        prepared.emplace(makeClient(call.proxyUse));
    } catch (const SettingError& error) {
        outcome.failure = FailureKind::Other;
        outcome.errorText = error.message();
        setRequestError(outcome.errorText, QString());
        logLine(FailureKind::Other, error.message());
        return outcome;
    }

    RequestErrorText.set(QString());
    RequestErrorURL.set(QString());
    const StopTest stop = stopWhenBotStops(false);
    const auto attempt = [&]() -> std::optional<Response> {
        const std::optional<Turn> turn = awaitTurn(call.url, call.weight, stop);
        if (!turn)
            return std::nullopt;
        Response answer = prepared->client.get(call.url);
        noteAnswer(call.url, call.weight, turn->minute, answer);
        if (call.afterTry && !answer.endAborted)
            call.afterTry();
        return answer;
    };
    std::optional<Response> answered = attempt();
    bool endAborted = answered && answered->endAborted;
    // Beneath a window that counts its own tries, a request that got no answer is not sent again here; nor one the
    // user's cancel or the program's end cut.
    if (answered && !answered->ok() && !endAborted && !noAnswerEndsResends() && !cancelledHere()) {
        RequestErrorText.set(QString());
        RequestErrorURL.set(QString());
        if (pauseFor(Wait::Resend))
            answered = attempt();
        else
            endAborted = ExitRequested.load(); // the user's cancel cuts the pause too: then the first answer stands
    }
    if (endAborted || (answered && answered->endAborted)) {
        // The end's own doing, not the server's: the caller sees a failure, the log and the proxy list stay as they are.
        outcome.failure = FailureKind::Other;
        outcome.endAborted = true;
        outcome.errorText = EndAbortMessage.toString();
        setRequestError(outcome.errorText, QString());
        return outcome;
    }
    if (!answered) {
        outcome.failure = FailureKind::Other;
        outcome.stopped = true;
        outcome.errorText = RateLimitStopped.toString();
        setRequestError(outcome.errorText, QString());
        return outcome;
    }
    const Response& response = *answered;

    outcome.failure = response.failure;
    outcome.status = response.status;
    outcome.statusLine = response.statusLine;
    outcome.body = call.bodyInCp1251 ? codec::fromCp1251(response.body) : QString::fromUtf8(response.body);
    if (response.ok()) {
        RequestError = false;
        return outcome;
    }

    if (response.failure == FailureKind::HttpStatus) {
        outcome.errorUrl = redactUrl(call.reportUrl.isEmpty() ? call.url : call.reportUrl);
        if (call.statusReport == StatusReport::ProtocolException) {
            outcome.errorText = response.message;
            setRequestError(outcome.errorText, outcome.errorUrl);
            ErrorWriting writing;
            if (words.isEmpty())
                AddLog(QStringLiteral("EIdHTTPProtocolException: %1"), {outcome.errorText});
            else
                AddLog(QStringLiteral("ОШИБКА! ") + words + QStringLiteral(": сервер ответил ошибкой %1"),
                       {outcome.errorText});
        } else {
            outcome.errorText = response.message + QStringLiteral(" / ") + outcome.body;
            setRequestError(outcome.errorText, outcome.errorUrl);
            if (!response.message.contains(QLatin1String("Internal Server Error"))) {
                ErrorWriting writing;
                const QString text =
                    words.isEmpty()
                        ? QStringLiteral("ОШИБКА API: %1функция: ") + call.routine + QStringLiteral("\r\nзапрос:\r\n%2")
                        : QStringLiteral("ОШИБКА! ") + words +
                              QStringLiteral(": сервер ответил ошибкой %1\r\nзапрос:\r\n%2");
                WriteLogHTML(text, logstyle::Error, {response.message, outcome.errorUrl});
            }
        }
    } else {
        outcome.errorText = response.message;
        setRequestError(outcome.errorText, QString());
        if (!call.tellFailure || call.tellFailure(response.failure))
            logLine(response.failure, response.message);
    }
    outcome.proxyRemoved = pruneFailedListProxy(response, prepared->proxy);
    return outcome;
}

QString bodyOf(RequestOutcome result, RequestOutcome* outcome)
{
    const QString body = result.ok() ? result.body : QString();
    if (outcome)
        *outcome = std::move(result);
    return body;
}

bool pruneFailedListProxy(const Response& response, const std::optional<ChosenProxy>& proxy, bool pump)
{
    if (!proxy || !proxy->fromList || !response.proxyFault)
        return false;
    // During an outage every proxy looks dead; the list must survive it.
    if (offlineByInternetCheck())
        return false;
    const QString line = QStringLiteral("ОШИБКА! Прокси сервер %1:%2 недоступен, удаление из прокси-листа");
    (pump ? AddLogPump : AddLog)(line, {proxy->settings.host, proxy->portText});
    DelProxyFromList(proxy->settings.host);
    return true;
}

} // namespace http

QString GetResponceToServer(const QString& URL, http::RequestOutcome* outcome)
{
    return http::bodyOf(http::getWithResend({URL, QStringLiteral("GetResponceToServer"), URL}), outcome);
}
