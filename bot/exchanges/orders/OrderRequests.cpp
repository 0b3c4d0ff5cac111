#include "exchanges/orders/OrderRequests.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <array>

namespace exchanges {

namespace {

constexpr std::array<QStringView, 5> Names = {u"EXMO", u"BINANCE", u"YOBIT", u"HITBTC", u"KUNA"};

bool isMarket(const OrderFields& order)
{
    return order.type.startsWith(u"market_");
}

// "buy" of "market_buy", "sell" of "market_sell", the type itself otherwise.
QString side(const OrderFields& order)
{
    return isMarket(order) ? order.type.mid(7) : order.type;
}

OrderRequest exmoOrder(const OrderFields& order, const Credentials& account)
{
    const QString body = QStringLiteral("nonce=") + order.nonce + QStringLiteral("&pair=") + order.symbol +
                         QStringLiteral("&quantity=") + order.quantity + QStringLiteral("&price=") + order.price +
                         QStringLiteral("&type=") + order.type;
    return {exmoForm(EP_EXMO_order_create.get(), body, account), exmoOrderErrorUrl(order)};
}

OrderRequest binanceOrder(const OrderFields& order, const Credentials& account)
{
    const bool market = isMarket(order);
    // Binance's side is an enum of BUY and SELL: it refuses "buy" as an invalid side.
    const QString sideAndType = QStringLiteral("&side=") + side(order).toUpper() +
                                (market ? QStringLiteral("&type=MARKET") : QStringLiteral("&type=LIMIT"));
    const QString limitTail = market ? QString() : QStringLiteral("&timeInForce=GTC&price=") + order.price;
    const QString body = QStringLiteral("symbol=") + order.symbol + sideAndType + QStringLiteral("&quantity=") +
                         order.quantity + QStringLiteral("&timestamp=") + order.nonce + QStringLiteral("&recvWindow=") +
                         account.recvWindow + limitTail;
    OrderRequest built{signing::binancePost(EP_BINANCE_order.get(), body, account.key, account.secret), {}};
    const QString signature = built.request.url.mid(built.request.url.indexOf(u"signature=") + 10);
    built.errorUrl = EP_BINANCE_order.get() + QStringLiteral("?timestamp=") + order.nonce +
                     QStringLiteral("&signature=") + signature + QStringLiteral("&symbol=") + order.symbol +
                     sideAndType + QStringLiteral("&quantity=") + order.quantity + QStringLiteral("&recvWindow=") +
                     account.recvWindow + limitTail;
    return built;
}

OrderRequest yobitOrder(const OrderFields& order, const Credentials& account)
{
    const QString body = QStringLiteral("method=Trade&nonce=") + order.nonce + QStringLiteral("&pair=") + order.symbol +
                         QStringLiteral("&amount=") + order.quantity + QStringLiteral("&rate=") + order.price +
                         QStringLiteral("&type=") + order.type;
    return {yobitForm(body, account), EP_YOBIT_tapi.get() + QStringLiteral("/?") + body};
}

OrderRequest hitbtcOrder(const OrderFields& order, const Credentials& account)
{
    // HitBTC takes the order as a form body named as its API v3 names the fields; the Basic header alone carries
    // the key and secret.
    // A market order keeps the exchange's own time in force; a limit order stands until it is cancelled.
    const QString form = QStringLiteral("symbol=") + order.symbol + QStringLiteral("&side=") + side(order) +
                         (isMarket(order) ? QStringLiteral("&type=market&quantity=") + order.quantity
                                          : QStringLiteral("&type=limit&time_in_force=GTC&quantity=") + order.quantity +
                                                QStringLiteral("&price=") + order.price);
    signing::SignedRequest request = hitbtcSigned(EP_HITBTC_order.get(), account);
    request.body = form.toUtf8();
    return {request, EP_HITBTC_order.get()};
}

OrderRequest kunaOrder(const OrderFields& order, const Credentials& account)
{
    const QString parameters =
        QStringLiteral("&market=") + order.symbol + QStringLiteral("&side=") + side(order) +
        QStringLiteral("&volume=") + order.quantity +
        (isMarket(order) ? QStringLiteral("&ord_type=market") : QStringLiteral("&price=") + order.price);
    signing::SignedRequest request =
        signing::kuna(u"POST", EP_KUNA_private.get() + EP_KUNA_apiv2.get() + QStringLiteral("/orders"), u"/orders",
                      signing::kunaQuery(account.key, parameters, order.nonce), account.secret);
    const QString url = request.url;
    return {request, url};
}

} // namespace

Birza birzaOf(QStringView name)
{
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name)
            return Birza(i);
    return Birza::Unknown;
}

QString exchangeSymbol(Birza birza, const QString& pair)
{
    switch (birza) {
    case Birza::Exmo:
        return QString(pair).replace(u'/', u'_');
    case Birza::Binance:
    case Birza::Hitbtc:
        return QString(pair).remove(u'/');
    case Birza::Yobit:
        return pair.toLower().replace(u'/', u'_');
    case Birza::Kuna:
        return pair.toLower().remove(u'/');
    case Birza::Unknown:
        break;
    }
    return pair;
}

Credentials activeCredentials()
{
    return {BirzaAPIKey.get(), BirzaAPISecret.get(),
            GetConfValue(conf::section::core, conf::key::RecvWindowBinance, u"60000")};
}

