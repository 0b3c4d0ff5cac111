// The total balance of the active exchange: the BTC valuation through the exchange's pairs, the conversion per
// exchange with the two outside rates (loopback fakes of the BTC ticker and the daily rate list), the decimals of
// the label, the balance read of a stopped bot with its bounded resends; and the virtual pairs per exchange.

#include "FakeExchangeLayout.h"
#include "LoopbackHttpServer.h"
#include "RecordingUiBridge.h"
#include "ReferenceTestFixture.h"
#include "TextLiteral.h"

#include "platform/Cp1251.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/BalanceValuation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

using testsupport::ExchangeDialect;
using testsupport::LoopbackHttpServer;
using testsupport::S;

const QString TickerLine = S(u"ВНУТРЕННЯЯ ОШИБКА! Не удается посчитать цену покупки BTC в USD");
const QString RateListLine = S(u"ВНУТРЕННЯЯ ОШИБКА! Не удается разобрать XML файл с  текущей ценой покупки RUB в USD");

std::string tickerAnswer(const std::string& sell)
{
    return R"({"EUR" : {"15m" : 1.0, "last" : 1.0, "buy" : 1.0, "sell" : 2.0, "symbol" : "E"},)"
           R"( "USD" : {"15m" : 29990.5, "last" : 29990.5, "buy" : 29980.1, "sell" : )" +
           sell + R"(, "symbol" : "$"}})";
}

// The daily rate list as the bank sends it: windows-1251 XML.
std::string rateList(const QString& dollar)
{
    const QString xml = S(u"<?xml version=\"1.0\" encoding=\"windows-1251\"?><ValCurs Date=\"05.03.2026\">"
                          "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>USD</CharCode><Nominal>1</Nominal>"
                          "<Name>Доллар США</Name><Value>%1</Value></Valute></ValCurs>")
                            .arg(dollar);
    return codec::toCp1251(xml).toStdString();
}

// The two outside rate sources on loopback, with the settings pointing at them.
class RateSources
{
public:
    RateSources()
    {
        m_ticker.server().Get("/ticker", [this](const httplib::Request&, httplib::Response& response) {
            ++tickerRequests;
            std::lock_guard lock(m_mutex);
            response.status = m_tickerStatus;
            response.set_content(m_tickerBody, "application/json");
        });
        m_rates.server().Get("/scripts/XML_daily.asp", [this](const httplib::Request&, httplib::Response& response) {
            ++rateRequests;
            std::lock_guard lock(m_mutex);
            response.status = m_rateStatus;
            response.set_content(m_rateBody, "application/xml; charset=windows-1251");
        });
        m_ticker.start();
        m_rates.start();
    }

    void point()
    {
        SetConfValue(conf::section::core, conf::key::BTCTickerHost, S(u"127.0.0.1:%1").arg(m_ticker.port()));
        SetConfValue(conf::section::core, conf::key::RateListHost, S(u"127.0.0.1:%1").arg(m_rates.port()));
        BTCTickerURL.set({});
    }
    void setTicker(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_tickerStatus = status;
        m_tickerBody = std::move(body);
    }
    void setRates(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_rateStatus = status;
        m_rateBody = std::move(body);
    }

    std::atomic<int> tickerRequests{0};
    std::atomic<int> rateRequests{0};

private:
    LoopbackHttpServer m_ticker;
    LoopbackHttpServer m_rates;
    std::mutex m_mutex;
    int m_tickerStatus = 200;
    std::string m_tickerBody = tickerAnswer("30000");
    int m_rateStatus = 200;
    std::string m_rateBody = rateList(S(u"74,4373"));
};

class BalanceValuation : public ReferenceTest
{
protected:
    BalanceValuation() { m_sources.point(); }
    ~BalanceValuation() override
    {
        MainStatus.write([](MainStatusTexts& s) { s.lblMyBalanceAll.clear(); });
        BTCTickerURL.set({});
        SLValutnayaParaTrade.set({});
    }

    void price(const QString& pair, const QString& exchange, const QString& buy)
    {
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY) values ('%1', '%2', '%3')")
                               .arg(pair, exchange, buy));
    }
    static QString label() { return MainStatus.get().lblMyBalanceAll; }
    static int speedDelayPauses()
    {
        int pauses = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            pauses += wait.kind == http::Wait::SpeedDelay ? 1 : 0;
        return pauses;
    }
    static void setLabel(const QString& text)
    {
        MainStatus.write([&](MainStatusTexts& s) { s.lblMyBalanceAll = text; });
    }

    RateSources m_sources;
    RecordingUiBridge m_ui;
};

