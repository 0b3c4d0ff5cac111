#include "trading/openorders/BalanceValuation.h"

#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "exchanges/Activation.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/StartupProgress.h"
#include "exchanges/TickerIndex.h"
#include "exchanges/Transport.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/StartupSteps.h"
#include "services/http/BareHost.h"
#include "services/http/Request.h"
#include "services/http/UserWait.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/OpenOrdersRefresh.h"

#include <algorithm>
#include <optional>

namespace {

// "https://" + the host of a [core] setting + `path`; a value that is not a bare host[:port] is logged with its key
// and the default host is used, so no setting can point a request at anything but a host.
QString hostAddress(QStringView key, QStringView defaultHost, QStringView path)
{
    QString host = GetConfValue(conf::section::core, key, defaultHost);
    if (!http::isBareHost(host)) {
        AddLog(QStringLiteral("ОШИБКА! Адрес в настройке [core] %1 не является именем хоста, используется адрес "
                              "по умолчанию: %2"),
               {key.toString(), host});
        host = defaultHost.toString();
    }
    return QStringLiteral("https://") + host + path.toString();
}

QString coreSetting(const QString& key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue.toString());
}

exchanges::PassOutcome outcomeOf(const http::RequestOutcome& outcome)
{
    return {outcome.ok(), outcome.errorText, outcome.errorUrl};
}

// A rate request resent while it fails: the resend line, SpeedDelay, CountErrorAPI raised up to CountRepeatAPI,
// reset by a success.
void resendRate(const std::function<exchanges::PassOutcome()>& pass)
{
    exchanges::ResendLoop loop;
    loop.pass = pass;
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = http::processingEvents({});
    loop.counter = &CountErrorAPI;
    exchanges::resendApi(loop);
}

double btcUsdRate()
{
    if (BTCTickerURL.get().isEmpty())
        InitBTCTickerURL();
    const QString url = BTCTickerURL.get();
    QString answer;
    resendRate([&] {
        http::RequestOutcome outcome;
        answer = GetResponceToServer(url, &outcome);
        return outcomeOf(outcome);
    });
    return GetBTCUSDPrice(answer);
}

double rubUsdRate(http::RequestOutcome* outcome);

double rubRate()
{
    double rate = 0;
    resendRate([&] {
        http::RequestOutcome outcome;
        rate = rubUsdRate(&outcome);
        return outcomeOf(outcome);
    });
    return rate;
}

// The price of a pair as the ticker last stored it; 0 when there is none or it is no number.
double storedPrice(QStringView pair, const QString& birza)
{
    return numbers::tryParse(GetCurrentBuyFromBalance(pair.toString(), birza)).value_or(0.0);
}

// The free amount and the amount in orders of a currency; none when either is empty or no number.
struct Holding
{
    double free = 0;
    double order = 0;
};
std::optional<Holding> holdingOf(const QString& currency)
{
    const std::optional<BalanceStore::Entry> entry = ViewBalanceStore.find(currency);
    if (!entry || entry->balance.isEmpty() || entry->order.isEmpty())
        return std::nullopt;
    const std::optional<double> free = numbers::tryParse(entry->balance);
    const std::optional<double> order = numbers::tryParse(entry->order);
    if (!free || !order)
        return std::nullopt;
    return Holding{*free, *order};
}

double roundTo8(double value)
{
    return numbers::parse(numbers::format(value, u"0.00000000"));
}

// The value in BTC of a holding of `currency` through the first of the exchange's pairs that links it to BTC with a
// price; 0 when none does.
double btcValue(const QString& currency, const Holding& holding, const QStringList& pairs, const QString& birza)
{
    const QString btcFirst = QStringLiteral("BTC/") + currency;
    const QString btcSecond = currency + QStringLiteral("/BTC");
    for (const QString& pair : pairs) {
        const bool inverse = pair.contains(btcFirst);
        if (!inverse && !pair.contains(btcSecond))
            continue;
        const QString priceText = GetCurrentBuyFromBalance(inverse ? btcFirst : btcSecond, birza);
        if (priceText.isEmpty())
            return 0;
        const double price = numbers::tryParse(priceText).value_or(0.0);
        // A price of 0 (or one that is no number) values nothing: the next pair may.
        if (price <= 0)
            continue;
        const double value =
            inverse ? holding.free / price + holding.order / price : holding.free * price + holding.order * price;
        return roundTo8(value);
    }
    return 0;
}

