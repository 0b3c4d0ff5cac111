// Order placement's request to each exchange: what goes on the wire per exchange and type, emulation, the answers
// of each kind, and the look-up of an order whose answer never came whole.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "RecordingUiBridge.h"
#include "SocksPeers.h"
#include "WaitFor.h"
#include "core/Clock.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateLookup.h"
#include "trading/threads/TradingRun.h"

#include <QtCore/qfile.h>
#include <QtCore/qurl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::FakePlacement;
using testsupport::S;
using Inputs = ordercreate::Inputs;

class OrderCreateRequest : public OrderCreateTest
{
protected:
    ~OrderCreateRequest() override
    {
        OrderCreateOK = false;
        CountOrderBuyOpen = 0;
        BuyPriceLimitHit = false;
        HomeForm.CheckQuantityOrderSell = false;
        // Also after an assertion that ended the test early: the next test does not start trading or key-stopped.
        endTrading();
    }

    // The fake of the dialect with LTC/BTC on tick 4 and step 1 digits, so 0.5 at 0.0012 goes out as it is.
    void onExchange(ExchangeDialect dialect)
    {
        startFake(dialect);
        LastNonce = 0;
        const QString birza = exchangeName(dialect);
        pairRows(birza);
        if (dialect != ExchangeDialect::Yobit)
            sql(S(u"update %1_LIMITS set TICKSIZE = '0.00010000', STEPSIZE = '0.10000000'").arg(birza));
        m_fake->clearRequests();
    }

    // The bot trading on the dialect's fake from the start of a working period: no refusal of the key counted yet.
    void tradingOn(ExchangeDialect dialect)
    {
        onExchange(dialect);
        ActiveBirzaName.set(exchangeName(dialect));
        BotRunning = true;
        exchanges::beginWorkingPeriod();
    }
    static void endTrading()
    {
        BotRunning = false;
        exchanges::beginWorkingPeriod();
    }

    Inputs on(ExchangeDialect dialect, const QString& type, const QString& quantity = S(u"0.5"),
              const QString& price = S(u"0.0012")) const
    {
        Inputs in = order(type, quantity, type.startsWith(u"market_") ? S(u"0") : price);
        in.InNameBirza = exchangeName(dialect);
        return in;
    }

    // The recorded placements of the active fake (POSTs to the order address).
    std::vector<testsupport::RecordedRequest> placements() const
    {
        std::vector<testsupport::RecordedRequest> found;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            if (r.method == "POST" && isPlacement(r))
                found.push_back(r);
        return found;
    }

    bool isPlacement(const testsupport::RecordedRequest& r) const
    {
        switch (m_fake->dialect()) {
        case ExchangeDialect::Exmo:
            return r.path.ends_with("order_create");
        case ExchangeDialect::Binance:
            return r.path == "/api/v3/order";
        case ExchangeDialect::Yobit:
            return r.body.rfind("method=Trade&", 0) == 0;
        case ExchangeDialect::Hitbtc:
            return r.path == "/api/3/spot/order";
        case ExchangeDialect::Kuna:
            return r.path == "/api/v2/orders";
        }
        return false;
    }

    std::size_t openOrders() const
    {
        const testsupport::FakeState state = m_fake->state();
        return std::size_t(std::count_if(state.orders.begin(), state.orders.end(),
                                         [](const testsupport::FakeOrder& o) { return o.status == "open"; }));
    }