struct Holding
{
    const char* currency;
    const char* free;
    const char* order;
};

struct TotalCase
{
    const char* name;
    const char* exchange;
    const char* currency;
    std::vector<Holding> holdings;
    std::vector<std::pair<const char*, const char*>> prices; // pair, BUY
    const char* decimals;                                    // nullptr: the setting is absent
    bool rateListDown;
    const char* expected; // "keep": the label keeps its text; else the figure, followed by the currency it counts
    const char* unit = nullptr; // that currency where it is not the chosen one
};

TEST_F(BalanceValuation, TotalIsValuedThroughBtcPairsAndConvertedPerExchange)
{
    const std::vector<Holding> base = {{"BTC", "0.5", "0"}, {"LTC", "10", "0"}};
    const TotalCase cases[] = {
        {"BTC and LTC at 0.01", "EXMO", "BTC", base, {{"LTC/BTC", "0.01"}}, nullptr, false, "0.60000000"},
        {"amounts in orders count",
         "EXMO",
         "BTC",
         {{"BTC", "0.25", "0.25"}, {"LTC", "4", "6"}},
         {{"LTC/BTC", "0.01"}},
         nullptr,
         false,
         "0.60000000"},
        {"EXMO in USDT",
         "EXMO",
         "USDT",
         base,
         {{"LTC/BTC", "0.01"}, {"BTC/USDT", "20000"}},
         nullptr,
         false,
         "12000.00000000"},
        {"EXMO in RUB", "EXMO", "RUB", base, {{"LTC/BTC", "0.01"}, {"BTC/RUB", "1000000"}}, "2", false, "600000.00"},
        {"a zero currency adds nothing",
         "EXMO",
         "BTC",
         {{"BTC", "0.5", "0"}, {"LTC", "0", "0"}},
         {{"LTC/BTC", "0.01"}},
         nullptr,
         false,
         "0.50000000"},
        {"a BTC pair priced 0 adds nothing", "EXMO", "BTC", base, {{"LTC/BTC", "0"}}, nullptr, false, "0.50000000"},
        {"a quote currency is divided",
         "EXMO",
         "BTC",
         {{"BTC", "0.5", "0"}, {"USDT", "1000", "0"}},
         {{"BTC/USDT", "20000"}},
         nullptr,
         false,
         "0.55000000"},
        {"each value rounded to 8 decimals",
         "EXMO",
         "BTC",
         {{"USDT", "1", "0"}},
         {{"BTC/USDT", "30000"}},
         nullptr,
         false,
         "0.00003333"},
        {"decimals 9 show 8", "EXMO", "BTC", base, {{"LTC/BTC", "0.01"}}, "9", false, "0.60000000"},
        {"decimals 0", "EXMO", "BTC", base, {{"LTC/BTC", "0.01"}}, "0", false, "1"},
        {"decimals -3 show 0", "EXMO", "BTC", base, {{"LTC/BTC", "0.01"}}, "-3", false, "1"},
        {"decimals not a number show 8", "EXMO", "BTC", base, {{"LTC/BTC", "0.01"}}, "abc", false, "0.60000000"},
        {"BINANCE in USD", "BINANCE", "USD", base, {{"LTC/BTC", "0.01"}}, "2", false, "18000.00"},
        {"BINANCE in RUB", "BINANCE", "RUB", base, {{"LTC/BTC", "0.01"}}, "2", false, "1339871.40"},
        {"BINANCE in RUB, rate list down", "BINANCE", "RUB", base, {{"LTC/BTC", "0.01"}}, "2", true, "keep"},
        {"HITBTC in RUB", "HITBTC", "RUB", base, {{"LTC/BTC", "0.01"}, {"BTC/USDT", "20000"}}, "2", false, "893247.60"},
        {"HITBTC in RUB, rate list down", "HITBTC", "RUB", base, {{"BTC/USDT", "20000"}}, "2", true, "keep"},
        {"YOBIT in RUR", "YOBIT", "RUR", base, {{"LTC/BTC", "0.01"}, {"BTC/RUR", "2000000"}}, "0", false, "1200000"},
        {"KUNA in USD", "KUNA", "USD", base, {{"LTC/BTC", "0.01"}, {"BTC/USD", "25000"}}, "1", false, "15000.0"},
        {"another choice stays in BTC", "KUNA", "EUR", base, {{"LTC/BTC", "0.01"}}, nullptr, false, "0.60000000", "BTC"},
    };
    BotRunning = true; // the store as the trading run left it: no balance request
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exchange = QString::fromLatin1(c.exchange);
        database().execute(S(u"delete from PRICEALLVALUTNAYAPARA"));
        writeConf({});
        m_sources.point();
        m_sources.setRates(c.rateListDown ? 500 : 200, c.rateListDown ? std::string("down") : rateList(S(u"74,4373")));
        if (c.decimals)
            SetConfValue(conf::section::core, S(u"MyBalanceViewComma_") + exchange, QString::fromLatin1(c.decimals));
        QStringList currencies;
        QStringList pairs;
        ViewBalanceStore.clear();
        for (const Holding& h : c.holdings) {
            currencies << QString::fromLatin1(h.currency);
            ViewBalanceStore.set(QString::fromLatin1(h.currency), QString::fromLatin1(h.free),
                                 QString::fromLatin1(h.order));
        }
        for (const auto& [pair, buy] : c.prices) {
            pairs << QString::fromLatin1(pair);
            price(QString::fromLatin1(pair), exchange, QString::fromLatin1(buy));
        }
        ArrayCriptovaluta.set(currencies);
        ArrayValutnayaPara.set(pairs);
        setLabel(S(u"before"));

        GetMyBalanceAll(QString::fromLatin1(c.currency), exchange);

        const QString expected = QString::fromLatin1(c.expected);
        const QString unit = QString::fromLatin1(c.unit ? c.unit : c.currency);
        EXPECT_EQ(label(), expected == u"keep" ? S(u"before") : expected + u' ' + unit);
    }
}

