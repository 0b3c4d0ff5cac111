#include "ReferenceTestFixture.h"
#include "TextLiteral.h"

#include "exchanges/Limits.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

using testsupport::ExchangeDialect;
using testsupport::FakeState;

class Limits : public ReferenceTest
{
protected:
    void pricesRows(const QString& exchange, const QStringList& pairs)
    {
        for (const QString& pair : pairs)
            database().execute(QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA) values "
                                              "('%1', '%2')")
                                   .arg(pair, exchange));
    }
    QString limitsOf(const QString& exchange, const QString& pair)
    {
        return column(QStringLiteral("select MIN_QUANTITY || '|' || MAX_QUANTITY || '|' || MIN_PRICE || '|' || "
                                     "MAX_PRICE || '|' || MIN_AMOUNT || '|' || MAX_AMOUNT from PRICEALLVALUTNAYAPARA "
                                     "where VALUTNAYAPARA = '%1' and BIRZA = '%2'")
                          .arg(pair, exchange))
            .value(0);
    }
    QString stepsOf(const QString& exchange, const QString& pair)
    {
        return column(QStringLiteral("select TICKSIZE || '|' || STEPSIZE from %1_LIMITS where VALUTNAYAPARA = '%2'")
                          .arg(exchange, pair))
            .join(u',');
    }
    void pairs(const QStringList& list) { ArrayValutnayaPara.set(list); }
};

