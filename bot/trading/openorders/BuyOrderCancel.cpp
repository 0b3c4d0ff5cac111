#include "trading/openorders/BuyOrderCancel.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/WaitingBuyRows.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/log/OnceLines.h"
#include "services/views/UiBridge.h"
#include "trading/booking/ExmoPartFill.h"
#include "trading/booking/Repurchase.h"
#include "trading/booking/TrashOrders.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/ordercreate/OrderMinimal.h"

namespace {

using Q = TDM::Q;

// The state loop of both cancels: the running check before every pass (on the window thread its pauses let the
// windows paint). The pass is the caller's.
exchanges::ResendLoop statusLoop()
{
    exchanges::ResendLoop loop;
    loop.pause = http::Wait::SpeedDelay;
    loop.counter = &CountErrorAPI;
    loop.stop = http::processingEvents([] { return !repurchase::running(); });
    loop.stopBeforeFirst = true;
    return loop;
}

// The cancel of both routines: no running check on the cancel itself, the state asked while the bot runs.
CancelConfirmStep cancelStep(const QString& orderId, const QString& pair, const QString& birza)
{
    CancelConfirmStep step;
    step.orderId = orderId;
    step.pair = pair;
    step.birza = birza;
    step.cancelLoop.pause = http::Wait::SpeedDelay;
    step.cancelLoop.counter = &CountErrorAPI;
    step.statusLoop = statusLoop();
    step.stopBeforeStatus = [] { return !repurchase::running(); };
    return step;
}

// What Binance's order executed, by the one reader, in the figure the exchange wrote ("executedQty", bare or quoted):
// the row keeps it as written. Empty when the answer does not read.
QString executedQuantity(const QString& answer, const QString& orderId)
{
    if (!exchanges::orderProgressOf(u"BINANCE", answer, orderId).readable())
        return {};
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    return root->scalar(u"executedQty").value_or(QString());
}

QString cutToStep(QString quantity, const QString& pair, const QString& birza)
{
    quantity.replace(u',', u'.');
    if (birza == u"YOBIT")
        return quantity;
    return numbers::cutDecimals(quantity, GetLimitsStepSize(pair, birza));
}

} // namespace