TEST_F(BalanceValuation, RateRequestsAreResentAtMostCountRepeatApiTimesWithSpeedDelay)
{
    BotRunning = true;
    ViewBalanceStore.set(S(u"BTC"), S(u"1"), S(u"0"));
    ArrayCriptovaluta.set({S(u"BTC")});
    m_sources.setTicker(503, "busy");
    setLabel(S(u"before"));
    http::clearRecordedWaits();

    GetMyBalanceAll(S(u"USD"), S(u"BINANCE"));

    // Each try is one GET with its own single resend.
    EXPECT_EQ(m_sources.tickerRequests.load(), 2 * CountRepeatAPI);
    EXPECT_EQ(logCount(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: HTTP/1.1 503")), CountRepeatAPI);
    EXPECT_EQ(speedDelayPauses(), CountRepeatAPI - 1);
    EXPECT_EQ(logCount(TickerLine), 1);
    EXPECT_EQ(label(), S(u"0.00000000 USD")) << "a dollar total with no dollar rate is 0";

    // A success resets the count: the next call starts from the beginning.
    m_sources.setTicker(200, tickerAnswer("30000"));
    GetMyBalanceAll(S(u"USD"), S(u"BINANCE"));
    EXPECT_EQ(label(), S(u"30000.00000000 USD"));
    EXPECT_EQ(CountErrorAPI.load(), 0);
}

TEST_F(BalanceValuation, StoppedBotReadsTheBalancesFirstAndGivesUpAfterCountRepeatApi)
{
    const QString exchange = exchangeName(ExchangeDialect::Exmo);
    startFake(ExchangeDialect::Exmo);
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"USDT")});
    ArrayValutnayaPara.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    price(S(u"LTC/BTC"), exchange, S(u"0.01"));
    for (const char* c : {"BTC", "LTC", "USDT"})
        ViewBalanceStore.set(QString::fromLatin1(c), S(u"0"), S(u"0"));
    BotRunning = false;

    GetMyBalanceAll(S(u"BTC"), exchange);
    // The fake's 0.5 + 0.01 BTC and 3 LTC at 0.01; USDT has no price and adds nothing.
    EXPECT_EQ(label(), S(u"0.54000000 BTC"));

    setLabel(S(u"before"));
    m_fake->failNext("/v1/user_info", 100, {testsupport::FakeFault::Kind::Status, 502, "bad gateway", {}});
    m_fake->clearRequests();
    http::clearRecordedWaits();
    GetMyBalanceAll(S(u"BTC"), exchange);

    EXPECT_EQ(label(), S(u"before"));
    EXPECT_EQ(int(m_fake->requestsTo("/v1/user_info").size()), CountRepeatAPI);
    // The account request pauses after its own failures too.
    EXPECT_GE(speedDelayPauses(), CountRepeatAPI - 1);
    EXPECT_EQ(logCount(S(u"ОШИБКА! Баланс биржи EXMO не получен после 10 попыток, общий баланс не пересчитан")), 1);
    EXPECT_EQ(CountErrorAPI.load(), 0) << "a give-up leaves the shared count to the next loop";
}

