/*
 * Places one sell order and hands the outcome back through orderId, as an id or as an error text.
 * An emulated run ends early with a recorded virtual order. Otherwise the quantity and price
 * become exchange-ready texts, a signed call goes out, and an answer that does not settle whether
 * the order exists leads to a look-up before the reply is judged. A failure that carries no HTTP
 * status and is not cleared up by the look-up is thrown as ManualSellError. The shared
 * RequestError values change along the way.
 */
#include "trading/commands/ManualSell.h"

#include "database/DatabaseError.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/ApiResend.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/ordercreate/OrderCreateLookup.h"
#include "trading/ordercreate/OrderIdStrings.h"

#include <optional>

using exchanges::Birza;

namespace {

// The precision look-ups name the fifth pump thread, whose band pair the accessor frame holds for the look-up.
const QString PrecisionThread = QStringLiteral("Pump400_500");

// Either separator marks a fraction, so "1,5" and "1.5" take the same branch in sellTexts.
bool hasPoint(const QString& text)
{
    return text.contains(u'.') || text.contains(u',');
}

void debugLine(const QString& reply)
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true")
        WriteLogHTML(QStringLiteral("GetOrderCreateEditSell - %1"), logstyle::Plain, {reply});
}

} // namespace

ManualSellError::ManualSellError(http::FailureKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

namespace trading {

SellTexts sellTexts(bool yobit, const QString& quantity, const QString& price, bool market, int stepDigits,
                    int tickDigits)
{
    SellTexts texts;
    if (yobit) {
        texts.quantity = numbers::format(numbers::parse(quantity), u"0.00000000");
        texts.price = market ? QStringLiteral("0") : price;
        return texts;
    }
    // Cutting before formatting keeps the rounding to eight decimals from raising the quantity:
    // with two step digits "0.999999999" is first cut to 0.99, where formatting it directly would
    // round it up to 1.00000000.
    const QString cut = hasPoint(quantity) ? numbers::cutDecimals(quantity, stepDigits) : quantity;
    // The second cut takes off the zeros that the format adds: with three step digits "0.12300000"
    // goes back to "0.123".
    texts.quantity = numbers::cutDecimals(numbers::format(numbers::parse(cut), u"0.00000000"), stepDigits);
    // A price without a fraction is filled up by hand: "5" with two tick digits becomes "5.00",
    // and with zero tick digits it stays "5", without a trailing point.
    if (market)
        texts.price = QStringLiteral("0");
    else if (hasPoint(price))
        texts.price = numbers::cutDecimals(price, tickDigits);
    else
        texts.price = tickDigits > 0 ? price + u'.' + QString(tickDigits, u'0') : price;
    return texts;
}

} // namespace trading

void GetOrderCreateEditSell(const QString& pair, const QString& quantity, const QString& price, QString& orderId,
                            bool market, const QString& birzaName)
{
    const Birza birza = exchanges::birzaOf(birzaName);
    if (birza == Birza::Unknown) {
        orderId = QStringLiteral("ОШИБКА! ") + RequestErrorText.get();
        return;
    }
    if (EmulationMode || PumpEmulationMode) {
        // Emulated orders are virtual on every exchange: nothing goes out.
        const QString id = GetGenerateOrderIDEmulyation(QString(), QStringLiteral("sell"));
        // The window books its row itself; the virtual order goes on record here, so the book answers for it. A
        // market sell is filled at once at the board's buy price.
        const EmulatedOrder order{id,
                                  pair,
                                  birzaName,
                                  QStringLiteral("sell"),
                                  market ? GetCurrentBuyBirza(pair, birzaName) : price,
                                  quantity,
                                  market,
                                  !EmulationMode.load()};
        // The order is recorded before its id is handed out; if the record fails, the caller gets
        // an error text instead of an id the book does not know.
        if (!RecordEmulatedOrderAlone(order, {.tag = functionTag(u"GetOrderCreateEditSell")})) {
            orderId = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД об ордере ") + id;
            return;
        }
        orderId = id;
        RequestError = false;
        return;
    }

    const bool yobit = birza == Birza::Yobit;
    trading::SellTexts texts;
    try {
        // YoBit's texts use neither digit count, so the two limit look-ups are skipped for it.
        texts = trading::sellTexts(yobit, quantity, price, market,
                                   yobit ? 0 : GetLimitsStepSize(pair, birzaName, PrecisionThread),
                                   yobit ? 0 : GetLimitsTickSizePump(pair, birzaName, PrecisionThread));
    } catch (const numbers::NumberFormatError& error) {
        throw ManualSellError(http::FailureKind::Other, QString::fromUtf8(error.what()));
    }
    // YoBit's market sell is a limit sell at rate "0".
    exchanges::OrderFields order{exchanges::exchangeSymbol(birza, pair),
                                 market && !yobit ? QStringLiteral("market_sell") : QStringLiteral("sell"),
                                 texts.quantity,
                                 texts.price,
                                 {}};
    // Read once outside prepare, so each run of prepare signs with the same account.
    const exchanges::Credentials account = exchanges::activeCredentials();

    // Declared outside the lambdas because prepare fills it and reportUrl later reads its
    // errorUrl; prepare must therefore have run before reportUrl is asked for most exchanges.
    std::optional<exchanges::OrderRequest> built;
    exchanges::SignedCall call;
    call.routine = QStringLiteral("GetOrderCreateEditSell");
    call.method = exchanges::Method::Post;
    call.checkOnline = false;
    call.statusText = yobit ? exchanges::StatusText::Message : exchanges::StatusText::MessageAndBody;
    // The nonce is drawn inside the lambda, so each preparation signs with a newly requested one,
    // and built is replaced to match.
    call.prepare = [&] {
        order.nonce = GetNonceBirza(TimeBirza.get());
        built = exchanges::orderRequest(birza, order, account);
        return built->request;
    };
    // Exmo's report address names the type "sell" even for a market order. The change is made on a
    // copy, so the order that prepare signs keeps "market_sell". Hitbtc reports no address.
    call.reportUrl = [&](const signing::SignedRequest&) {
        if (birza == Birza::Exmo) {
            exchanges::OrderFields asSell = order;
            asSell.type = QStringLiteral("sell");
            return exchanges::exmoOrderErrorUrl(asSell);
        }
        return birza == Birza::Hitbtc ? QString() : built->errorUrl;
    };
    // Taken before the call, so the start time given to the look-up does not lie after the
    // placement.
    const QString since = TimeBirza.get();
    const http::RequestOutcome outcome = exchanges::sendSigned(call);

    // An answer that leaves the order's fate unknown: the order is looked up before anything is raised or resent.
    const bool unknownFate =
        outcome.ok() ? !exchanges::placementRefused(birza, outcome.body) &&
                           !(exchanges::placementAccepted(birza, outcome.body) &&
                             !exchanges::placedIds(birza, outcome.body).orderId.trimmed().isEmpty())
                     : (outcome.failure == http::FailureKind::HttpStatus ? outcome.status >= 500 : outcome.connected);
    // The fate is unknown for a successful answer that is neither a refusal nor an acceptance with
    // an order id, for a server status from 500 up, and for a failure after the connection stood.
    // A status 400 or a connection that never came about is settled: 502 leads to the look-up, 400
    // does not.
    if (unknownFate) {
        const ordercreate::SentOrder sent{birzaName, pair, QStringLiteral("sell"), texts.quantity, texts.price,
                                          !market,   since};
        const ordercreate::LookUp found = ordercreate::lookUpOrder(sent);
        if (found.result == ordercreate::LookUp::Result::Found) {
            RequestError = false;
            ordercreate::foundLaterLine(sent, QStringLiteral("sell"), found.orderId);
            if (!found.clientId.isEmpty())
                OrderIDSTRINGAddORDel(found.orderId, found.clientId, pair, QStringLiteral("sell"), birzaName,
                                      QStringLiteral("add"));
            orderId = found.orderId;
            return;
        }
        // orderId carries the error text either way, but the flag is raised only when the look-up
        // established that the order is absent. An unanswered look-up lowers it, because the order
        // may still stand on the exchange.
        if (outcome.ok()) {
            RequestError = found.result == ordercreate::LookUp::Result::NotFound;
            orderId = QStringLiteral("ОШИБКА! ") + outcome.body;
            return;
        }
        // Not found: the failure stands as it came; unanswered: the window hears of it and nothing is resent.
        RequestError = true;
        // Written again from outcome, so the shared state describes the failed sale whatever the
        // look-up left there.
        RequestErrorText.set(outcome.errorText);
        RequestErrorURL.set(outcome.errorUrl);
    }

    QString reply;
    if (outcome.ok()) {
        reply = outcome.body;
        if (birza == Birza::Exmo || birza == Birza::Binance || yobit)
            RequestErrorPump = false;
        if (yobit)
            http::pauseFor(http::Wait::PauseApi);
        else if (birza == Birza::Kuna)
            http::pauseFor(http::Wait::SpeedDelay);
    } else if (outcome.failure != http::FailureKind::HttpStatus) {
        // orderId keeps the caller's value on this path; the exception alone carries the failure.
        throw ManualSellError(outcome.failure, outcome.errorText);
    } else if (birza == Birza::Binance &&
               exchanges::refusalOf(outcome.errorText).words.startsWith(u"Rest API trading is not enabled")) {
        AddLog(QStringLiteral("ОШИБКА API! На API биржи ведутся технические работы"));
        orderId = QStringLiteral("ОШИБКА! ") + outcome.errorText;
        return;
    } else if (exchanges::refusedForFunds(birza, outcome.errorText)) {
        // Missing funds are not counted as a request error. The substitute reply serves the debug
        // line; outcome is still not ok, so the next check ends the sale with the exchange's own
        // error text.
        RequestError = false;
        reply = QStringLiteral("insufficient balance");
    }
    debugLine(reply);

    if (!outcome.ok() || !exchanges::placementAccepted(birza, reply)) {
        orderId = QStringLiteral("ОШИБКА! ") + outcome.errorText;
        return;
    }
    const exchanges::PlacedIds ids = exchanges::placedIds(birza, reply);
    if (ids.orderId.isEmpty()) {
        // An accepted answer without the id key cannot be stored as the order's id.
        orderId = QStringLiteral("ОШИБКА! ") + reply;
        return;
    }
    // The exchange's second id, where the answer has one, is stored under the order id before that
    // id reaches the caller.
    if (!ids.clientId.isEmpty())
        OrderIDSTRINGAddORDel(ids.orderId, ids.clientId, pair, QStringLiteral("sell"), birzaName,
                              QStringLiteral("add"));
    orderId = ids.orderId;
}