struct Total
{
    double value = 0;
    QString currency; // what the value counts: the chosen currency, or BTC where the exchange offers no conversion
};

// The BTC total converted into the chosen currency; none when a rate it needs is 0 (the label stays as it is).
std::optional<Total> convertTotal(double total, const QString& currency, const QString& birza)
{
    struct Choice
    {
        QStringView birza;
        QStringView currency;
        QStringView pair;    // the exchange's own price, when the conversion takes one
        bool usd = false;    // times the BTC dollar rate
        bool rouble = false; // times the rouble rate
    };
    static constexpr Choice Choices[] = {
        {u"EXMO", u"USDT", u"BTC/USDT"},  {u"EXMO", u"RUB", u"BTC/RUB"},
        {u"BINANCE", u"USD", {}, true},   {u"BINANCE", u"RUB", {}, true, true},
        {u"YOBIT", u"USD", u"BTC/USD"},   {u"YOBIT", u"RUR", u"BTC/RUR"},
        {u"HITBTC", u"USD", u"BTC/USDT"}, {u"HITBTC", u"RUB", u"BTC/USDT", false, true},
        {u"KUNA", u"USD", u"BTC/USD"},    {u"KUNA", u"RUB", u"BTC/RUB"},
    };
    const auto choice = std::find_if(std::begin(Choices), std::end(Choices),
                                     [&](const Choice& c) { return c.birza == birza && c.currency == currency; });
    if (choice == std::end(Choices))
        return Total{total, QStringLiteral("BTC")};
    double value = total;
    if (!choice->pair.isEmpty())
        value *= storedPrice(choice->pair, birza);
    if (choice->usd) {
        const double usd = btcUsdRate();
        if (usd == 0 && choice->rouble)
            return std::nullopt;
        value *= usd;
    }
    if (choice->rouble) {
        const double rub = rubRate();
        if (rub == 0)
            return std::nullopt;
        value *= rub;
    }
    return Total{value, currency};
}

// "MyBalanceViewComma_" + exchange as a count of decimals from 0 to 8; a text that is no whole number reads as 8.
int totalDecimals(const QString& birza)
{
    bool ok = false;
    const int decimals = coreSetting(conf::key::MyBalanceViewComma_.toString() + birza, u"8").trimmed().toInt(&ok);
    return ok ? std::clamp(decimals, 0, 8) : 8;
}

// The balances of a stopped bot, resent with SpeedDelay between tries; the last failed pass's text when they could
// not be read, empty when they were. An answer that does not read fails its pass like a failed request.
QString readBalancesWhileStopped(const QString& birza, const BalanceWait& wait)
{
    exchanges::PassOutcome last{true, {}, {}};
    exchanges::ResendLoop loop;
    int attempt = 0;
    // Until the exchange has answered a try, no answer ends the tries after UnreachableTries: the window counts
    // against the bound that holds.
    bool answered = false;
    const bool windowWaits = wait.attempt || wait.cancelled;
    loop.pass = [&] {
        ++attempt;
        if (wait.attempt)
            wait.attempt(attempt, answered ? CountRepeatAPI : std::min(UnreachableTries, CountRepeatAPI));
        // The window counts the tries: the requests beneath send nothing again that got no answer.
        std::optional<http::NoAnswerNotResent> oneTry;
        if (windowWaits)
            oneTry.emplace();
        last = exchanges::ownReadPass([&birza] { openorders::readBalancesOnce(birza); });
        return last;
    };
    loop.pause = http::Wait::SpeedDelay;
    // The loop may run on the window thread: its pauses keep the windows painting.
    loop.stop = http::processingEvents(wait.cancelled ? http::StopTest(wait.cancelled) : http::StopTest{});
    loop.counter = &CountErrorAPI;
    loop.resetOnGiveUp = true;
    // A window waits: its tries end when it says so, or when the exchange keeps giving no answer at all.
    bool cancelled = false;
    bool unreachable = false;
    // "Отмена" ends a request in flight and every pause beneath at once, not when the running try ends.
    std::optional<http::CancelScope> cancelScope;
    if (wait.cancelled)
        cancelScope.emplace(wait.cancelled);
    int noAnswer = 0; // tries in a row without any answer; lives as long as the loop that counts them
    if (windowWaits) {
        loop.onFailure = [&](const exchanges::PassOutcome&) {
            if (wait.cancelled && wait.cancelled()) {
                cancelled = true;
                return false;
            }
            const bool replied = http::lastRequestRepliedHere();
            answered = answered || replied;
            noAnswer = replied ? 0 : noAnswer + 1;
            // An exchange that took the request and stayed silent for a whole time-out would only do so again.
            if (noAnswer >= UnreachableTries || (!replied && http::lastRequestTimedOutHere())) {
                unreachable = true;
                return false;
            }
            if (attempt >= CountRepeatAPI)
                return false;
            cancelled = !http::pauseFor(http::Wait::SpeedDelay, loop.stop);
            return !cancelled;
        };
    }
    if (exchanges::resendApi(loop))
        return {};
    if (cancelled || (wait.cancelled && wait.cancelled())) {
        AddLog(QStringLiteral("Проверка баланса биржи %1 отменена"), {birza});
        return BalanceCheckCancelled.toString();
    }
    const QString failure = last.errorText.isEmpty() ? QStringLiteral("нет ответа") : last.errorText;
    if (unreachable) {
        AddLog(QStringLiteral("ОШИБКА! Биржа %1 не ответила ни на один из %2 запросов баланса подряд, общий баланс не "
                              "пересчитан"),
               {birza, QString::number(noAnswer)});
        startup::noteExchangeOutOfReach(failure);
    } else {
        AddLog(QStringLiteral("ОШИБКА! Баланс биржи %1 не получен после %2 попыток, общий баланс не пересчитан"),
               {birza, QString::number(CountRepeatAPI)});
    }
    return failure;
}

} // namespace