    static std::string header(const testsupport::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [key, value] : r.headers)
            if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

TEST_F(OrderCreateRequest, EachExchangeAndTypeSendsItsOwnRequest)
{
    MarketOrderActive = true; // the market types go out at price "0"
    const struct
    {
        ExchangeDialect dialect;
        const char* type;
        const char* path;
        const char* query; // "{n}": the recorded nonce
        const char* body;
        const char* authHeader;
        const char* authValue; // empty: only present
    } cases[] = {
        {ExchangeDialect::Exmo, "buy", "/v1/order_create", "",
         "nonce={n}&pair=LTC_BTC&quantity=0.5&price=0.0012&type=buy", "Key", "key"},
        {ExchangeDialect::Exmo, "market_buy", "/v1/order_create", "",
         "nonce={n}&pair=LTC_BTC&quantity=0.5&price=0&type=market_buy", "Sign", ""},
        {ExchangeDialect::Binance, "buy", "/api/v3/order",
         "signature=912fae4b6cf33ad525eec5dc5e4a607e414281e939de2e7bbf214bf154f5a552",
         "symbol=LTCBTC&side=BUY&type=LIMIT&quantity=0.5&timestamp=1613663518000&recvWindow=60000&timeInForce=GTC&"
         "price=0.0012",
         "X-MBX-APIKEY", "key"},
        {ExchangeDialect::Binance, "market_sell", "/api/v3/order", "",
         "symbol=LTCBTC&side=SELL&type=MARKET&quantity=0.5&timestamp={n}&recvWindow=60000", "X-MBX-APIKEY", "key"},
        {ExchangeDialect::Binance, "market_buy", "/api/v3/order", "",
         "symbol=LTCBTC&side=BUY&type=MARKET&quantity=0.5&timestamp={n}&recvWindow=60000", "X-MBX-APIKEY", "key"},
        {ExchangeDialect::Yobit, "buy", "/tapi", "",
         "method=Trade&nonce={n}&pair=ltc_btc&amount=0.5&rate=0.0012&type=buy", "Key", "key"},
        {ExchangeDialect::Yobit, "market_buy", "/tapi", "",
         "method=Trade&nonce={n}&pair=ltc_btc&amount=0.5&rate=0&type=market_buy", "Key", "key"},
        // HitBTC: the order as a form body under its v3 names, the key and secret in the Basic header alone.
        {ExchangeDialect::Hitbtc, "buy", "/api/3/spot/order", "",
         "symbol=LTCBTC&side=buy&type=limit&time_in_force=GTC&quantity=0.5&price=0.0012", "authorization",
         "Basic a2V5OnNlY3JldA=="},
        {ExchangeDialect::Hitbtc, "market_sell", "/api/3/spot/order", "",
         "symbol=LTCBTC&side=sell&type=market&quantity=0.5", "Authorization", "Basic a2V5OnNlY3JldA=="},
        // Kuna takes each parameter once: all of them in the signed address, none in the body.
        {ExchangeDialect::Kuna, "buy", "/api/v2/orders",
         "access_key=key&market=ltcbtc&price=0.0012&side=buy&tonce={n}&volume=0.5", "", "", ""},
        {ExchangeDialect::Kuna, "market_buy", "/api/v2/orders",
         "access_key=key&market=ltcbtc&ord_type=market&side=buy&tonce={n}&volume=0.5", "", "", ""},
    };
    std::optional<ExchangeDialect> current;
    for (const auto& c : cases) {
        SCOPED_TRACE(exchangeName(c.dialect).toStdString() + " " + c.type);
        if (current != c.dialect)
            onExchange(c.dialect);
        current = c.dialect;
        m_fake->clearRequests();
        place(on(c.dialect, QString::fromLatin1(c.type)));
        const auto sentOrders = placements();
        ASSERT_EQ(sentOrders.size(), 1u);
        const testsupport::RecordedRequest& r = sentOrders.front();
        const auto withNonce = [&](std::string text) {
            const std::size_t at = text.find("{n}");
            if (at != std::string::npos)
                text.replace(at, 3, r.nonce);
            return text;
        };
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(m_fake->kindOf(r), testsupport::RequestKind::Placement);
        std::string query = r.query;
        if (c.dialect == ExchangeDialect::Kuna)
            query = query.substr(0, query.find("&signature="));
        if (c.dialect != ExchangeDialect::Binance || *c.query) {
            EXPECT_EQ(query, withNonce(c.query));
        }
        EXPECT_EQ(r.body, withNonce(c.body));
        if (*c.authHeader) {
            EXPECT_FALSE(header(r, c.authHeader).empty());
        }
        if (*c.authValue) {
            EXPECT_EQ(header(r, c.authHeader), c.authValue);
        }
        EXPECT_TRUE(m_fake->signaturesMatched());
        // A market sale names no bought row here: its booking changes no row and so does not count as done.
        EXPECT_EQ(OrderCreateOK, std::string_view(c.type) != "market_sell");
    }
}

// YoBit takes a nonce only above the last one its key took. The nonces led the clock by five minutes after a few
// minutes of trading and were forgotten at exit: every signed request of a relaunch met "invalid nonce" for as long.
// Here signed requests run far ahead of a standing clock, then the program starts again in the same folder (what it
// held in memory forgotten; a crash writes nothing either), ten times in a row: each run's first placement goes out
// once and is taken.
TEST_F(OrderCreateRequest, AYobitRelaunchAfterItsNoncesRanAheadPlacesAtOnce)
{
    onExchange(ExchangeDialect::Yobit);
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(GetUserInfoYOBIT().isEmpty()) << "request " << i;
    const qint64 ranAhead = LastNonce.load();
    ASSERT_GT(ranAhead, 1613663518 + 150);
    const qsizetype before = logLines().size();
    for (int relaunch = 0; relaunch < 10; ++relaunch) {
        SCOPED_TRACE("relaunch " + std::to_string(relaunch));
        exchanges::forgetNonces();
        m_fake->clearRequests();
        http::clearRecordedWaits();
        OrderCreateOK = false;
        place(on(ExchangeDialect::Yobit, S(u"buy")));
        EXPECT_TRUE(OrderCreateOK);
        EXPECT_EQ(placements().size(), 1u);
        for (const http::RecordedWait& wait : http::recordedWaits())
            EXPECT_NE(wait.kind, http::Wait::NonceResync);
    }
    EXPECT_TRUE(m_fake->noncesRose());
    const QStringList lines = logLines().mid(before);
    EXPECT_TRUE(lines.filter(S(u"nonce")).isEmpty()) << lines.join(u'\n').toStdString();
    // Each run goes on from its block reserved ahead, no further.
    EXPECT_LE(LastNonce.load(), ranAhead + 10 * 40);
}

// Three minutes of trading at YoBit's pace of signed requests leave the nonces about seventy seconds ahead of the
// clock, and a relaunch goes on a block further: its placement goes out without a pause for the clock.
TEST_F(OrderCreateRequest, AYobitRelaunchAfterMinutesOfTradingWaitsNoSecondPerRequest)
{
    onExchange(ExchangeDialect::Yobit);
    for (int i = 0; i < 70; ++i)
        ASSERT_FALSE(GetUserInfoYOBIT().isEmpty()) << "request " << i;
    exchanges::forgetNonces();
    http::clearRecordedWaits();
    OrderCreateOK = false;
    place(on(ExchangeDialect::Yobit, S(u"buy")));
    EXPECT_TRUE(OrderCreateOK);
    for (const http::RecordedWait& wait : http::recordedWaits())
        EXPECT_NE(wait.kind, http::Wait::OneSecond);
}

// A key whose nonces went on elsewhere (another program, a database put back) is refused: each refusal raises the
// nonce, twice as far as the one before, without a wait for the exchange's clock, which cannot help.
TEST_F(OrderCreateRequest, AYobitNonceRefusalRaisesTheNonceInsteadOfReadingTheClock)
{
    onExchange(ExchangeDialect::Yobit);
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(GetUserInfoYOBIT().isEmpty()) << "request " << i;
    sql(S(u"delete from API_NONCE"));
    exchanges::forgetNonces();
    m_fake->clearRequests();
    http::clearRecordedWaits();
    int refused = 0;
    while (GetUserInfoYOBIT().isEmpty() && refused < 10)
        ++refused;
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 4) << "30, 60, 120 and 240 above the last nonce pass the 300 the key took";
    EXPECT_TRUE(m_fake->requestsTo("/api/3/info").empty()) << "no clock read";
    for (const http::RecordedWait& wait : http::recordedWaits())
        EXPECT_NE(wait.kind, http::Wait::NonceResync);
    EXPECT_EQ(database().scalar(S(u"select count(*) from API_NONCE")), S(u"1")) << "the raised nonce is kept";
}

