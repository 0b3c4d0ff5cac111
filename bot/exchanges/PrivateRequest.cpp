#include "exchanges/PrivateRequest.h"

#include "exchanges/ExchangeClock.h"
#include "services/Globals.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"

#include <utility>

namespace exchanges {

namespace {

void logStatus(const PrivateRequest& request, const http::RequestOutcome& outcome)
{
    if (request.statusLog == StatusLog::None)
        return;
    LogErrorWriting = true;
    if (request.statusLog == StatusLog::ApiLine)
        WriteLogHTML(QStringLiteral("ОШИБКА API: %1функция: ") + request.routine + QStringLiteral("\r\nзапрос:\r\n%2"),
                     logstyle::Error, {outcome.statusLine, outcome.errorUrl});
    else
        AddLog(QStringLiteral("EIdHTTPProtocolException: %1"), {outcome.errorText});
    LogErrorWriting = false;
}

} // namespace

PrivateAnswer sendPrivate(const PrivateRequest& request)
{
    PrivateAnswer answer;
    SignedCall call;
    call.routine = request.routine;
    call.method = request.method;
    call.statusText = request.statusText;
    if (!request.throughStop)
        call.stop = http::stopWhenBotStops(true);
    call.pump = request.pump;
    QString nonce;
    bool announced = false; // a second signing after a wait for the exchange's limits writes no second line
    call.prepare = [&] {
        if (request.beforeSend && !std::exchange(announced, true))
            request.beforeSend();
        nonce = request.takesNonce ? GetNonceBirza(TimeBirza.get()) : QString();
        signing::SignedRequest built = request.build(nonce);
        answer.reportUrl = http::redactUrl(request.reportUrl ? request.reportUrl(built, nonce) : built.url);
        return built;
    };
    call.reportUrl = [&](const signing::SignedRequest& built) {
        return request.reportUrl ? request.reportUrl(built, nonce) : built.url;
    };
    answer.outcome = sendSigned(call);
    if (answer.outcome.failure == http::FailureKind::HttpStatus)
        logStatus(request, answer.outcome);
    return answer;
}

QString apiKey()
{
    return BirzaAPIKey.get();
}

QString apiSecret()
{
    return BirzaAPISecret.get();
}

} // namespace exchanges
