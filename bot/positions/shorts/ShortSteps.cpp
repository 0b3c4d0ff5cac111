/*
 * Builds the retry loops and the cancel step for short orders around one stop test, so a stop or a
 * manual action can interrupt them between tries.
 */
#include "positions/shorts/ShortSteps.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

namespace positions::shortsteps {

bool stopRequested()
{
    return tradingInterrupted();
}

exchanges::ResendLoop resendLoop()
{
    exchanges::ResendLoop loop;
    loop.pause = http::Wait::SpeedDelay;
    loop.counter = &CountErrorAPI;
    // The function itself is stored, not its result, so each test sees the current state.
    loop.stop = stopRequested;
    loop.stopBeforeFirst = true;
    return loop;
}

std::optional<QString> orderStatus(const QString& orderId, const QString& pair, const QString& birza)
{
    QString answer;
    exchanges::ResendLoop loop = resendLoop();
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        answer = GetOrderTrade(orderId, pair, birza, false, &outcome);
        return outcome;
    };
    exchanges::resendApi(loop);
    // Tested again because a stop can end the loop with no usable answer; even a good answer is
    // dropped then.
    if (stopRequested())
        return std::nullopt;
    return answer;
}

CancelConfirmStep cancelStep(const QString& orderId, const QString& pair, const QString& birza, bool stopAroundCancel)
{
    CancelConfirmStep step;
    step.orderId = orderId;
    step.pair = pair;
    step.birza = birza;
    step.deleteOpenOrder = true;
    step.cancelLoop = resendLoop();
    // Only the cancel loop loses the test: a stop already requested must not keep the cancel from
    // being sent.
    if (!stopAroundCancel) {
        step.cancelLoop.stop = {};
        step.cancelLoop.stopBeforeFirst = false;
    }
    step.statusLoop = resendLoop();
    step.stopBeforeStatus = stopRequested;
    return step;
}

} // namespace positions::shortsteps