TEST_F(OrderCreateRequest, EmulationSendsNothingOnAnyExchangeAndCountsAsAccepted)
{
    for (ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                    ExchangeDialect::Hitbtc, ExchangeDialect::Kuna}) {
        for (bool pumpEmulation : {false, true}) {
            SCOPED_TRACE(exchangeName(dialect).toStdString() + (pumpEmulation ? " pump" : ""));
            onExchange(dialect);
            EmulationMode = !pumpEmulation;
            PumpEmulationMode = pumpEmulation;
            const int before = CountOrderBuyOpen.load();
            OrderCreateOK = false;
            place(on(dialect, S(u"buy")));
            EXPECT_TRUE(placements().empty());
            EXPECT_TRUE(m_fake->requests().empty());
            EXPECT_EQ(CountOrderBuyOpen.load(), before + 1);
            EXPECT_TRUE(OrderCreateOK);
            EXPECT_FALSE(RequestError.load());
            sql(S(u"delete from VALUTNAYAPARA"));
            sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
            if (dialect != ExchangeDialect::Yobit)
                sql(S(u"delete from %1_LIMITS").arg(exchangeName(dialect)));
        }
    }
}

TEST_F(OrderCreateRequest, AnswersOfTheExchangeAreJudgedAndReported)
{
    const QString buyRefused = S(u"ОШИБКА! не удалось создать ордер на покупку");
    const QString lack = S(u"ОШИБКА! не удалось создать ордер на покупку. Не хватает средств!");
    const struct
    {
        const char* what;
        ExchangeDialect dialect;
        FakePlacement answer;
        const char* type;
        bool accepted;
        bool errorFlag;
        QString line; // a main log line that holds it
        bool pumpLogToo = false;
    } cases[] = {
        {"EXMO accepts", ExchangeDialect::Exmo, FakePlacement::Accept, "buy", true, false, {}},
        {"EXMO refuses in a 200 answer", ExchangeDialect::Exmo, FakePlacement::Refuse, "buy", false, false,
         S(u"ОШИБКА! не удалось создать ордер на покупку. Количество по заказу меньше допустимого минимума для этой "
           u"пары!")},
        {"Binance lacks the balance", ExchangeDialect::Binance, FakePlacement::InsufficientFunds, "buy", false, false,
         lack},
        {"Binance refuses a price", ExchangeDialect::Binance, FakePlacement::Refuse, "buy", false, true, {}},
        {"Binance API trading off", ExchangeDialect::Binance, FakePlacement::TradingDisabled, "buy", false, true,
         S(u"ОШИБКА API! На API биржи ведутся технические работы"), true},
        {"HitBTC lacks funds", ExchangeDialect::Hitbtc, FakePlacement::InsufficientFunds, "buy", false, false, lack},
        {"Kuna lacks funds", ExchangeDialect::Kuna, FakePlacement::InsufficientFunds, "buy", false, false, lack},
        {"YoBit refuses in a 200 answer", ExchangeDialect::Yobit, FakePlacement::Refuse, "buy", false, false,
         buyRefused +
             S(u"\r\n{\"success\":0,\"error\":\"Total transaction amount is less than minimal total: 0.00010000\"}")},
        {"YoBit's own words for the lack", ExchangeDialect::Yobit, FakePlacement::InsufficientFunds, "buy", false,
         false, lack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        onExchange(c.dialect);
        m_fake->edit([&](testsupport::FakeState& s) { s.placements = {c.answer}; });
        OrderCreateOK = !c.accepted;
        const int errors = CountErrorAPI.load();
        const qsizetype mainBefore = logLines().size();
        const qsizetype pumpBefore = pumpLines().size();
        place(on(c.dialect, QString::fromLatin1(c.type)));
        // An error status that stays set ends the call before the result flag is touched.
        EXPECT_EQ(OrderCreateOK, c.accepted || c.errorFlag);
        EXPECT_EQ(RequestError.load(), c.errorFlag);
        // An error status that stays set ends the call for the caller's resend: no failure end.
        EXPECT_EQ(CountErrorAPI.load(), errors + (c.accepted || c.errorFlag ? 0 : 1));
        if (!c.line.isEmpty()) {
            EXPECT_EQ(logLines().mid(mainBefore).filter(c.line).size(), 1)
                << logLines().mid(mainBefore).join(u'\n').toStdString();
        }
        if (c.pumpLogToo) {
            EXPECT_EQ(pumpLines().mid(pumpBefore).filter(c.line).size(), 1);
        }
        RequestError = false;
        sql(S(u"delete from VALUTNAYAPARA"));
        sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
        if (c.dialect != ExchangeDialect::Yobit)
            sql(S(u"delete from %1_LIMITS").arg(exchangeName(c.dialect)));
    }
}

TEST_F(OrderCreateRequest, PumpOrdersKeepTheirFailuresApartWhereTheExchangeHasPumpTwins)
{
    const struct
    {
        ExchangeDialect dialect;
        bool twins;
    } cases[] = {{ExchangeDialect::Binance, true}, {ExchangeDialect::Exmo, false}, {ExchangeDialect::Hitbtc, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(exchangeName(c.dialect).toStdString());
        onExchange(c.dialect);
        // EXMO refuses inside a success answer, which sets no error state at all.
        m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Refuse}; });
        Inputs in = on(c.dialect, S(u"buy"));
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        RequestError = false;
        RequestErrorPump = false;
        place(in);
        if (c.dialect == ExchangeDialect::Exmo) {
            EXPECT_FALSE(RequestError.load() || RequestErrorPump.load());
        } else {
            EXPECT_EQ(RequestErrorPump.load(), c.twins);
            EXPECT_EQ(RequestError.load(), !c.twins);
            const QString url = c.twins ? RequestErrorURLPump.get() : RequestErrorURL.get();
            EXPECT_FALSE(url.isEmpty());
            EXPECT_FALSE(url.contains(u"secret"));
        }
        RequestError = false;
        RequestErrorPump = false;
        sql(S(u"delete from VALUTNAYAPARA"));
        sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
        sql(S(u"delete from %1_LIMITS").arg(exchangeName(c.dialect)));
    }
}

