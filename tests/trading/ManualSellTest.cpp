// The manual sell sender against the fake exchange of each dialect.

#include "../exchanges/OrderTestFixture.h"

#include "LogAssert.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/commands/ManualSell.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::FakePlacement;

// One pair for every test. Each exchange gets its own spelling of it: LTC_BTC, LTCBTC, ltc_btc or
// ltcbtc.
const QString Pair = QStringLiteral("LTC/BTC");

// The helpers take the exchange from the current fake, so a test has to call exchange() before
// sell() or sent().
class ManualSell : public OrderTest
{
protected:
    // The pair's limits: quantity and price decimals from STEPSIZE and TICKSIZE.
    void setLimits(ExchangeDialect dialect, const char* stepSize, const char* tickSize)
    {
        m_db.database().execute(QStringLiteral("delete from %1_LIMITS").arg(name(dialect)));
        m_db.database().execute(
            QStringLiteral("insert into %1_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values ('LTC/BTC', '%2', '%3')")
                .arg(name(dialect), QString::fromLatin1(stepSize), QString::fromLatin1(tickSize)));
    }
    // The order id comes back through a reference, and the same text carries the error when the
    // exchange refuses. A failure without an answer throws instead.
    QString sell(const char* quantity, const char* price, bool market = false)
    {
        QString orderId;
        GetOrderCreateEditSell(Pair, QString::fromLatin1(quantity), QString::fromLatin1(price), orderId, market,
                               name(m_fake->dialect()));
        return orderId;
    }
    // The parameters the placement carried: the query of HitBTC and Kuna (without the signature), else the body.
    std::string sent() const
    {
        const std::vector<testsupport::RecordedRequest> requests = m_fake->requests();
        if (requests.empty())
            return {};
        const testsupport::RecordedRequest& last = requests.back();
        const bool inQuery = m_fake->dialect() == ExchangeDialect::Kuna;
        return inQuery ? last.query.substr(0, last.query.find("&signature=")) : last.body;
    }
};

TEST(ManualSellTexts, QuantityAndPriceAreCutToThePairsDigits)
{
    // Digits beyond the pair's are cut, not rounded: 0.0012345678 with 6 digits is 0.001234, where
    // rounding would give 0.001235. YoBit ignores the pair's digits: its quantity is rounded to
    // eight decimals, 0.123456789 to 0.12345679, and its price goes out unchanged.
    const struct
    {
        bool yobit;
        const char* quantity;
        const char* price;
        bool market;
        int step;
        int tick;
        const char* sentQuantity;
        const char* sentPrice;
    } cases[] = {
        {false, "0.123456789", "0.0012345678", false, 3, 6, "0.123", "0.001234"},
        {false, "2", "5", false, 3, 2, "2.000", "5.00"},
        {false, "2", "5", false, 0, 0, "2", "5"},
        {false, "1.5", "5.5", false, 0, 0, "1", "5"},
        {false, "1.5", "5.5", true, 8, 8, "1.50000000", "0"},
        {false, "0.00000001", "0.1", false, 8, 1, "0.00000001", "0.1"},
        {true, "0.123456789", "0.0012345678", false, 3, 6, "0.12345679", "0.0012345678"},
        {true, "1", "0.5", true, 3, 6, "1.00000000", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " at " + c.price);
        const trading::SellTexts texts = trading::sellTexts(c.yobit, QString::fromLatin1(c.quantity),
                                                            QString::fromLatin1(c.price), c.market, c.step, c.tick);
        EXPECT_EQ(texts.quantity, QString::fromLatin1(c.sentQuantity));
        EXPECT_EQ(texts.price, QString::fromLatin1(c.sentPrice));
    }
}

