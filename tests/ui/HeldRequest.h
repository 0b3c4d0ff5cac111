#pragma once
// A window command against an exchange that holds its first request (FakeExchange::HoldPoint::NextRequest): a timer
// turning every 100 ms lets the request go at its first turn after it arrived, so only a command whose window keeps
// its event loop turning while the request is out comes to an end. GUI thread (the test's).

#include <QTimer>
#include <QWidget>

#include <functional>

#include "FakeExchange.h"
#include "TestCertificate.h"
#include "exchanges/Endpoints.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"

namespace uitest {

// The window commands' exchange for a test's lifetime: EXMO with the fake's keys, no Internet check, and resends that
// wait 150 ms instead of seconds (the rounds take well over one tick of a 100 ms timer); undone at its end.
class WindowCommandExchange
{
public:
    WindowCommandExchange()
    {
        ActiveBirzaName.set(QStringLiteral("EXMO"));
        KomissiyaBirza = 0;
        SetConfValue(u"core", u"checkinternet", u"false");
        BirzaAPIKey.set(QStringLiteral("K-mine"));
        BirzaAPISecret.set(QStringLiteral("S-mine"));
        http::Waits waits;
        waits.resend = std::chrono::milliseconds(150);
        waits.nonceResync = std::chrono::milliseconds(0);
        http::setWaits(waits);
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        HomeForm.OpenOrdersSort.set(QStringLiteral("ORDERID"));
    }
    ~WindowCommandExchange()
    {
        http::setWaits({});
        http::setExtraCaFile({});
        SetConfValue(u"ExchangeHosts", u"EXMO", QString());
        InitBirzaURL();
        HomeForm.OpenOrdersSort.set({});
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
        ActiveBirzaName.set({});
        RequestError = false;
    }
    WindowCommandExchange(const WindowCommandExchange&) = delete;
    WindowCommandExchange& operator=(const WindowCommandExchange&) = delete;
};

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
