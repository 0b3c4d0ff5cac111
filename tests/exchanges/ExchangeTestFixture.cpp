/*
 * Provides what the exchange tests share: starting a fake exchange, putting the request globals
 * into a known state, and building a signed account request for each exchange. Waits are instant
 * from construction to destruction. The destructor restores settings and addresses, because the
 * code under test keeps them in globals.
 */
#include "ExchangeTestFixture.h"

#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

using testsupport::ExchangeDialect;

ExchangeTest::ExchangeTest()
{
    http::setInstantWaits(true);
}

ExchangeTest::~ExchangeTest()
{
    // The fake goes before the addresses are rebuilt below.
    m_fake.reset();
    http::setInstantWaits(false);
    SpeedDelay = 0;
    BotRunning = false;
    RequestErrorURLPump.set({});
    // Must come before InitBirzaURL, which would otherwise rebuild the addresses from this test's
    // settings.
    writeConf({});
    InitBirzaURL();
}

testsupport::FakeExchange& ExchangeTest::startFake(ExchangeDialect dialect)
{
    // The new fake is constructed before the old one is destroyed; a caller that needs the old one
    // gone first has to reset m_fake itself.
    m_fake = std::make_unique<testsupport::FakeExchange>(dialect);
    m_fake->start();
    return *m_fake;
}

std::vector<http::Wait> ExchangeTest::waitKinds()
{
    std::vector<http::Wait> kinds;
    for (const http::RecordedWait& wait : http::recordedWaits())
        kinds.push_back(wait.kind);
    return kinds;
}

void ExchangeTest::resetRequestState()
{
    TimeBirzaClock.with([](TimeBirzaPoint& point) {
        // Stands for a synchronisation just made, so that a nonce can be built without asking the
        // exchange for its time.
        point = {*core::parseDateTime("18.02.2021 15:51:58"), 0};
        TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));
    });
    exchanges::forgetNonces();
    CountErrorAPI = 0;
    RequestError = false;
    RequestErrorText.set({});
    RequestErrorURL.set({});
    RequestErrorPump = false;
    RequestErrorTextPump.set({});
    RequestErrorURLPump.set({});
    ManualError = false;
    exchanges::beginWorkingPeriod();
    exchanges::beginTradingRun();
}

long long ExchangeTest::nonceAt(ExchangeDialect dialect, long long step)
{
    // Takes the time a fresh fake starts with. For 1613663518 and step 2, YoBit gets 1613663520
    // and the others 1613663518002.
    const long long seconds = testsupport::FakeState().serverTime;
    return dialect == ExchangeDialect::Yobit ? seconds + step : seconds * 1000 + step;
}

exchanges::SignedCall ExchangeTest::accountCall(ExchangeDialect dialect, long long nonceValue, const QString& secret)
{
    const QString nonce = QString::number(nonceValue);
    const QString key = QStringLiteral("key");
    exchanges::SignedCall call;
    call.routine = QStringLiteral("AccountProbe");
    switch (dialect) {
    case ExchangeDialect::Exmo:
        call.method = exchanges::Method::Post;
        // Captures by value, since the call is prepared after this function has returned. The
        // nonce is fixed here, so preparing again gives the same one.
        call.prepare = [=] {
            const QString body = QStringLiteral("nonce=") + nonce;
            // The signature covers the very text that is sent as the body.
            return signing::SignedRequest{EP_EXMO_user_info.get(), body.toUtf8(),
                                          signing::exmoLines(key, secret, body)};
        };
        break;
    case ExchangeDialect::Binance:
        call.prepare = [=] {
            return signing::binanceGet(EP_BINANCE_account.get(),
                                       QStringLiteral("timestamp=") + nonce + QStringLiteral("&recvWindow=60000"), key,
                                       secret);
        };
        break;
    case ExchangeDialect::Yobit:
        call.method = exchanges::Method::Post;
        call.prepare = [=] {
            const QString body = QStringLiteral("method=getInfo&nonce=") + nonce;
            return signing::SignedRequest{EP_YOBIT_tapi.get(), body.toUtf8(), signing::yobitLines(key, secret, body)};
        };
        break;
    case ExchangeDialect::Hitbtc:
        // HitBTC's request carries no nonce, so nonceValue has no effect here.
        call.prepare = [=] {
            return signing::SignedRequest{EP_HITBTC_balance.get(), {}, signing::hitbtcLines(key, secret)};
        };
        break;
    case ExchangeDialect::Kuna:
        call.prepare = [=] {
            return signing::kuna(u"GET", EP_KUNA_members_me.get(), u"/members/me", signing::kunaQuery(key, u"", nonce),
                                 secret);
        };
        break;
    }
    return call;
}