TEST_F(ManualSell, EachExchangeGetsItsSellRequestAndGivesItsOrderId)
{
    const struct
    {
        ExchangeDialect dialect;
        bool market;
        const char* sent;
    } cases[] = {
        {ExchangeDialect::Exmo, false, "nonce=1613663518000&pair=LTC_BTC&quantity=0.123&price=0.001234&type=sell"},
        {ExchangeDialect::Exmo, true, "nonce=1613663518000&pair=LTC_BTC&quantity=0.123&price=0&type=market_sell"},
        {ExchangeDialect::Binance, false,
         "symbol=LTCBTC&side=SELL&type=LIMIT&quantity=0.123&timestamp=1613663518000&recvWindow=60000"
         "&timeInForce=GTC&price=0.001234"},
        {ExchangeDialect::Binance, true,
         "symbol=LTCBTC&side=SELL&type=MARKET&quantity=0.123&timestamp=1613663518000&recvWindow=60000"},
        {ExchangeDialect::Yobit, false,
         "method=Trade&nonce=1613663518&pair=ltc_btc&amount=0.12345679&rate=0.0012345678&type=sell"},
        // YoBit's market sell is a limit sell at rate 0.
        {ExchangeDialect::Yobit, true, "method=Trade&nonce=1613663518&pair=ltc_btc&amount=0.12345679&rate=0&type=sell"},
        {ExchangeDialect::Hitbtc, false,
         "symbol=LTCBTC&side=sell&type=limit&time_in_force=GTC&quantity=0.123&price=0.001234"},
        {ExchangeDialect::Hitbtc, true, "symbol=LTCBTC&side=sell&type=market&quantity=0.123"},
        {ExchangeDialect::Kuna, false,
         "access_key=KEYk3y9&market=ltcbtc&price=0.001234&side=sell&tonce=1613663518000&volume=0.123"},
        {ExchangeDialect::Kuna, true,
         "access_key=KEYk3y9&market=ltcbtc&ord_type=market&side=sell&tonce=1613663518000&volume=0.123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString() + (c.market ? " market" : " limit"));
        // A dialect comes up twice, yet each case expects one order with the id 5001, so this call
        // has to start with an empty order book.
        testsupport::FakeExchange& fake = exchange(c.dialect);
        setLimits(c.dialect, "0.00100000", "0.00000100");
        // Both flags are set beforehand, so finding one clear afterwards proves that the sender
        // cleared it.
        RequestError = true;
        RequestErrorPump = true;

        const QString orderId = sell("0.123456789", "0.0012345678", c.market);
        EXPECT_EQ(orderId, QStringLiteral("5001"));
        EXPECT_FALSE(RequestError);
        EXPECT_EQ(sent(), c.sent);
        // The fake works out the signature itself, so a change in what is signed fails here even
        // when the parameters are right.
        EXPECT_TRUE(fake.signaturesMatched());
        ASSERT_EQ(fake.state().orders.size(), 1u);
        EXPECT_EQ(fake.state().orders[0].side, "sell");
        // EXMO, Binance and YoBit also clear the pump flag.
        const bool pumpCleared = c.dialect == ExchangeDialect::Exmo || c.dialect == ExchangeDialect::Binance ||
                                 c.dialect == ExchangeDialect::Yobit;
        EXPECT_EQ(RequestErrorPump.load(), !pumpCleared);
        // YoBit pauses PauseAPI after the answer, Kuna SpeedDelay.
        const std::vector<http::Wait> waits =
            c.dialect == ExchangeDialect::Yobit  ? std::vector<http::Wait>{http::Wait::PauseApi}
            : c.dialect == ExchangeDialect::Kuna ? std::vector<http::Wait>{http::Wait::SpeedDelay}
                                                 : std::vector<http::Wait>{};
        // Compares the kinds and the order of the waits; the other three dialects must not pause
        // at all.
        EXPECT_EQ(waitKinds(), waits);
    }
}

TEST_F(ManualSell, HitbtcRecordsTheClientIdOfTheSellAndSendsItsKeyOnlyInTheHeader)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Hitbtc);
    // With debug logging on, the exchange's answer reaches the day log. That gives the later check
    // for keys and secrets something to search.
    setConf(conf::section::deb, conf::key::enabled, u"true");
    EXPECT_EQ(sell("1", "0.0035"), QStringLiteral("5001"));
    // The sell has both a numeric id and a client text id. The caller gets 5001, and the table
    // keeps its link to c5001 together with the pair, the exchange and the side.
    EXPECT_EQ(testsupport::queryRows(m_db.database().admin(),
                                     QStringLiteral("select ORDERID, ORDERIDSTRING, VALUTNAYAPARA, BIRZA, TYPEORDER "
                                                    "from ORDERID_STRING")),
              QStringList{QStringLiteral("5001|c5001|LTC/BTC|HITBTC|sell")});
    const testsupport::RecordedRequest placed = fake.requests().back();
    // Key and secret have to be absent from the query and the body alike, which leaves the header
    // as their place.
    EXPECT_EQ(placed.query, "");
    EXPECT_EQ(placed.body.find(Key), std::string::npos);
    EXPECT_EQ(placed.body.find(Secret), std::string::npos);
    EXPECT_EQ(logCount(QStringLiteral("GetOrderCreateEditSell - {\"id\":5001,")), 1);
    EXPECT_TRUE(noSecretShown());
}