const QStringList TwoPairs = {QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT")};

TEST_F(Limits, EachExchangeStoresItsLimitsAndSteps)
{
    struct Case
    {
        ExchangeDialect dialect;
        std::function<void(FakeState&)> edit;
        QString ltc;      // PRICEALLVALUTNAYAPARA limits of LTC/BTC
        QString ltcSteps; // tick|step of LTC/BTC in the limits table
        QString btcSteps;
    };
    const QString ltcExchange = S(u"0.001|100000|0.00000001|100000|0.0001|10000000000.00000000");
    const QString placeholders = S(u"|9999999|0.00000001|9999999|0.00000001|9999999");
    const std::vector<Case> cases = {
        {ExchangeDialect::Exmo, {}, ltcExchange, S(u"0.00000100|0.00000001"), S(u"0.01000000|0.00000001")},
        {ExchangeDialect::Binance,
         [](FakeState& s) {
             s.pairs[1].maxPrice = "1000";
             s.pairs[1].maxQuantity = "10";
         },
         ltcExchange, S(u"0.00000100|0.00100000"), S(u"0.01000000|0.00001000")},
        {ExchangeDialect::Hitbtc, [](FakeState& s) { s.pairs[0].stepSize = "0.001"; }, S(u"0.00100000") + placeholders,
         S(u"0.00000100|0.00100000"), S(u"0.01000000|0.00001000")},
        {ExchangeDialect::Kuna, [](FakeState& s) { s.pairs[1].quantityPrecision = 0; }, S(u"0.00100000") + placeholders,
         S(u"0.00000100|0.00100000"), S(u"0.01000000|1.00000000")},
    };
    for (const Case& c : cases) {
        const QString exchange = exchangeName(c.dialect);
        SCOPED_TRACE(exchange.toStdString());
        startFake(c.dialect).edit(c.edit ? c.edit : [](FakeState&) {});
        pricesRows(exchange, TwoPairs);
        pairs(TwoPairs);
        LimitsValPairCount = 0;
        LimitsCriptovaluta(exchange);
        EXPECT_EQ(limitsOf(exchange, S(u"LTC/BTC")), c.ltc);
        EXPECT_EQ(stepsOf(exchange, S(u"LTC/BTC")), c.ltcSteps);
        EXPECT_EQ(stepsOf(exchange, S(u"BTC/USDT")), c.btcSteps);
        EXPECT_EQ(LimitsValPairCount.load(), 2);
        EXPECT_TRUE(m_fake->signaturesMatched());
    }
    EXPECT_EQ(limitsOf(S(u"BINANCE"), S(u"BTC/USDT")).section(u'|', 5), S(u"10000.00000000"));
    EXPECT_EQ(column(S(u"select BASEASSETPRECISION || '|' || QUOTEPRECISION || '|' || MINPRICE || '|' || MAXPRICE "
                       "|| '|' || MINQTY || '|' || MAXQTY || '|' || MINNOTIONAL from BINANCE_LIMITS where "
                       "VALUTNAYAPARA = 'BTC/USDT'")),
              QStringList{S(u"8|8|0.01|1000|0.001|10|0.0001")});
}

TEST_F(Limits, YobitRefreshesOnlyVirtualPairsAndHasNoLimitsTable)
{
    startFake(ExchangeDialect::Yobit);
    pricesRows(S(u"YOBIT"), TwoPairs);
    pairs(TwoPairs);
    SLVirtualValPair.set({S(u"LTC/BTC")});
    LimitsCriptovaluta(S(u"YOBIT"));
    EXPECT_EQ(limitsOf(S(u"YOBIT"), S(u"LTC/BTC")), S(u"0.001|9999999|0.00000001|100000|0.0001|9999999"));
    EXPECT_EQ(limitsOf(S(u"YOBIT"), S(u"BTC/USDT")), QString());
    EXPECT_EQ(database().scalar(S(u"select count(*) from YOBIT_LIMITS")), S(u"0"));
    EXPECT_EQ(LimitsValPairCount.load(), 1);
}

TEST_F(Limits, ASecondUnforcedCallDoesNothingAndAForcedOneRefreshesWithoutCounting)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    pricesRows(S(u"KUNA"), {S(u"LTC/BTC")});
    pairs(TwoPairs);
    LimitsCriptovaluta(S(u"KUNA"));
    ASSERT_EQ(LimitsValPairCount.load(), 2);
    fake.clearRequests();
    LimitsCriptovaluta(S(u"KUNA"));
    EXPECT_TRUE(fake.requests().empty());

    fake.edit([](FakeState& s) { s.pairs[0].quantityPrecision = 5; });
    LimitsForceUpdate = true;
    LimitsCriptovaluta(S(u"KUNA"));
    LimitsForceUpdate = false;
    EXPECT_EQ(fake.requestsTo("/v3/markets").size(), 1u);
    EXPECT_EQ(stepsOf(S(u"KUNA"), S(u"LTC/BTC")), S(u"0.00000100|0.00001000"));
    EXPECT_EQ(LimitsValPairCount.load(), 2);
}

TEST_F(Limits, CompletePriceRowsOrTheStartUpWindowAskNothing)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    pairs(TwoPairs);
    m_ui.setStartupWindowVisible(true);
    LimitsCriptovaluta(S(u"KUNA"));
    EXPECT_TRUE(fake.requests().empty());
    m_ui.setStartupWindowVisible(false);
    pricesRows(S(u"KUNA"), TwoPairs);
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set MIN_QUANTITY='1', MAX_QUANTITY='1', MIN_PRICE='1', "
                         "MAX_PRICE='1', MIN_AMOUNT='1', MAX_AMOUNT='1'"));
    LimitsCriptovaluta(S(u"KUNA"));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(LimitsValPairCount.load(), 2);
}

