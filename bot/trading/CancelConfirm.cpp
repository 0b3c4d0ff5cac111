#include "trading/CancelConfirm.h"

#include "exchanges/OrderCancel.h"
#include "exchanges/OrderStatus.h"
#include "services/Globals.h"
#include "trading/OrderStatusWords.h"

CancelConfirmResult cancelAndConfirmOrder(const CancelConfirmStep& step)
{
    CancelConfirmResult result;
    exchanges::PassOutcome last;
    exchanges::ResendLoop cancel = step.cancelLoop;
    cancel.pass = [&] {
        last = {};
        result.answer = GetOrderCencel(step.orderId, step.pair, step.birza, step.pump, step.deleteOpenOrder, &last);
        return last;
    };
    result.gaveUp = !exchanges::resendApi(cancel);
    // No pair for the order: nothing was asked of the exchange, so there is no state to ask either.
    if (!result.gaveUp && result.answer.isEmpty() && step.pair == u"0")
        return result;
    // An empty answer otherwise means the exchange no longer knows the order: cancelled or filled, which only
    // its state tells apart, so it goes to the status check below.
    if (!result.gaveUp && last.ok && !result.answer.isEmpty() && !result.answer.contains(u"ОШИБКА")) {
        result.confirmed = true;
        return result;
    }
    if (result.gaveUp && !step.statusAfterGiveUp)
        return result;
    if (step.stopBeforeStatus && step.stopBeforeStatus()) {
        result.stopped = true;
        return result;
    }
    QString state;
    exchanges::ResendLoop status = step.statusLoop;
    status.pass = [&] {
        exchanges::PassOutcome outcome;
        state = GetOrderTrade(step.orderId, step.pair, step.birza, step.pump, &outcome);
        return outcome;
    };
    exchanges::resendApi(status);
    if (holdsStatusWord(state, orderStatusWords(step.birza, step.orderId).cancelled)) {
        result.answer = QStringLiteral("ОК");
        result.confirmed = true;
        if (step.clearErrorOnCancelled)
            (step.pump ? &RequestErrorPump : &RequestError)->store(false);
    }
    return result;
}
