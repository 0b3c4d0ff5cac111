/*
 * Asks an exchange what became of one order, or for a pair's recent trades, and reduces the
 * answers to an order's fate. Small builders turn each exchange's parameters into a PrivateRequest
 * that signs itself once a nonce is known; orderTrade and userTrade pick the builder, send the
 * request and return the answer together with its pass. GetOrderTrade and GetUserTrade deliver
 * those results, while GetOrderFate goes on to interpret them. EXMO and Kuna need two reads in a
 * fixed order, the open-order list first and the trades second. Ids known to the virtual order
 * book are answered from it before a request is built. The mode's error flag is shared state that
 * a later step overwrites, so the last step on each path decides it.
 */
#include "exchanges/orders/OrderStatus.h"

#include "database/accessors/OrderLookupAccessors.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/PrivateRequest.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/Globals.h"

#include <QtCore/qurl.h>

#include <functional>
#include <optional>

using exchanges::Birza;
using exchanges::Method;
using exchanges::OrderFate;
using exchanges::PrivateRequest;

namespace {

// Percent-encoding yields ASCII only, so the Latin-1 conversion loses nothing. A client id "a&b"
// becomes "a%26b" and cannot start a second query parameter.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The mode's flag after a request; the main mode's ManualError follows it.
void setFlag(bool pump, bool failed)
{
    exchanges::requestErrorState(pump).flag = failed;
    if (!pump)
        ManualError = failed;
}

// `parameters` follows the nonce directly, so it must be empty or begin with "&": nonce 5 and
// "&order_id=7" give "nonce=5&order_id=7". The endpoint is captured by reference and must outlive
// the request; the callers pass the EP_ globals, and a temporary here would dangle.
PrivateRequest exmoRequest(const QString& routine, const Guarded<QString>& endpoint, const QString& parameters)
{
    PrivateRequest request;
    request.routine = routine;
    request.method = Method::Post;
    // The credentials are copied once, outside the lambda, so each build of this request signs
    // with the same account even if the active one changes in between.
    const exchanges::Credentials account = exchanges::activeCredentials();
    request.build = [&endpoint, parameters, account](const QString& nonce) {
        return exchanges::exmoForm(endpoint.get(), QStringLiteral("nonce=") + nonce + parameters, account);
    };
    // The reported address is made from the body that was built, so it shows the nonce that was
    // really used.
    request.reportUrl = [&endpoint](const signing::SignedRequest& built, const QString&) {
        return endpoint.get() + QStringLiteral("/?") + QString::fromUtf8(built.body);
    };
    return request;
}

// YoBit's form: `before` + the nonce + `after`; the error address joins the form to the address with `joint`.
PrivateRequest yobitRequest(const QString& routine, const QString& before, const QString& after, const QString& joint)
{
    PrivateRequest request;
    request.routine = routine;
    request.method = Method::Post;
    const exchanges::Credentials account = exchanges::activeCredentials();
    // `before` has to end in "nonce=" and a non-empty `after` has to begin with "&", since the
    // three pieces are joined without separators: "method=OrderInfo&nonce=", 5 and "&order_id=7"
    // give "method=OrderInfo&nonce=5&order_id=7".
    request.build = [before, after, account](const QString& nonce) {
        return exchanges::yobitForm(before + nonce + after, account);
    };
    request.reportUrl = [joint](const signing::SignedRequest& built, const QString&) {
        return EP_YOBIT_tapi.get() + joint + QString::fromUtf8(built.body);
    };
    return request;
}

// Binance's signed GET: the query is `before` + the nonce + `after`.
PrivateRequest binanceRequest(const QString& routine, const Guarded<QString>& endpoint, const QString& before,
                              const QString& after)
{
    PrivateRequest request;
    request.routine = routine;
    const exchanges::Credentials account = exchanges::activeCredentials();
    // The nonce serves as the timestamp's value, because both callers end `before` with
    // "timestamp=". The endpoint is held by reference here too and must outlive the request.
    request.build = [&endpoint, before, after, account](const QString& nonce) {
        return signing::binanceGet(endpoint.get(), before + nonce + after, account.key, account.secret);
    };
    return request;
}

// HitBTC's GET of its order history: "?" + `query` (HitBTC knows no nonce).
PrivateRequest hitbtcHistory(const QString& routine, const QString& query)
{
    PrivateRequest request;
    request.routine = routine;
    const exchanges::Credentials account = exchanges::activeCredentials();
    // The nonce parameter is left unnamed, so a rebuilt request carries the same query as the
    // first one.
    request.build = [query, account](const QString&) {
        return exchanges::hitbtcSigned(EP_HITBTC_history_order.get() + u'?' + query, account);
    };
    return request;
}

QString recvWindowPart()
{
    return QStringLiteral("&recvWindow=") + exchanges::activeCredentials().recvWindow;
}

} // namespace

