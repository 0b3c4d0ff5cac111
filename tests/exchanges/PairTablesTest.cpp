#include "LogAssert.h"
#include "ReferenceTestFixture.h"
#include "TextLiteral.h"

#include "exchanges/Endpoints.h"
#include "exchanges/Limits.h"
#include "exchanges/PairTables.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

using testsupport::ExchangeDialect;
using testsupport::FakePair;
using testsupport::FakeState;

QStringList list(std::initializer_list<const char16_t*> texts)
{
    QStringList result;
    for (const char16_t* text : texts)
        result.push_back(S(text));
    return result;
}

struct ExchangeCase
{
    ExchangeDialect dialect;
    std::function<void(FakeState&)> edit; // dropped records added to the default state
    QStringList pairs;                    // stored, in answer order
    QStringList currencies;               // stored, in answer order
    QStringList quotes;                   // SLPumpBalance
};

class PairTables : public ReferenceTest
{
protected:
    void activate(const QString& exchange)
    {
        NewValutnayaPara(exchange);
        BIRZATypeValutnayaPara(exchange);
        NewCriptovaluta(exchange);
        BIRZATypeCriptovaluta(exchange);
        BIRZATypePumpBalance(exchange);
    }
    QStringList pairRows(const QString& exchange)
    {
        return column(S(u"select VALUTNAYAPARA from ") + exchange + S(u"_TYPEVALUTNAYAPARA"));
    }
    QStringList currencyRows(const QString& exchange)
    {
        return column(S(u"select CRIPTOVALUTA from ") + exchange + S(u"_TYPECRIPTOVALUTA"));
    }
};

TEST_F(PairTables, EachExchangeStoresTheRecordsItKeepsInAnswerOrder)
{
    const std::vector<ExchangeCase> cases = {
        {ExchangeDialect::Exmo, [](FakeState& s) { s.currencies.insert(s.currencies.begin() + 1, "CON"); },
         list({u"LTC/BTC", u"BTC/USDT"}), list({u"BTC", u"LTC", u"USDT"}), list({u"BTC", u"USDT"})},
        {ExchangeDialect::Binance,
         [](FakeState& s) {
             FakePair halted{"ETH", "BTC"};
             halted.trading = false;
             s.pairs.insert(s.pairs.begin(), halted);
             s.pairs.push_back({"1INCH", "USDT"});
             s.balances["1INCH"] = {"1", "0"};
         },
         list({u"LTC/BTC", u"BTC/USDT"}), list({u"BTC", u"LTC", u"USDT"}), list({u"BTC", u"USDT"})},
        {ExchangeDialect::Yobit,
         [](FakeState& s) {
             FakePair hidden{"ETH", "BTC"};
             hidden.trading = false;
             s.pairs.insert(s.pairs.begin(), hidden);
             s.pairs.push_back({"ZEC", "ETH"});
         },
         list({u"LTC/BTC", u"BTC/USDT", u"ZEC/ETH"}), list({u"BTC", u"ETH", u"LTC", u"USDT", u"ZEC"}),
         list({u"BTC", u"ETH", u"USDT"})},
        {ExchangeDialect::Hitbtc,
         [](FakeState& s) {
             FakePair suspended{"ETH", "BTC"};
             suspended.trading = false;
             FakePair tens{"XRP", "BTC"};
             tens.stepSize = "10";
             s.pairs.insert(s.pairs.begin() + 1, suspended);
             s.pairs.push_back(tens);
             s.pairs.push_back({"USDT", "EUR"});
         },
         // The exchange's base dollar is stored as USDT; the quote keeps the exchange's spelling.
         list({u"LTC/BTC", u"BTC/USD", u"USDT/EUR"}), list({u"BTC", u"LTC", u"USDT"}), list({u"BTC", u"EUR", u"USD"})},
        {ExchangeDialect::Kuna,
         [](FakeState& s) {
             s.pairs.push_back({"BTC", "UAH"});
             s.currencies.push_back("CON");
         },
         list({u"LTC/BTC", u"BTC/USDT", u"BTC/UAH"}), list({u"BTC", u"LTC", u"USDT"}), list({u"BTC", u"UAH", u"USDT"})},
    };
    for (const ExchangeCase& c : cases) {
        const QString exchange = exchangeName(c.dialect);
        SCOPED_TRACE(exchange.toStdString());
        startFake(c.dialect).edit(c.edit);
        int icons = 0;
        setLoadImageListIconHook([&] { ++icons; });
        SLPumpBalance.set({});
        activate(exchange);
        EXPECT_EQ(pairRows(exchange), c.pairs);
        EXPECT_EQ(ArrayValutnayaPara.get(), c.pairs);
        EXPECT_EQ(currencyRows(exchange), c.currencies);
        QStringList sorted = c.currencies;
        sorted.sort();
        EXPECT_EQ(ArrayCriptovaluta.get(), sorted);
        EXPECT_EQ(SLPumpBalance.get(), c.quotes);
        EXPECT_EQ(icons, 1);
        EXPECT_TRUE(m_fake->signaturesMatched());
    }
}