TEST_F(BalanceValuation, BtcDollarPriceIsReadFromTheUsdEntryOfTheTicker)
{
    struct Case
    {
        const char* name;
        std::string answer;
        double expected;
    };
    const Case cases[] = {
        {"the ticker", tickerAnswer("30123.45"), 30123.45},
        {"blanks around the value", tickerAnswer("  7.5  "), 7.5},
        {"the price quoted", tickerAnswer(R"("30100.5")"), 30100.5},
        {"the entry's members in another order", R"({"USD":{"symbol":"$","sell":30200.25,"buy":30100,"last":1}})",
         30200.25},
        {"USD inside another entry's text first",
         R"({"AUD":{"sell":45000.5,"symbol":"USD-AUD"},"USD":{"buy":30000,"sell":30001,"symbol":"$"}})", 30001},
        {"no 15m and last", R"({"USD":{"buy":30000,"sell":30002,"symbol":"$"}})", 30002},
        {"empty", "", 0},
        {"no USD entry", R"({"EUR" : {"sell" : 2.0, "symbol" : "E"}})", 0},
        {"no sell inside the USD entry", R"({"USD" : {"buy" : 1.0, "symbol" : "$"}, "X" : {"sell" : 3.0}})", 0},
        {"a sell that is no number", tickerAnswer("null"), 0},
        {"cut short", R"({"USD":{"buy":30000,"sell":30003)", 0},
    };
    // The layouts a JSON service may answer in: compact, a blank after ':' and ',', members in reverse order.
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& laidOut : testsupport::answerLayouts(c.answer)) {
            const std::string& answer = laidOut.answer;
            SCOPED_TRACE(std::string(c.name) + " (" + laidOut.name + "): " + answer);
            const int before = logCount(TickerLine);
            EXPECT_EQ(GetBTCUSDPrice(QString::fromStdString(answer)), c.expected);
            EXPECT_EQ(logCount(TickerLine) - before, c.expected == 0 ? 1 : 0);
        }
    }
}

TEST_F(BalanceValuation, RoubleRateIsReadFromTheWindows1251RateList)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        double expected;
        bool parseLine;
    };
    const Case cases[] = {
        {"comma", 200, rateList(S(u"74,4373")), 74.4373, false},
        {"point", 200, rateList(S(u"90.5")), 90.5, false},
        {"a whole number", 200, rateList(S(u"90")), 0, true},
        {"not a number", 200, rateList(S(u"abc,d")), 0, true},
        {"no dollar", 200, codec::toCp1251(S(u"<ValCurs><Name>Евро</Name></ValCurs>")).toStdString(), 0, true},
        {"service down", 503, "down", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        m_sources.point();
        m_sources.setRates(c.status, c.body);
        m_sources.rateRequests = 0;
        RequestError = false;
        const int before = logCount(RateListLine);

        EXPECT_DOUBLE_EQ(GetRUBUSDPrice(), c.expected);

        EXPECT_EQ(logCount(RateListLine) - before, c.parseLine ? 1 : 0);
        EXPECT_EQ(RequestError.load(), c.status != 200);
        EXPECT_EQ(m_sources.rateRequests.load(), c.status == 200 ? 1 : 2) << "one resend after a failure";
        if (c.status != 200) {
            EXPECT_EQ(logCount(S(u"функция: GetRUBUSDPrice")), 1);
            EXPECT_TRUE(RequestErrorText.get().startsWith(S(u"HTTP/1.1 503"))) << RequestErrorText.get().toStdString();
        }
    }
}