namespace {

// Declared ahead because orderTrade's Kuna branch calls it. The default for `throughStop` stands
// here, so the definition below must not repeat it.
exchanges::AnswerAndOutcome userTrade(const QString& pair, const QString& birzaName, bool throughStop = false);

// The virtual book is tried first, then a request is chosen per exchange and sent once at the end.
// Kuna, an unknown exchange and a HitBTC order without a client id return from inside the switch
// and never reach that send.
exchanges::AnswerAndOutcome orderTrade(const QString& orderId, const QString& pair, const QString& birzaName, bool pump,
                                       bool throughStop)
{
    const Birza birza = exchanges::birzaOf(birzaName);
    // A virtual order is answered by the book, also after emulation was turned off: the exchange never saw it.
    // An emulation id the book does not hold stays "Emulyation"; a real order is asked as usual.
    const std::optional<QString> booked = virtualorders::bookedStatus(orderId);
    if (booked || ((EmulationMode || PumpEmulationMode) && virtualorders::isVirtualId(orderId))) {
        // The text and address are emptied along with the flag, so an earlier request's error is
        // not taken for this answer's.
        const exchanges::RequestErrorState state = exchanges::requestErrorState(pump);
        state.text.set({});
        state.url.set({});
        setFlag(pump, false);
        if (!booked)
            return {QStringLiteral("Emulyation")};
        // For Kuna the book's answer goes through the same reduction as a real trade history, so
        // callers read one shape in both cases.
        return {birza == Birza::Kuna ? GetSummVolumeOrder(*booked, orderId) : *booked};
    }

    const QString routine = QStringLiteral("GetOrderTrade");
    const QString symbol = exchanges::exchangeSymbol(birza, pair);
    PrivateRequest request;
    switch (birza) {
    case Birza::Exmo:
        request = exmoRequest(routine, EP_EXMO_order_trades, QStringLiteral("&order_id=") + orderId);
        break;
    case Birza::Binance:
        // The nonce goes between the two pieces: "timestamp=", 5, then "&orderId=7&symbol=" with
        // the symbol and the receive window.
        request = binanceRequest(routine, EP_BINANCE_order, QStringLiteral("timestamp="),
                                 QStringLiteral("&orderId=") + orderId + QStringLiteral("&symbol=") + symbol +
                                     recvWindowPart());
        break;
    case Birza::Yobit:
        request = yobitRequest(routine, QStringLiteral("method=OrderInfo&nonce="),
                               QStringLiteral("&order_id=") + orderId, QStringLiteral("/?"));
        break;
    case Birza::Hitbtc: {
        const QString clientId = GetOrderIDSTRING(pair, orderId, birzaName);
        // An empty id would ask for the history of every order of the pair.
        if (clientId == u"null" || clientId.isEmpty()) {
            // Having nothing to ask is not a failure: the flag is cleared and the result stays
            // empty. The text "null" from the lookup counts as no id, just like an empty one.
            setFlag(pump, false);
            return {};
        }
        request = hitbtcHistory(routine, QStringLiteral("symbol=") + symbol + QStringLiteral("&client_order_id=") +
                                             encoded(clientId));
        break;
    }
    case Birza::Kuna: {
        // Kuna's answer is derived from the pair's whole trade history, so this branch sends its
        // request through userTrade and returns without using `request`.
        const exchanges::AnswerAndOutcome history = userTrade(pair, birzaName, throughStop);
        if (!pump)
            ManualError = !history.pass.ok;
        // There are no trades to sum in an empty or error answer. The history's own pass goes back
        // with the empty text, so a failed read stays distinguishable from an order without
        // trades.
        if (history.answer.isEmpty() || history.answer.contains(u"ОШИБКА!"))
            return {QString(), history.pass};
        return {GetSummVolumeOrder(history.answer, orderId), history.pass};
    }
    case Birza::Unknown:
        return {};
    }

    // Set once after the switch, so a builder need not know the mode or whether Stop is to be
    // passed.
    request.pump = pump;
    request.throughStop = throughStop;
    const exchanges::PrivateAnswer sent = exchanges::sendPrivate(request);
    const http::RequestOutcome& reply = sent.outcome;
    if (reply.ok()) {
        // The body goes back unparsed. An error object that arrives in an ok reply, such as EXMO's
        // 50304, therefore counts as an answer here and is left to the readers.
        setFlag(pump, false);
        return {reply.body};
    }
    const exchanges::PassOutcome failed{false, reply.errorText, sent.reportUrl};
    // Only an HTTP status failure carries the exchange's own verdict; a broken connection says
    // nothing about the order. When Binance does not know the order, the pass is ok but keeps the
    // error text and address, and the answer begins with "ОШИБКА! ". Other failures fall through
    // and set the flag.
    if (birza == Birza::Binance && reply.failure == http::FailureKind::HttpStatus &&
        orderUnknownToExchange(birza, reply.errorText)) {
        setFlag(pump, false);
        return {QStringLiteral("ОШИБКА! ") + reply.errorText, {true, failed.errorText, failed.errorUrl}};
    }
    setFlag(pump, true);
    return {QString(), failed};
}

// Builds the pair's history request, sends it and adds the virtual orders' fills to the body. It
// calls setFlag nowhere, so callers that need the mode's flag or ManualError to follow this read
// set them from the returned pass.
exchanges::AnswerAndOutcome userTrade(const QString& pair, const QString& birzaName, bool throughStop)
{
    const Birza birza = exchanges::birzaOf(birzaName);
    const QString routine = QStringLiteral("GetUserTrade");
    const QString symbol = exchanges::exchangeSymbol(birza, pair);
    PrivateRequest request;
    std::optional<http::Wait> pause;
    switch (birza) {
    case Birza::Exmo:
        request = exmoRequest(routine, EP_EXMO_user_trades,
                              QStringLiteral("&pair=") + symbol + QStringLiteral("&offset=0&limit=50"));
        break;
    case Birza::Binance:
        request = binanceRequest(routine, EP_BINANCE_allOrders, QStringLiteral("timestamp="),
                                 QStringLiteral("&symbol=") + symbol + recvWindowPart());
        pause = http::Wait::PauseApi;
        break;
    case Birza::Yobit:
        request = yobitRequest(routine, QStringLiteral("method=TradeHistory&count=100&nonce="),
                               QStringLiteral("&pair=") + symbol, QStringLiteral("?"));
        pause = http::Wait::PauseApi;
        break;
    case Birza::Hitbtc:
        request = hitbtcHistory(routine, QStringLiteral("symbol=") + symbol + QStringLiteral("&limit=100"));
        break;
    case Birza::Kuna: {
        request.routine = routine;
        const exchanges::Credentials account = exchanges::activeCredentials();
        request.build = [symbol, account](const QString& nonce) {
            // The path is passed apart from the full address, so the two must be changed together.
            return signing::kuna(u"GET", EP_KUNA_trades_my.get(), u"/trades/my",
                                 signing::kunaQuery(account.key, QStringLiteral("&market=") + symbol, nonce),
                                 account.secret);
        };
        pause = http::Wait::SpeedDelay;
        break;
    }
    case Birza::Unknown:
        return {};
    }

    request.throughStop = throughStop;
    const exchanges::PrivateAnswer sent = exchanges::sendPrivate(request);
    // A failure returns before the pause and before virtual fills are added, so the answer is
    // empty rather than a history holding virtual fills alone.
    if (!sent.outcome.ok())
        return {QString(), {false, sent.outcome.errorText, sent.reportUrl}};
    // The pause follows an ok reply only; EXMO and HitBTC leave it unset and go straight on.
    if (pause)
        http::pauseFor(*pause);
    return {virtualorders::withVirtualHistory(birzaName, pair, sent.outcome.body)};
}

} // namespace