void InitBTCTickerURL()
{
    BTCTickerURL.set(hostAddress(conf::key::BTCTickerHost, conf::key::BTCTickerHostDefault, u"/ticker"));
}

QString RateListURL()
{
    return hostAddress(conf::key::RateListHost, conf::key::RateListHostDefault, u"/scripts/XML_daily.asp");
}

QString GetMyBalanceAll(const QString& currency, const QString& birza, const BalanceWait& wait)
{
    if (!BotRunning && ticker::dialectOf(birza)) {
        QString failure = readBalancesWhileStopped(birza, wait);
        if (!failure.isEmpty())
            return failure;
    }

    const QStringList currencies = ArrayCriptovaluta.get();
    const QStringList pairs = ArrayValutnayaPara.get();
    double total = 0;
    for (const QString& c : currencies) {
        const std::optional<Holding> holding = holdingOf(c);
        if (!holding || (holding->free == 0 && holding->order == 0))
            continue;
        if (c == u"BTC")
            total += holding->free + holding->order;
        else
            total += btcValue(c, *holding, pairs, birza);
    }

    const std::optional<Total> value = convertTotal(total, currency, birza);
    if (!value)
        return {};
    const int decimals = totalDecimals(birza);
    const QString pattern = decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0');
    // A figure alone does not say what it counts.
    const QString text = numbers::format(value->value, pattern) + u' ' + value->currency;
    MainStatus.write([&](MainStatusTexts& status) { status.lblMyBalanceAll = text; });
    return {};
}

