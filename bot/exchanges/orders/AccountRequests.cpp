#include "exchanges/orders/AccountRequests.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/PrivateRequest.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/virtual/VirtualAnswers.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Request.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <algorithm>
#include <optional>
#include <utility>

using exchanges::Method;
using exchanges::PrivateRequest;
using exchanges::StatusLog;
using exchanges::StatusText;

namespace {

// Repeats of an account request that keeps answering an error after start-up, within one call.
constexpr int AccountRepeats = 11;

const QString BalanceError = QStringLiteral("ОШИБКА! не удается проверить текущий баланс\r\n");
const QString OpenOrdersError = QStringLiteral("ОШИБКА! не удается проверить открытые ордера \r\n");
const QString ExmoNonceWord = QStringLiteral("The nonce parameter is less or equal than what was used before");

// An error status or another failure gives "" (the request-error state tells the caller).
QString answerOf(const exchanges::PrivateAnswer& answer)
{
    return answer.outcome.ok() ? answer.outcome.body : QString();
}

// The refusal an answer of a success status carries in its "error" member (EXMO's and YoBit's text, Kuna's object);
// none when the member is absent, empty or null, or the answer is no JSON object. A word elsewhere (a currency, a
// client id) is no refusal.
std::optional<QString> errorMember(const QString& answer)
{
    // A list (Binance's open orders: hundreds of them on every read) is no object: nothing to parse. The parser
    // passes over a byte-order mark and blanks in front of the value.
    QStringView start(answer);
    if (start.startsWith(u'\xfeff'))
        start = start.sliced(1);
    start = start.trimmed();
    if (!start.startsWith(u'{'))
        return std::nullopt;
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    const exchanges::json::Node* error = root && root->isObject() ? root->find(u"error") : nullptr;
    if (!error || error->kind == exchanges::json::Node::Kind::Null)
        return std::nullopt;
    if (error->isObject())
        return error->scalar(u"message").value_or(QStringLiteral("error"));
    if (!error->isScalar() || error->text.isEmpty())
        return std::nullopt;
    return error->text;
}

QString withErrorText(const QString& answer, const QString& errorText)
{
    return errorMember(answer) ? errorText + answer : answer;
}

void timerOff()
{
    uiBridge().setTimerCheckMonitoring(false);
}

QString recvWindow()
{
    return GetConfValue(conf::section::core, conf::key::RecvWindowBinance, u"60000");
}

// "Проверка текущих открытых ордеров" under [deb] enabled: on screen when [log] LogCurrentOpenOrders says so,
// otherwise to the log file only.
void openOrderCheckLine()
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") != u"true")
        return;
    const QString line = QStringLiteral("Проверка текущих открытых ордеров");
    if (GetConfValue(conf::section::log, conf::key::LogCurrentOpenOrders, u"true") == u"true") {
        AddLog(line);
        return;
    }
    WriteLogHTMLFileOnly(line, logstyle::Plain);
}

QString exmoReportUrl(const Guarded<QString>& endpoint, const QString& nonce)
{
    return endpoint.get() + QStringLiteral("/?nonce=") + nonce;
}

PrivateRequest exmoPost(const QString& routine, const Guarded<QString>& endpoint)
{
    PrivateRequest request;
    request.routine = routine;
    request.method = Method::Post;
    request.build = [&endpoint](const QString& nonce) {
        const QString body = QStringLiteral("nonce=") + nonce;
        return signing::SignedRequest{endpoint.get(), body.toUtf8(),
                                      signing::exmoLines(exchanges::apiKey(), exchanges::apiSecret(), body)};
    };
    request.reportUrl = [&endpoint](const signing::SignedRequest&, const QString& nonce) {
        return exmoReportUrl(endpoint, nonce);
    };
    return request;
}

PrivateRequest binanceGet(const QString& routine, const Guarded<QString>& endpoint, const QString& parameters = {})
{
    PrivateRequest request;
    request.routine = routine;
    request.build = [&endpoint, parameters](const QString& nonce) {
        const QString query =
            QStringLiteral("timestamp=") + nonce + parameters + QStringLiteral("&recvWindow=") + recvWindow();
        return signing::binanceGet(endpoint.get(), query, exchanges::apiKey(), exchanges::apiSecret());
    };
    return request;
}

