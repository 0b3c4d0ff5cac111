/*
 * Asks for an order's trades through the resend loop and checks the open orders grid for an EXMO
 * order. A ListRead remembers the grid's revision when it is constructed, so it has to be made
 * before the list request whose result fresh() judges.
 */
#include "trading/booking/FillRequests.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/views/OpenOrdersWorkTable.h"
#include "services/http/Waits.h"

namespace fills {

bool stopRequested()
{
    return tradingInterrupted();
}

std::optional<QString> askOrderTrade(const QString& orderId, const QString& pair, const QString& birza,
                                     bool pauseBeforeEach)
{
    QString answer;
    bool stopped = false;
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        // The pause runs inside the pass, so it also precedes the first request.
        if (pauseBeforeEach && !http::pauseFor(http::Wait::SpeedDelay, stopRequested)) {
            // Ends the loop without a resend line: the stop fired during the pause.
            stopped = true;
            outcome.ok = true;
            return outcome;
        }
        answer = GetOrderTrade(orderId, pair, birza, false, &outcome);
        return outcome;
    };
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = stopRequested;
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPI;
    exchanges::resendApi(loop);
    // A stop discards even an answer that has arrived; without one, the last answer is returned as
    // it stands, possibly empty.
    if (stopped || stopRequested())
        return std::nullopt;
    return answer;
}

bool exmoListed(QStringView birza, const QString& orderId, const QString& pair)
{
    // A virtual order is answered by the book without a request: the list need not wait for it.
    if (birza != u"EXMO" || orderId.isEmpty() || virtualorders::isVirtualId(orderId))
        return false;
    // The grid writes pairs with "_": "BTC/USD" is looked up as "BTC_USD".
    const QString gridPair = QString(pair).replace(u'/', u'_');
    const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows[i][OpenOrdersWorkTable::OrderId] == orderId && rows[i][OpenOrdersWorkTable::Pair] == gridPair)
            return true;
    return false;
}

ListRead::ListRead() : m_revision(HomeForm.SG.revision()) {}

bool ListRead::fresh() const
{
    // An unchanged revision is not fresh, even when no error was recorded.
    return !RequestError.ownLast() && HomeForm.SG.revision() != m_revision;
}

} // namespace fills
