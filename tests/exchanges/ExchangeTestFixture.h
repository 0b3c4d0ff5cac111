#pragma once
// A program folder with a fake exchange of one dialect started and the endpoint table pointed at it, waits
// instant and recorded, a recording window bridge, the API key and secret of the fake's account.

#include "../services/http/HttpTestFixture.h"
#include "FakeExchange.h"
#include "RecordingUiBridge.h"
#include "exchanges/Signing.h"
#include "exchanges/Transport.h"

#include <memory>
#include <vector>

class ExchangeTest : public HttpTest
{
protected:
    ExchangeTest();
    ~ExchangeTest() override;

    // Starts the fake of this dialect (one per test).
    testsupport::FakeExchange& startFake(testsupport::ExchangeDialect dialect);

    // A signed request of the dialect's account endpoint as the program builds it, with this nonce and secret.
    static exchanges::SignedCall accountCall(testsupport::ExchangeDialect dialect, long long nonce,
                                             const QString& secret = QStringLiteral("secret"));
    // The nonce a request of the dialect takes at the fake's default clock (plus `step`).
    static long long nonceAt(testsupport::ExchangeDialect dialect, long long step);

    // The kinds of the pauses taken since the record was last cleared, in order.
    static std::vector<http::Wait> waitKinds();
    // The clock at the fake's default time, no nonce handed out, both request-error states and the counters clear.
    static void resetRequestState();

    RecordingUiBridge m_ui;
    std::unique_ptr<testsupport::FakeExchange> m_fake;
};