PrivateRequest yobitPost(const QString& routine, const QString& parameters)
{
    PrivateRequest request;
    request.routine = routine;
    request.method = Method::Post;
    request.statusLog = StatusLog::ProtocolException;
    request.build = [parameters](const QString& nonce) {
        const QString body = parameters + QStringLiteral("&nonce=") + nonce;
        return signing::SignedRequest{EP_YOBIT_tapi.get(), body.toUtf8(),
                                      signing::yobitLines(exchanges::apiKey(), exchanges::apiSecret(), body)};
    };
    request.reportUrl = [](const signing::SignedRequest& built, const QString&) {
        return EP_YOBIT_tapi.get() + QStringLiteral("/?") + QString::fromUtf8(built.body);
    };
    return request;
}

PrivateRequest hitbtcGet(const QString& routine, const Guarded<QString>& endpoint)
{
    PrivateRequest request;
    request.routine = routine;
    // HitBTC knows no nonce: the Basic header alone authorises.
    request.build = [&endpoint](const QString&) {
        return signing::SignedRequest{
            endpoint.get(), {}, signing::hitbtcLines(exchanges::apiKey(), exchanges::apiSecret())};
    };
    return request;
}

PrivateRequest kunaGet(const QString& routine, const Guarded<QString>& endpoint, const QString& path,
                       const QString& parameters = {})
{
    PrivateRequest request;
    request.routine = routine;
    request.build = [&endpoint, path, parameters](const QString& nonce) {
        return signing::kuna(u"GET", endpoint.get(), path, signing::kunaQuery(exchanges::apiKey(), parameters, nonce),
                             exchanges::apiSecret());
    };
    return request;
}

// The pair as YoBit writes it: lower case, "_" for "/".
QString yobitSymbol(const QString& pair)
{
    return pair.toLower().replace(u'/', u'_');
}

bool noPair(const QString& pair)
{
    return pair.isEmpty() || pair == u"0";
}

// What EXMO and YoBit do with an account answer that holds an error they do not resynchronise for: at start-up
// the balance builder reports it; afterwards the request is repeated within the call.
enum class Next { StartUp, GiveUp, Repeat };

Next otherAccountError(int& repeats, const QString& answer)
{
    if (uiBridge().startupWindowVisible()) {
        RequestError = true;
        return Next::StartUp;
    }
    // A refused key or request comes back the same on every repeat.
    if (repeats >= AccountRepeats || exchanges::refusedForGood(answer))
        return Next::GiveUp;
    ++repeats;
    return Next::Repeat;
}

// The result of an account answer holding another error: "" at start-up, the balance error text once the repeats
// are spent, nothing while the request is to be repeated.
std::optional<QString> afterOtherError(int& repeats, const QString& answer)
{
    switch (otherAccountError(repeats, answer)) {
    case Next::StartUp:
        return QString();
    case Next::GiveUp:
        return BalanceError + answer;
    case Next::Repeat:
        break;
    }
    return std::nullopt;
}

// One EXMO account request: the pause before it and the answer, which RequestErrorText keeps.
std::optional<QString> exmoAccountOnce()
{
    for (int i = 0; i < 3; ++i)
        http::pauseFor(http::Wait::SpeedDelay);
    timerOff();
    const exchanges::PrivateAnswer answer =
        exchanges::sendPrivate(exmoPost(QStringLiteral("GetUserInfoEXMO"), EP_EXMO_user_info));
    if (!answer.outcome.ok())
        return std::nullopt;
    RequestErrorText.set(answer.outcome.body);
    return answer.outcome.body;
}

// EXMO's maintenance: wait in 30 s steps with the heartbeat timer on until the answer no longer says so. A wait
// begun while the bot runs ends when it stops or a manual action begins; nothing comes back then.
std::optional<QString> waitOutExmoMaintenance(QString answer)
{
    const bool running = BotRunning;
    const http::StopTest stop = running ? http::stopWhenBotStops(true) : http::StopTest();
    while (exmoMaintenance(answer)) {
        AddLog(QStringLiteral("ОШИБКА! На бирже ведутся технические работы, бот продолжит свою работу автоматически"));
        uiBridge().setTimerCheckMonitoring(true);
        if (!http::pauseFor(http::Wait::Maintenance, stop)) {
            timerOff();
            RequestError = true;
            AddLog(QStringLiteral("Ожидание окончания технических работ на бирже прервано"));
            return std::nullopt;
        }
        const std::optional<QString> next = exmoAccountOnce();
        if (!next)
            return std::nullopt;
        answer = *next;
    }
    timerOff();
    return answer;
}

} // namespace

bool exmoMaintenance(const QString& answer)
{
    const QStringView words = u"work in progress";
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root)
        return answer.contains(words);
    const std::optional<QString> error = root->isObject() ? root->scalar(u"error") : std::nullopt;
    return error && error->contains(words);
}