TEST_F(PairTables, APairNameWithMarkupIsSkippedWithALogLine)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                          ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        const QString exchange = exchangeName(dialect);
        SCOPED_TRACE(exchange.toStdString());
        startFake(dialect).edit([](FakeState& s) {
            s.pairs.push_back({"<svg/onload=alert()>", "BTC"});
            s.tickers["<svg/onload=alert()>/BTC"] = {"0.1", "0.2", "0.15"}; // EXMO lists the pairs of its ticker
        });
        const int before = logCount(S(u"из списка пар биржи пропущена"));
        NewValutnayaPara(exchange);
        const QStringList rows = pairRows(exchange);
        EXPECT_TRUE(rows.contains(S(u"LTC/BTC")));
        EXPECT_TRUE(rows.filter(S(u"<")).isEmpty()) << rows.join(u' ').toStdString();
        EXPECT_EQ(logCount(S(u"из списка пар биржи пропущена")), before + 1);
    }
}

// A listed name longer than the table's column (20 characters) is skipped with one line; the start-up goes on with
// the others.
TEST_F(PairTables, APairNameLongerThanTheColumnIsSkippedWithALogLine)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                          ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        const QString exchange = exchangeName(dialect);
        SCOPED_TRACE(exchange.toStdString());
        startFake(dialect).edit([](FakeState& s) {
            // 22 and 19 characters with "/USDT" (HitBTC writes its dollar "USD": 21 and 18)
            for (const char* base : {"LONGERTHANTWENTYX", "LONGTHANTWENTY"}) {
                s.pairs.push_back({base, "USDT"});
                s.tickers[std::string(base) + "/USDT"] = {"0.1", "0.2", "0.15"};
            }
        });
        const int before = logCount(S(u"название длиннее 20 символов"));
        NewValutnayaPara(exchange);
        const QStringList rows = pairRows(exchange);
        EXPECT_TRUE(rows.contains(S(u"LTC/BTC")));
        EXPECT_EQ(rows.filter(S(u"LONGTHANTWENTY/")).size(), 1) << rows.join(u' ').toStdString();
        EXPECT_TRUE(rows.filter(S(u"LONGERTHANTWENTY")).isEmpty()) << rows.join(u' ').toStdString();
        EXPECT_EQ(logCount(S(u"название длиннее 20 символов")), before + 1);
        EXPECT_EQ(logCount(S(u"ВНУТРЕННЯЯ ОШИБКА")), 0);
    }
}

