#include "exchanges/ApiResend.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/FundsWait.h"

#include <core/Clock.h>

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/http/UserWait.h"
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
    // -1013: the symbol's filters (lot size, price, notional).
    return code == -1013 || (code <= -1100 && code >= -1199) || code == -2010;
}
// HitBTC's symbol not found, the quantity's and the price's codes: the same order is refused again.
bool hitbtcRequestCode(int code)
{
    return code == 2001 || (code >= 2010 && code <= 2012) || (code >= 2020 && code <= 2022);
}
// The codes a 401 or 403 carries when the exchange itself refused the key or the signature: HitBTC's 1001 to 1004
// (authorisation required or failed, action forbidden for the key, unsupported method); Kuna's 2001 (authorisation
// failed), 2005 (signature), 2008 to 2011 (key unknown, disabled, expired, out of its scopes).
bool statusKeyCode(int code)
{
    return (code >= 1001 && code <= 1004) || code == 2001 || code == 2005 || (code >= 2008 && code <= 2011);
}
// Kuna's 2002, a failed placement, names its reason: one that names the order's volume or price ("volume is less
// than minimum") meets the same refusal again; its funds may come in.
bool kunaOrderReasonHolds(int code, const QString& words)
{
    return code == 2002 && (words.contains(u"volume", Qt::CaseInsensitive) ||
                            words.contains(u"price", Qt::CaseInsensitive));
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
// EXMO's 50319 and 50321, a price below the pair's min_price or above its max_price: the same order is refused
// again, but the next pass prices its order anew from the market, which may bring it inside the limits.
bool exmoPriceLimitCode(int code)
{
    return code == 50319 || code == 50321;
}
// EXMO's 50277, "Quantity by order is less than permissible minimum for this pair", and the price limits: the same
// order is refused again.
bool exmoRequestCode(int code)
{
    return code == 50277 || exmoPriceLimitCode(code);
}
bool yobitKeyText(const QString& error)
{
    for (const QStringView start : {u"invalid sign", u"invalid key", u"invalid api key", u"api key dont have"})
        if (error.startsWith(start, Qt::CaseInsensitive))
            return true;
    return false;
}
// YoBit's refusals of the order itself, by the words its "error" begins with: a total or an amount below the pair's
// minimum ("Total transaction amount is less than minimal total: 0.00010000"), a pair it does not know. A lack of
// funds is no such refusal: money comes in.
bool yobitRequestText(const QString& error)
{
    for (const QStringView start : {u"Total transaction amount is less than minimal total",
                                    u"Total order amount is less than minimal amount", u"Invalid pair name"})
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
            return {RefusalKind::Key, *error, code};
        if (code && exmoRequestCode(*code))
            return {RefusalKind::Request, *error, code};
        return {RefusalKind::None, *error, code};
    }
    if (answer.scalar(u"success").value_or(QString()) == u"0") {
        if (yobitKeyText(*error))
            return {RefusalKind::Key, *error};
        if (yobitRequestText(*error))
            return {RefusalKind::Request, *error};
    }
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
    const std::optional<int> code = wholeNumber(nested ? nested->scalar(u"code") : std::nullopt);
    // HitBTC's error object alone carries a "description" (Kuna's codes of the same numbers mean other things).
    const bool hitbtc = nested && nested->find(u"description");
    if (status == 400 && hitbtc && code && hitbtcRequestCode(*code))
        return {RefusalKind::Request, words};
    if (status == 400 && !hitbtc && code && kunaOrderReasonHolds(*code, words))
        return {RefusalKind::Request, words};
    if (status != 401 && status != 403)
        return {RefusalKind::None, words};
    // Only the exchange's own code names the key: a 401 or 403 without one is a firewall's, a proxy's or a CDN's
    // (Binance's web application firewall answers 403), and a stale tonce (Kuna's 2006, 2007) is mended by a new one.
    if (code && statusKeyCode(*code))
        return {RefusalKind::Key, words};
    if (answer && answer->isObject() && refusalInAnswer(*answer).kind == RefusalKind::Key)
        return {RefusalKind::Key, words};
    return {RefusalKind::None, words};
}