void InitializationVirtualValPair(const QString& birza)
{
    const QStringList currencies = ArrayCriptovaluta.get();
    const QStringList pairs = ArrayValutnayaPara.get();
    QStringList list;
    const auto has = [&list](const QString& pair) { return list.contains(pair); };
    const auto add = [&list, &has](const QString& pair) {
        if (!has(pair))
            list.append(pair);
    };

    QStringList held;
    for (const QString& c : currencies) {
        const std::optional<BalanceStore::Entry> entry = ViewBalanceStore.find(c);
        if (entry && (entry->balance != u"0" || entry->order != u"0"))
            held.append(c);
    }

    for (qsizetype i = 0; i < held.size(); ++i) {
        const int percent = i == held.size() - 1 ? 100 : startup::percentOf(i, held.size());
        startup::showStep(birza, u"создание виртуальных пар", percent);
        startup::heartbeatAt(percent);
        const QString& a = held.at(i);
        for (const QString& b : held) {
            const QString pair = a + u'/' + b;
            if (b != a && pairs.contains(pair))
                add(pair);
        }
        // Every pair so far gets its first link to BTC among the exchange's pairs.
        const QStringList sofar = list;
        for (const QString& pair : sofar) {
            const qsizetype slash = pair.indexOf(u'/');
            const QString x = pair.left(slash);
            const QString y = pair.mid(slash + 1);
            const QStringList links = {x + QStringLiteral("/BTC"), y + QStringLiteral("/BTC"),
                                       QStringLiteral("BTC/") + x, QStringLiteral("BTC/") + y};
            const auto link = std::find_if(pairs.begin(), pairs.end(),
                                           [&](const QString& p) { return links.contains(p) && !has(p); });
            if (link != pairs.end())
                add(*link);
        }
    }

    for (const QString& pair : SLValutnayaParaTrade.get())
        add(pair);
    if (GetPumpEnabled(birza)) {
        for (const QString& pair : GetValPairPump(birza))
            add(pair);
    }

    if (birza == u"BINANCE") {
        const QString fee = conf::key::Fee_.toString() + birza;
        // Fees paid in BNB: the BNB price is needed to count them.
        if (activation::feeSetting(birza) == u"0" && coreSetting(fee + QStringLiteral("_Taker"), u"0") != u"0" &&
            coreSetting(fee + QStringLiteral("_Maker"), u"0") != u"0")
            add(QStringLiteral("BNB/BTC"));
    }

    const bool yobit = birza == u"YOBIT";
    if (yobit || birza == u"KUNA") {
        const QStringList bases =
            yobit ? QStringList{QStringLiteral("USD"), QStringLiteral("RUR"), QStringLiteral("BTC")}
                  : QStringList{QStringLiteral("BTC"), QStringLiteral("USD"), QStringLiteral("RUB")};
        for (const QString& c : currencies) {
            const std::optional<BalanceStore::Entry> entry = ViewBalanceStore.find(c);
            if (!entry || !entry->balance.contains(u'.'))
                continue;
            const QString& code = entry->currency;
            for (const QString& pair : pairs) {
                if (pair.size() != code.size() + 4)
                    continue;
                const bool linked = std::any_of(bases.begin(), bases.end(), [&](const QString& base) {
                    return pair.contains(code + u'/' + base) || pair.contains(base + u'/' + code);
                });
                if (linked)
                    add(pair);
            }
        }
        add(yobit ? QStringLiteral("BTC/RUR") : QStringLiteral("BTC/RUB"));
        add(QStringLiteral("BTC/USD"));
    }

    list.sort();
    SLVirtualValPair.set(list);
}

double GetBTCUSDPrice(const QString& answer)
{
    // {"USD":{"15m":..,"last":..,"buy":..,"sell":..,"symbol":"$"},...}: the dollar entry's "sell", bare or quoted.
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    const exchanges::json::Node* usd = root ? root->find(u"USD") : nullptr;
    const std::optional<QString> sell = usd ? usd->scalar(u"sell") : std::nullopt;
    if (const std::optional<double> price = sell ? numbers::tryParse(*sell) : std::nullopt)
        return *price;
    AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается посчитать цену покупки BTC в USD"));
    return 0.0;
}

namespace {

double rubUsdRate(http::RequestOutcome* outcome)
{
    http::GetCall call;
    call.url = RateListURL();
    call.routine = QStringLiteral("GetRUBUSDPrice");
    call.proxyUse = http::ProxyUse::Never;
    call.bodyInCp1251 = true;
    const QString answer = http::bodyOf(http::getWithResend(call), outcome);
    if (!outcome->ok())
        return 0;

    const auto failed = [] {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается разобрать XML файл с  текущей ценой покупки RUB в USD"));
        return 0.0;
    };
    const QString name = QStringLiteral("Доллар США");
    const qsizetype at = answer.indexOf(name);
    if (at < 0)
        return failed();
    // The end of the name element and the start of the value element.
    QString value = answer.mid(at + name.size() + 14);
    if (const qsizetype end = value.indexOf(u'<'); end >= 0)
        value.truncate(end);
    value.replace(u'.', u',');
    if (!value.contains(u','))
        return failed();
    const std::optional<double> rate = numbers::tryParse(value);
    return rate ? *rate : failed();
}

} // namespace

double GetRUBUSDPrice()
{
    http::RequestOutcome outcome;
    return rubUsdRate(&outcome);
}
