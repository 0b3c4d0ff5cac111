#include "exchanges/ExchangeClock.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Signing.h"
#include "exchanges/Transport.h"
#include "exchanges/Yobit.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/views/UiBridge.h"

#include <optional>

namespace {

constexpr int ExitMaintenance = 1;

using PublicGet = QString (*)(const QString&, http::RequestOutcome*);

[[noreturn]] void notReadable(const QString& text, const char* what)
{
    throw numbers::NumberFormatError("'" + text.toStdString() + "' is not a valid " + what);
}

QString dateTimeText(const core::DateTime& value)
{
    return QString::fromStdString(core::formatDateTime(value));
}

std::optional<core::DateTime> readDateTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return core::parseDateTime(text.toStdString());
}

// Unix seconds as the wall time of UTC; anything but a whole number throws.
QString unixSecondsText(const QString& text)
{
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok)
        notReadable(text, "integer value");
    return dateTimeText(core::fromNaiveMsecs(seconds * 1000));
}

// The body of a public GET, its failures resent through the API resend loop; "" once the loop gives up.
QString readPublic(PublicGet get, const Guarded<QString>& endpoint)
{
    const QString url = endpoint.get();
    QString body;
    exchanges::resendApi(exchanges::readingLoop([&] {
        http::RequestOutcome outcome;
        body = get(url, &outcome);
        return exchanges::PassOutcome{outcome.ok(), outcome.errorText, outcome.errorUrl};
    }));
    return body;
}

// The text after the first `from` up to the first `to` after it (to the end when `to` is absent).
QString between(const QString& text, QStringView from, QStringView to)
{
    const qsizetype start = text.indexOf(from);
    const QString rest = start < 0 ? text : text.mid(start + from.size());
    const qsizetype end = rest.indexOf(to);
    return end < 0 ? rest : rest.left(end);
}

// The "date" member of the first trade in the pair's list of an EXMO trades answer (the newest comes first), wherever
// the trade has it; none when the answer holds no such trade.
std::optional<QString> newestTradeDate(const QString& answer, QStringView pair)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    const exchanges::json::Node* trades = root ? root->find(pair) : nullptr;
    if (!trades || !trades->isArray() || trades->items.empty())
        return std::nullopt;
    return trades->items.front().scalar(u"date");
}

// The word in RequestErrorText by which each exchange says that a nonce did not fit its clock.
std::optional<QStringView> clockErrorWord(const QString& exchange)
{
    if (exchange == u"EXMO")
        return u"The nonce parameter is less or equal than what was used before";
    if (exchange == u"BINANCE")
        return u"Timestamp for this request is outside of the recvWindow";
    if (exchange == u"YOBIT" || exchange == u"HITBTC")
        return u"nonce";
    if (exchange == u"KUNA")
        return u"tonce";
    return std::nullopt;
}

QString readExchangeTime(const QString& exchange)
{
    if (exchange == u"EXMO")
        return GetTimeToServerEXMO();
    if (exchange == u"BINANCE")
        return GetTimeToServerBINANCE();
    if (exchange == u"YOBIT")
        return GetTimeToServerYOBIT();
    if (exchange == u"HITBTC")
        return GetTimeToServerHITBTC();
    if (exchange == u"KUNA")
        return GetTimeToServerKUNA();
    return {};
}

} // namespace