TEST_F(ManualSell, RefusalsAndMissingFundsGiveTheErrorText)
{
    const struct
    {
        ExchangeDialect dialect;
        FakePlacement answer;
        bool flag;
        const char* errorPart;
    } cases[] = {
        {ExchangeDialect::Binance, FakePlacement::InsufficientFunds, false, "insufficient balance"},
        {ExchangeDialect::Hitbtc, FakePlacement::InsufficientFunds, false, "Insufficient funds"},
        {ExchangeDialect::Kuna, FakePlacement::InsufficientFunds, false, "Failed to create order"},
        {ExchangeDialect::Binance, FakePlacement::Refuse, true, "PRICE_FILTER"},
        {ExchangeDialect::Kuna, FakePlacement::Refuse, true, "volume is less than minimum"},
        // EXMO and YoBit refuse inside a successful answer: no error text.
        {ExchangeDialect::Exmo, FakePlacement::Refuse, false, ""},
        {ExchangeDialect::Yobit, FakePlacement::InsufficientFunds, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString());
        exchange(c.dialect);
        setConf(conf::section::deb, conf::key::enabled, u"true");
        // One prepared answer for the next placement; the fake then books no order, which is
        // checked below.
        m_fake->edit([&](testsupport::FakeState& state) { state.placements = {c.answer}; });
        const QString orderId = sell("1", "0.0035");
        // The text returned is the prefix plus the stored request error, so the two cannot drift
        // apart.
        EXPECT_EQ(orderId, QStringLiteral("ОШИБКА! ") + RequestErrorText.get());
        EXPECT_TRUE(orderId.contains(QString::fromLatin1(c.errorPart))) << orderId.toStdString();
        EXPECT_EQ(RequestError.load(), c.flag);
        EXPECT_TRUE(m_fake->state().orders.empty());
        // Kuna's error address names the request with its key and signature masked.
        if (c.dialect == ExchangeDialect::Kuna) {
            EXPECT_TRUE(RequestErrorURL.get().contains(u"/api/v2/orders?access_key=***&market=ltcbtc"));
        }
        EXPECT_TRUE(noSecretShown());
        // Switched off again so that the next case starts from the same settings.
        setConf(conf::section::deb, conf::key::enabled, u"false");
    }
}

TEST_F(ManualSell, BinanceTradingSwitchedOffEndsWithItsLine)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    // A real HTTP error with the exchange's own code and message, unlike the prepared placement
    // answers of the test above. It is given once.
    fake.failNext("/api/v3/order", 1,
                  {FakeFault::Kind::Status, 400, "{\"code\":-2010,\"msg\":\"Rest API trading is not enabled.\"}", {}});
    const QString orderId = sell("1", "0.0035");
    // The caller gets the HTTP status as its error text. The explanation about maintenance goes to
    // the day log, and it has to be the one line there.
    EXPECT_TRUE(orderId.startsWith(QStringLiteral("ОШИБКА! HTTP/1.1 400")));
    EXPECT_TRUE(RequestError);
    // The signature is masked in the stored address, while the other parameters stay readable for
    // finding the cause.
    EXPECT_TRUE(RequestErrorURL.get().contains(u"?timestamp=1613663518000&signature=***&symbol=LTCBTC&side=SELL"));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("ОШИБКА API! На API биржи ведутся технические работы")});
}

