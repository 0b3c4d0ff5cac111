#include "ReferenceTestFixture.h"

#include "LogAssert.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/PairTables.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"

namespace {

void resetGlobals()
{
    ArrayValutnayaPara.set({});
    ArrayCriptovaluta.set({});
    SLPumpBalance.set({});
    SLVirtualValPair.set({});
    LimitsValPairCount = 0;
    LimitsForceUpdate = false;
    FormSeveralPairVisible = false;
    CountErrorAPI = 0;
    RequestError = false;
    RequestErrorText.set({});
    RequestErrorURL.set({});
    BotRunning = false;
    HomeForm.OnlineStatus = false;
    HomeForm.MarketSellEnabled = false;
    ViewBalanceStore.clear();
    // The open-order reads of a test fill the program-wide work grid: a listed order would stand on the next test's
    // book.
    HomeForm.SG.setRows({});
    exchanges::forgetNonces();
    // A test is a working period of its own: no key refusal counted and no cancel held from the one before.
    exchanges::beginWorkingPeriod();
    exchanges::beginTradingRun();
}

} // namespace

ReferenceTest::ReferenceTest()
{
    http::setWaits({std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    http::setInstantWaits(true);
    core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
    resetGlobals();
    BirzaAPIKey.set(QStringLiteral("key"));
    BirzaAPISecret.set(QStringLiteral("secret"));
    TimeBirzaClock.with([](TimeBirzaPoint& point) {
        point = {*core::parseDateTime("18.02.2021 15:51:58"), 0};
        TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));
    });
}

ReferenceTest::~ReferenceTest()
{
    m_fake.reset();
    setLoadImageListIconHook({});
    setApiSettingsWindowHook({});
    resetGlobals();
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
    ActiveBirzaName.set({});
    TimeBirza.set({});
    SpeedDelay = 0;
    writeConf({});
    InitBirzaURL();
    http::setInstantWaits(false);
    http::setWaits({});
    http::setExtraCaFile({});
    core::clock::resetForTest();
}

QString ReferenceTest::exchangeName(testsupport::ExchangeDialect dialect)
{
    static const char* const Names[] = {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"};
    return QString::fromLatin1(Names[int(dialect)]);
}

testsupport::FakeExchange& ReferenceTest::startFake(testsupport::ExchangeDialect dialect)
{
    m_fake = std::make_unique<testsupport::FakeExchange>(dialect);
    m_fake->start();
    ActiveBirzaName.set(exchangeName(dialect));
    // A new exchange account: no nonce of the one before stands.
    database().execute(QStringLiteral("delete from API_NONCE"));
    exchanges::forgetNonces();
    return *m_fake;
}

void ReferenceTest::answerNext(const std::string& path, const std::string& body, int times)
{
    m_fake->failNext(path, times, {testsupport::FakeFault::Kind::Status, 200, body, {}});
}

QStringList ReferenceTest::column(const QString& sql)
{
    return testsupport::queryRows(database().admin(), sql);
}

QStringList ReferenceTest::logLines() const
{
    return testsupport::dayLogTexts(testsupport::DayLog::Main);
}

int ReferenceTest::logCount(const QString& text) const
{
    int count = 0;
    for (const QString& line : logLines())
        count += line.contains(text) ? 1 : 0;
    return count;
}