TEST_F(Limits, AFailedRequestAMissingPairOrABadPrecisionKeepTheOldLimits)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    pricesRows(S(u"KUNA"), TwoPairs);
    pairs(TwoPairs);
    LimitsForceUpdate = true;
    LimitsCriptovaluta(S(u"KUNA"));
    const QString ltc = stepsOf(S(u"KUNA"), S(u"LTC/BTC"));
    const QString btc = stepsOf(S(u"KUNA"), S(u"BTC/USDT"));
    const QString btcLimits = limitsOf(S(u"KUNA"), S(u"BTC/USDT"));
    ASSERT_FALSE(ltc.isEmpty());

    fake.failNext("/v3/markets", 2, {testsupport::FakeFault::Kind::Status, 500, "{}", {}});
    LimitsCriptovaluta(S(u"KUNA"));
    EXPECT_EQ(stepsOf(S(u"KUNA"), S(u"LTC/BTC")), ltc);
    EXPECT_EQ(stepsOf(S(u"KUNA"), S(u"BTC/USDT")), btc);

    // LTC/BTC is missing from the answer, BTC/USDT has a precision of 9: both keep theirs, one line names them.
    answerNext("/v3/markets", R"([{"id":"ethbtc","base_unit":"eth","quote_unit":"btc","base_precision":2,)"
                              R"("quote_precision":2},{"id":"btcusdt","base_unit":"btc","quote_unit":"usdt",)"
                              R"("base_precision":9,"quote_precision":2}])");
    LimitsCriptovaluta(S(u"KUNA"));
    LimitsForceUpdate = false;
    EXPECT_EQ(stepsOf(S(u"KUNA"), S(u"LTC/BTC")), ltc);
    EXPECT_EQ(stepsOf(S(u"KUNA"), S(u"BTC/USDT")), btc);
    EXPECT_EQ(limitsOf(S(u"KUNA"), S(u"BTC/USDT")), btcLimits);
    EXPECT_EQ(logCount(S(u"ОШИБКА! Биржа KUNA не дала ограничений по валютным парам LTC/BTC, BTC/USDT, оставлены "
                         "прежние")),
              1)
        << logLines().join(u'\n').toStdString();
}

TEST_F(Limits, ExmoAsksItsPairSettingsSignedWithTheNonce)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Exmo);
    pricesRows(S(u"EXMO"), TwoPairs);
    pairs(TwoPairs);
    SetConfValue(conf::section::deb, conf::key::enabled, u"true");
    SetConfValue(conf::section::log, conf::key::LogCurrentPriceUpdate, u"false");
    LimitsCriptovaluta(S(u"EXMO"));
    EXPECT_EQ(logCount(S(u"Обновление данных по валютной паре LTC/BTC")), 1);
    const auto requests = fake.requestsTo("/v1.1/pair_settings/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.rfind("nonce=", 0), 0u);
    EXPECT_TRUE(requests[0].signatureMatched);
}

TEST_F(Limits, ReadersOfCutOrIncompleteRecordsGiveNothing)
{
    struct Answer
    {
        const char16_t* exchange;
        const char16_t* pair;
        std::string text;
    };
    const Answer answers[] = {
        {u"EXMO", u"BTC/USD",
         R"({"BTC_USD":{"min_quantity":"0.001","max_quantity":"100","min_price":"1","max_price":"9",)"
         R"("min_amount":"1","max_amount":"900","price_precision":2}})"},
        {u"BINANCE", u"LTC/BTC",
         R"({"symbols":[{"symbol":"LTCBTC","baseAssetPrecision":8,"quotePrecision":8,"filters":[)"
         R"({"minPrice":"0.1","maxPrice":"1000","tickSize":"0.1"},{"minQty":"0.01","maxQty":"10",)"
         R"("stepSize":"0.01"},{"minNotional":"0.001"}]}]})"},
        {u"YOBIT", u"LTC/BTC",
         R"({"pairs":{"ltc_btc":{"min_price":0.1,"max_price":10,"min_amount":0.01,"min_total":0.0001}}})"},
        {u"HITBTC", u"BTC/USDT", R"({"BTCUSD":{"tick_size":"0.01","quantity_increment":"0.00001"}})"},
        {u"KUNA", u"BTC/UAH", R"([{"id":"btcuah","base_precision":6,"quote_precision":0}])"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.text);
        const QString whole = QString::fromStdString(a.text);
        const std::optional<exchanges::PairLimits> full = exchanges::pairLimitsOf(S(a.exchange), whole, S(a.pair));
        ASSERT_TRUE(full.has_value());
        for (qsizetype cut = 0; cut < whole.size(); cut += 7)
            EXPECT_FALSE(exchanges::pairLimitsOf(S(a.exchange), whole.left(cut), S(a.pair)).has_value()) << cut;
        for (const char* key : {"min_price", "maxQty", "min_total", "tick_size", "base_precision", "price_precision"}) {
            if (!whole.contains(QLatin1String(key)))
                continue;
            EXPECT_FALSE(exchanges::pairLimitsOf(
                             S(a.exchange), QString(whole).replace(QLatin1String(key), QStringLiteral("x")), S(a.pair))
                             .has_value())
                << key;
        }
    }
    const auto kuna = exchanges::pairLimitsOf(S(u"KUNA"), QString::fromStdString(answers[4].text), S(u"BTC/UAH"));
    EXPECT_EQ(kuna->tickSize, S(u"1.00000000"));
    EXPECT_EQ(kuna->stepSize, S(u"0.00000100"));
    EXPECT_EQ(exchanges::pairLimitsOf(S(u"HITBTC"), QString::fromStdString(answers[3].text), S(u"BTC/USDT"))->tickSize,
              S(u"0.01000000"));
}