std::optional<OrderRequest> orderRequest(Birza birza, const OrderFields& order, const Credentials& account)
{
    switch (birza) {
    case Birza::Exmo:
        return exmoOrder(order, account);
    case Birza::Binance:
        return binanceOrder(order, account);
    case Birza::Yobit:
        return yobitOrder(order, account);
    case Birza::Hitbtc:
        return hitbtcOrder(order, account);
    case Birza::Kuna:
        return kunaOrder(order, account);
    case Birza::Unknown:
        break;
    }
    return std::nullopt;
}

QString exmoOrderErrorUrl(const OrderFields& order)
{
    return EP_EXMO_order_create.get() + QStringLiteral("/?nonce=") + order.nonce + QStringLiteral("&pair=") +
           order.symbol + QStringLiteral("&quantity=") + order.quantity + QStringLiteral("&price=") + order.price +
           QStringLiteral("&type=") + order.type;
}

signing::SignedRequest exmoForm(const QString& url, const QString& body, const Credentials& account)
{
    return {url, body.toUtf8(), signing::exmoLines(account.key, account.secret, body)};
}

signing::SignedRequest yobitForm(const QString& body, const Credentials& account)
{
    return {EP_YOBIT_tapi.get(), body.toUtf8(), signing::yobitLines(account.key, account.secret, body)};
}

signing::SignedRequest hitbtcSigned(const QString& url, const Credentials& account)
{
    return {url, {}, signing::hitbtcLines(account.key, account.secret)};
}

namespace {

// A member that says yes or no as `yes` or `no`; none for any other value, its absence, or an answer that is no JSON.
std::optional<bool> flagMember(const QString& answer, QStringView key, QStringView yes, QStringView no)
{
    const std::optional<json::Node> root = json::parse(answer);
    const std::optional<QString> value = root ? root->scalar(key) : std::nullopt;
    if (value == yes)
        return true;
    if (value == no)
        return false;
    return std::nullopt;
}

} // namespace

std::optional<bool> yobitSuccess(const QString& answer)
{
    return flagMember(answer, u"success", u"1", u"0");
}

std::optional<bool> exmoResult(const QString& answer)
{
    return flagMember(answer, u"result", u"true", u"false");
}

bool placementAccepted(Birza birza, const QString& answer)
{
    switch (birza) {
    case Birza::Exmo:
        return exmoResult(answer) == true;
    case Birza::Yobit:
        return yobitSuccess(answer) == true;
    default:
        break;
    }
    // The order as Binance, Kuna and HitBTC write it back, read by its members: an object without a refusal's "code"
    // (Binance) or "error" (Kuna, HitBTC), and Kuna's and HitBTC's with its "id".
    const std::optional<json::Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return false;
    if (birza == Birza::Kuna || birza == Birza::Hitbtc)
        return root->scalar(u"id").has_value() && !root->find(u"error");
    return !root->find(u"code");
}

bool placementRefused(Birza birza, const QString& answer)
{
    switch (birza) {
    case Birza::Exmo:
        return exmoResult(answer) == false;
    case Birza::Yobit:
        return yobitSuccess(answer) == false;
    default:
        break;
    }
    // Kuna's and HitBTC's refusal {"error":{"code":..,"message":..}}, Binance's {"code":..,"msg":..}.
    const std::optional<json::Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return false;
    return root->find(u"error") != nullptr || (birza != Birza::Kuna && birza != Birza::Hitbtc && root->find(u"code"));
}

bool buyFeeInQuote(Birza birza)
{
    return birza == Birza::Hitbtc;
}

bool refusedForFunds(Birza birza, const QString& errorText)
{
    const QString word = insufficientFundsWord(birza);
    return !word.isEmpty() && refusalOf(errorText).words.contains(word);
}

QString insufficientFundsWord(Birza birza)
{
    switch (birza) {
    case Birza::Binance:
        return QStringLiteral("balance");
    case Birza::Hitbtc:
        return QStringLiteral("Insufficient");
    case Birza::Kuna:
        // Every 2002 begins "Failed to create order"; only "cannot lock funds" is a lack of funds, a volume or price
        // reason is a refusal of the order itself.
        return QStringLiteral("lock funds");
    default:
        break;
    }
    return {};
}

// An order id is a whole number as the exchange writes it (a JSON number or a text of digits); anything else is no
// id, so that nothing but the id reaches the books and the later requests.
QString orderIdOf(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    for (const QChar c : *text)
        if (c < u'0' || c > u'9')
            return {};
    return *text;
}

PlacedIds placedIds(Birza birza, const QString& answer)
{
    const std::optional<json::Node> root = json::parse(answer);
    if (!root || !root->isObject())
        return {};
    switch (birza) {
    case Birza::Exmo:
        return {orderIdOf(root->scalar(u"order_id")), {}};
    case Birza::Binance:
        return {orderIdOf(root->scalar(u"orderId")), {}};
    case Birza::Yobit: {
        const json::Node* result = root->find(u"return");
        const QString id = orderIdOf(result ? result->scalar(u"order_id") : std::nullopt);
        return {id == u"0" ? QString() : id, {}};
    }
    case Birza::Hitbtc:
        // The client order id is the exchange's own text, kept as written: cancels and status requests name it.
        return {orderIdOf(root->scalar(u"id")), root->scalar(u"client_order_id").value_or(QString())};
    case Birza::Kuna:
        return {orderIdOf(root->scalar(u"id")), {}};
    case Birza::Unknown:
        break;
    }
    return {};
}

} // namespace exchanges
