#include "trading/openorders/CancelConfirm.h"

#include "exchanges/orders/OrderCancel.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"

CancelConfirmResult cancelAndConfirmOrder(const CancelConfirmStep& step)
{
    CancelConfirmResult result;
    exchanges::PassOutcome last;
    exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
    exchanges::ResendLoop cancel = step.cancelLoop;
    cancel.pass = [&] {
        last = {};
        fate = exchanges::OrderFate::Unknown;
        result.answer =
            GetOrderCencel(step.orderId, step.pair, step.birza, step.pump, step.deleteOpenOrder, &last, &fate);
        return last;
    };
    result.gaveUp = !exchanges::resendApi(cancel);
    // The program's end cut the cancel: no failure to report; the step stops as before its status check, and the
    // order stays as it is for the next start to read.
    if (result.gaveUp && ExitRequested.load()) {
        result.gaveUp = false;
        result.stopped = true;
        return result;
    }
    // No pair for the order: nothing was asked of the exchange, so there is no state to ask either.
    if (!result.gaveUp && result.answer.isEmpty() && step.pair == u"0")
        return result;
    if (!result.gaveUp && last.ok && !result.answer.isEmpty() && !result.answer.contains(u"ОШИБКА")) {
        result.confirmed = true;
        return result;
    }
    // The refused cancel already read the order's record: open or filled, asking again tells nothing new.
    if (!result.gaveUp && (fate == exchanges::OrderFate::Open || fate == exchanges::OrderFate::Filled)) {
        result.filled = fate == exchanges::OrderFate::Filled;
        return result;
    }
    if (result.gaveUp && !step.statusAfterGiveUp)
        return result;
    if (step.stopBeforeStatus && step.stopBeforeStatus()) {
        result.stopped = true;
        return result;
    }
    fate = readOrderFate(step.orderId, step.pair, step.birza, step.pump, step.statusLoop);
    result.filled = fate == exchanges::OrderFate::Filled;
    if (fate == exchanges::OrderFate::Cancelled) {
        result.answer = QStringLiteral("ОК");
        result.confirmed = true;
        if (step.clearErrorOnCancelled)
            (step.pump ? &RequestErrorPump : &RequestError)->store(false);
    }
    return result;
}

exchanges::OrderFate readOrderFate(const QString& orderId, const QString& pair, const QString& birza, bool pump,
                                   exchanges::ResendLoop loop)
{
    exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        fate = GetOrderFate(orderId, pair, birza, pump, &outcome);
        return outcome;
    };
    exchanges::resendApi(loop);
    return fate;
}

CancelConfirmResult cancelOrderFromWindow(const QString& orderId, const QString& pair, const QString& birza,
                                          bool deleteOpenOrder, http::StopTest stopBeforeStatus)
{
    CancelConfirmStep step;
    step.orderId = orderId;
    step.pair = pair;
    step.birza = birza;
    step.deleteOpenOrder = deleteOpenOrder;
    for (exchanges::ResendLoop* loop : {&step.cancelLoop, &step.statusLoop}) {
        loop->pause = http::Wait::SpeedDelay;
        loop->counter = &CountErrorAPI;
    }
    step.stopBeforeStatus = std::move(stopBeforeStatus);
    return cancelAndConfirmOrder(step);
}
