#pragma once
// A window command against an exchange that holds its first request (FakeExchange::HoldPoint::NextRequest): a timer
// turning every 100 ms lets the request go at its first turn after it arrived, so only a command whose window keeps
// its event loop turning while the request is out comes to an end. GUI thread (the test's).

#include <QTimer>
#include <QWidget>

#include <functional>

#include "FakeExchange.h"

namespace uitest {

struct HeldRequestRun
{
    bool released = false;      // the timer turned while the request was out, and let it go
    bool busyMeanwhile = false; // `busyControl` was disabled at some turn
};

// Holds the fake's next request, runs `act` and reports what the timer saw.
inline HeldRequestRun runWithHeldRequest(testsupport::FakeExchange& fake, const QWidget& busyControl,
                                         const std::function<void()>& act)
{
    HeldRequestRun run;
    fake.holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        run.busyMeanwhile |= !busyControl.isEnabled();
        if (!run.released && fake.holding()) {
            run.released = true;
            fake.releaseHold();
        }
    });
    timer.start();
    act();
    timer.stop();
    return run;
}

} // namespace uitest