QString GetOrderTrade(const QString& orderId, const QString& pair, const QString& birzaName, bool pump,
                      exchanges::PassOutcome* outcome, bool throughStop)
{
    return orderTrade(orderId, pair, birzaName, pump, throughStop).deliver(outcome);
}

bool exmoNoTradesYet(const QString& answer)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    const std::optional<QString> error = root ? root->scalar(u"error") : std::nullopt;
    // `error` holds a value only when the answer parsed, which makes reading `root` here valid.
    // Both members must agree: result false with "Error 50304: Order was not found" gives true,
    // the same text without a result gives false. The colon in the prefix keeps a longer number
    // such as 503041 from matching.
    return error && root->scalar(u"result").value_or(QString()) == u"false" &&
           (error->startsWith(u"Error 50304:") || error->startsWith(u"50304:"));
}

QString GetUserTrade(const QString& pair, const QString& birzaName, exchanges::PassOutcome* outcome)
{
    return userTrade(pair, birzaName).deliver(outcome);
}

namespace {

// The fate that an order's state comes to: a part traded before a cancel or expiry stays booked by the fill checks.
OrderFate fateOf(exchanges::OrderState state)
{
    using exchanges::OrderState;
    // PartlyFilled comes to Open because the rest of the order is still on the book. The switch
    // has no default, so a new state without a case of its own ends as Unknown.
    switch (state) {
    case OrderState::Open:
    case OrderState::PartlyFilled:
        return OrderFate::Open;
    case OrderState::Filled:
        return OrderFate::Filled;
    case OrderState::Cancelled:
    case OrderState::Expired:
    case OrderState::Rejected:
        return OrderFate::Cancelled;
    case OrderState::Unknown:
        break;
    }
    return OrderFate::Unknown;
}

// Whether EXMO's open-order answer lists the order in any pair; none for an error answer or one that is no list.
std::optional<bool> exmoListsOrder(const QString& answer, const QString& orderId)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root)
        return std::nullopt;
    // An empty array means no open orders, which is a definite "not listed". A non-empty array is
    // not the expected shape and gives none at the next check.
    if (root->isArray() && root->items.empty())
        return false;
    if (!root->isObject() || root->find(u"error") || root->find(u"result"))
        return std::nullopt;
    // Each member is a pair with its list of orders, as in {"BTC_USD":[{"order_id":"7"}]}. An
    // order without an "order_id" never matches, and a member that is no list, met before a match,
    // makes the whole answer unreadable rather than "not listed".
    for (const exchanges::json::Member& pair : root->members) {
        if (!pair.value.isArray())
            return std::nullopt;
        for (const exchanges::json::Node& order : pair.value.items)
            if (order.scalar(u"order_id") == orderId)
                return true;
    }
    return false;
}