QString GetUserInfoEXMO()
{
    int repeats = 0;
    for (;;) {
        std::optional<QString> answer = exmoAccountOnce();
        if (answer && exmoMaintenance(*answer))
            answer = waitOutExmoMaintenance(*answer);
        if (!answer)
            return {};
        const std::optional<QString> error = errorMember(*answer);
        if (!error)
            return *answer;
        if (error->contains(ExmoNonceWord)) {
            UpdateTimeBirza(ActiveBirzaName.get());
            return {};
        }
        if (const std::optional<QString> result = afterOtherError(repeats, *answer))
            return *result;
    }
}

QString GetUserInfoBINANCE()
{
    timerOff();
    const exchanges::PrivateAnswer answer =
        exchanges::sendPrivate(binanceGet(QStringLiteral("GetUserInfoBINANCE"), EP_BINANCE_account));
    if (!answer.outcome.ok())
        return {};
    http::pauseFor(http::Wait::PauseApi);
    return withErrorText(answer.outcome.body, BalanceError);
}

QString GetUserInfoYOBIT()
{
    int repeats = 0;
    for (;;) {
        timerOff();
        PrivateRequest request = yobitPost(QStringLiteral("GetUserInfoYOBIT"), QStringLiteral("method=getInfo"));
        request.statusText = StatusText::Message;
        const exchanges::PrivateAnswer sent = exchanges::sendPrivate(request);
        if (!sent.outcome.ok())
            return {};
        const QString answer = sent.outcome.body;
        RequestErrorText.set(answer);
        http::pauseFor(http::Wait::PauseApi);
        // {"success":1,"return":{...}} or {"success":0,"error":"..."}; the error's words decide.
        const std::optional<QString> error = errorMember(answer);
        if (!error)
            return answer;
        if (error->contains(u"invalid nonce")) {
            // The answer stays in RequestErrorText, so the next nonce resynchronises.
            if (uiBridge().startupWindowVisible())
                RequestError = true;
            return {};
        }
        if (error->contains(u"nonce")) {
            UpdateTimeBirza(ActiveBirzaName.get());
            return {};
        }
        if (const std::optional<QString> result = afterOtherError(repeats, answer))
            return *result;
    }
}

QString GetUserInfoHITBTC()
{
    timerOff();
    return answerOf(exchanges::sendPrivate(hitbtcGet(QStringLiteral("GetUserInfoHITBTC"), EP_HITBTC_balance)));
}

QString GetUserInfoKUNA()
{
    timerOff();
    const exchanges::PrivateAnswer answer = exchanges::sendPrivate(
        kunaGet(QStringLiteral("GetUserInfoKUNA"), EP_KUNA_members_me, QStringLiteral("/members/me")));
    if (!answer.outcome.ok())
        return {};
    http::pauseFor(http::Wait::SpeedDelay);
    return withErrorText(answer.outcome.body, BalanceError);
}

QString GetUserOpenOrdersEXMO()
{
    PrivateRequest request = exmoPost(QStringLiteral("GetUserOpenOrdersEXMO"), EP_EXMO_user_open_orders);
    request.beforeSend = openOrderCheckLine;
    const QString answer = answerOf(exchanges::sendPrivate(request));
    if (answer.isEmpty())
        return {};
    if (errorMember(answer).value_or(QString()).contains(QStringLiteral("40009: ") + ExmoNonceWord)) {
        RequestError = true;
        RequestErrorText.set(answer);
        return {};
    }
    RequestError = false;
    return virtualorders::withVirtualOpenOrders(
        QStringLiteral("EXMO"), {},
        withErrorText(answer, QStringLiteral("ОШИБКА! не удается проверить кол-во открытых ордеров\r\n")));
}

namespace {

QString binanceOpenOrders(const QString& pair)
{
    const QString parameters = pair.isEmpty() ? QString() : QStringLiteral("&symbol=") + QString(pair).remove(u'/');
    PrivateRequest request = binanceGet(QStringLiteral("GetUserOpenOrdersBINANCE"), EP_BINANCE_openOrders, parameters);
    request.beforeSend = openOrderCheckLine;
    request.statusLog = StatusLog::ApiLine;
    const QString answer = answerOf(exchanges::sendPrivate(request));
    return answer.isEmpty() ? QString()
                            : virtualorders::withVirtualOpenOrders(QStringLiteral("BINANCE"), pair,
                                                                   withErrorText(answer, OpenOrdersError));
}

} // namespace

QString GetUserOpenOrdersBINANCE()
{
    return binanceOpenOrders({});
}