TEST_F(OrderCreateRequest, TheDebugLineShowsTheAnswer)
{
    onExchange(ExchangeDialect::Exmo);
    conf(conf::section::deb, conf::key::enabled, u"true");
    place(on(ExchangeDialect::Exmo, S(u"buy")));
    EXPECT_EQ(linesWith(S(u"OrderCreate - {\"result\":true,\"error\":\"\",\"order_id\":5001,\"client_id\":0}")).size(),
              1)
        << logLines().join(u'\n').toStdString();
}

TEST_F(OrderCreateRequest, BinancePercentPriceNamesThePriceHighOrLow)
{
    onExchange(ExchangeDialect::Binance);
    sql(S(u"update PRICEALLVALUTNAYAPARA set SELL = '0.001', BUY = '0.001'"));
    m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::PercentPrice}; });
    Inputs sell = on(ExchangeDialect::Binance, S(u"sell"));
    sell.InFirstSell = true;
    place(sell);
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Цена продажи ордера (0.0012 BTC) по валютной паре LTC/BTC очень высокая. "
                          u"Ограничение биржи"))
                  .size(),
              1)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(RequestError.load());
}

// Binance refused "side=buy" as an invalid side, and the order pattern sent the same refused request ten times more
// per pair and run. An answer whose error code names the request itself or the account now goes out once.
TEST_F(OrderCreateRequest, ABinanceRefusalNoResendCanChangeIsSentOnceWithOneLine)
{
    const struct
    {
        const char* body;
        int placements;
    } cases[] = {
        {"{\"code\":-1117,\"msg\":\"Invalid side.\"}", 1},
        {"{\"code\":-1121,\"msg\":\"Invalid symbol.\"}", 1},
        {"{\"code\":-2010,\"msg\":\"Rest API trading is not enabled.\"}", 1},
        // The symbol's filters refuse the same order again: no resend either.
        {"{\"code\":-1013,\"msg\":\"Filter failure: LOT_SIZE\"}", 1},
    };
    onExchange(ExchangeDialect::Binance);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        m_fake->clearRequests();
        m_fake->failNext("/api/v3/order", c.placements, {FakeFault::Kind::Status, 400, c.body, {}});
        const qsizetype before = logLines().size();
        trading::OrderResend(on(ExchangeDialect::Binance, S(u"buy")), false);
        EXPECT_EQ(int(placements().size()), c.placements);
        const QStringList lines = logLines().mid(before);
        const QString finalLine = S(u"ОШИБКА API! Биржа отклонила запрос, повторный запрос не отправляется. Ответ "
                                    u"сервера: HTTP/1.1 400 Bad Request / ") +
                                  QString::fromUtf8(c.body);
        EXPECT_EQ(int(std::count_if(lines.begin(), lines.end(),
                                    [&](const QString& line) { return line.startsWith(finalLine); })),
                  c.placements == 1 ? 1 : 0)
            << lines.join(u'\n').toStdString();
        RequestError = false;
    }
}

// Kuna refused every placement's signature and each was resent at once, without end. A refused signature or key
// comes back the same on every resend: the placement goes out once, with one line.
TEST_F(OrderCreateRequest, ARefusedSignatureIsSentOnceWithOneLineOnEveryExchange)
{
    const struct
    {
        ExchangeDialect dialect;
        const char* words; // the exchange's own words in the one line
    } cases[] = {
        {ExchangeDialect::Exmo, "40017: Wrong api key"},
        {ExchangeDialect::Binance, "Signature for this request is not valid."},
        {ExchangeDialect::Yobit, "invalid sign"},
        {ExchangeDialect::Hitbtc, "Authorization is required or has been failed"},
        {ExchangeDialect::Kuna, "Signature is incorrect."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(exchangeName(c.dialect).toStdString());
        onExchange(c.dialect);
        exchanges::beginWorkingPeriod();
        m_fake->setCredentials("key", "not the program's secret");
        const qsizetype before = logLines().size();
        trading::OrderResend(on(c.dialect, S(u"buy")), false);
        EXPECT_EQ(placements().size(), 1u);
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(QString::fromUtf8(c.words)).size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.filter(S(u"Отправка повторного запроса")).isEmpty()) << lines.join(u'\n').toStdString();
        RequestError = false;
    }
}

