#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/threads/TradingRun.h"

namespace trading {

namespace {

// This thread's own outcome of a step that raised: another thread's request meanwhile does not count.
exchanges::PassOutcome ownOutcome()
{
    if (!RequestError.ownLast())
        return {true, {}, {}};
    return {false, RequestErrorText.get(), RequestErrorURL.get()};
}

// The frame of both patterns: the step (which judges its own outcome), then, after a failure of its own (also when
// it raised), the resend line and the SpeedDelay pause; the counter is raised and the pattern ends once it passes
// CountRepeatAPI (the first try and ten resends from 0), once this pattern failed that often itself, or when the bot
// stops.
bool runPattern(const std::function<exchanges::PassOutcome()>& step, std::atomic<int>& counter, const QString& line,
                bool resetOnSuccess)
{
    exchanges::CounterShare share(counter);
    exchanges::ResendLoop loop;
    loop.line = line;
    loop.counter = &counter;
    const http::StopTest stop = http::stopWhenBotStops(false);
    loop.stop = stop;
    loop.pass = [&] {
        RequestError.clearOwn();
        exchanges::PassOutcome outcome;
        try {
            outcome = step();
        } catch (...) {
            const exchanges::PassOutcome failed = ownOutcome();
            if (!failed.ok) {
                exchanges::logResendLine(loop, failed);
                http::pauseFor(http::Wait::SpeedDelay, stop);
            }
            throw;
        }
        if (outcome.ok)
            share.succeed(resetOnSuccess);
        return outcome;
    };
    int ownFailures = 0;
    loop.onFailure = [&](const exchanges::PassOutcome&) {
        http::pauseFor(http::Wait::SpeedDelay, stop);
        const bool spent = share.add() > CountRepeatAPI;
        if (spent || ++ownFailures > CountRepeatAPI)
            return false;
        return !stop();
    };
    return exchanges::resendApi(loop);
}

} // namespace

void RefreshResend(const std::function<void()>& step, const QString& resendMessage)
{
    runPattern([&step] { return exchanges::ownPass(step); }, CountErrorAPI, resendMessage, true);
}

void PriceRefresh(const RunState& run, const QString& pair)
{
    const int list = (run.index == 0 || run.index == run.count - 1) ? 1 : 0;
    RefreshResend([&] { ParsingStatValPar(pair, run.birza, list); },
                  QStringLiteral("ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)"));
}

void OrderResend(const ordercreate::Inputs& inputs, bool frozenTest)
{
    struct ResetCounter
    {
        ~ResetCounter() { CountErrorAPIOrder = 0; }
    } reset;
    // The key was refused until trading stopped for it: until the Stop comes, the same key places nothing more.
    if (BotRunning && exchanges::tradingStoppedForKey()) {
        OrderCreateOK = false;
        return;
    }
    // A pair frozen meanwhile ends the pattern without an order: the pass leaves no failure of its own.
    const auto step = [&] {
        exchanges::PassOutcome placed{true, {}, {}};
        if (frozenTest && GetNotBuy(inputs.InValutnayaPara, inputs.InNameBirza) == u"да")
            return placed;
        OrderCreate(inputs.InNameBirza, inputs.InValutnayaPara, inputs.InQuantity, inputs.InPrice, inputs.InType,
                    inputs.InOrderIDBuy, inputs.InMaxProfitPriceSell, inputs.InNumberIDBD, inputs.InPosition,
                    inputs.InTypeMinimal, inputs.InTrailingUpdate, inputs.InPumpOrder, inputs.InTypePumpPotok,
                    inputs.UpdateTrailingStopPricePotok, inputs.InFirstSell, inputs.InManualAddShort,
                    inputs.InActiveShortTrailing, &placed);
        return placed;
    };
    runPattern(step, CountErrorAPIOrder, QString(), false);
}

} // namespace trading