QString GetPairOpenOrdersBINANCE(const QString& pair)
{
    return noPair(pair) ? QString() : binanceOpenOrders(pair);
}

QString GetUserOpenOrdersHITBTC()
{
    return virtualorders::withVirtualOpenOrders(
        QStringLiteral("HITBTC"), {},
        answerOf(exchanges::sendPrivate(hitbtcGet(QStringLiteral("GetUserOpenOrdersHITBTC"), EP_HITBTC_order))));
}

QString GetUserOpenOrdersYOBIT(const QString& pair)
{
    if (noPair(pair))
        return {};
    const exchanges::PrivateAnswer answer = exchanges::sendPrivate(yobitPost(
        QStringLiteral("GetUserOpenOrdersYOBIT"), QStringLiteral("method=ActiveOrders&pair=") + yobitSymbol(pair)));
    if (!answer.outcome.ok())
        return QStringLiteral("ОШИБКА! ") + answer.reportUrl;
    if (exchanges::yobitSuccess(answer.outcome.body) == false) {
        // YoBit refuses inside a 200 (an invalid nonce among others): no open orders were read, and reading none
        // would drop the pair's standing orders. The caller resends; the refusal kept as the error text makes the
        // next nonce resynchronise.
        http::setRequestError(answer.outcome.body, answer.reportUrl);
        return QStringLiteral("ОШИБКА! ") + answer.reportUrl;
    }
    http::pauseFor(http::Wait::PauseApi);
    return virtualorders::withVirtualOpenOrders(QStringLiteral("YOBIT"), pair, answer.outcome.body);
}

QString GetUserOpenOrdersKUNA(const QString& pair)
{
    if (noPair(pair))
        return {};
    PrivateRequest request = kunaGet(QStringLiteral("GetUserOpenOrdersKUNA"), EP_KUNA_orders, QStringLiteral("/orders"),
                                     QStringLiteral("&market=") + pair.toLower().remove(u'/'));
    request.beforeSend = openOrderCheckLine;
    request.statusLog = StatusLog::ApiLine;
    const QString answer = answerOf(exchanges::sendPrivate(request));
    return answer.isEmpty() ? QString()
                            : virtualorders::withVirtualOpenOrders(QStringLiteral("KUNA"), pair,
                                                                   withErrorText(answer, OpenOrdersError));
}

namespace {

PrivateRequest exmoGet(const QString& routine, const Guarded<QString>& endpoint, bool signNonce)
{
    PrivateRequest request;
    request.routine = routine;
    request.build = [&endpoint, signNonce](const QString& nonce) {
        const QString url = exmoReportUrl(endpoint, nonce);
        const QString signedText = signNonce ? QStringLiteral("nonce=") + nonce : QString();
        return signing::SignedRequest{
            url, {}, signing::exmoLines(exchanges::apiKey(), exchanges::apiSecret(), signedText)};
    };
    return request;
}

QString exmoList(const QString& routine, const Guarded<QString>& endpoint, bool signNonce, const QString& errorText)
{
    const QString answer = answerOf(exchanges::sendPrivate(exmoGet(routine, endpoint, signNonce)));
    return answer.isEmpty() ? QString() : withErrorText(answer, errorText);
}

const QString PriceError = QStringLiteral("ОШИБКА! не удается проверить статистику цен\r\n");

// The pairs one YoBit ticker request names, joined by "-"; empty when nothing is to be asked.
QString yobitTickerPairs(const QString& pair, const QStringList& pairs, int startIndex, int countFromEnd)
{
    if (!pair.isEmpty())
        return yobitSymbol(pair);
    if (pairs.isEmpty() || pairs.size() < startIndex)
        return {};
    const qsizetype from = countFromEnd > 0 ? std::max<qsizetype>(0, pairs.size() - countFromEnd) : startIndex;
    QStringList names;
    for (qsizetype i = from; i < pairs.size() && names.size() < YobitTickerBatch; ++i)
        names.push_back(yobitSymbol(pairs[i]));
    return names.join(u'-');
}

} // namespace

QString GetCurrencyEXMO()
{
    return exmoList(QStringLiteral("GetCurrencyEXMO"), EP_EXMO_currency, false,
                    QStringLiteral("ОШИБКА! не удается проверить список валют биржи EXMO\r\n"));
}

QString GetStatValParEXMO()
{
    return exmoList(QStringLiteral("GetStatValParEXMO"), EP_EXMO_ticker, true, PriceError);
}

QString GetStatValParPrice()
{
    return exmoList(QStringLiteral("GetStatValParPrice"), EP_EXMO_ticker, false, PriceError);
}