// Three refusals of the key in a row stop trading with one box in the exchange's words; an answer that shows the key
// accepted starts the count anew; a server error is still resent.
TEST_F(OrderCreateRequest, KeyRefusalsInARowStopTradingWithOneBox)
{
    RecordingUiBridge ui;
    tradingOn(ExchangeDialect::Binance);
    const auto refusedPlacement = [&] {
        m_fake->setCredentials("key", "not the program's secret");
        trading::OrderResend(on(ExchangeDialect::Binance, S(u"buy")), false);
        RequestError = false;
    };
    refusedPlacement();
    refusedPlacement();
    m_fake->setCredentials("key", "secret");
    trading::OrderResend(on(ExchangeDialect::Binance, S(u"buy")), false);
    refusedPlacement();
    refusedPlacement();
    EXPECT_EQ(ui.count(S(u"stopTradingWithBox")), 0);
    refusedPlacement();
    refusedPlacement();
    const QStringList boxes = ui.calls().filter(S(u"stopTradingWithBox|"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(S(u"stopTradingWithBox|Ошибка API ключа|Биржа BINANCE отклонила API ключ 3 раза "
                                      u"подряд.")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(S(u"Signature for this request is not valid."))) << boxes[0].toStdString();

    // Until the Stop the box asked for, the same key places nothing more.
    m_fake->clearRequests();
    trading::OrderResend(on(ExchangeDialect::Binance, S(u"buy")), false);
    EXPECT_TRUE(placements().empty());

    // A server error is no refusal of the key: resent as before.
    exchanges::beginWorkingPeriod();
    m_fake->setCredentials("key", "secret");
    m_fake->clearRequests();
    m_fake->failNext("/api/v3/order", 1, {FakeFault::Kind::Status, 502, "{\"code\":-1001,\"msg\":\"busy\"}", {}});
    trading::OrderResend(on(ExchangeDialect::Binance, S(u"buy")), false);
    EXPECT_EQ(placements().size(), 2u);
}

// A fake that refused every placement with the exchange's documented signature or key refusal, while the reads
// passed, got the same order every pass without end (83 a minute on HitBTC) and no box came: the reads' successes
// cleared the count of refusals in a row. Counted by action, three refused placements stop trading with one box in
// the exchange's words, and the passes of the rest of the minute place nothing.
TEST_F(OrderCreateRequest, KeyRefusedPlacementsStopTradingAfterThreeWithOneBoxOnEveryExchange)
{
    using Kind = FakeFault::Kind;
    const struct
    {
        ExchangeDialect dialect;
        const char* method; // empty: every method of the path
        const char* path;
        FakeFault refusal;
        const char* words;
    } cases[] = {
        {ExchangeDialect::Binance, "POST", "/api/v3/order",
         {Kind::Status, 400, "{\"code\":-1022,\"msg\":\"Signature for this request is not valid.\"}", {}},
         "Signature for this request is not valid."},
        {ExchangeDialect::Exmo, "", "/v1/order_create", {Kind::ExchangeError, 200, "Error 40005: Wrong signature", {}},
         "Error 40005: Wrong signature"},
        {ExchangeDialect::Yobit, "", "/tapi#Trade", {Kind::ExchangeError, 200, "invalid sign", {}}, "invalid sign"},
        {ExchangeDialect::Hitbtc, "POST", "/api/3/spot/order",
         {Kind::Status, 401,
          "{\"error\":{\"code\":1002,\"message\":\"Authorization is required or has been failed\","
          "\"description\":\"\"}}",
          {}},
         "Authorization is required or has been failed"},
        {ExchangeDialect::Kuna, "POST", "/api/v2/orders",
         {Kind::Status, 401, "{\"error\":{\"code\":2005,\"message\":\"Signature is incorrect.\"}}", {}},
         "Signature is incorrect."},
    };
    core::clock::setUtcForTest(1'700'000'000'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(exchangeName(c.dialect).toStdString());
        RecordingUiBridge ui;
        tradingOn(c.dialect);
        if (std::string_view(c.method).empty())
            m_fake->failNext(c.path, 1000, c.refusal);
        else
            m_fake->failNextOf(c.method, c.path, 1000, c.refusal);
        // A minute of passes, one every three seconds, each with the pair's buy and a read of the account between.
        for (int pass = 0; pass < 20; ++pass) {
            trading::OrderResend(on(c.dialect, S(u"buy")), false);
            RequestError = false;
            core::clock::advanceForTest(3000);
        }
        EXPECT_EQ(placements().size(), std::size_t(exchanges::KeyRefusalsToStop));
        const QStringList boxes = ui.calls().filter(S(u"stopTradingWithBox|"));
        ASSERT_EQ(boxes.size(), 1) << ui.calls().join(u'\n').toStdString();
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.words))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(S(u"\"Подключение к бирже\""))) << boxes[0].toStdString();
        endTrading();
    }
    core::clock::resetForTest();
}

// Any 401 or 403 counted as a refused key: three in a row stopped trading with the box "check your keys", though
// Binance answers 403 from its web application firewall and a proxy or a CDN in front of any exchange may answer
// either with a page of its own. Without the exchange's own key code such an answer is a failure on the way: resent,
// never a stop.
TEST_F(OrderCreateRequest, AForbiddenWithoutTheExchangesKeyCodeIsResentNeverAStop)
{
    const struct
    {
        ExchangeDialect dialect;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {ExchangeDialect::Binance, "/api/v3/order", 403,
         "<html><head><title>403 Forbidden</title></head><body><h1>403 Forbidden</h1></body></html>"},
        {ExchangeDialect::Hitbtc, "/api/3/spot/order", 401, "{\"message\":\"Unauthorized\"}"},
        {ExchangeDialect::Kuna, "/api/v2/orders", 403, "<html><body>Access denied</body></html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(exchangeName(c.dialect).toStdString());
        RecordingUiBridge ui;
        tradingOn(c.dialect);
        m_fake->failNextOf("POST", c.path, 1000, {FakeFault::Kind::Status, c.status, c.body, {}});
        for (int pass = 0; pass < 4; ++pass) {
            trading::OrderResend(on(c.dialect, S(u"buy")), false);
            RequestError = false;
        }
        EXPECT_EQ(ui.count(S(u"stopTradingWithBox")), 0) << ui.calls().join(u'\n').toStdString();
        EXPECT_FALSE(exchanges::tradingStoppedForKey());
        EXPECT_GE(placements().size(), std::size_t(4 * CountRepeatAPI)) << "each pass resent to its bound";
        endTrading();
    }
}

// Refused placements left CountErrorAPI at its limit (each failed placement counts one that no loop takes back), so
// that the next request's first transport failure gave up at once: a stop-loss cancel or sale then waited for a
// later pass. Each request has its own resend budget, whatever the shared count holds.
TEST_F(OrderCreateRequest, RefusedPlacementsLeaveTheNextRequestItsWholeResendBudget)
{
    onExchange(ExchangeDialect::Exmo);
    CountErrorAPI = 0;
    for (int i = 0; i < CountRepeatAPI; ++i) {
        m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::InsufficientFunds}; });
        trading::OrderResend(on(ExchangeDialect::Exmo, S(u"buy")), false);
        RequestError = false;
    }
    EXPECT_EQ(placements().size(), std::size_t(CountRepeatAPI));

    int passes = 0;
    const bool read = exchanges::resendApi(exchanges::readingLoop([&] {
        ++passes;
        return passes == 1 ? exchanges::PassOutcome{false, S(u"Socket Error # 10054"), {}}
                           : exchanges::PassOutcome{true, {}, {}};
    }));
    EXPECT_TRUE(read) << "the read gave up after its first failure";
    EXPECT_EQ(passes, 2);
    CountErrorAPI = 0;
}

