#include "trading/booking/FillRequests.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderStatus.h"
#include "services/Globals.h"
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
    if (stopped || stopRequested())
        return std::nullopt;
    return answer;
}

} // namespace fills
