#include "exchanges/ApiResend.h"

#include "exchanges/AnswerJson.h"

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"

#include <QtCore/qregularexpression.h>

#include <algorithm>

namespace exchanges {

void logResendLine(const ResendLoop& loop, const PassOutcome& outcome)
{
    QString line = loop.line;
    QStringList outside;
    if (line.isEmpty()) {
        line = QStringLiteral("ОШИБКА API! Отправка повторного запроса. Ответ сервера: %1 Запрос: %2");
        outside = {outcome.errorText, http::redactUrl(outcome.errorUrl)};
    }
    line.prepend(loop.linePrefix); // the program's own text (a thread name), never an outside one
    if (loop.errorStyleLine && !loop.pump)
        WriteLogHTML(line, logstyle::Error, outside);
    else
        (loop.pump ? AddLogPump : AddLog)(line, outside);
}

bool refusedForGood(const QString& errorText)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\S+ (4\\d\\d)\\b"));
    const QRegularExpressionMatch status = statusLine.match(errorText);
    if (!status.hasMatch())
        return false;
    // 418 and 429 speak of the request rate, which the next minute changes.
    const int code = status.captured(1).toInt();
    if (code == 418 || code == 429)
        return false;
    const qsizetype bodyAt = errorText.indexOf(u" / ");
    if (bodyAt < 0)
        return false;
    const std::optional<json::Node> answer = json::parse(errorText.mid(bodyAt + 3));
    const std::optional<QString> errorCode = answer ? answer->scalar(u"code") : std::nullopt;
    bool isNumber = false;
    const int exchangeCode = errorCode ? errorCode->toInt(&isNumber) : 0;
    return isNumber && ((exchangeCode <= -1100 && exchangeCode >= -1199) || exchangeCode == -2010);
}

void CounterShare::takeBack()
{
    int current = m_counter.load();
    // Another loop's success may have cleared the counter meanwhile: never below 0.
    while (m_added > 0 && !m_counter.compare_exchange_weak(current, std::max(0, current - m_added))) {
    }
    m_added = 0;
}

bool resendApi(const ResendLoop& loop)
{
    CounterShare counter(loop.counter ? *loop.counter : CountErrorAPI);
    if (loop.stopBeforeFirst && loop.stop && loop.stop())
        return false;
    int ownFailures = 0;
    for (;;) {
        PassOutcome outcome;
        try {
            outcome = loop.pass();
        } catch (...) {
            if (!loop.outcomeOnThrow)
                throw;
            logResendLine(loop, loop.outcomeOnThrow());
            if (loop.pause)
                http::pauseFor(*loop.pause, loop.stop);
            throw;
        }
        if (outcome.ok) {
            counter.succeed(loop.resetOnSuccess);
            return true;
        }
        if (refusedForGood(outcome.errorText)) {
            const QString line = QStringLiteral("ОШИБКА API! Биржа отклонила запрос, повторный запрос не отправляется. "
                                                "Ответ сервера: %1 Запрос: %2");
            const QStringList outside{outcome.errorText, http::redactUrl(outcome.errorUrl)};
            (loop.pump ? AddLogPump : AddLog)(loop.linePrefix + line, outside);
            return false;
        }
        logResendLine(loop, outcome);
        if (loop.onFailure) {
            if (!loop.onFailure(outcome))
                return false;
            continue;
        }
        const bool sharedSpent = counter.add() >= CountRepeatAPI;
        if (sharedSpent || ++ownFailures >= CountRepeatAPI) {
            if (loop.resetOnGiveUp)
                counter.clear();
            return false;
        }
        if (loop.stop && loop.stop())
            return false;
        if (loop.pause && !http::pauseFor(*loop.pause, loop.stop))
            return false;
    }
}

PassOutcome ownPass(const std::function<void()>& step, bool pump)
{
    RequestErrorFlag& flag = pump ? RequestErrorPump : RequestError;
    flag.clearOwn();
    step();
    if (!flag.ownLast())
        return {true, {}, {}};
    if (pump)
        return {false, RequestErrorTextPump.get(), RequestErrorURLPump.get()};
    return {false, RequestErrorText.get(), RequestErrorURL.get()};
}

PassOutcome ownReadPass(const std::function<void()>& step, bool pump)
{
    QString unreadable;
    const PassOutcome outcome = ownPass(
        [&] {
            try {
                step();
            } catch (const numbers::NumberFormatError& error) {
                unreadable = QString::fromUtf8(error.what());
            }
        },
        pump);
    if (unreadable.isEmpty())
        return outcome;
    return {false, unreadable, pump ? RequestErrorURLPump.get() : RequestErrorURL.get()};
}

ResendLoop readingLoop(std::function<PassOutcome()> pass)
{
    ResendLoop loop;
    loop.pass = std::move(pass);
    loop.stop = http::stopWhenBotStops(true);
    loop.counter = &CountErrorAPI;
    return loop;
}

} // namespace exchanges