TEST_F(OrderCreateRequest, KunaPausesAfterAnAcceptedOrder)
{
    onExchange(ExchangeDialect::Kuna);
    http::clearRecordedWaits();
    place(on(ExchangeDialect::Kuna, S(u"buy")));
    const auto waits = http::recordedWaits();
    EXPECT_TRUE(std::any_of(waits.begin(), waits.end(),
                            [](const http::RecordedWait& w) { return w.kind == http::Wait::SpeedDelay; }));
    EXPECT_TRUE(OrderCreateOK);
}

TEST_F(OrderCreateRequest, HitbtcKeyAndSecretNeverReachALogOrTheErrorAddress)
{
    onExchange(ExchangeDialect::Hitbtc);
    conf(conf::section::deb, conf::key::enabled, u"true");
    m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Refuse}; });
    place(on(ExchangeDialect::Hitbtc, S(u"buy")));
    EXPECT_TRUE(RequestError.load());
    EXPECT_FALSE(RequestErrorURL.get().isEmpty());
    for (const QString& text : logLines() + pumpLines() + QStringList{RequestErrorURL.get(), RequestErrorText.get()})
        EXPECT_FALSE(text.contains(u"key:secret")) << text.toStdString();
}

TEST_F(OrderCreateRequest, AServerErrorThroughAWorkingListProxyKeepsTheProxy)
{
    std::string whyNot;
    const std::unique_ptr<testsupport::SocksPeer> peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    onExchange(ExchangeDialect::Binance);
    conf(conf::section::proxy, u"TypeProxy", u"везде");
    conf(conf::section::proxy, u"ProxyList", u"true");
    const QByteArray working = "127.0.0.1;" + QByteArray::number(peer->port()) + ";Socks5\r\n";
    QFile list(BotPath.get() + S(u"proxy.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(working);
    list.close();
    m_fake->failNext("/api/v3/order", 1, {FakeFault::Kind::Status, 502, "Bad Gateway", {}});
    place(on(ExchangeDialect::Binance, S(u"buy")));
    EXPECT_TRUE(RequestError.load());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), working);
    EXPECT_EQ(placements().size(), 1u);
}

TEST_F(OrderCreateRequest, AReadTimeOutAfterThePlacementIsLookedUpNotResent)
{
    onExchange(ExchangeDialect::Hitbtc);
    conf(conf::section::core, conf::key::BirzaReadTimeout, u"1");
    m_fake->failNext("/api/3/spot/order", 1,
                     {FakeFault::Kind::Delay, 200, {}, std::chrono::milliseconds(3000), true});
    place(on(ExchangeDialect::Hitbtc, S(u"buy")));
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_FALSE(RequestError.load());
    EXPECT_EQ(placements().size(), 1u);
    EXPECT_EQ(openOrders(), 1u);
}

// ------------------------------------------------------------------ the look-up of an unknown fate

struct LookUpExchange
{
    ExchangeDialect dialect;
    std::string openOrdersPath;
};

void PrintTo(const LookUpExchange& exchange, std::ostream* out)
{
    *out << exchange.openOrdersPath;
}

class OrderCreateLookUp : public OrderCreateRequest, public ::testing::WithParamInterface<LookUpExchange>
{
protected:
    void SetUp() override
    {
        onExchange(GetParam().dialect);
        SpeedDelay = 0;
    }
    Inputs buy() const { return on(GetParam().dialect, S(u"buy")); }
    std::string placementPath() const
    {
        switch (GetParam().dialect) {
        case ExchangeDialect::Exmo:
            return "/v1/order_create";
        case ExchangeDialect::Binance:
            return "/api/v3/order";
        case ExchangeDialect::Yobit:
            return "/tapi";
        case ExchangeDialect::Kuna:
            return "/api/v2/orders";
        case ExchangeDialect::Hitbtc:
            break;
        }
        return "/api/3/spot/order";
    }
    // The bot's rows "ORDERID|QUANTITY|PRICE|TYPEORDER" and the journal's "VALUTNAYAPARA|TYPEORDER".
    QStringList booked() { return rows(S(u"select ORDERID, QUANTITY, PRICE, TYPEORDER from ORDERBUY order by 1")); }
    QStringList journal() { return rows(S(u"select VALUTNAYAPARA, TYPEORDER from ORDERCREATE_JOURNAL")); }
    QStringList rows(const QString& statement) { return testsupport::queryRows(database().admin(), statement); }
    // The open-order requests of the look-up (HitBTC and Kuna place and list on one address, YoBit sends all to one).
    std::size_t lookUps() const
    {
        const auto asked = m_fake->requestsTo(GetParam().openOrdersPath);
        return std::size_t(std::count_if(asked.begin(), asked.end(), [this](const testsupport::RecordedRequest& r) {
            return !(r.method == "POST" && isPlacement(r)) && r.body.find("TradeHistory") == std::string::npos;
        }));
    }
};

TEST_P(OrderCreateLookUp, AnAnswerLostOrCutAfterThePlacementFindsTheOrder)
{
    const struct
    {
        const char* what;
        FakeFault fault;
    } cases[] = {
        {"connection closed in the answer", {FakeFault::Kind::Drop, 200, {}, {}, true}},
        {"a 200 cut short before the id", {FakeFault::Kind::Truncated, 200, "{\"sym", {}, true}},
        {"a 502 after the order was placed", {FakeFault::Kind::Status, 502, "Bad Gateway", {}, true}},
    };
    for (const bool filled : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (filled ? ", filled at once (found in the history)" : ""));
            m_fake->edit([&](testsupport::FakeState& s) {
                s.orders.clear();
                s.placements = {filled ? FakePlacement::Fill : FakePlacement::Accept};
            });
            m_fake->clearRequests();
            m_fake->failNext(placementPath(), 1, c.fault);
            const int accepted = CountOrderBuyOpen.load();
            OrderCreateOK = false;
            place(buy());
            EXPECT_TRUE(OrderCreateOK);
            EXPECT_FALSE(RequestError.load());
            EXPECT_EQ(CountOrderBuyOpen.load(), accepted + 1);
            EXPECT_EQ(placements().size(), 1u);
            EXPECT_EQ(m_fake->state().orders.size(), 1u);
            EXPECT_GE(lookUps(), 1u);
        }
    }
}