// The code of an error answer: Binance's top-level "code", HitBTC's and Kuna's "error"."code".
std::optional<int> errorCode(const std::optional<json::Node>& answer)
{
    if (!answer)
        return std::nullopt;
    const json::Node* error = answer->find(u"error");
    return wholeNumber(error && error->isObject() ? error->scalar(u"code") : answer->scalar(u"code"));
}

// The status of a failed pass's text that begins with its status line; none for another text.
std::optional<int> statusOf(const QString& errorText)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\S+ (\\d\\d\\d)\\b"));
    const QRegularExpressionMatch status = statusLine.match(errorText);
    return status.hasMatch() ? std::optional<int>(status.captured(1).toInt()) : std::nullopt;
}

} // namespace

Refusal refusalOf(const QString& errorText)
{
    const std::optional<int> status = statusOf(errorText);
    if (!status) {
        const qsizetype start = errorText.indexOf(u'{');
        const std::optional<json::Node> answer = start < 0 ? std::nullopt : json::parse(errorText.mid(start));
        return answer && answer->isObject() ? refusalInAnswer(*answer) : Refusal{};
    }
    const int code = *status;
    // 418 and 429 speak of the request rate, which the next minute changes; 5xx of the server.
    if (code < 400 || code >= 500 || code == 418 || code == 429)
        return {};
    const qsizetype bodyAt = errorText.indexOf(u" / ");
    const std::optional<json::Node> answer = bodyAt < 0 ? std::nullopt : json::parse(errorText.mid(bodyAt + 3));
    Refusal refusal = refusalWithStatus(code, answer);
    refusal.code = errorCode(answer);
    if (refusal.kind == RefusalKind::Key && refusal.words.isEmpty())
        refusal.words = errorText.left(bodyAt < 0 ? errorText.size() : bodyAt);
    return refusal;
}

bool refusedForGood(const QString& errorText)
{
    return refusalOf(errorText).kind != RefusalKind::None;
}

bool refusedByExchange(const QString& errorText)
{
    const int status = statusOf(errorText).value_or(0);
    // 408, 418 and 429 speak of the connection and the rate, 5xx of the server; none of them is the exchange's word.
    if (status < 400 || status >= 500 || status == 408 || status == 418 || status == 429)
        return false;
    const Refusal refusal = refusalOf(errorText);
    if (refusal.kind != RefusalKind::None)
        return true;
    // A 401 or 403 that names no key is no refusal of the exchange's own (refusalOf); a stale nonce is mended by the
    // next one.
    if (status == 401 || status == 403 || refusal.code == -1021 || refusal.code == 2006 || refusal.code == 2007 ||
        refusal.words.contains(u"nonce", Qt::CaseInsensitive) || refusal.words.contains(u"tonce", Qt::CaseInsensitive))
        return false;
    return refusal.code.has_value() || !refusal.words.isEmpty();
}

bool holdsPair(const Refusal& refusal)
{
    // A balance too small for the order changes as orders fill and money comes in; a buy priced outside EXMO's
    // limits is priced anew from the market at the next pass.
    return refusal.kind == RefusalKind::Request && !(refusal.code && exmoPriceLimitCode(*refusal.code)) &&
           !refusal.words.contains(u"balance", Qt::CaseInsensitive) &&
           !refusal.words.contains(u"funds", Qt::CaseInsensitive);
}

namespace {

thread_local RefusalSeen t_lastRefusal;

} // namespace

RefusalSeen lastRefusalForGood()
{
    return t_lastRefusal;
}

namespace {

// Refusals of the key in a row, by action: a key may read the account and still be refused each placement.
Guarded<std::map<QString, int>> keyRefusalsInRow;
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
                                                 "Торговля остановлена. Проверьте API ключи в настройках, "
                                                 "раздел \"Подключение к бирже\".")
                                      .arg(birza, count, shown),
                                  QStringLiteral("Ошибка API ключа"));
}

} // namespace