TEST_F(ManualSell, NothingIsSentForAnotherExchangeOrInEmulation)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Binance);
    // Marks the stored error. For an unknown exchange the sender makes no request and returns the
    // prefix with whatever text is stored, here the earlier one.
    RequestErrorText.set(QStringLiteral("earlier error"));
    QString orderId;
    // Called directly because sell() would pass the name of the current fake.
    GetOrderCreateEditSell(Pair, QStringLiteral("1"), QStringLiteral("0.0035"), orderId, false, QStringLiteral("FOO"));
    EXPECT_EQ(orderId, QStringLiteral("ОШИБКА! earlier error"));

    // From here the sells go to the virtual book, which numbers them s1 and s2. The request check
    // below covers these two and the unknown exchange together.
    EmulationMode = true;
    RequestError = true;
    // A virtual market sell needs a current price. It fills at BUY, 0.0031, and not at SELL or at
    // the 0.0035 passed in; the limit sell stays open at its own price.
    m_db.database().execute(QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) "
                                          "values ('LTC/BTC', 'BINANCE', '0.0031', '0.0033')"));
    EXPECT_EQ(sell("1", "0.0035"), QStringLiteral("s1"));
    EXPECT_EQ(sell("1", "0.0035", true), QStringLiteral("s2"));
    EXPECT_FALSE(RequestError);
    EXPECT_TRUE(fake.requests().empty());
    // The virtual book answers for both: the limit sell open at its price, the market sell filled at the buy price.
    const auto s1 = virtualorders::findOrder(QStringLiteral("s1"));
    const auto s2 = virtualorders::findOrder(QStringLiteral("s2"));
    ASSERT_TRUE(s1 && s2);
    EXPECT_EQ(s1->state, virtualorders::State::Open);
    EXPECT_EQ(s1->price, QStringLiteral("0.0035"));
    EXPECT_EQ(s2->state, virtualorders::State::Filled);
    EXPECT_EQ(s2->price, QStringLiteral("0.0031"));
    EXPECT_EQ(s2->kind, QStringLiteral("market"));
    // The booking hooks are process-wide, so they are emptied before the next test.
    setOrderBookingHooks({});
}

TEST_F(ManualSell, AFailureWithoutAnswerReachesTheCallerAsOurException)
{
    for (ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Kuna}) {
        SCOPED_TRACE(name(dialect).toStdString());
        testsupport::FakeExchange& fake = exchange(dialect);
        fake.failNext(dialect == ExchangeDialect::Exmo ? "/v1/order_create" : "/api/v2/orders", 1,
                      {FakeFault::Kind::Drop, 0, {}, {}});
        QString orderId;
        // Caught by hand because the kind and the message are checked as well. The failure line
        // after the call catches the case in which nothing is thrown.
        try {
            GetOrderCreateEditSell(Pair, QStringLiteral("1"), QStringLiteral("0.0035"), orderId, false, name(dialect));
            ADD_FAILURE() << "no exception";
        } catch (const ManualSellError& error) {
            EXPECT_EQ(error.kind(), http::FailureKind::NotASocket);
            EXPECT_FALSE(error.message().isEmpty());
        }
        // The id is left untouched on this path: the failure travels in the exception alone, so a
        // caller must not expect an error text here.
        EXPECT_TRUE(orderId.isEmpty());
    }
    // A quantity that is no number too.
    EXPECT_THROW(sell("abc", "0.0035"), ManualSellError);
}

TEST_F(ManualSell, AnAnswerLostAfterThePlacementIsLookedUpAndGivesTheOrderId)
{
    // Three ways to lose an answer: a dropped connection, a 504 from a gateway, and JSON cut off
    // after its first character. The last field, true, has the fake place the order before the
    // fault, so the order exists although the sender cannot know it.
    const struct
    {
        ExchangeDialect dialect;
        const char* path;
        FakeFault fault;
    } cases[] = {
        {ExchangeDialect::Exmo, "/v1/order_create", {FakeFault::Kind::Drop, 0, {}, {}, true}},
        {ExchangeDialect::Binance, "/api/v3/order", {FakeFault::Kind::Status, 504, "Gateway Timeout", {}, true}},
        {ExchangeDialect::Hitbtc, "/api/3/spot/order", {FakeFault::Kind::Truncated, 200, "{", {}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.dialect).toStdString());
        testsupport::FakeExchange& fake = exchange(c.dialect);
        fake.failNext(c.path, 1, c.fault);
        // The day log grows from case to case, so the lines are counted against the number before
        // this sell.
        const int foundBefore = logCount(QStringLiteral("ответ на который не пришел, найден на бирже: "));
        const QString orderId = sell("1", "0.0035");
        const testsupport::FakeState state = fake.state();
        // Exactly one order: the sender has to look for the lost one instead of placing it again,
        // which would sell twice.
        ASSERT_EQ(state.orders.size(), 1u);
        EXPECT_EQ(orderId.toStdString(), state.orders.front().id);
        EXPECT_FALSE(RequestError.load());
        // The settled answer leaves one line.
        EXPECT_EQ(logCount(QStringLiteral("ответ на который не пришел, найден на бирже: ")), foundBefore + 1);
        // Compared with the same starting count as the line above, since both texts are parts of
        // one log line.
        EXPECT_EQ(logCount(QStringLiteral("Ордер sell по валютной паре LTC/BTC (количество ")), foundBefore + 1);
    }
}

} // namespace