TEST_F(Limits, GetExistAllPriceValPairReadsOnlyWhenSomethingNeedsIt)
{
    pricesRows(S(u"KUNA"), {S(u"LTC/BTC")});
    EXPECT_TRUE(GetExistAllPriceValPair(S(u"XRP/BTC"), S(u"KUNA")));
    BotRunning = true;
    EXPECT_TRUE(GetExistAllPriceValPair(S(u"LTC/BTC"), S(u"KUNA")));
    EXPECT_FALSE(GetExistAllPriceValPair(S(u"XRP/BTC"), S(u"KUNA")));
    BotRunning = false;
    FormSeveralPairVisible = true;
    EXPECT_FALSE(GetExistAllPriceValPair(S(u"LTC/BTC"), S(u"EXMO")));
    FormSeveralPairVisible = false;
    m_ui.setStartupWindowVisible(true);
    EXPECT_FALSE(GetExistAllPriceValPair(S(u"XRP/BTC"), S(u"KUNA")));
    // A failed read answers true, so that no second row is inserted.
    database().execute(S(u"alter table PRICEALLVALUTNAYAPARA alter column VALUTNAYAPARA to VALUTNAYAPARA_OLD"));
    EXPECT_TRUE(GetExistAllPriceValPair(S(u"XRP/BTC"), S(u"KUNA")));
    EXPECT_EQ(logCount(S(u"функция: GetExistAllPriceValPair")), 1);
    EXPECT_EQ(logCount(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")), 0);
}

TEST_F(Limits, GetPriceRazryadnostCutsAndLowersByOneStep)
{
    database().execute(S(u"insert into EXMO_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values "
                         "('LTC/BTC', '0.00000001', '0.00010000')"));
    database().execute(S(u"insert into EXMO_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values "
                         "('BTC/USDT', '0.01000000', '1.00000000')"));
    struct Case
    {
        const char16_t* quantity;
        const char16_t* pair;
        const char16_t* exchange;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"0.12345678", u"LTC/BTC", u"EXMO", u"0.1233"},
        {u"0.0001", u"LTC/BTC", u"EXMO", u"0"},
        {u"0,5", u"LTC/BTC", u"EXMO", u"0.4999"},
        {u"12.9", u"BTC/USDT", u"EXMO", u"11"},
        {u"1", u"BTC/USDT", u"EXMO", u"0"},
        {u"0.5", u"LTC/BTC", u"YOBIT", u"0.49999999"},
        {u"abc", u"LTC/BTC", u"EXMO", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.quantity).toStdString());
        EXPECT_EQ(GetPriceRazryadnost(S(c.quantity), S(c.pair), S(c.exchange)), S(c.expected));
    }
}

} // namespace