TEST_P(OrderCreateLookUp, AServerErrorWithNothingPlacedIsRefusedAndTheResendPlacesOne)
{
    m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
    place(buy());
    EXPECT_TRUE(RequestError.load());
    EXPECT_EQ(openOrders(), 0u);
    EXPECT_GE(lookUps(), 1u);
    // The caller resends.
    place(buy());
    EXPECT_FALSE(RequestError.load());
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_EQ(openOrders(), 1u);
}

TEST_P(OrderCreateLookUp, OnlyAnUnbookedOrderOfThisRequestCounts)
{
    const auto standing = [](const char* id, long long age, const char* quantity, const char* side) {
        testsupport::FakeOrder o;
        o.id = id;
        o.clientId = std::string("c") + id;
        o.pair = "LTC/BTC";
        o.side = side;
        o.price = "0.0012";
        o.quantity = quantity;
        o.created = 1613663518 - age;
        return o;
    };
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA) values ('777', 'LTC/BTC', '%1')")
            .arg(exchangeName(GetParam().dialect)));
    m_fake->edit([&](testsupport::FakeState& s) {
        s.orders = {standing("777", 0, "0.5", "buy"),                                      // booked already
                    standing("778", ordercreate::LookUpMarginSeconds + 60, "0.5", "buy"), // older than the request
                    standing("779", 0, "0.4", "buy"),                                      // another quantity
                    standing("780", 0, "0.5", "sell")};                                    // another side
    });
    m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
    OrderCreateOK = false;
    place(buy());
    EXPECT_TRUE(RequestError.load());
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_GE(lookUps(), 1u);
}

// An order booked by any strategy is never this request's: the pump's table, the below-minimum fills and the long
// orders taken into a short hold ids that no ORDERBUY row may hold any more.
TEST_P(OrderCreateLookUp, AnOrderBookedByAnotherStrategyIsNotTakenForThisRequest)
{
    const QString birza = exchangeName(GetParam().dialect);
    const struct
    {
        const char* what;
        const char* side;
        QString booking; // the statement that books id 781
    } cases[] = {
        {"a pump sell", "sell",
         S(u"insert into ORDERBUYPUMP (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, SELL) values ('700', '781', "
           u"'LTC/BTC', '%1', 'Нет')")},
        {"a pump buy", "buy",
         S(u"insert into ORDERBUYPUMP (ORDERID, VALUTNAYAPARA, BIRZA, SELL) values ('781', 'LTC/BTC', '%1', 'Нет')")},
        {"a below-minimum fill", "buy",
         S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, BIRZA, SELL) values ('781', 'LTC/BTC', '%1', 'Нет')")},
        {"a long order taken into a short", "buy",
         S(u"insert into ORDERSSHORTCURRENT (IDSHORT, ORDERID, VALUTNAYAPARA, BIRZA) values ('5', '781', 'LTC/BTC', "
           u"'%1')")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"ORDERBUY", "ORDERBUYPUMP", "MINIMAL", "ORDERSSHORTCURRENT"})
            sql(S(u"delete from %1").arg(QString::fromLatin1(table)));
        sql(c.booking.arg(birza));
        m_fake->edit([&](testsupport::FakeState& s) {
            testsupport::FakeOrder o;
            o.id = "781";
            o.clientId = "c781";
            o.pair = "LTC/BTC";
            o.side = c.side;
            o.price = "0.0012";
            o.quantity = "0.5";
            o.created = 1613663518;
            s.orders = {o};
        });
        m_fake->clearRequests();
        m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Status, 503, "Service Unavailable", {}});
        const qsizetype before = logLines().size();
        OrderCreateOK = false;
        place(on(GetParam().dialect, QString::fromLatin1(c.side)));
        EXPECT_TRUE(RequestError.load());
        EXPECT_FALSE(OrderCreateOK);
        EXPECT_GE(lookUps(), 1u);
        EXPECT_TRUE(logLines().mid(before).filter(S(u"найден на бирже: 781")).isEmpty())
            << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_EQ(rows(S(u"select count(*) from ORDERBUY where ORDERID='781' or ORDERIDSELL='781'")),
                  QStringList{S(u"0")});
    }
}

TEST_P(OrderCreateLookUp, AnUnansweredLookUpIsSettledByTheNextCallOfThePairWhichBooksTheEarlierOrder)
{
    m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Drop, 200, {}, {}, true});
    m_fake->failNext(GetParam().openOrdersPath, CountRepeatAPI, {FakeFault::Kind::Status, 500, "down", {}});
    OrderCreateOK = true;
    const int errors = CountErrorAPI.load();
    place(buy());
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_FALSE(RequestError.load());
    EXPECT_EQ(CountErrorAPI.load(), errors);
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Не удалось узнать, создан ли ордер buy по валютной паре LTC/BTC: количество "
                          u"0.5, цена 0.0012"))
                  .size(),
              1)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(openOrders(), 1u);
    EXPECT_EQ(booked(), QStringList{});
    EXPECT_EQ(journal(), QStringList{S(u"LTC/BTC|buy")}) << "the unsettled request outlives the call";

    // The next buy of the pair, at other figures, looks first and finds the earlier order: it is booked with the
    // earlier request's figures, and no second order goes out.
    m_fake->clearRequests();
    const QString id = QString::fromStdString(m_fake->state().orders.front().id);
    OrderCreateOK = true;
    place(on(GetParam().dialect, S(u"buy"), S(u"0.7"), S(u"0.0011")));
    EXPECT_EQ(lookUps(), 1u);
    EXPECT_TRUE(placements().empty());
    EXPECT_EQ(openOrders(), 1u);
    EXPECT_FALSE(OrderCreateOK) << "this call placed nothing of its own";
    EXPECT_EQ(booked(), QStringList{id + S(u"|0.5|0.0012|buy")});
    EXPECT_EQ(linesWith(S(u"Ордер buy по валютной паре LTC/BTC (количество 0.5, цена 0.0012), ответ на который не "
                          u"пришел, найден на бирже: ") +
                        id)
                  .size(),
              1);
    EXPECT_EQ(linesWith(S(u"Создан ордер на покупку ") + id).size(), 1);
    EXPECT_EQ(journal(), QStringList{});

    // Settled: the pair's next buy looks nothing up and books nothing twice.
    m_fake->clearRequests();
    place(buy());
    EXPECT_EQ(lookUps(), 0u);
    EXPECT_EQ(linesWith(S(u"Создан ордер на покупку ") + id).size(), 1);
}