TEST_F(PairTables, HitbtcCurrenciesDropDelistedAndStoreTheDollarAsUsdt)
{
    startFake(ExchangeDialect::Hitbtc);
    answerNext("/api/3/public/currency",
               R"({"BTC":{"delisted":false},"USD":{"delisted":false},"OLD":{"delisted":true},)"
               R"("B2X":{"delisted":false},"CON":{"delisted":false}})");
    NewCriptovaluta(S(u"HITBTC"));
    EXPECT_EQ(currencyRows(S(u"HITBTC")), list({u"BTC", u"USDT"}));
}

TEST_F(PairTables, HitbtcSpotWorkingRecordsOnlyAndNoRepeatOfThePreviousPair)
{
    startFake(ExchangeDialect::Hitbtc);
    answerNext("/api/3/public/symbol",
               R"({"LTCBTC":{"type":"spot","base_currency":"LTC","quote_currency":"BTC","status":"working",)"
               R"("tick_size":"0.000001","quantity_increment":"0.01"},)"
               R"("ETHBTC":{"type":"futures","base_currency":"ETH","quote_currency":"BTC","status":"working",)"
               R"("tick_size":"0.000001","quantity_increment":"0.01"},)"
               R"("XRPBTC":{"type":"spot","base_currency":"XRP","quote_currency":"BTC","status":"working",)"
               R"("tick_size":"0.000000001","quantity_increment":"1"}})");
    NewValutnayaPara(S(u"HITBTC"));
    EXPECT_EQ(pairRows(S(u"HITBTC")), list({u"LTC/BTC"}));
}

TEST_F(PairTables, ARenamedPairWithTheSameCountIsRewritten)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    NewValutnayaPara(S(u"KUNA"));
    NewCriptovaluta(S(u"KUNA"));
    ASSERT_EQ(pairRows(S(u"KUNA")), list({u"LTC/BTC", u"BTC/USDT"}));
    fake.edit([](FakeState& s) {
        s.pairs[0].base = "XRP";
        s.currencies[1] = "XRP";
    });
    NewValutnayaPara(S(u"KUNA"));
    NewCriptovaluta(S(u"KUNA"));
    EXPECT_EQ(pairRows(S(u"KUNA")), list({u"XRP/BTC", u"BTC/USDT"}));
    EXPECT_EQ(currencyRows(S(u"KUNA")), list({u"BTC", u"XRP", u"USDT"}));
}

TEST_F(PairTables, AnAnswerWithoutRecordsOrCutShortLeavesTheTablesAndSaysSo)
{
    startFake(ExchangeDialect::Kuna);
    NewValutnayaPara(S(u"KUNA"));
    NewCriptovaluta(S(u"KUNA"));
    const QStringList pairs = pairRows(S(u"KUNA"));
    const QStringList currencies = currencyRows(S(u"KUNA"));
    ASSERT_EQ(pairs.size(), 2);
    for (const std::string& body : {std::string("[]"), std::string("{\"error\":{\"code\":1}}"),
                                    std::string(R"([{"id":"ltcbtc","base_unit":"ltc","quote_unit":"btc"},{"id":)")}) {
        SCOPED_TRACE(body);
        answerNext("/v3/markets", body);
        answerNext("/v3/currencies", body);
        const int before = logCount(S(u"не содержит ни одной записи"));
        NewValutnayaPara(S(u"KUNA"));
        NewCriptovaluta(S(u"KUNA"));
        EXPECT_EQ(pairRows(S(u"KUNA")), pairs);
        EXPECT_EQ(currencyRows(S(u"KUNA")), currencies);
        EXPECT_EQ(logCount(S(u"не содержит ни одной записи")), before + 2);
    }
    EXPECT_EQ(logCount(EP_KUNA_markets.get()), 3);
}

