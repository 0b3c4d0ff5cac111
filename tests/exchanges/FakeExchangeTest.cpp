#include "ExchangeTestFixture.h"

#include "services/Globals.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

struct DialectCase
{
    ExchangeDialect dialect;
    const char* name;
    const char* accountFragment; // in the account answer
    const char* wrongSecret;     // the exchange's words for a wrong secret
    const char* repeatedNonce;   // ... for a nonce used before; nullptr: accepted (HitBTC takes none)
};

const DialectCase Dialects[] = {
    {ExchangeDialect::Exmo, "EXMO", "\"balances\":{\"BTC\":\"0.50000000\"", "40017: Wrong api key", "40009"},
    {ExchangeDialect::Binance, "BINANCE", "\"balances\":[{\"asset\":\"BTC\",\"free\":\"0.50000000\"",
     "Signature for this request is not valid", "outside of the recvWindow"},
    {ExchangeDialect::Yobit, "YOBIT", "\"funds\":{\"btc\":0.50000000", "invalid sign", "invalid nonce"},
    {ExchangeDialect::Hitbtc, "HITBTC", "{\"currency\":\"BTC\",\"available\":\"0.50000000\"", "Authorization", nullptr},
    {ExchangeDialect::Kuna, "KUNA", "{\"currency\":\"btc\",\"balance\":\"0.50000000\"", "signature", "tonce"},
};

void PrintTo(const DialectCase& c, std::ostream* os)
{
    *os << c.name;
}

class FakeExchangeDialect : public ExchangeTest, public ::testing::WithParamInterface<DialectCase>
{
};

TEST_P(FakeExchangeDialect, ChecksSignaturesAndNoncesAsTheExchangeDoes)
{
    const DialectCase& c = GetParam();
    testsupport::FakeExchange& fake = startFake(c.dialect);

    http::RequestOutcome outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 1)));
    ASSERT_TRUE(outcome.ok()) << outcome.errorText.toStdString();
    EXPECT_TRUE(outcome.body.contains(QString::fromUtf8(c.accountFragment))) << outcome.body.toStdString();
    EXPECT_FALSE(RequestError);
    EXPECT_TRUE(fake.signaturesMatched());

    // A wrong secret is refused in the exchange's words (EXMO and YoBit inside a 200 answer).
    outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 2), QStringLiteral("wrong")));
    const QString refusal = outcome.ok() ? outcome.body : outcome.errorText;
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.wrongSecret))) << refusal.toStdString();
    EXPECT_FALSE(fake.signaturesMatched());
    const std::vector<testsupport::RecordedRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].signatureMatched);
    EXPECT_FALSE(requests[1].signatureMatched);
    EXPECT_EQ(requests[0].key, "key");
    // HitBTC authorises by its Basic header alone and takes no nonce.
    EXPECT_EQ(requests[0].nonce, c.dialect == ExchangeDialect::Hitbtc ? "" : std::to_string(nonceAt(c.dialect, 1)));
    fake.clearRequests();

    // The first nonce again (Binance: a timestamp a minute and more behind the server's clock).
    const long long repeated =
        c.dialect == ExchangeDialect::Binance ? nonceAt(c.dialect, -70000) : nonceAt(c.dialect, 1);
    outcome = exchanges::sendSigned(accountCall(c.dialect, repeated));
    const QString answer = outcome.ok() ? outcome.body : outcome.errorText;
    if (c.repeatedNonce)
        EXPECT_TRUE(answer.contains(QString::fromUtf8(c.repeatedNonce))) << answer.toStdString();
    else
        EXPECT_TRUE(outcome.ok()) << answer.toStdString();
    EXPECT_TRUE(fake.signaturesMatched());
}

TEST_P(FakeExchangeDialect, ScriptedFaultsReachTheClient)
{
    const DialectCase& c = GetParam();
    testsupport::FakeExchange& fake = startFake(c.dialect);
    const std::string path = [&] {
        const exchanges::SignedCall call = accountCall(c.dialect, 1);
        const QString url = call.prepare().url;
        const qsizetype host = url.indexOf(u'/', 8);
        return url.mid(host).section(u'?', 0, 0).toStdString();
    }();

    // A delay past the read time-out.
    setConf(conf::section::core, u"BirzaReadTimeout", u"1");
    fake.failNext(path, 1, {FakeFault::Kind::Delay, 0, {}, std::chrono::milliseconds(2500)});
    http::RequestOutcome outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 1)));
    EXPECT_EQ(outcome.failure, http::FailureKind::ReadTimeout) << outcome.errorText.toStdString();
    EXPECT_TRUE(RequestError);

    // The exchange's error answer, byte for byte where its readers look.
    fake.failNext(path, 1, {FakeFault::Kind::ExchangeError, 0, "Maintenance work in progress", {}});
    outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 2)));
    if (c.dialect == ExchangeDialect::Exmo) {
        EXPECT_EQ(outcome.body, QStringLiteral("{\"result\":false,\"error\":\"Maintenance work in progress\"}"));
    } else if (c.dialect == ExchangeDialect::Yobit) {
        EXPECT_EQ(outcome.body, QStringLiteral("{\"success\":0,\"error\":\"Maintenance work in progress\"}"));
    } else {
        EXPECT_EQ(outcome.failure, http::FailureKind::HttpStatus);
        EXPECT_TRUE(outcome.errorText.contains(QStringLiteral("Maintenance work in progress")));
    }

    // A status with a body, then a dropped connection.
    fake.failNext(path, 1, {FakeFault::Kind::Status, 500, "Internal Server Error", {}});
    outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 3)));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.errorText, QStringLiteral("HTTP/1.1 500 Internal Server Error / Internal Server Error"));
    fake.failNext(path, 1, {FakeFault::Kind::Drop, 0, {}, {}});
    outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 4)));
    EXPECT_EQ(outcome.failure, http::FailureKind::NotASocket) << outcome.errorText.toStdString();
    EXPECT_EQ(logCount(QStringLiteral("EIdNotASocket: ")), 1);

    // The faults are used up.
    outcome = exchanges::sendSigned(accountCall(c.dialect, nonceAt(c.dialect, 5)));
    EXPECT_TRUE(outcome.ok()) << outcome.errorText.toStdString();
    EXPECT_TRUE(fake.noncesRose());
}

// YoBit's trade API serves every private request on one path: a fault names the operation it is for.
class FakeExchangeOperation : public ExchangeTest
{
};

TEST_F(FakeExchangeOperation, AFaultForOneOperationLeavesTheOthersOfThePath)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Yobit);
    fake.failNext("/tapi#Trade", 1, {FakeFault::Kind::Status, 500, "{}", {}});
    http::RequestOutcome outcome =
        exchanges::sendSigned(accountCall(ExchangeDialect::Yobit, nonceAt(ExchangeDialect::Yobit, 1)));
    EXPECT_TRUE(outcome.ok()) << outcome.errorText.toStdString();

    fake.failNextOf("POST", "/tapi#getInfo", 1, {FakeFault::Kind::Status, 500, "{}", {}});
    outcome = exchanges::sendSigned(accountCall(ExchangeDialect::Yobit, nonceAt(ExchangeDialect::Yobit, 2)));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(fake.requestsTo("/tapi#getInfo").size(), 2u);
    EXPECT_EQ(fake.requestsTo("/tapi").size(), 2u);
    EXPECT_TRUE(fake.requestsTo("/tapi#Trade").empty());
}

INSTANTIATE_TEST_SUITE_P(Dialects, FakeExchangeDialect, ::testing::ValuesIn(Dialects),
                         [](const ::testing::TestParamInfo<DialectCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
