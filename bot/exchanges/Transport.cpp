#include "exchanges/Transport.h"

#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"

#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Failure.h"
#include "services/http/RedactUrl.h"
#include "services/http/UserWait.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"

#include <atomic>
#include <QtCore/qurl.h>
#include <QtCore/qurlquery.h>

#include <optional>

namespace exchanges {

namespace {

// "No" to the start-up question ends the program as a failure.
constexpr int ExitRequestRefused = 1;

void startupQuestion(const QString& errorText)
{
    UiBridge& ui = uiBridge();
    if (!ui.startupWindowVisible())
        return;
    if (GetConfValue(conf::section::core, conf::key::autorun, u"false") == u"false") {
        const bool again =
            ui.askYesNo(QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") + errorText,
                        QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        if (!again)
            TerminateBot(ExitRequestRefused);
    }
    http::pauseFor(http::Wait::SpeedDelay);
}

QStringView methodName(Method method)
{
    switch (method) {
    case Method::Post:
        return u"POST";
    case Method::Delete:
        return u"DELETE";
    case Method::Get:
        break;
    }
    return u"GET";
}

http::Response send(const http::Client& client, Method method, const signing::SignedRequest& request)
{
    switch (method) {
    case Method::Post:
        return client.post(request.url, request.body);
    case Method::Delete:
        return client.del(request.url);
    case Method::Get:
        break;
    }
    return client.get(request.url);
}

} // namespace

RequestErrorState requestErrorState(bool pump)
{
    if (pump)
        return {RequestErrorPump, RequestErrorTextPump, RequestErrorURLPump, http::logFailurePump};
    return {RequestError, RequestErrorText, RequestErrorURL, http::logFailure};
}

namespace {

std::atomic<Link> g_lastLink{Link::Unknown};
// Milliseconds of the last answered request's round trip; -1 before the first.
std::atomic<qint64> g_lastAnswerMs{-1};
// The main and the pump log's keys of requests without an answer told since the exchange last answered.
const QString NoAnswerKeys[2] = {QStringLiteral("no-answer|main"), QStringLiteral("no-answer|pump")};

bool noAnswer(http::FailureKind kind)
{
    return kind == http::FailureKind::Socket || kind == http::FailureKind::SocketDns ||
           kind == http::FailureKind::NotASocket || kind == http::FailureKind::ReadTimeout;
}

} // namespace

bool tellFailure(http::FailureKind kind, bool pump)
{
    // A window's request says what became of the user's command; outside a run nothing repeats at every pass.
    if (!noAnswer(kind) || !BotRunning.load() || !http::windowWords().isEmpty())
        return true;
    return oncelines::firstTime(NoAnswerKeys[pump ? 1 : 0]);
}

bool noAnswerTold(bool pump)
{
    return BotRunning.load() && lastLink() == Link::NoAnswer && oncelines::told(NoAnswerKeys[pump ? 1 : 0]);
}

Link lastLink()
{
    return g_lastLink.load();
}

void setLastLink(Link link)
{
    g_lastLink = link;
}

void noteLinkOfLastRequest()
{
    if (http::cancelledHere())
        return;
    const bool replied = http::lastRequestRepliedHere();
    if (replied) {
        g_lastAnswerMs = http::lastRoundTripHere().count();
        // The outage is over: the next one is told again.
        for (const QString& key : NoAnswerKeys)
            oncelines::forget(key);
    }
    const Link link = replied ? Link::Answered : Link::NoAnswer;
    if (g_lastLink.exchange(link) == link)
        return;
    // The ping panel (and the status page that copies it) turns with the link, not at the balance thread's next
    // pass, which a silent exchange holds for as long as its own request waits.
    if (const std::optional<QString> text = answerTimeText())
        MainStatus.write([&](MainStatusTexts& status) { status.panels[3] = *text; });
}

std::optional<std::chrono::milliseconds> lastAnswerTime()
{
    const qint64 ms = g_lastAnswerMs.load();
    if (ms < 0)
        return std::nullopt;
    return std::chrono::milliseconds(ms);
}

std::optional<QString> answerTimeText()
{
    const Link link = lastLink();
    if (link == Link::NoAnswer)
        return QStringLiteral("нет ответа биржи");
    const std::optional<std::chrono::milliseconds> time = lastAnswerTime();
    if (link == Link::Unknown || !time)
        return std::nullopt;
    return time->count() > 0 ? QString::number(time->count()) + QStringLiteral(" ms") : QStringLiteral("< 1 мс");
}

QString publicGet(const QString& url, const QString& routine, http::RequestOutcome* outcome)
{
    http::GetCall call{url, routine, url, http::ProxyUse::Exchange, http::StatusReport::ProtocolException};
    call.afterTry = noteLinkOfLastRequest;
    call.tellFailure = [](http::FailureKind kind) { return tellFailure(kind, false); };
    http::RequestOutcome result = http::getWithResend(call);
    if (result.failure == http::FailureKind::HttpStatus)
        startupQuestion(result.errorText);
    return http::bodyOf(std::move(result), outcome);
}

namespace {

thread_local std::uint64_t binanceOrderChanges = 0;
std::atomic<std::uint64_t> binanceOrderChangesOfAll{0};

void noteBinanceOrderChange()
{
    ++binanceOrderChanges;
    binanceOrderChangesOfAll.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

std::uint64_t binanceOrderChangesSent()
{
    return binanceOrderChanges;
}

std::uint64_t binanceOrderChangesSentByAny()
{
    return binanceOrderChangesOfAll.load(std::memory_order_relaxed);
}

void noteVirtualOrderChange(QStringView birza)
{
    if (birza == u"BINANCE")
        noteBinanceOrderChange();
}

namespace {

// The request signed; none when its nonce needs the exchange's time and the request for that time failed on this
// thread: this request then fails with that request's own text, not with the conversion of the empty time.
std::optional<signing::SignedRequest> prepareOrFail(const SignedCall& call, const RequestErrorState& state,
                                                    http::RequestOutcome& outcome)
{
    try {
        return call.prepare();
    } catch (const numbers::NumberFormatError&) {
        if (!state.flag.ownLast())
            throw;
        outcome.failure = http::FailureKind::Other;
        outcome.errorText = state.text.get();
        outcome.errorUrl = state.url.get();
        return std::nullopt;
    }
}

// What the request asks of the exchange, for the count of its key's refusals: the method and the path, and the
// method a form names (YoBit's private calls share one path).
QString actionOf(Method method, const signing::SignedRequest& request)
{
    QString action = methodName(method).toString() + u' ' + QUrl(request.url).path();
    const QString form = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("method"));
    if (!form.isEmpty())
        action += u' ' + form;
    return action;
}

} // namespace

http::RequestOutcome sendSigned(const SignedCall& call)
{
    const RequestErrorState state = requestErrorState(call.pump);
    const QString otherLabel =
        call.routineLabel.isEmpty() ? QStringLiteral("функция ") + call.routine : call.routineLabel;
    http::RequestOutcome outcome;

    // The exchange requests wait for the Internet until their stop test fires.
    if (call.checkOnline && services::waitOnline({.stop = call.stop, .pump = call.pump, .maxRechecks = -1}) ==
                                services::OnlineResult::Stopped) {
        outcome.failure = http::FailureKind::Other;
        outcome.stopped = true;
        outcome.errorText = state.text.get();
        return outcome;
    }

    std::optional<signing::SignedRequest> request = prepareOrFail(call, state, outcome);
    if (!request)
        return outcome;
    // Where the caller gave no stop, only the program's exit ends the wait: such a request goes even after Stop.
    const http::StopTest stop = call.stop ? call.stop : http::StopTest([] { return ExitRequested.load(); });
    const http::RequestWeight cost = binanceWeight(methodName(call.method), request->url);
    const std::optional<http::Turn> turn = http::awaitTurn(request->url, cost, stop);
    if (!turn) {
        outcome.failure = http::FailureKind::Other;
        outcome.stopped = true;
        outcome.errorText = http::RateLimitStopped.toString();
        state.text.set(outcome.errorText);
        state.flag = true;
        return outcome;
    }
    if (turn->waited) {
        request = prepareOrFail(call, state, outcome);
        if (!request)
            return outcome;
    }
    std::optional<http::PreparedClient> prepared;
    try {
        prepared.emplace(http::makeClient(http::ProxyUse::Exchange, request->authLines));
    } catch (const http::SettingError& error) {
        outcome.failure = http::FailureKind::Other;
        outcome.errorText = error.message();
        state.text.set(outcome.errorText);
        state.flag = true;
        state.logFailure(http::FailureKind::Other, error.message(), otherLabel);
        return outcome;
    }

    state.text.set(QString());
    state.url.set(QString());
    if (cost.weight > 0 && call.method != Method::Get)
        noteBinanceOrderChange();
    const http::Response response = send(prepared->client, call.method, *request);
    if (!response.endAborted)
        noteLinkOfLastRequest();
    http::noteAnswer(request->url, cost, turn->minute, response, call.pump);
    outcome.failure = response.failure;
    outcome.status = response.status;
    outcome.statusLine = response.statusLine;
    outcome.body = QString::fromUtf8(response.body);
    outcome.connected = response.connected;
    outcome.endAborted = response.endAborted;
    // Each answer is read once for a refusal of the key, whoever sent the request.
    if (response.ok())
        noteSignedAnswer(actionOf(call.method, *request), response.status, outcome.body);
    else if (response.failure == http::FailureKind::HttpStatus)
        noteSignedAnswer(actionOf(call.method, *request), response.status,
                         response.message + QStringLiteral(" / ") + outcome.body);
    if (response.ok()) {
        state.flag = false;
        return outcome;
    }

    if (response.failure == http::FailureKind::HttpStatus) {
        outcome.errorText = call.statusText == StatusText::Message
                                ? response.message
                                : response.message + QStringLiteral(" / ") + outcome.body;
        outcome.errorUrl = http::redactUrl(call.reportUrl ? call.reportUrl(*request) : request->url);
        state.url.set(outcome.errorUrl);
    } else {
        outcome.errorText = response.message;
        if (tellFailure(response.failure, call.pump))
            state.logFailure(response.failure, response.message, otherLabel);
    }
    state.text.set(outcome.errorText);
    state.flag = true;
    outcome.proxyRemoved = http::pruneFailedListProxy(response, prepared->proxy, call.pump);
    return outcome;
}

} // namespace exchanges
