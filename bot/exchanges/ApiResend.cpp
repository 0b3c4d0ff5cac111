#include "exchanges/ApiResend.h"

#include "exchanges/AnswerJson.h"

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <map>

namespace exchanges {

void logResendLine(const ResendLoop& loop, const PassOutcome& outcome)
{
    // Once the program ends, a failed pass is the end's own doing: nothing is resent, nothing logged.
    if (ExitRequested.load())
        return;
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

namespace {

// Binance's codes of a refused signature or key, and those of the request's own parameters.
bool binanceKeyCode(int code)
{
    return code == -1022 || code == -2014 || code == -2015;
}
bool binanceRequestCode(int code)
{
    return (code <= -1100 && code >= -1199) || code == -2010;
}

// EXMO writes its code in front of the text: "Error 40005: Wrong signature" (or "40005: ...").
std::optional<int> exmoCode(const QString& error)
{
    static const QRegularExpression code(QStringLiteral("^(?:Error )?(\\d+):"));
    const QRegularExpressionMatch match = code.match(error);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// EXMO's signature, wrong key and key without access; YoBit's signature and key texts.
bool exmoKeyCode(int code)
{
    return code == 40005 || code == 40017 || code == 40032;
}
bool yobitKeyText(const QString& error)
{
    for (const QStringView start : {u"invalid sign", u"invalid key", u"invalid api key", u"api key dont have"})
        if (error.startsWith(start, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<int> wholeNumber(const std::optional<QString>& text)
{
    bool ok = false;
    const int value = text ? text->toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A refusal inside a success status: EXMO's {"result":false,"error":"Error 40005: ..."}, YoBit's
// {"success":0,"error":"invalid sign"}.
Refusal refusalInAnswer(const json::Node& answer)
{
    const std::optional<QString> error = answer.scalar(u"error");
    if (!error || error->isEmpty())
        return {};
    if (answer.scalar(u"result").value_or(QString()) == u"false") {
        const std::optional<int> code = exmoCode(*error);
        if (code && exmoKeyCode(*code))
            return {RefusalKind::Key, *error};
        return {RefusalKind::None, *error};
    }
    if (answer.scalar(u"success").value_or(QString()) == u"0" && yobitKeyText(*error))
        return {RefusalKind::Key, *error};
    return {RefusalKind::None, *error};
}

// A refusal with a 4xx status: Binance {"code":-1022,"msg":...}; HitBTC and Kuna {"error":{"code":..,"message":..}}.
Refusal refusalWithStatus(int status, const std::optional<json::Node>& answer)
{
    const json::Node* error = answer ? answer->find(u"error") : nullptr;
    const json::Node* nested = error && error->isObject() ? error : nullptr;
    QString words;
    if (answer)
        words = answer->scalar(u"msg").value_or(nested ? nested->scalar(u"message").value_or(QString())
                                                       : answer->scalar(u"error").value_or(QString()));
    if (const std::optional<int> code = wholeNumber(answer ? answer->scalar(u"code") : std::nullopt)) {
        if (binanceKeyCode(*code))
            return {RefusalKind::Key, words};
        if (binanceRequestCode(*code))
            return {RefusalKind::Request, words};
    }
    if (status != 401 && status != 403)
        return {RefusalKind::None, words};
    // Kuna answers a stale tonce with 401 as well; a new tonce mends it.
    const std::optional<int> code = wholeNumber(nested ? nested->scalar(u"code") : std::nullopt);
    const bool staleNonce = (code && (*code == 2006 || *code == 2007)) ||
                            words.contains(u"tonce", Qt::CaseInsensitive) ||
                            words.contains(u"nonce", Qt::CaseInsensitive);
    return {staleNonce ? RefusalKind::None : RefusalKind::Key, words};
}

} // namespace

Refusal refusalOf(const QString& errorText)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\S+ (\\d\\d\\d)\\b"));
    const QRegularExpressionMatch status = statusLine.match(errorText);
    if (!status.hasMatch()) {
        const qsizetype start = errorText.indexOf(u'{');
        const std::optional<json::Node> answer = start < 0 ? std::nullopt : json::parse(errorText.mid(start));
        return answer && answer->isObject() ? refusalInAnswer(*answer) : Refusal{};
    }
    const int code = status.captured(1).toInt();
    // 418 and 429 speak of the request rate, which the next minute changes; 5xx of the server.
    if (code < 400 || code >= 500 || code == 418 || code == 429)
        return {};
    const qsizetype bodyAt = errorText.indexOf(u" / ");
    const std::optional<json::Node> answer = bodyAt < 0 ? std::nullopt : json::parse(errorText.mid(bodyAt + 3));
    Refusal refusal = refusalWithStatus(code, answer);
    if (refusal.kind == RefusalKind::Key && refusal.words.isEmpty())
        refusal.words = errorText.left(bodyAt < 0 ? errorText.size() : bodyAt);
    return refusal;
}

bool refusedForGood(const QString& errorText)
{
    return refusalOf(errorText).kind != RefusalKind::None;
}

namespace {

std::atomic<int> keyRefusalsInRow{0};
std::atomic<bool> keyStopAsked{false};

void stopForRefusedKey(const QString& words)
{
    const QString birza = ActiveBirzaName.get();
    const QString shown = http::redactSecrets(words);
    const QString count = QString::number(KeyRefusalsToStop);
    AddLog(QStringLiteral("ОШИБКА API! Биржа %1 отклонила API ключ %2 раза подряд, торговля остановлена. Ответ биржи: "
                          "%3"),
           {birza, count, shown});
    uiBridge().stopTradingWithBox(QStringLiteral("Биржа %1 отклонила API ключ %2 раза подряд.\rОтвет биржи: %3\r"
                                                 "Торговля остановлена. Проверьте API ключ и секрет в настройках.")
                                      .arg(birza, count, shown),
                                  QStringLiteral("Ошибка API ключа"));
}

} // namespace

void noteSignedAnswer(int status, const QString& answerText)
{
    const Refusal refusal = refusalOf(answerText);
    if (refusal.kind == RefusalKind::Key) {
        if (++keyRefusalsInRow >= KeyRefusalsToStop && BotRunning.load() && !keyStopAsked.exchange(true))
            stopForRefusedKey(refusal.words);
        return;
    }
    // The exchange judged the request past its key: the key stands. No answer, 5xx or a rate limit tell nothing.
    if (status >= 200 && status < 500 && status != 401 && status != 403 && status != 418 && status != 429)
        keyRefusalsInRow = 0;
}

void beginWorkingPeriod()
{
    keyRefusalsInRow = 0;
    keyStopAsked = false;
}

namespace {

Guarded<std::map<QString, QString>> heldCancels; // "birza|pair|id": the exchange's answer to the refused cancel

QString cancelKey(const QString& birza, const QString& pair, const QString& orderId)
{
    return birza + u'|' + pair + u'|' + orderId;
}

} // namespace

void holdRefusedCancel(const QString& birza, const QString& pair, const QString& orderId, const QString& answer)
{
    heldCancels.with([&](std::map<QString, QString>& held) { held[cancelKey(birza, pair, orderId)] = answer; });
}

std::optional<QString> heldCancelRefusal(const QString& birza, const QString& pair, const QString& orderId)
{
    return heldCancels.with([&](const std::map<QString, QString>& held) -> std::optional<QString> {
        const auto found = held.find(cancelKey(birza, pair, orderId));
        return found == held.end() ? std::nullopt : std::optional<QString>(found->second);
    });
}

void beginTradingRun()
{
    heldCancels.with([](std::map<QString, QString>& held) { held.clear(); });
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
            if (!loop.outcomeOnThrow || ExitRequested.load())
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
        if (ExitRequested.load())
            return false;
        // At start-up the loops ask the user, who may mend the key in the settings before the next pass.
        RefusalKind refused = refusalOf(outcome.errorText).kind;
        if (refused == RefusalKind::Key && uiBridge().startupWindowVisible())
            refused = RefusalKind::None;
        if (refused != RefusalKind::None) {
            const QString line =
                refused == RefusalKind::Key
                    ? QStringLiteral("ОШИБКА API! Биржа отклонила подпись или API ключ, повторный запрос не "
                                     "отправляется. Ответ сервера: %1 Запрос: %2")
                    : QStringLiteral("ОШИБКА API! Биржа отклонила запрос, повторный запрос не отправляется. "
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
    // A request that failed says why; an empty answer that then did not read would only hide it.
    if (unreadable.isEmpty() || !outcome.ok)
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
