#include "exchanges/ExchangeClock.h"

#include "database/accessors/NonceReserve.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Signing.h"
#include "exchanges/Transport.h"
#include "exchanges/Yobit.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/views/UiBridge.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int ExitMaintenance = 1;

using PublicGet = QString (*)(const QString&, http::RequestOutcome*);

[[noreturn]] void notReadable(const QString& text, const std::string& what)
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

// Unix seconds as the wall time of UTC.
QString secondsText(qint64 seconds)
{
    return dateTimeText(core::fromNaiveMsecs(seconds * 1000));
}

// The same of a text; anything but a whole number throws.
QString unixSecondsText(const QString& text)
{
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok)
        notReadable(text, "integer value");
    return secondsText(seconds);
}

// The whole number of an answer's member, quoted or bare; an answer without one throws, naming the member.
qint64 wholeMember(const QString& answer, QStringView member)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    const std::optional<QString> text = root ? root->scalar(member) : std::nullopt;
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    if (!ok)
        notReadable(text.value_or(answer), "integer value of \"" + member.toString().toStdString() + '"');
    return value;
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

// Whether a failed answer (RequestErrorText) is the exchange's refusal of a nonce that did not fit its clock, read by
// the refusal's own members: Binance's "code" -1021 (a timestamp outside the recvWindow or ahead of the server's
// time), EXMO's 40009, Kuna's 2006 and 2007 or "tonce" in its message, YoBit's and HitBTC's "nonce" in their error
// text. The same words elsewhere in an answer say nothing. None for an exchange the program does not know.
std::optional<bool> clockRefused(const QString& exchange, const QString& errorText)
{
    const exchanges::Birza birza = exchanges::birzaOf(exchange);
    if (birza == exchanges::Birza::Unknown)
        return std::nullopt;
    if (errorText.isEmpty())
        return false;
    return exchanges::staleNonce(birza, exchanges::refusalOf(birza, errorText));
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

// Raises LastNonce to at least `floor`.
void raiseLastNonce(std::int64_t floor)
{
    std::int64_t last = LastNonce.load();
    while (last < floor && !LastNonce.compare_exchange_weak(last, floor)) {
    }
}

// The next nonce: the time's, or one above the last handed out.
std::int64_t takeNonce(std::int64_t wanted)
{
    std::int64_t last = LastNonce.load();
    std::int64_t next = 0;
    do {
        next = wanted > last ? wanted : last + 1;
    } while (!LastNonce.compare_exchange_weak(last, next));
    return next;
}

// YoBit takes a nonce only above the last one its key took, whenever that was: the nonces of every run are kept
// in the database, a block ahead of use, so that a new run (after an exit or a crash) goes on above them at once
// and a nonce costs a write only once a block.
constexpr std::int64_t NonceReserveBlock = 30;
// Seconds a nonce may run ahead of the exchange's clock: beyond them each signed request waits a second, so that
// the nonces follow the clock instead of running away from it. The stored nonces carry a relaunch over any lead, so
// the bound only keeps a lost store's refusals few (their climbs pass five minutes in four); at a minute, a relaunch
// after a few minutes of trading paused every request of its start.
constexpr std::int64_t NonceLeadAllowed = 300;

struct NonceReserve
{
    QString keyHash;
    bool loaded = false;   // read from the database for this key
    std::int64_t upTo = 0; // stored: no nonce above it is handed out before a new one is stored
    int refusalsInRow = 0; // nonce refusals since the last nonce the exchange did not refuse
};
Guarded<NonceReserve> yobitReserve;

std::int64_t yobitNonce(std::int64_t seconds, bool refused)
{
    const QString birza = QStringLiteral("YOBIT");
    const QString keyHash = nonceKeyHash(BirzaAPIKey.get());
    const std::int64_t next = yobitReserve.with([&](NonceReserve& r) {
        if (r.keyHash != keyHash)
            r = NonceReserve{keyHash};
        if (!r.loaded) {
            if (const std::optional<qint64> stored = GetNonceReserve(birza, keyHash)) {
                r.loaded = true;
                r.upTo = *stored;
                raiseLastNonce(*stored);
            }
        }
        // The key took a higher nonce than ours (another program, a database put back): the clock cannot tell by
        // how much, so each refusal in a row climbs twice as far as the one before, up to a day and a half.
        if (refused) {
            const std::int64_t climb = NonceReserveBlock << std::min(r.refusalsInRow, 12);
            ++r.refusalsInRow;
            raiseLastNonce(LastNonce.load() + climb);
        } else {
            r.refusalsInRow = 0;
        }
        const std::int64_t taken = takeNonce(seconds);
        if (r.loaded && taken > r.upTo) {
            r.upTo = taken + NonceReserveBlock;
            SetNonceReserve(birza, keyHash, r.upTo);
        }
        return taken;
    });
    if (next - seconds > NonceLeadAllowed)
        http::pauseFor(http::Wait::OneSecond);
    return next;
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

    if (exmoMaintenance(answer)) {
        const QString text = QStringLiteral("На бирже ведутся технические работы");
        RequestErrorText.set(text);
        RequestErrorURL.set(http::redactUrl(url));
        UiBridge& ui = uiBridge();
        if (ui.startupWindowVisible()) {
            ui.messageBox(text, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
            TerminateBot(ExitMaintenance);
        }
    }
    // A refusal ({"result":false,"error":...}) lists no trades.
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
    // {"serverTime":<milliseconds>}, cut to the whole second below.
    const qint64 msecs = wholeMember(readPublic(GetResponceToServerBINANCE, EP_BINANCE_time), u"serverTime");
    return secondsText(msecs / 1000);
}

QString GetTimeToServerYOBIT()
{
    // {"server_time":<seconds>,"pairs":{...}}.
    return secondsText(wholeMember(readPublic(GetResponceToServerYOBIT, EP_YOBIT_info), u"server_time"));
}

QString GetTimeToServerHITBTC()
{
    // The "timestamp" "yyyy-mm-ddThh:mm:ss.zzzZ" of the newest trade (the list's first), read by field, as
    // day.month.year and the time as received up to its fraction.
    const std::optional<exchanges::json::Node> trades =
        exchanges::json::parse(readPublic(GetResponceToServerHITBTC, EP_HITBTC_trades_btcusdt));
    const QString whole = trades && trades->isArray() && !trades->items.empty()
                              ? trades->items.front().scalar(u"timestamp").value_or(QString())
                              : QString();
    QString stamp = whole.section(u'.', 0, 0);
    if (stamp.endsWith(u'Z'))
        stamp.chop(1);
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
    // {"timestamp":<seconds>,"timestamp_miliseconds":<milliseconds>}.
    return secondsText(wholeMember(readPublic(GetResponceToServerKUNA, EP_KUNA_timestamp), u"timestamp"));
}

bool UpdateTimeBirza(const QString& birzaName)
{
    QString fresh;
    try {
        fresh = readExchangeTime(birzaName);
    } catch (const numbers::NumberFormatError&) {
        // A read the program's end cut brought no time: the clock stays as it was, nothing to report.
        if (ExitRequested.load())
            return false;
        throw;
    }
    if (fresh.isEmpty() && ExitRequested.load())
        return false;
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
    const std::optional<bool> clockRefusal = clockRefused(active, RequestErrorText.get());
    if (!clockRefusal)
        return {};

    // YoBit refuses a nonce that is not above its key's last, whatever the clock: a refusal raises its nonces instead.
    const bool yobit = active == u"YOBIT";
    QString text = timeText;
    if (text.isEmpty() || (*clockRefusal && !yobit)) {
        http::pauseFor(http::Wait::NonceResync);
        UpdateTimeBirza(active);
        text = TimeBirza.get();
    }
    const std::optional<core::DateTime> time = readDateTime(text);
    if (!time)
        notReadable(text, "date and time");
    const qint64 seconds = (core::toNaiveMsecs(*time) + 1) / 1000;
    if (yobit)
        return QString::number(yobitNonce(seconds, *clockRefusal));
    return QString::number(takeNonce(seconds * 1000));
}

namespace exchanges {

void forgetNonces()
{
    LastNonce = 0;
    yobitReserve.set({});
}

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
