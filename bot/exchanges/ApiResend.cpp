#include "exchanges/ApiResend.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/FundsWait.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/OrderRequests.h"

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
#include <span>
#include <utility>

namespace exchanges {

void logResendLine(const ResendLoop& loop, const PassOutcome& outcome)
{
    // Once the program ends, a failed pass is the end's own doing: nothing is resent, nothing logged.
    if (ExitRequested.load())
        return;
    // While an outage the log was told of lasts, a pass whose request got no answer says nothing new.
    if (!outcome.errorText.startsWith(u"HTTP/") && noAnswerTold(loop.pump))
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

// Which statuses a rule of an exchange's table speaks for.
enum class Statuses {
    Any,  // any 4xx, or a refusal inside a success status (EXMO, YoBit)
    Bad,  // 400 alone
    Auth, // 401 or 403
};
// How a rule reads the refusal's words; none: the code alone decides.
enum class Words { Any, StartsWith, Contains };

// One line of an exchange's table: the status, the code (a range; none for an exchange that names no code) and the
// words of a refusal, and what a resend makes of it.
struct Rule
{
    Statuses statuses;
    std::optional<std::pair<int, int>> codes;
    Words match;
    QStringView words;
    RefusalKind kind;
    // A refusal of the request that a later pass meets again (holdsPair); not a balance too small, nor an EXMO price
    // outside the pair's limits, which the next pass sets anew from the market.
    bool holds = true;
};

using Codes = std::pair<int, int>;

// Binance: "code" and "msg" at any 4xx. -1022, -2014 and -2015 name the signature or the key; -1013 (the symbol's
// filters), -1100..-1199 and -2010 the request itself; -2013 (NO_SUCH_ORDER) and -2011 (CANCEL_REJECTED) whose "msg"
// is "Unknown order sent." an order the exchange does not know.
constexpr Rule BinanceRules[] = {
    {Statuses::Any, Codes{-1022, -1022}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Any, Codes{-2015, -2014}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Any, Codes{-1013, -1013}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Any, Codes{-1199, -1100}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Any, Codes{-2010, -2010}, Words::Any, {}, RefusalKind::Request, false},
    {Statuses::Any, Codes{-2013, -2013}, Words::Any, {}, RefusalKind::NoSuchOrder},
    {Statuses::Any, Codes{-2011, -2011}, Words::StartsWith, u"Unknown order sent", RefusalKind::NoSuchOrder},
};
// HitBTC: "error"."code" and "message" ("description" may be left out). 1001..1004 with a 401 or 403 name the
// authorisation; 2001 (symbol not found), 2010..2012 (quantity) and 2020..2022 (price) with a 400 the order itself;
// 20002 an order not found.
constexpr Rule HitbtcRules[] = {
    {Statuses::Auth, Codes{1001, 1004}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Bad, Codes{2001, 2001}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Bad, Codes{2010, 2012}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Bad, Codes{2020, 2022}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Any, Codes{20002, 20002}, Words::Any, {}, RefusalKind::NoSuchOrder},
};
// Kuna: "error"."code" and "message". 2001 (authorisation failed), 2005 (signature), 2008..2011 (key unknown,
// disabled, expired, out of its scopes) with a 401 or 403; 2002, a failed placement, whose reason names the order's
// volume or price (a lack of funds may pass later); 2004, "Order#… doesn't exist.".
constexpr Rule KunaRules[] = {
    {Statuses::Auth, Codes{2001, 2001}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Auth, Codes{2005, 2005}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Auth, Codes{2008, 2011}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Bad, Codes{2002, 2002}, Words::Contains, u"volume", RefusalKind::Request},
    {Statuses::Bad, Codes{2002, 2002}, Words::Contains, u"price", RefusalKind::Request},
    {Statuses::Any, Codes{2004, 2004}, Words::Any, {}, RefusalKind::NoSuchOrder},
};
// EXMO: the number in front of its "error" text. 40005 (signature), 40017 (wrong key), 40032 (key without access);
// 50277 (quantity below the pair's minimum), 50319 and 50321 (price outside the pair's limits); 50304, "Order was not
// found" (an order_trades answer of an order without trades says the same, which its reader takes as an answer).
constexpr Rule ExmoRules[] = {
    {Statuses::Any, Codes{40005, 40005}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Any, Codes{40017, 40017}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Any, Codes{40032, 40032}, Words::Any, {}, RefusalKind::Key},
    {Statuses::Any, Codes{50277, 50277}, Words::Any, {}, RefusalKind::Request},
    {Statuses::Any, Codes{50319, 50319}, Words::Any, {}, RefusalKind::Request, false},
    {Statuses::Any, Codes{50321, 50321}, Words::Any, {}, RefusalKind::Request, false},
    {Statuses::Any, Codes{50304, 50304}, Words::Any, {}, RefusalKind::NoSuchOrder},
};
// YoBit names no code: the words its "error" begins with. The signature and the key; a total or an amount below the
// pair's minimum and a pair it does not know (a lack of funds is no such refusal: money comes in); an order id it
// does not know.
constexpr Rule YobitRules[] = {
    {Statuses::Any, std::nullopt, Words::StartsWith, u"invalid sign", RefusalKind::Key},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"invalid key", RefusalKind::Key},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"invalid api key", RefusalKind::Key},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"api key dont have", RefusalKind::Key},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"Total transaction amount is less than minimal total",
     RefusalKind::Request},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"Total order amount is less than minimal amount",
     RefusalKind::Request},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"Invalid pair name", RefusalKind::Request},
    {Statuses::Any, std::nullopt, Words::StartsWith, u"invalid order id", RefusalKind::NoSuchOrder},
};