TEST_F(PairTables, AnInsertThatFailsPartWayRollsBackWholeAndKeepsTheOldRows)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    NewValutnayaPara(S(u"KUNA"));
    const QStringList old = pairRows(S(u"KUNA"));
    ASSERT_EQ(old.size(), 2);
    // The second new row breaks a rule of the table.
    database().execute(S(u"alter table KUNA_TYPEVALUTNAYAPARA add constraint KUNA_PAIR_TEST check (VALUTNAYAPARA <> "
                         u"'DOGE/USDT')"));
    fake.edit([](FakeState& s) {
        s.pairs.push_back({"ETH", "BTC"});
        s.pairs.push_back({"DOGE", "USDT"});
    });
    NewValutnayaPara(S(u"KUNA"));
    EXPECT_EQ(pairRows(S(u"KUNA")), old);
    EXPECT_EQ(logCount(S(u"процедура: NewValutnayaPara")), 1);
}

TEST_F(PairTables, ANameOutsideTheFiveExchangesRunsNothing)
{
    startFake(ExchangeDialect::Kuna);
    const QString before = database().scalar(S(u"select count(*) from KUNA_TYPEVALUTNAYAPARA"));
    for (const QString& name : {S(u""), S(u"kuna"), S(u"KUNA_TYPEVALUTNAYAPARA; --"), S(u"FOO")}) {
        SCOPED_TRACE(name.toStdString());
        NewValutnayaPara(name);
        ClearValutnayaPara(name);
        BIRZATypeValutnayaPara(name);
        NewCriptovaluta(name);
        ClearCriptoValuta(name);
        BIRZATypeCriptovaluta(name);
        ArrayValutnayaPara.set({S(u"LTC/BTC")});
        LimitsForceUpdate = true;
        LimitsCriptovaluta(name);
    }
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_EQ(database().scalar(S(u"select count(*) from KUNA_TYPEVALUTNAYAPARA")), before);
    EXPECT_EQ(logCount(S(u"Недопустимое имя биржи")), 4 * 7);
}

TEST_F(PairTables, TheManualRefreshEmptiesTheTableFirstAndRefills)
{
    startFake(ExchangeDialect::Kuna);
    NewValutnayaPara(S(u"KUNA"));
    ClearValutnayaPara(S(u"KUNA"));
    EXPECT_TRUE(pairRows(S(u"KUNA")).isEmpty());
    BIRZATypeValutnayaPara(S(u"KUNA"));
    EXPECT_TRUE(ArrayValutnayaPara.get().isEmpty());
    NewValutnayaPara(S(u"KUNA"));
    BIRZATypeValutnayaPara(S(u"KUNA"));
    EXPECT_EQ(ArrayValutnayaPara.get(), list({u"LTC/BTC", u"BTC/USDT"}));
    ClearCriptoValuta(S(u"KUNA"));
    EXPECT_TRUE(currencyRows(S(u"KUNA")).isEmpty());
}

TEST_F(PairTables, StartUpProgressIsShownPerRecordOnlyWhileTheWindowShows)
{
    startFake(ExchangeDialect::Kuna);
    NewValutnayaPara(S(u"KUNA"));
    EXPECT_EQ(m_ui.count(S(u"showStartupStep")), 0);
    m_ui.setStartupWindowVisible(true);
    ClearValutnayaPara(S(u"KUNA"));
    NewValutnayaPara(S(u"KUNA"));
    QStringList steps;
    for (const QString& call : m_ui.calls())
        if (call.startsWith(S(u"showStartupStep|")))
            steps.push_back(call);
    EXPECT_EQ(steps, list({u"showStartupStep|Инициализация биржи KUNA (поиск валютных пар 0%) ...",
                           u"showStartupStep|Инициализация биржи KUNA (поиск валютных пар 50%) ..."}));
}