void noteSignedAnswer(const QString& action, int status, const QString& answerText)
{
    const Refusal refusal = refusalOf(answerText);
    // Whether the caller resends it or books a failure (a refusal inside a success status), the step that sent it
    // learns of a refusal of the request itself.
    if (refusal.kind == RefusalKind::Request)
        t_lastRefusal = {t_lastRefusal.serial + 1, refusal};
    if (refusal.kind == RefusalKind::Key) {
        const int inRow = keyRefusalsInRow.with([&](std::map<QString, int>& counts) { return ++counts[action]; });
        if (inRow >= KeyRefusalsToStop && BotRunning.load() && !keyStopAsked.exchange(true))
            stopForRefusedKey(refusal.words);
        return;
    }
    // The exchange judged the request past its key: the key stands for this action. No answer, 5xx or a rate limit
    // tell nothing.
    if (status >= 200 && status < 500 && status != 401 && status != 403 && status != 418 && status != 429)
        keyRefusalsInRow.with([&](std::map<QString, int>& counts) { counts.erase(action); });
}

bool tradingStoppedForKey()
{
    return keyStopAsked.load();
}

namespace {

struct HeldCancel
{
    QString answer;     // the exchange's answer to the refused cancel
    qint64 refusedAtMs; // core::clock::utcMsecs() of the refusal
};
Guarded<std::map<QString, HeldCancel>> heldCancels; // by "birza|pair|id"

struct HeldPair
{
    QString settings; // the pair's settings when it was held: a change of them ends the hold
};
Guarded<std::map<QString, HeldPair>> heldPairs; // by "birza|pair"

QString cancelKey(const QString& birza, const QString& pair, const QString& orderId)
{
    return birza + u'|' + pair + u'|' + orderId;
}

} // namespace

void holdRefusedCancel(const QString& birza, const QString& pair, const QString& orderId, const QString& answer)
{
    const qint64 now = core::clock::utcMsecs();
    heldCancels.with(
        [&](std::map<QString, HeldCancel>& held) { held[cancelKey(birza, pair, orderId)] = {answer, now}; });
}

std::optional<QString> heldCancelRefusal(const QString& birza, const QString& pair, const QString& orderId)
{
    const qint64 now = core::clock::utcMsecs();
    return heldCancels.with([&](std::map<QString, HeldCancel>& held) -> std::optional<QString> {
        const auto found = held.find(cancelKey(birza, pair, orderId));
        if (found == held.end())
            return std::nullopt;
        // A clock set back counts as the minute gone.
        const qint64 since = now - found->second.refusedAtMs;
        if (since < 0 || since >= RefusedCancelGapMs) {
            held.erase(found);
            return std::nullopt;
        }
        return found->second.answer;
    });
}

void beginTradingRun()
{
    heldCancels.with([](std::map<QString, HeldCancel>& held) { held.clear(); });
}

void holdPair(const QString& birza, const QString& pair, const QString& settings)
{
    heldPairs.with([&](std::map<QString, HeldPair>& held) { held[birza + u'|' + pair] = {settings}; });
}

bool pairHeld(const QString& birza, const QString& pair, const QString& settings)
{
    return heldPairs.with([&](std::map<QString, HeldPair>& held) {
        const auto found = held.find(birza + u'|' + pair);
        if (found == held.end())
            return false;
        if (found->second.settings == settings)
            return true;
        held.erase(found);
        return false;
    });
}

void beginWorkingPeriod()
{
    keyRefusalsInRow.with([](std::map<QString, int>& counts) { counts.clear(); });
    keyStopAsked = false;
    heldPairs.with([](std::map<QString, HeldPair>& held) { held.clear(); });
    forgetFundsWaits();
    beginTradingRun();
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
        // Cut off by the program's end or the user's cancel: no failure, no line.
        if (ExitRequested.load() || http::cancelledHere())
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
        // Beneath a window that counts its own tries, a request that got no answer ends this loop.
        if (http::noAnswerEndsResends())
            return false;
        logResendLine(loop, outcome);
        if (loop.onFailure) {
            if (!loop.onFailure(outcome))
                return false;
            continue;
        }
        // The loop's own failures: what others left in the shared counter takes no try from this request.
        if (counter.add() >= CountRepeatAPI) {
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