TEST_F(BalanceValuation, RoubleRateGoesDirectWhateverTheProxySettings)
{
    // A proxy for every request that refuses each connection: the rate list does not go through it.
    SetConfValue(conf::section::proxy, conf::key::Server, S(u"127.0.0.1"));
    SetConfValue(conf::section::proxy, conf::key::Port, S(u"1"));
    SetConfValue(conf::section::proxy, conf::key::TypeProxy, S(u"везде"));

    EXPECT_DOUBLE_EQ(GetRUBUSDPrice(), 74.4373);
    EXPECT_EQ(m_sources.rateRequests.load(), 1);
    EXPECT_FALSE(RequestError.load());
}

TEST_F(BalanceValuation, RateAddressesTakeOnlyABareHostAndOtherwiseThePublicOne)
{
    struct Case
    {
        const char* name;
        const char16_t* host; // nullptr: absent
        const char16_t* ticker;
        const char16_t* rates;
        bool refused;
    };
    const Case cases[] = {
        {"absent", nullptr, u"https://blockchain.info/ticker", u"https://www.cbr.ru/scripts/XML_daily.asp", false},
        {"host and port", u"127.0.0.1:8443", u"https://127.0.0.1:8443/ticker",
         u"https://127.0.0.1:8443/scripts/XML_daily.asp", false},
        {"with a path", u"evil.example/x?y=", u"https://blockchain.info/ticker",
         u"https://www.cbr.ru/scripts/XML_daily.asp", true},
        {"with a scheme", u"http://127.0.0.1", u"https://blockchain.info/ticker",
         u"https://www.cbr.ru/scripts/XML_daily.asp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        const int before = logCount(S(u"не является именем хоста"));
        if (c.host) {
            SetConfValue(conf::section::core, conf::key::BTCTickerHost, S(c.host));
            SetConfValue(conf::section::core, conf::key::RateListHost, S(c.host));
        }
        InitBTCTickerURL();
        EXPECT_EQ(BTCTickerURL.get(), S(c.ticker));
        EXPECT_EQ(RateListURL(), S(c.rates));
        EXPECT_EQ(logCount(S(u"не является именем хоста")) - before, c.refused ? 2 : 0);
    }
}

// ------------------------------------------------------------------ virtual pairs

struct VirtualCase
{
    const char* name;
    const char* exchange;
    std::vector<Holding> holdings;
    QStringList pairs;
    std::map<QString, QString> settings; // [core]
    QStringList tradePairs;
    QStringList expected;
};

TEST_F(BalanceValuation, VirtualPairsJoinHeldCurrenciesTheirBtcLinksAndTheExchangesRules)
{
    // BTC is not held: a pair of held currencies gets only its first link to BTC in the exchange's order.
    const std::vector<Holding> held = {{"BTC", "0", "0"}, {"ETH", "0", "2"}, {"LTC", "10", "0"}, {"XRP", "0", "0"}};
    const QStringList pairs = {S(u"XRP/BTC"),  S(u"LTC/ETH"), S(u"ETH/BTC"), S(u"LTC/BTC"),
                               S(u"BTC/USDT"), S(u"XRP/ETH"), S(u"BNB/BTC")};
    const VirtualCase cases[] = {
        {"held pairs and their first BTC link", "EXMO", held, pairs, {}, {}, {S(u"ETH/BTC"), S(u"LTC/ETH")}},
        {"held with BTC",
         "EXMO",
         {{"BTC", "0.5", "0"}, {"ETH", "0", "2"}, {"LTC", "10", "0"}},
         pairs,
         {},
         {},
         {S(u"ETH/BTC"), S(u"LTC/BTC"), S(u"LTC/ETH")}},
        {"a zero currency forms no pair", "EXMO", {{"BTC", "1", "0"}, {"XRP", "0", "0"}}, pairs, {}, {}, {}},
        {"the trading run's pairs join",
         "EXMO",
         {{"BTC", "1", "0"}},
         pairs,
         {},
         {S(u"DOGE/BTC"), S(u"BTC/USDT")},
         {S(u"BTC/USDT"), S(u"DOGE/BTC")}},
        {"BINANCE with BNB fees",
         "BINANCE",
         {{"BTC", "1", "0"}},
         pairs,
         {{S(u"Fee_BINANCE"), S(u"0")}, {S(u"Fee_BINANCE_Taker"), S(u"0.075")}, {S(u"Fee_BINANCE_Maker"), S(u"0.075")}},
         {},
         {S(u"BNB/BTC")}},
        {"BINANCE with the taker fee off",
         "BINANCE",
         {{"BTC", "1", "0"}},
         pairs,
         {{S(u"Fee_BINANCE"), S(u"0")}, {S(u"Fee_BINANCE_Taker"), S(u"0")}, {S(u"Fee_BINANCE_Maker"), S(u"0.075")}},
         {},
         {}},
        {"BINANCE with its own fee",
         "BINANCE",
         {{"BTC", "1", "0"}},
         pairs,
         {{S(u"Fee_BINANCE_Taker"), S(u"0.075")}, {S(u"Fee_BINANCE_Maker"), S(u"0.075")}},
         {},
         {}},
        {"YOBIT base codes",
         "YOBIT",
         {{"DOGE", "1.5", "0"}, {"LTC", "3", "0"}},
         {S(u"DOGE/USD"), S(u"DOGE/RUR"), S(u"DOGE/ETH"), S(u"BTC/DOGE"), S(u"DOGEX/BTC"), S(u"LTC/USD")},
         {},
         {},
         {S(u"BTC/DOGE"), S(u"BTC/RUR"), S(u"BTC/USD"), S(u"DOGE/RUR"), S(u"DOGE/USD")}},
        {"KUNA base codes",
         "KUNA",
         {{"ETH", "0.25", "0"}},
         {S(u"ETH/UAH"), S(u"ETH/RUB"), S(u"ETH/BTC")},
         {},
         {},
         {S(u"BTC/RUB"), S(u"BTC/USD"), S(u"ETH/BTC"), S(u"ETH/RUB")}},
    };
    for (const VirtualCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        for (const auto& [key, value] : c.settings)
            SetConfValue(conf::section::core, key, value);
        QStringList currencies;
        ViewBalanceStore.clear();
        for (const Holding& h : c.holdings) {
            currencies << QString::fromLatin1(h.currency);
            ViewBalanceStore.set(QString::fromLatin1(h.currency), QString::fromLatin1(h.free),
                                 QString::fromLatin1(h.order));
        }
        ArrayCriptovaluta.set(currencies);
        ArrayValutnayaPara.set(c.pairs);
        SLValutnayaParaTrade.set(c.tradePairs);
        SLVirtualValPair.set({S(u"OLD/PAIR")});

        InitializationVirtualValPair(QString::fromLatin1(c.exchange));

        EXPECT_EQ(SLVirtualValPair.get().join(u' ').toStdString(), c.expected.join(u' ').toStdString());
    }
}

TEST_F(BalanceValuation, VirtualPairProgressShowsOnTheStartupWindowWithHeartbeats)
{
    QStringList currencies;
    for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
        currencies << QString::fromLatin1(c);
        ViewBalanceStore.set(QString::fromLatin1(c), S(u"1"), S(u"0"));
    }
    ArrayCriptovaluta.set(currencies);
    ActiveBirzaName.set(S(u"EXMO"));

    InitializationVirtualValPair(S(u"EXMO"));
    EXPECT_TRUE(m_ui.calls().filter(S(u"showStartupStep|")).isEmpty()) << "only while the start-up window shows";

    m_ui.setStartupWindowVisible(true);
    m_ui.clear();
    InitializationVirtualValPair(S(u"EXMO"));
    QStringList percents;
    for (const QString& call : m_ui.calls().filter(S(u"showStartupStep|")))
        percents << call.section(u'(', 1).section(u'%', 0, 0);
    // i * 100 / 8 with halves to even: 12.5 -> 12, 37.5 -> 38, 62.5 -> 62; the last is 100.
    EXPECT_EQ(percents.join(u' '),
              S(u"создание виртуальных пар 0 создание виртуальных пар 12 создание виртуальных пар 25 "
                "создание виртуальных пар 38 создание виртуальных пар 50 создание виртуальных пар "
                "62 создание виртуальных пар 75 создание виртуальных пар 100"));
    EXPECT_EQ(m_ui.calls().filter(S(u"showStartupStep|")).value(1),
              S(u"showStartupStep|Инициализация биржи EXMO (создание виртуальных пар 12%) ..."));
    EXPECT_FALSE(GetConfValue(u"monitoring", u"LastCheck", u"").isEmpty()) << "the heartbeat at 25, 50 and 75";
}

} // namespace