QString GetTimeToServerEXMO()
{
    const QString signedText = QStringLiteral("pair=BTC_USDT");
    const QString url = EP_EXMO_trades.get() + QStringLiteral("/?") + signedText;
    exchanges::SignedCall call;
    call.routine = QStringLiteral("GetTimeToServerEXMO");
    call.prepare = [&] {
        return signing::SignedRequest{url, {}, signing::exmoLines(BirzaAPIKey.get(), BirzaAPISecret.get(), signedText)};
    };
    call.stop = http::stopWhenBotStops(true);
    const http::RequestOutcome outcome = exchanges::sendSigned(call);
    const QString answer = outcome.ok() ? outcome.body : QString();

    if (answer.contains(u"work in progress")) {
        const QString text = QStringLiteral("На бирже ведутся технические работы");
        RequestErrorText.set(text);
        RequestErrorURL.set(http::redactUrl(url));
        UiBridge& ui = uiBridge();
        if (ui.startupWindowVisible()) {
            ui.messageBox(text, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
            TerminateBot(ExitMaintenance);
        }
    }
    if (answer.isEmpty() || answer.contains(u"error"))
        return {};
    const std::optional<QString> date = newestTradeDate(answer, u"BTC_USDT");
    if (!date)
        return {};
    try {
        return unixSecondsText(*date);
    } catch (const numbers::NumberFormatError&) {
        return {};
    }
}

QString GetTimeToServerBINANCE()
{
    // {"serverTime":<milliseconds>}: the closing brace and the milliseconds dropped.
    const QString body = readPublic(GetResponceToServerBINANCE, EP_BINANCE_time);
    QString value = body.mid(body.indexOf(u':') + 1);
    value.chop(1);
    value.chop(3);
    return unixSecondsText(value);
}

QString GetTimeToServerYOBIT()
{
    // {"server_time":<seconds>,"pairs":{...}}, read by member name.
    const std::optional<exchanges::json::Node> root =
        exchanges::json::parse(readPublic(GetResponceToServerYOBIT, EP_YOBIT_info));
    return unixSecondsText(root ? root->scalar(u"server_time").value_or(QString()) : QString());
}

QString GetTimeToServerHITBTC()
{
    // "yyyy-mm-ddThh:mm:ss.zzzZ" of the newest trade, as day.month.year and the time as received.
    const QString stamp =
        between(readPublic(GetResponceToServerHITBTC, EP_HITBTC_trades_btcusdt), u"\"timestamp\":\"", u".");
    const QStringList parts = stamp.split(u'T');
    const QStringList date = parts.value(0).split(u'-');
    if (parts.size() != 2 || date.size() != 3)
        notReadable(stamp, "date and time");
    const QString text = date[2] + u'.' + date[1] + u'.' + date[0] + u' ' + parts[1];
    if (!readDateTime(text))
        notReadable(stamp, "date and time");
    return text;
}

QString GetTimeToServerKUNA()
{
    return unixSecondsText(between(readPublic(GetResponceToServerKUNA, EP_KUNA_timestamp), u":", u","));
}

bool UpdateTimeBirza(const QString& birzaName)
{
    const QString fresh = readExchangeTime(birzaName);
    return TimeBirzaClock.with([&](TimeBirzaPoint& point) {
        const std::optional<core::DateTime> previous = readDateTime(TimeBirza.get());
        TimeBirza.set(fresh);
        const std::optional<core::DateTime> now = readDateTime(fresh);
        const bool later = now && (!previous || core::toNaiveMsecs(*now) > core::toNaiveMsecs(*previous));
        if (!later && (BotRunning || !now))
            return false;
        point = TimeBirzaPoint{*now, 0};
        return true;
    });
}

QString GetNonceBirza(const QString& timeText)
{
    const QString active = ActiveBirzaName.with([](QString& name) {
        if (name.isEmpty())
            name = QStringLiteral("BINANCE");
        return name;
    });
    const std::optional<QStringView> clockWord = clockErrorWord(active);
    if (!clockWord)
        return {};

    QString text = timeText;
    if (text.isEmpty() || RequestErrorText.get().contains(*clockWord)) {
        http::pauseFor(http::Wait::NonceResync);
        UpdateTimeBirza(active);
        text = TimeBirza.get();
    }
    const std::optional<core::DateTime> time = readDateTime(text);
    if (!time)
        notReadable(text, "date and time");
    const qint64 seconds = (core::toNaiveMsecs(*time) + 1) / 1000;
    const qint64 wanted = active == u"YOBIT" ? seconds : seconds * 1000;

    std::int64_t last = LastNonce.load();
    std::int64_t next = 0;
    do {
        next = wanted > last ? wanted : last + 1;
    } while (!LastNonce.compare_exchange_weak(last, next));
    return QString::number(next);
}

namespace exchanges {

QString advanceTimeBirza()
{
    return TimeBirzaClock.with([](TimeBirzaPoint& point) {
        if (TimeBirza.get().isEmpty())
            return QString();
        const QString text =
            dateTimeText(core::fromNaiveMsecs(core::toNaiveMsecs(point.TimeBirzaSync) + point.TimeBirzaSeconds * 1000));
        TimeBirza.set(text);
        ++point.TimeBirzaSeconds;
        return text;
    });
}

} // namespace exchanges