std::span<const Rule> rulesOf(Birza birza)
{
    switch (birza) {
    case Birza::Binance:
        return BinanceRules;
    case Birza::Hitbtc:
        return HitbtcRules;
    case Birza::Kuna:
        return KunaRules;
    case Birza::Exmo:
        return ExmoRules;
    case Birza::Yobit:
        return YobitRules;
    case Birza::Unknown:
        break;
    }
    return {};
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

std::optional<int> wholeNumber(const std::optional<QString>& text)
{
    bool ok = false;
    const int value = text ? text->toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The refusal's code and words, read by the members the exchange's documentation names: Binance's "code" and
// "msg"; HitBTC's and Kuna's "error"."code" and "message"; EXMO's "error" of a "result" false (its code in front of
// the text); YoBit's "error" of a "success" 0. Nothing for an answer in another shape.
Refusal fieldsOf(Birza birza, const json::Node& answer)
{
    Refusal refusal;
    switch (birza) {
    case Birza::Binance:
        refusal.code = wholeNumber(answer.scalar(u"code"));
        refusal.words = answer.scalar(u"msg").value_or(QString());
        break;
    case Birza::Hitbtc:
    case Birza::Kuna:
        if (const json::Node* error = answer.find(u"error"); error && error->isObject()) {
            refusal.code = wholeNumber(error->scalar(u"code"));
            refusal.words = error->scalar(u"message").value_or(QString());
        }
        break;
    case Birza::Exmo:
        if (answer.scalar(u"result").value_or(QString()) == u"false") {
            refusal.words = answer.scalar(u"error").value_or(QString());
            refusal.code = exmoCode(refusal.words);
        }
        break;
    case Birza::Yobit:
        if (answer.scalar(u"success").value_or(QString()) == u"0")
            refusal.words = answer.scalar(u"error").value_or(QString());
        break;
    case Birza::Unknown:
        break;
    }
    return refusal;
}

bool statusFits(Statuses statuses, std::optional<int> status)
{
    switch (statuses) {
    case Statuses::Any:
        return true;
    case Statuses::Bad:
        return status == 400;
    case Statuses::Auth:
        return status == 401 || status == 403;
    }
    return false;
}

bool ruleFits(const Rule& rule, const Refusal& read, std::optional<int> status)
{
    if (!statusFits(rule.statuses, status))
        return false;
    if (rule.codes && (!read.code || *read.code < rule.codes->first || *read.code > rule.codes->second))
        return false;
    switch (rule.match) {
    case Words::Any:
        return true;
    case Words::StartsWith:
        return read.words.startsWith(rule.words, Qt::CaseInsensitive);
    case Words::Contains:
        return read.words.contains(rule.words, Qt::CaseInsensitive);
    }
    return false;
}

// The exchange's refusal in `answer` of the status `status` (none: a success status), judged by its table. A 401 or
// 403 is a refused key only by a key rule: one without (a firewall's, a proxy's or a CDN's page; Binance's web
// application firewall answers 403) is no refusal, nor is a stale nonce, which a new one mends.
Refusal judged(Birza birza, std::optional<int> status, const json::Node& answer)
{
    Refusal refusal = fieldsOf(birza, answer);
    for (const Rule& rule : rulesOf(birza)) {
        if (!ruleFits(rule, refusal, status))
            continue;
        if ((status == 401 || status == 403) && rule.kind != RefusalKind::Key)
            break;
        refusal.kind = rule.kind;
        refusal.holds = rule.kind == RefusalKind::Request && rule.holds;
        break;
    }
    return refusal;
}

// The status of a failed pass's text that begins with its status line; none for another text.
std::optional<int> statusOf(const QString& errorText)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\S+ (\\d\\d\\d)\\b"));
    const QRegularExpressionMatch status = statusLine.match(errorText);
    return status.hasMatch() ? std::optional<int>(status.captured(1).toInt()) : std::nullopt;
}

} // namespace