TEST_F(PairTables, FailedRequestsAreResentUpToTheLimitThenTheTableStays)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    fake.failNext("/v3/markets", 4, {testsupport::FakeFault::Kind::Status, 502, "{}", {}});
    NewValutnayaPara(S(u"KUNA"));
    EXPECT_EQ(pairRows(S(u"KUNA")).size(), 2);
    EXPECT_EQ(logCount(S(u"ОШИБКА API! Отправка повторного запроса")), 2);
    EXPECT_EQ(CountErrorAPI.load(), 0);

    ClearValutnayaPara(S(u"KUNA"));
    fake.clearRequests();
    fake.failNext("/v3/markets", 100, {testsupport::FakeFault::Kind::Status, 502, "{}", {}});
    NewValutnayaPara(S(u"KUNA"));
    EXPECT_TRUE(pairRows(S(u"KUNA")).isEmpty());
    EXPECT_EQ(fake.requestsTo("/v3/markets").size(), 20u);
}

TEST_F(PairTables, BinanceCurrencyResendsAreBoundedAtStartUpAndAYesAsksTheSettingsAgain)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    m_ui.setStartupWindowVisible(true);
    int settingsShown = 0;
    setApiSettingsWindowHook([&] { ++settingsShown; });
    const testsupport::FakeFault refused{testsupport::FakeFault::Kind::Status,
                                         401,
                                         R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})",
                                         {}};
    fake.failNext("/api/v3/account", 2, refused);
    m_ui.queueAnswer(true);
    m_ui.queueAnswer(true);
    NewCriptovaluta(S(u"BINANCE"));
    EXPECT_EQ(settingsShown, 2);
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 2);
    EXPECT_TRUE(m_ui.calls().contains(
        S(u"askYesNo|Ошибка данных|Некорректная настройка API\rОтвет сервера: HTTP/1.1 401 Unauthorized / ") +
        QString::fromStdString(refused.body) + S(u"\r\rХотите заного настроить API?")))
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(currencyRows(S(u"BINANCE")), list({u"BTC", u"LTC", u"USDT"}));

    // Other failures at start-up end after CountRepeatAPI passes, with the error-style resend line.
    ClearCriptoValuta(S(u"BINANCE"));
    fake.clearRequests();
    fake.failNext("/api/v3/account", 50, {testsupport::FakeFault::Kind::Status, 500, "{}", {}});
    NewCriptovaluta(S(u"BINANCE"));
    EXPECT_EQ(fake.requestsTo("/api/v3/account").size(), 10u);
    EXPECT_TRUE(currencyRows(S(u"BINANCE")).isEmpty());
    const std::vector<testsupport::LogLine> lines = testsupport::dayLogLines();
    int errorStyled = 0;
    for (const testsupport::LogLine& line : lines)
        if (line.text.startsWith(S(u"ОШИБКА API! Отправка повторного запроса")) && line.color == S(u"BB0004"))
            ++errorStyled;
    EXPECT_GE(errorStyled, 10);
}

TEST_F(PairTables, HitbtcCurrencyResendsPauseAndWriteTheErrorStyleLine)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Hitbtc);
    SpeedDelay = 7;
    // The public GET tries twice per pass.
    fake.failNext("/api/3/public/currency", 2, {testsupport::FakeFault::Kind::Status, 503, "{}", {}});
    http::clearRecordedWaits();
    NewCriptovaluta(S(u"HITBTC"));
    EXPECT_EQ(currencyRows(S(u"HITBTC")), list({u"BTC", u"LTC", u"USDT"}));
    int speedDelays = 0;
    for (const http::RecordedWait& wait : http::recordedWaits())
        speedDelays += wait.kind == http::Wait::SpeedDelay && wait.time == std::chrono::milliseconds(7) ? 1 : 0;
    EXPECT_EQ(speedDelays, 1);
    int errorStyled = 0;
    for (const testsupport::LogLine& line : testsupport::dayLogLines())
        if (line.text.startsWith(S(u"ОШИБКА API! Отправка повторного запроса")) && line.color == S(u"BB0004"))
            ++errorStyled;
    EXPECT_EQ(errorStyled, 1);
}

