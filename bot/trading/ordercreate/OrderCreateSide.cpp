/*
 * Compares an order price with the market, switches off a pair's FIRSTSELL, and withdraws a pair's
 * open buys. The withdrawal is the longest path: FiksLimitOrderBuyCancel matches the order grid
 * against the ids from the database and hands each match to cancelBuy, whose Next answer continues
 * or ends the walk. cancelBuy deletes the ORDERBUY row only after the cancel is confirmed, so a
 * row does not vanish while its order may still be open.
 */
#include "trading/ordercreate/OrderCreateSide.h"

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/WaitingBuyRows.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/ordercreate/OrderDescription.h"

QString GetPriceHighLow(const QString& type, const QString& price, const QString& pair, const QString& birza)
{
    const QString reference = type == u"sell" ? GetCurrentSellBirza(pair, birza) : GetCurrentBuyBirza(pair, birza);
    // A price that cannot be read counts as 0, as the price rows write a missing price.
    const double value = numbers::tryParse(price).value_or(0);
    // A reference that cannot be read also counts as 0, so then any positive price is "высокая".
    // With a reference of 100, a price of 105 gives "высокая" and 100 gives "низкая".
    return value > numbers::tryParse(reference).value_or(0) ? QStringLiteral("высокая") : QStringLiteral("низкая");
}

void FirstSellDisabled(const QString& pair, const QString& birza, const QString& orderId)
{
    // Mode "sell" finds the booking by ORDERIDSELL, so the sell's id must already be stored there;
    // otherwise the description is "" and the log line ends after the id.
    const QString description =
        GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    const DbFailureSite site{.tag = procedureTag(u"FirstSellDisabled"), .report = DbReport::DetailOnly};
    const bool done =
        accessor::runStatement(TDM::Q::QueryUpdate, site,
                               {QStringLiteral("update VALUTNAYAPARA"), QStringLiteral("set FIRSTSELL=:firstsell"),
                                QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"firstsell", QStringLiteral("нет"));
                                   q.setParam(u"valpair", pair);
                                   q.setParam(u"birza", birza);
                               });
    if (done)
        AddLog(QStringLiteral("По валютной паре %1 отключен параметр \"Начинать с продажи\", т.к. создан ордер на "
                              "продажу %2%3"),
               {pair, orderId, description});
}

namespace {

// What the grid walk does after one order: take the next row, or leave the procedure.
enum class Next { NextRow, Return };

// The resend loop of the cancel and status requests: the shared counter, the SpeedDelay pause.
exchanges::ResendLoop resendLoop(http::StopTest stop)
{
    exchanges::ResendLoop loop;
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = std::move(stop);
    // Both loops point at the same global counter, not at a copy of their own.
    loop.counter = &CountErrorAPI;
    return loop;
}

Next cancelBuy(const QString& id, const QString& pair, const QString& birza)
{
    const http::StopTest stopped = [] { return tradingInterrupted(); };
    CancelConfirmStep step;
    step.orderId = id;
    step.pair = pair;
    step.birza = birza;
    step.cancelLoop = resendLoop(http::stopWhenBotStops(true));
    step.statusLoop = resendLoop(stopped);
    step.stopBeforeStatus = stopped;
    // Resends that ran out leave the order open on the exchange: its row must stay.
    step.statusAfterGiveUp = false;
    const CancelConfirmResult cancel = cancelAndConfirmOrder(step);
    if (cancel.gaveUp)
        return Next::NextRow;
    // The interruption is asked afresh, but only for an unconfirmed cancel. A confirmed one goes
    // on to the delete even then, since its row would otherwise outlive the order.
    if (cancel.stopped || (!cancel.confirmed && stopped()))
        return Next::Return;
    if (!cancel.confirmed)
        return Next::NextRow;

    // Read before the delete: the text comes from the very ORDERBUY row that is about to go.
    const QString description =
        GetHoldOrderBuyExtended(pair, id, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
    const DbFailureSite site{.tag = procedureTag(u"FiksLimitOrderBuyCancel"),
                             .ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по "
                                                          "позиции long"),
                             .ownOutside = {id}};
    // The WaitingForCoins condition brings parameters of its own, so it and bindWaitingForCoins
    // must stay together.
    const bool deleted = accessor::runStatement(
        TDM::Q::QueryDEL, site,
        {QStringLiteral("DELETE from ORDERBUY where ORDERID=:orderid AND BIRZA=:birza"), buyrows::WaitingForCoins},
        [&](fb::Query& q) {
            q.setParam(u"orderid", id);
            q.setParam(u"birza", birza);
            buyrows::bindWaitingForCoins(q);
        });
    if (!deleted)
        return Next::Return;
    AddLog(QStringLiteral("Сумма реализованного депо и ордера стоящего на покупке больше допустимого лимита депо, "
                          "отмена ордера %1%2"),
           {id, description});
    return Next::NextRow;
}

} // namespace

void FiksLimitOrderBuyCancel(const QString& pair, const QString& birza)
{
    const QStringList ids = GetOrderBuyCountBD(pair, birza);
    if (ids.isEmpty())
        return;
    // The grid writes a pair with an underscore: "BTC/USDT" is looked for as "BTC_USDT".
    QString gridPair = pair;
    gridPair.replace(u'/', u'_');
    // One copy serves the whole walk, so grid changes during the exchange requests neither shift
    // the index nor add rows.
    const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const OpenOrdersWorkTable::Row& row = rows[r];
        if (row[OpenOrdersWorkTable::Operation] != u"buy" || row[OpenOrdersWorkTable::Pair] != gridPair)
            continue;
        // Only the id list ties a grid row to the exchange; a buy whose id is not in it is left
        // alone.
        if (!ids.contains(row[OpenOrdersWorkTable::OrderId]))
            continue;
        if (cancelBuy(row[OpenOrdersWorkTable::OrderId], pair, birza) == Next::Return)
            return;
    }
}
