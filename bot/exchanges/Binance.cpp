/*
 * Sends Binance's unsigned GETs and prices each request by its URL. binanceWeight cuts the URL
 * into path and query at the place where the API root's path begins, and binanceRequestWeight
 * turns these into a number that travels with the call. The root comes from the endpoint table, so
 * InitBirzaURL has to run first: with an empty root no weight is counted.
 */
#include "exchanges/Binance.h"

#include "exchanges/Endpoints.h"
#include "exchanges/Transport.h"
#include "services/http/Request.h"

#include <array>
#include <utility>

QString GetResponceToServerBINANCE(const QString& URL, http::RequestOutcome* outcome)
{
    http::GetCall call{URL, QStringLiteral("GetResponceToServerBINANCE"), URL};
    call.weight = exchanges::binanceWeight(u"GET", URL);
    call.afterTry = exchanges::noteLinkOfLastRequest;
    http::RequestOutcome result = http::getWithResend(call);
    return http::bodyOf(std::move(result), outcome);
}

namespace exchanges {

namespace {

// Whether the query sends the parameter `name` ("symbol").
bool names(QStringView query, QStringView name)
{
    // The search goes on past a hit inside a longer name: in "newsymbol=1&symbol=X" the hit at 3
    // follows a "w" and is passed over, the one at 12 follows "&" and counts.
    for (qsizetype at = query.indexOf(name); at >= 0; at = query.indexOf(name, at + 1))
        if ((at == 0 || query[at - 1] == u'&') && query.mid(at + name.size()).startsWith(u'='))
            return true;
    return false;
}

} // namespace

int binanceRequestWeight(QStringView method, QStringView path, QStringView query)
{
    if (path == u"/api/v3/order")
        return method == u"GET" ? 4 : 1;
    if (path == u"/api/v3/openOrders")
        return names(query, u"symbol") ? 6 : 80;
    if (path == u"/api/v3/ticker/bookTicker")
        return names(query, u"symbol") ? 2 : 4;
    if (path == u"/api/v3/myTrades")
        return names(query, u"orderId") ? 5 : 20;
    // Paths are compared whole, so a longer path under one of these falls through to 1.
    static constexpr std::array<std::pair<QStringView, int>, 4> Fixed = {{{u"/api/v3/account", 20},
                                                                          {u"/api/v3/allOrders", 20},
                                                                          {u"/api/v3/exchangeInfo", 20},
                                                                          {u"/api/v3/time", 1}}};
    for (const auto& [fixedPath, weight] : Fixed)
        if (path == fixedPath)
            return weight;
    return 1; // the documented weight of an endpoint that names none
}

http::RequestWeight binanceWeight(QStringView method, const QString& url)
{
    // The API root "https://host/api/v3" of the endpoint table: the host is the part before its path.
    const QString root = EP_BINANCE_v3.get();
    const qsizetype pathAt = root.indexOf(u'/', root.indexOf(u"://") + 3);
    if (pathAt < 0 || !url.startsWith(root))
        return {};
    const QStringView address(url);
    const qsizetype queryAt = address.indexOf(u'?');
    // A length of -1 takes the rest of the address when there is no query.
    const QStringView path = address.mid(pathAt, queryAt < 0 ? -1 : queryAt - pathAt);
    const QStringView query = queryAt < 0 ? QStringView() : address.mid(queryAt + 1);
    return {binanceRequestWeight(method, path, query), BinanceWeightPerMinute, BinanceUsedWeightHeader};
}

} // namespace exchanges