TEST_F(PairTables, BinanceWithoutFundsAtStartUpEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startFake(ExchangeDialect::Binance).edit([](FakeState& s) { s.balances.clear(); });
            m_ui.setStartupWindowVisible(true);
            NewCriptovaluta(S(u"BINANCE"));
        },
        ::testing::ExitedWithCode(1), "");
}

// The empty list is read by its member, whatever the layout: Binance's own examples put a blank after the colon.
TEST_F(PairTables, BinanceWithoutFundsInTheSpacedLayoutEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startFake(ExchangeDialect::Binance)
                .failNext("/api/v3/account", 1,
                          {testsupport::FakeFault::Kind::Status,
                           200,
                           "{\n  \"makerCommission\": 15,\n  \"canTrade\": true,\n  \"balances\": [ ],\n"
                           "  \"permissions\": [\"SPOT\"]\n}",
                           {}});
            m_ui.setStartupWindowVisible(true);
            NewCriptovaluta(S(u"BINANCE"));
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(PairTables, AnEmptyCurrencyTableEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BIRZATypeCriptovaluta(S(u"KUNA")), ::testing::ExitedWithCode(1), "");
}

TEST_F(PairTables, ExmoMaintenanceOutsideStartUpLeavesTheCurrencyTable)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Exmo);
    NewCriptovaluta(S(u"EXMO"));
    fake.failNext("/v1/currency/", 1,
                  {testsupport::FakeFault::Kind::ExchangeError, 200, "Maintenance work in progress", {}});
    fake.edit([](FakeState& s) { s.currencies = {"XRP"}; });
    NewCriptovaluta(S(u"EXMO"));
    EXPECT_EQ(currencyRows(S(u"EXMO")), list({u"BTC", u"LTC", u"USDT"}));
    EXPECT_EQ(logCount(S(u"ОШИБКА API! На API биржи ведутся технические работы")), 1);
}

TEST_F(PairTables, GetValPairFromSymbolSplitsAtAKnownQuote)
{
    // The listed pairs are found by the exact symbol their base and quote write (on HitBTC a stored base "USDT" also
    // as "USD"): a base that begins with the quote, a base of one letter, a quote that the base holds. The others
    // split at the currencies.
    ArrayValutnayaPara.set(list({u"BTC/USDT", u"BTCST/BTC", u"T/USDT", u"TUSD/USD", u"USDT/EURS", u"ETH/UAH"}));
    ArrayCriptovaluta.set(list({u"BTC", u"BTCST", u"EURS", u"LTC", u"T", u"TUSD", u"USDT", u"XRP"}));
    struct Case
    {
        const char16_t* symbol;
        const char16_t* exchange;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"LTCBTC", u"BINANCE", u"LTC/BTC"},     {u"BTCUSDT", u"HITBTC", u"BTC/USDT"},
        {u"BTCUSD", u"HITBTC", u"BTC/USD"},      {u"BTCUSDT", u"BINANCE", u"BTC/USDT"},
        {u"XBTC", u"BINANCE", u"XBTC"},          {u"BTCX", u"BINANCE", u"BTCX"},
        {u"ETHBTC", u"BINANCE", u"ETHBTC"},      {u"", u"BINANCE", u""},
        {u"BTCSTBTC", u"BINANCE", u"BTCST/BTC"}, {u"TUSDT", u"BINANCE", u"T/USDT"},
        {u"TUSDUSD", u"HITBTC", u"TUSD/USD"},    {u"USDEURS", u"HITBTC", u"USDT/EURS"},
        {u"USDTEURS", u"HITBTC", u"USDT/EURS"},  {u"USDEURS", u"BINANCE", u"USDEURS"},
        {u"ETHUAH", u"KUNA", u"ETH/UAH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.symbol).toStdString() + " " + QString::fromUtf16(c.exchange).toStdString());
        EXPECT_EQ(GetValPairFromSymbol(S(c.symbol), S(c.exchange)), S(c.expected));
    }
    // Answers follow a new currency list, also one set anew with the same size.
    ArrayCriptovaluta.set(list({u"BTC", u"BTCST", u"EURS", u"ETH", u"T", u"TUSD", u"USDT", u"XRP"}));
    EXPECT_EQ(GetValPairFromSymbol(S(u"ETHBTC"), S(u"BINANCE")), S(u"ETH/BTC"));
    EXPECT_EQ(GetValPairFromSymbol(S(u"LTCBTC"), S(u"BINANCE")), S(u"LTCBTC"));
    // And a new pair list of the same size: a symbol it drops splits at the currencies, one it adds is found.
    ArrayValutnayaPara.set(list({u"BTC/USDT", u"LTC/BT", u"T/USDT", u"TUSD/USD", u"USDT/EURS", u"ETH/UAH"}));
    EXPECT_EQ(GetValPairFromSymbol(S(u"BTCSTBTC"), S(u"BINANCE")), S(u"BTCSTBTC"));
    EXPECT_EQ(GetValPairFromSymbol(S(u"LTCBT"), S(u"BINANCE")), S(u"LTC/BT"));
}