QString GetStatValPairYOBIT(const QString& tickerAddress, const QString& pair, const QStringList& pairs, int startIndex,
                            int countFromEnd)
{
    const QString names = yobitTickerPairs(pair, pairs, startIndex, countFromEnd);
    if (names.isEmpty())
        return {};
    PrivateRequest request;
    request.routine = QStringLiteral("GetStatValPairYOBIT");
    request.statusText = StatusText::Message;
    request.statusLog = StatusLog::ProtocolException;
    // A public GET that carries no key: where one named pair is not listed, YoBit refuses the whole list unless
    // ignore_invalid=1 asks it to answer the others.
    const QString url = tickerAddress + u'/' + names + QStringLiteral("?ignore_invalid=1");
    request.build = [url](const QString&) { return signing::SignedRequest{url, {}, {}}; };
    request.takesNonce = false;
    const exchanges::PrivateAnswer answer = exchanges::sendPrivate(request);
    if (!answer.outcome.ok())
        return QStringLiteral("ОШИБКА! ") + answer.reportUrl;
    return answer.outcome.body;
}

QString GetMyTradesBINANCE(const QString& pair, const QString& orderId)
{
    timerOff();
    QString parameters = QStringLiteral("&symbol=") + QString(pair).remove(u'/');
    if (!orderId.isEmpty())
        parameters += QStringLiteral("&orderId=") + orderId;
    const exchanges::PrivateAnswer answer =
        exchanges::sendPrivate(binanceGet(QStringLiteral("GetMyTradesBINANCE"), EP_BINANCE_myTrades, parameters));
    if (!answer.outcome.ok())
        return {};
    http::pauseFor(http::Wait::PauseApi);
    return withErrorText(answer.outcome.body, QStringLiteral("ОШИБКА! не удается проверить список сделок\r\n"));
}

namespace {

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// A trade object written back as JSON: its scalar members in answer order, strings quoted as they came, the
// members named in `totals` replaced by their texts there (quoted).
QString tradeText(const exchanges::json::Node& trade, const std::vector<std::pair<QStringView, QString>>& totals)
{
    QString out;
    for (const exchanges::json::Member& member : trade.members) {
        if (!member.value.isScalar())
            continue;
        const auto total = std::find_if(totals.begin(), totals.end(),
                                        [&](const auto& named) { return named.first == member.key; });
        const bool replaced = total != totals.end();
        const QString value = member.value.kind == exchanges::json::Node::Kind::String || replaced
                                  ? jsonString(replaced ? total->second : member.value.text)
                                  : member.value.text;
        out += (out.isEmpty() ? QStringLiteral("{") : QStringLiteral(",")) + jsonString(member.key) + u':' + value;
    }
    return out.isEmpty() ? QString() : out + u'}';
}

} // namespace

QString GetSummVolumeOrder(const QString& answer, const QString& orderId)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root || !root->isArray())
        return {};
    const exchanges::json::Node* last = nullptr;
    double total = 0;
    double cost = 0; // volume times price, summed: the order's average price over its volume
    double funds = 0;
    int trades = 0;
    bool onePrice = true; // every trade at the last one's price: that price is the average as written
    for (const exchanges::json::Node& trade : root->items) {
        if (!trade.isObject() || trade.scalar(u"order_id") != orderId)
            continue;
        onePrice = onePrice && (!last || last->scalar(u"price") == trade.scalar(u"price"));
        last = &trade;
        ++trades;
        const double volume = numbers::tryParse(trade.scalar(u"volume").value_or(QString())).value_or(0);
        total += volume;
        cost += volume * numbers::tryParse(trade.scalar(u"price").value_or(QString())).value_or(0);
        funds += numbers::tryParse(trade.scalar(u"funds").value_or(QString())).value_or(0);
    }
    if (!last)
        return {};
    std::vector<std::pair<QStringView, QString>> totals{{u"volume", numbers::format(total, u"0.00000000")}};
    // A fill of several trades is priced at their average, and costs their funds together.
    if (trades > 1 && !onePrice && total > 0 && cost > 0)
        totals.emplace_back(u"price", numbers::format(cost / total, u"0.########"));
    if (trades > 1 && funds > 0)
        totals.emplace_back(u"funds", numbers::format(funds, u"0.########"));
    return tradeText(*last, totals);
}

QString GetPairSettingsEXMO()
{
    return answerOf(
        exchanges::sendPrivate(exmoGet(QStringLiteral("LimitsCriptovaluta"), EP_EXMO_pair_settings_v1_1, true)));
}