// Lets a caller treat an answer it could not read like a failed request, even when the request
// itself went through.
exchanges::AnswerAndOutcome failedRead(bool pump, const QString& errorText, const QString& url)
{
    setFlag(pump, true);
    return {QString(), {false, errorText, url}};
}

// Whether the open-order list that `request` reads lists the order (`lists` reads its answer); none after a failed
// request or an answer that is no list, with the pass failed.
std::optional<bool> listedOnBook(PrivateRequest request, bool pump, exchanges::PassOutcome& pass,
                                 const std::function<std::optional<bool>(const QString&)>& lists)
{
    request.pump = pump;
    const exchanges::PrivateAnswer sent = exchanges::sendPrivate(request);
    const std::optional<bool> listed = sent.outcome.ok() ? lists(sent.outcome.body) : std::optional<bool>();
    // An ok reply that is no list becomes the error text itself, so the caller can see what came
    // back. "Not listed" leaves the flag alone, because the caller's second read settles it;
    // "listed" ends the question, so the flag is cleared here. `pass` is written on failure only
    // and must come in as ok.
    if (!listed)
        pass = failedRead(pump, sent.outcome.ok() ? sent.outcome.body : sent.outcome.errorText, sent.reportUrl).pass;
    else if (*listed)
        setFlag(pump, false);
    return listed;
}

// EXMO's order_trades answers alike for an open order without trades and for a cancelled one: the open-order list
// must say first whether the order is still on the book.
OrderFate exmoFate(const QString& orderId, const QString& pair, bool pump, exchanges::PassOutcome& pass)
{
    const std::optional<bool> listed =
        listedOnBook(exmoRequest(QStringLiteral("GetUserOpenOrdersEXMO"), EP_EXMO_user_open_orders, {}), pump, pass,
                     [&](const QString& answer) { return exmoListsOrder(answer, orderId); });
    if (!listed)
        return OrderFate::Unknown;
    if (*listed)
        return OrderFate::Open;
    // Reached only when the order is off the book. The second read's pass replaces the first, so
    // the outcome describes the request that decided the fate.
    const exchanges::AnswerAndOutcome trades = orderTrade(orderId, pair, QStringLiteral("EXMO"), pump, false);
    pass = trades.pass;
    if (!pass.ok)
        return OrderFate::Unknown;
    if (exchanges::orderStateOf(u"EXMO", trades.answer, orderId) == exchanges::OrderState::Filled)
        return OrderFate::Filled;
    // Off the book and without trades means cancelled. Any other answer stays Unknown, so an
    // unexpected error is not taken for a cancel.
    return exmoNoTradesYet(trades.answer) ? OrderFate::Cancelled : OrderFate::Unknown;
}

// Whether Kuna's open-order answer (a list of order objects) lists the order by its "id"; none for an answer that
// is no list.
std::optional<bool> kunaListsOrder(const QString& answer, const QString& orderId)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root || !root->isArray())
        return std::nullopt;
    // Open orders name themselves by "id", while trades refer to the order by "order_id", as
    // kunaFate reads them. An empty list gives false, not none.
    for (const exchanges::json::Node& order : root->items)
        if (order.scalar(u"id") == orderId)
            return true;
    return false;
}