TEST_F(PairTables, ReadersOfCutOrIncompleteAnswersKeepNoHalfRecord)
{
    struct Answer
    {
        const char16_t* exchange;
        bool pairs;
        std::string text;
    };
    const Answer answers[] = {
        {u"EXMO", true, R"({"LTC_BTC":{"buy_price":"1"},"BTC_USDT":{"buy_price":"2"}})"},
        {u"BINANCE", true,
         R"({"symbols":[{"symbol":"LTCBTC","status":"TRADING","baseAsset":"LTC","quoteAsset":"BTC"},)"
         R"({"symbol":"ETHBTC","status":"TRADING","baseAsset":"ETH","quoteAsset":"BTC"}]})"},
        {u"YOBIT", true, R"({"pairs":{"ltc_btc":{"hidden":0},"eth_btc":{"hidden":0}}})"},
        {u"HITBTC", true,
         R"({"LTCBTC":{"type":"spot","base_currency":"LTC","quote_currency":"BTC","status":"working",)"
         R"("tick_size":"0.000001","quantity_increment":"0.01"}})"},
        {u"KUNA", true, R"([{"id":"ltcbtc","base_unit":"ltc","quote_unit":"btc"}])"},
        {u"EXMO", false, R"(["BTC","LTC"])"},
        {u"BINANCE", false, R"({"balances":[{"asset":"BTC","free":"1"},{"asset":"LTC","free":"2"}]})"},
        {u"HITBTC", false, R"({"BTC":{"delisted":false},"LTC":{"delisted":false}})"},
        {u"KUNA", false, R"([{"code":"btc"},{"code":"ltc"}])"},
    };
    for (const Answer& a : answers) {
        const QString whole = QString::fromStdString(a.text);
        const auto read = [&](const QString& text) {
            return a.pairs ? exchanges::pairNamesOf(S(a.exchange), text)
                           : exchanges::currencyCodesOf(S(a.exchange), text);
        };
        const QStringList full = read(whole);
        SCOPED_TRACE(a.text);
        EXPECT_FALSE(full.isEmpty());
        for (qsizetype cut = 0; cut < whole.size(); cut += 7)
            EXPECT_TRUE(read(whole.left(cut)).isEmpty()) << cut;
        // Keys missing: the record is dropped, never half written.
        for (const char* key : {"base_unit", "baseAsset", "quote_currency", "hidden", "code", "asset"}) {
            QString without = whole;
            without.replace(QStringLiteral("\"%1\"").arg(QLatin1String(key)),
                            QStringLiteral("\"x_%1\"").arg(QLatin1String(key)));
            for (const QString& name : read(without))
                EXPECT_FALSE(name.isEmpty() || name.startsWith(u'/') || name.endsWith(u'/')) << name.toStdString();
        }
    }
}

} // namespace