Birza activeBirza()
{
    return birzaOf(ActiveBirzaName.get());
}

Refusal refusalOf(Birza birza, const QString& errorText)
{
    const std::optional<int> status = statusOf(errorText);
    if (!status) {
        // A refusal inside a success status: EXMO's {"result":false,...} and YoBit's {"success":0,...} alone.
        if (birza != Birza::Exmo && birza != Birza::Yobit)
            return {};
        const qsizetype start = errorText.indexOf(u'{');
        const std::optional<json::Node> answer = start < 0 ? std::nullopt : json::parse(errorText.mid(start));
        return answer && answer->isObject() ? judged(birza, std::nullopt, *answer) : Refusal{};
    }
    // 418 and 429 speak of the request rate, which the next minute changes; 5xx of the server.
    if (*status < 400 || *status >= 500 || *status == 418 || *status == 429)
        return {};
    const qsizetype bodyAt = errorText.indexOf(u" / ");
    const std::optional<json::Node> answer = bodyAt < 0 ? std::nullopt : json::parse(errorText.mid(bodyAt + 3));
    if (!answer || !answer->isObject())
        return {};
    Refusal refusal = judged(birza, status, *answer);
    if (refusal.kind == RefusalKind::Key && refusal.words.isEmpty())
        refusal.words = errorText.left(bodyAt);
    return refusal;
}

Refusal refusalOf(const QString& errorText)
{
    return refusalOf(activeBirza(), errorText);
}

bool refusedForGood(const QString& errorText)
{
    return refusalOf(errorText).kind != RefusalKind::None;
}

bool staleNonce(Birza birza, const Refusal& refusal)
{
    switch (birza) {
    case Birza::Binance:
        return refusal.code == -1021;
    case Birza::Exmo:
        return refusal.code == 40009;
    case Birza::Kuna:
        return refusal.code == 2006 || refusal.code == 2007 || refusal.words.contains(u"tonce", Qt::CaseInsensitive);
    case Birza::Yobit:
    case Birza::Hitbtc:
        return refusal.words.contains(u"nonce", Qt::CaseInsensitive);
    case Birza::Unknown:
        break;
    }
    return false;
}

bool refusedByExchange(Birza birza, const QString& errorText)
{
    const int status = statusOf(errorText).value_or(0);
    // 408, 418 and 429 speak of the connection and the rate, 5xx of the server; none of them is the exchange's word.
    if (status < 400 || status >= 500 || status == 408 || status == 418 || status == 429)
        return false;
    const Refusal refusal = refusalOf(birza, errorText);
    if (refusal.kind != RefusalKind::None)
        return true;
    // A 401 or 403 that names no key is no refusal of the exchange's own (refusalOf); a stale nonce is mended by the
    // next one.
    if (status == 401 || status == 403 || staleNonce(birza, refusal))
        return false;
    return refusal.code.has_value() || !refusal.words.isEmpty();
}

bool refusedByExchange(const QString& errorText)
{
    return refusedByExchange(activeBirza(), errorText);
}

bool holdsPair(const Refusal& refusal)
{
    // A balance too small for the order changes as orders fill and money comes in; a buy priced outside EXMO's
    // limits is priced anew from the market at the next pass.
    return refusal.kind == RefusalKind::Request && refusal.holds &&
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
        if (refused == RefusalKind::NoSuchOrder && loop.resendUnknownOrder)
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