// Kuna keeps no record of an ended order: as on EXMO, its open-order list says whether the order is still on the
// book, and its trades whether it left the book traded (any trade of it: filled) or not (cancelled).
OrderFate kunaFate(const QString& orderId, const QString& pair, bool pump, exchanges::PassOutcome& pass)
{
    PrivateRequest request;
    request.routine = QStringLiteral("GetUserOpenOrdersKUNA");
    const exchanges::Credentials account = exchanges::activeCredentials();
    const QString market = exchanges::exchangeSymbol(Birza::Kuna, pair);
    request.build = [market, account](const QString& nonce) {
        return signing::kuna(u"GET", EP_KUNA_orders.get(), u"/orders",
                             signing::kunaQuery(account.key, QStringLiteral("&market=") + market, nonce),
                             account.secret);
    };
    const std::optional<bool> listed = listedOnBook(
        std::move(request), pump, pass, [&](const QString& answer) { return kunaListsOrder(answer, orderId); });
    if (!listed)
        return OrderFate::Unknown;
    if (*listed)
        return OrderFate::Open;
    // The raw history is read instead of orderTrade's reduction, which is empty both for an order
    // without trades and for a failed read. Here the first means cancelled and the second Unknown.
    const exchanges::AnswerAndOutcome trades = userTrade(pair, QStringLiteral("KUNA"), false);
    const std::optional<exchanges::json::Node> list =
        trades.pass.ok ? exchanges::json::parse(trades.answer) : std::optional<exchanges::json::Node>();
    if (!list || !list->isArray()) {
        // Without a readable list the order must not pass as cancelled, so the read is marked
        // failed, with the odd answer or the request's error as its text.
        pass = failedRead(pump, trades.pass.ok ? trades.answer : trades.pass.errorText, trades.pass.errorUrl).pass;
        return OrderFate::Unknown;
    }
    // userTrade does not clear the mode's flag and listedOnBook left it alone for an unlisted
    // order, so it is cleared here, once both reads have succeeded.
    setFlag(pump, false);
    for (const exchanges::json::Node& trade : list->items)
        if (trade.scalar(u"order_id") == orderId)
            return OrderFate::Filled;
    return OrderFate::Cancelled;
}

// An emulation id that the book does not hold comes to Unknown, not Cancelled: nothing is known
// about it.
OrderFate virtualFate(const QString& orderId)
{
    const std::optional<virtualorders::VirtualOrder> order = virtualorders::findOrder(orderId);
    if (!order)
        return OrderFate::Unknown;
    switch (order->state) {
    case virtualorders::State::Open:
        return OrderFate::Open;
    case virtualorders::State::Filled:
        return OrderFate::Filled;
    case virtualorders::State::Cancelled:
        return OrderFate::Cancelled;
    }
    return OrderFate::Unknown;
}

} // namespace

OrderFate GetOrderFate(const QString& orderId, const QString& pair, const QString& birzaName, bool pump,
                       exchanges::PassOutcome* outcome)
{
    // The pass starts as ok, so a virtual order or an unknown exchange, for which no request is
    // sent, reports no failure.
    exchanges::PassOutcome pass{true, {}, {}};
    OrderFate fate = OrderFate::Unknown;
    const Birza birza = exchanges::birzaOf(birzaName);
    // A virtual order, or an emulation id the book does not hold: the exchange never saw it.
    if (virtualorders::isBooked(orderId) ||
        ((EmulationMode || PumpEmulationMode) && virtualorders::isVirtualId(orderId))) {
        fate = virtualFate(orderId);
    } else if (birza == Birza::Exmo) {
        fate = exmoFate(orderId, pair, pump, pass);
    } else if (birza == Birza::Kuna) {
        fate = kunaFate(orderId, pair, pump, pass);
    } else if (birza != Birza::Unknown) {
        // One read is enough for Binance, YoBit and HitBTC, whose records name a status. A failed
        // request gives an empty answer and so Unknown; Binance's "order unknown" answer also
        // comes to Unknown but with an ok pass, so callers need the pass to tell the two apart.
        const exchanges::AnswerAndOutcome status = orderTrade(orderId, pair, birzaName, pump, false);
        pass = status.pass;
        fate = fateOf(exchanges::orderStateOf(birzaName, status.answer, orderId));
    }
    if (outcome)
        *outcome = pass;
    return fate;
}