TEST_P(OrderCreateLookUp, TheJournalLeftByAnEarlierRunIsSettledWhenTradingStarts)
{
    const struct
    {
        const char* what;
        bool placed; // the exchange took the order before the answer was lost
    } cases[] = {{"the order stands on the exchange", true}, {"the order never reached the book", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        sql(S(u"delete from ORDERBUY"));
        QFile::remove(testsupport::dayLogPath());
        m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Drop, 200, {}, {}, c.placed});
        m_fake->failNext(GetParam().openOrdersPath, CountRepeatAPI, {FakeFault::Kind::Status, 500, "down", {}});
        place(buy());
        // What a restart finds: the row of the request, and nothing else of the call in memory.
        ASSERT_EQ(journal(), QStringList{S(u"LTC/BTC|buy")});
        m_fake->clearRequests();

        ordercreate::settleOrderJournal(exchangeName(GetParam().dialect));
        EXPECT_TRUE(placements().empty());
        EXPECT_EQ(journal(), QStringList{});
        const QString lost = S(u"Ордер buy по валютной паре LTC/BTC (количество 0.5, цена 0.0012), ответ на который не "
                               u"пришел, ");
        if (c.placed) {
            const QString id = QString::fromStdString(m_fake->state().orders.front().id);
            EXPECT_EQ(booked(), QStringList{id + S(u"|0.5|0.0012|buy")});
            EXPECT_EQ(linesWith(lost + S(u"найден на бирже: ") + id).size(), 1);
        } else {
            EXPECT_EQ(booked(), QStringList{});
            EXPECT_EQ(linesWith(lost + S(u"на бирже не найден: ордер не создан")).size(), 1);
        }
        EXPECT_EQ(linesWith(lost).size(), 1) << "one line for the lost answer";
    }
}

TEST_P(OrderCreateLookUp, TheJournalHoldsARequestFromBeforeItLeavesUntilItsAnswerSettlesIt)
{
    m_fake->holdAt(testsupport::FakeExchange::HoldPoint::PlacementAnswer);
    std::thread caller([this] { place(buy()); });
    const bool held = testsupport::waitFor([this] { return m_fake->holding(); }, std::chrono::seconds(30));
    // The order is at the exchange, its answer not yet back: the journal has it.
    EXPECT_TRUE(held);
    if (held) {
        EXPECT_EQ(journal(), QStringList{S(u"LTC/BTC|buy")});
    }
    m_fake->releaseHold();
    caller.join();
    EXPECT_EQ(booked().size(), 1);
    EXPECT_EQ(journal(), QStringList{}) << "accepted and booked";

    m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Refuse}; });
    place(buy());
    EXPECT_TRUE(RequestError.load() || !OrderCreateOK);
    EXPECT_EQ(journal(), QStringList{}) << "refused";
}

TEST_P(OrderCreateLookUp, TwoCallsSettlingTheSameRequestBookItsOrderOnce)
{
    m_fake->failNext(placementPath(), 1, {FakeFault::Kind::Drop, 200, {}, {}, true});
    m_fake->failNext(GetParam().openOrdersPath, CountRepeatAPI, {FakeFault::Kind::Status, 500, "down", {}});
    place(buy());
    ASSERT_EQ(journal(), QStringList{S(u"LTC/BTC|buy")});
    const QString id = QString::fromStdString(m_fake->state().orders.front().id);
    m_fake->clearRequests();

    // The first call's look-up waits at the exchange while the second call comes for the same journal row.
    m_fake->holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);
    std::thread first([this] { place(buy()); });
    const auto until = [](const auto& done) { return testsupport::waitFor(done, std::chrono::seconds(30)); };
    const bool held = until([this] { return m_fake->holding(); });
    EXPECT_TRUE(held) << "the first call looks the request up";
    std::atomic<bool> secondEnded{false};
    std::thread second([&] {
        place(buy());
        secondEnded = true;
    });
    EXPECT_TRUE(until([&] { return secondEnded.load(); })) << "the second call does not wait for the first's look-up";
    m_fake->releaseHold();
    first.join();
    second.join();
    EXPECT_TRUE(placements().empty()) << "neither call places the order again";
    EXPECT_EQ(booked(), QStringList{id + S(u"|0.5|0.0012|buy")});
    EXPECT_EQ(linesWith(S(u"Создан ордер на покупку ") + id).size(), 1);
    EXPECT_EQ(journal(), QStringList{});
}

TEST_P(OrderCreateLookUp, ARefusedConnectionIsRefusedWithoutALookUp)
{
    SetConfValue(conf::section::ExchangeHosts, exchangeName(GetParam().dialect), S(u"127.0.0.1:1"));
    InitBirzaURL();
    place(buy());
    EXPECT_TRUE(RequestError.load());
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_FALSE(OrderCreateOK);
}

std::string exchangeTestName(const ::testing::TestParamInfo<LookUpExchange>& info)
{
    static const char* const Names[] = {"Exmo", "Binance", "Yobit", "Hitbtc", "Kuna"};
    return Names[int(info.param.dialect)];
}

INSTANTIATE_TEST_SUITE_P(Exchanges, OrderCreateLookUp,
                         ::testing::Values(LookUpExchange{ExchangeDialect::Binance, "/api/v3/openOrders"},
                                           LookUpExchange{ExchangeDialect::Hitbtc, "/api/3/spot/order"},
                                           LookUpExchange{ExchangeDialect::Exmo, "/v1/user_open_orders"},
                                           LookUpExchange{ExchangeDialect::Yobit, "/tapi"},
                                           LookUpExchange{ExchangeDialect::Kuna, "/api/v2/orders"}),
                         exchangeTestName);

} // namespace