namespace repurchase {

void AddTrashOrder(const QString& pair, const QString& birza, const QString& orderId)
{
    DbFailureSite site;
    site.tag = procedureTag(u"AddTrashOrder");
    site.report = DbReport::DetailOnly;
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о мусорной записи по ордеру %1");
    site.ownOutside = {orderId};
    accessor::runStatement(Q::QueryADD, site,
                           {QStringLiteral("insert into TRASH_ORDERS (VALUTNAYAPARA,BIRZA,ORDERID)"),
                            QStringLiteral("values (:VALUTNAYAPARA,:BIRZA,:ORDERID)")},
                           [&](fb::Query& q) {
                               q.setParam(u"VALUTNAYAPARA", pair);
                               q.setParam(u"BIRZA", birza);
                               q.setParam(u"ORDERID", orderId);
                           });
}

void CancelOrderBuyAfterSell(const QString& pair, const QString& birza, const QString& sellOrderId)
{
    const QString sellDescription =
        GetHoldOrderBuyExtended(pair, sellOrderId, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    const QStringList buys = GetCurrentBirzaOrderBuy(pair, birza);
    if (!buys.isEmpty()) {
        for (const QString& id : buys) {
            const QString description =
                GetHoldOrderBuyExtended(pair, id, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
            if (GetManualOrderBuyLongCancel(id, pair, birza))
                AddLog(QStringLiteral("Ордер на покупку %1%2 был отменен т.к. был выставлен ордер на продажу %3%4"),
                       {id, description, sellOrderId, sellDescription});
        }
        return;
    }
    const QString soldBuy = GetIDBuy(pair, sellOrderId, birza);
    for (const QString& id : GetCurrentBirzaOrderBuyOpenOrders(pair, birza)) {
        if (id == soldBuy) {
            OpenOrdersDel(soldBuy, pair, birza);
            return;
        }
    }
}

} // namespace repurchase

bool GetManualOrderBuyLongCancel(const QString& orderId, const QString& pair, const QString& birza)
{
    CancelConfirmStep step = cancelStep(orderId, pair, birza);
    // On the window thread the cancel's pauses let the windows paint.
    step.cancelLoop.stop = http::processingEvents([] { return false; });
    const CancelConfirmResult cancel = cancelAndConfirmOrder(step);
    if (!cancel.confirmed || (cancel.answer == u"ОК" && !repurchase::running()))
        return false;

    DbFailureSite site;
    site.tag = functionTag(u"GetManualOrderBuyLongCancel");
    site.report = DbReport::DetailOnly;
    // Only the rows still waiting for their coins go: a part of the order bought before the cancel keeps its row,
    // its sell (or a sell still to place), stop loss and deposit.
    if (!accessor::runStatement(Q::QueryDEL, site,
                                {QStringLiteral("delete from ORDERBUY"),
                                 QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"),
                                 buyrows::WaitingForCoins},
                                [&](fb::Query& q) {
                                    q.setParam(u"orderid", orderId);
                                    q.setParam(u"valpair", pair);
                                    q.setParam(u"birza", birza);
                                    buyrows::bindWaitingForCoins(q);
                                })) {
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                              QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        return false;
    }
    AddTrashOrder(pair, birza, orderId);
    UpdateTrashOrderIDNotAdd(pair, birza, orderId);
    if (!BotRunning.load())
        UpdateUserBalanceRepeat(ActiveBirzaName.get());
    return true;
}

bool GetManualOrderBuyLongCancelAndParts(const QString& orderId, const QString& pair, const QString& birza)
{
    const QString base = pair.section(u'/', 0, 0);

    // Only a confirmed cancel ends the order: the cancel's clean answer, or the order's own record off the book.
    const CancelConfirmResult cancel = cancelAndConfirmOrder(cancelStep(orderId, pair, birza));

    if (!repurchase::running())
        return false;
    // The cancel's own answer names what the order executed before it ended; the order's record is asked only when
    // it does not (a refused cancel, one confirmed by the order's state).
    QString executed = executedQuantity(cancel.answer, orderId);
    if (executed.isEmpty()) {
        QString state;
        exchanges::ResendLoop status = statusLoop();
        status.pass = [&] {
            exchanges::PassOutcome outcome;
            state = GetOrderTrade(orderId, pair, birza, false, &outcome);
            return outcome;
        };
        exchanges::resendApi(status);
        if (!repurchase::running())
            return false;
        executed = executedQuantity(state, orderId);
    }
    const QString description =
        GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
    if (executed.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА! По ордеру %1%2 не удалось вычеслить сколько было куплено частично валюты %3"),
               {orderId, description, base});
        return false;
    }
    // While the rest may still be open, later fills of it must stay bookable: the row is cut only once it ended.
    if (!cancel.confirmed && !cancel.filled) {
        // A refused cancel is held and answered again at every pass: told when it begins and when its answer changes.
        if (oncelines::changed(QStringLiteral("part-cancel-refused|") + orderId, cancel.answer))
            AddLog(QStringLiteral("ОШИБКА! Ордер %1%2 не отменен на бирже, количество купленной валюты %3 не изменено"),
                   {orderId, description, base});
        return false;
    }
    executed = cutToStep(executed, pair, birza);

    const QString ordered = numbers::format(GetQuantityBuy(pair, orderId, birza, false), u"0.########");
    const double procentSell = numbers::tryParse(GetProcentSell(pair, birza)).value_or(0);
    const double buyPrice = numbers::tryParse(GetOrderBuyPrice(pair, orderId, birza, 0)).value_or(0);
    const double executedNumber = numbers::tryParse(executed).value_or(0);
    const QString ordersSells = numbers::format(executedNumber * buyPrice, u"0.00000000");
    const QString summaSell = ordercreate::localText(buyPrice + buyPrice * procentSell / 100);

    DbFailureSite site;
    site.tag = functionTag(u"GetManualOrderBuyLongCancelAndParts");
    site.ownMessage = QStringLiteral("ОШИБКА! Не удалось обновить запись в БД о частичной покупки ордера %1%2");
    site.ownOutside = {orderId, description};
    const exmopart::RowCut row{orderId, pair, birza, {}, executed, {}, ordersSells, summaSell};
    if (!accessor::runStatement(Q::QueryUpdate, site, exmopart::cutRowLines(row),
                                [&](fb::Query& q) { exmopart::bindCutRow(q, row); }))
        return false;

    const QString message =
        QStringLiteral("Ордер %1%2 был куплен частично, будет изменено кол-во выставленной на покупку валюты %3 %4 на "
                       "фактическое кол-во купленной %5 %4");
    const QStringList outside{orderId, description, ordered, base, executed};
    AddLog(message, outside);

    minimal::announceBuy(logtext::withOutside(message, outside, false), pair, birza,
                         QStringLiteral("GetManualOrderBuyLongCancelAndParts"), true);

    AddTrashOrder(pair, birza, orderId);
    UpdateTrashOrderIDNotAdd(pair, birza, orderId);
    if (!BotRunning.load())
        UpdateUserBalanceRepeat(birza);
    return true;
}
