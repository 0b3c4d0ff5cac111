// What an order's status answer says of its fills, read by member in every layout the documentation allows: the state
// by the exact value of the status member (a word inside a symbol or id decides nothing) and the price of a Binance
// order filled at once by its fills.

#include <gtest/gtest.h>

#include "FakeExchangeLayout.h"
#include "TextLiteral.h"
#include "trading/booking/FillAnswers.h"

#include <string>

namespace {

using fillanswers::State;
using testsupport::S;

// Binance's order as GET /api/v3/order documents it, LIMIT without the conditional stopPrice and icebergQty.
QString binanceOrder(const char16_t* symbol, const char16_t* clientId, const char16_t* status,
                     const char16_t* executed = u"1.00000000")
{
    return S(u"{\"symbol\":\"%1\",\"orderId\":28,\"orderListId\":-1,\"clientOrderId\":\"%2\",\"price\":\"1.99300000\","
             u"\"origQty\":\"1.00000000\",\"executedQty\":\"%4\",\"cummulativeQuoteQty\":\"1.98000000\","
             u"\"status\":\"%3\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\",\"time\":1499827319559,"
             u"\"updateTime\":1499827319559,\"isWorking\":true,\"workingTime\":1499827319559,"
             u"\"origQuoteOrderQty\":\"0.000000\",\"selfTradePreventionMode\":\"NONE\"}")
        .arg(QString::fromUtf16(symbol), QString::fromUtf16(clientId), QString::fromUtf16(status),
             QString::fromUtf16(executed));
}

TEST(FillAnswers, StateByTheExactStatusValueInEveryLayout)
{
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        QString answer;
        State state;
    } cases[] = {
        {"Binance filled", u"BINANCE", binanceOrder(u"LTCBTC", u"myOrder1", u"FILLED"), State::Filled},
        {"Binance filled, NEW inside the symbol and the client id", u"BINANCE",
         binanceOrder(u"NEWTUSDT", u"NEWorder", u"FILLED"), State::Filled},
        {"Binance partly filled is no fill", u"BINANCE",
         binanceOrder(u"LTCBTC", u"FILLEDsoon", u"PARTIALLY_FILLED", u"0.50000000"), State::Open},
        {"Binance new", u"BINANCE", binanceOrder(u"LTCBTC", u"FILLED1", u"NEW", u"0.00000000"), State::Open},
        {"Binance expired", u"BINANCE", binanceOrder(u"LTCBTC", u"x", u"EXPIRED", u"0.00000000"), State::Cancelled},
        {"Binance expired in match", u"BINANCE", binanceOrder(u"LTCBTC", u"x", u"EXPIRED_IN_MATCH", u"0.00000000"),
         State::Cancelled},
        {"Binance rejected", u"BINANCE", binanceOrder(u"LTCBTC", u"x", u"REJECTED", u"0.00000000"),
         State::Cancelled},
        {"Binance's refusal", u"BINANCE", S(u"{\"code\":-2013,\"msg\":\"Order does not exist.\"}"), State::Unknown},
        {"YoBit filled", u"YOBIT",
         S(u"{\"success\":1,\"return\":{\"100025362\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"start_amount\":"
           u"13.345,\"amount\":0,\"rate\":485,\"timestamp_created\":1418654530,\"status\":1}}}"),
         State::Filled},
        {"YoBit active", u"YOBIT",
         S(u"{\"success\":1,\"return\":{\"100025362\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"start_amount\":"
           u"13.345,\"amount\":12.345,\"rate\":485,\"timestamp_created\":1418654530,\"status\":0}}}"),
         State::Open},
        {"YoBit cancelled after a part filled", u"YOBIT",
         S(u"{\"success\":1,\"return\":{\"100025362\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"start_amount\":"
           u"13.345,\"amount\":12.345,\"rate\":485,\"timestamp_created\":1418654530,\"status\":3}}}"),
         State::Cancelled},
        {"EXMO order with trades", u"EXMO",
         S(u"{\"type\":\"buy\",\"in_currency\":\"BTC\",\"in_amount\":\"1\",\"out_currency\":\"USD\",\"out_amount\":"
           u"\"100\",\"trades\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"buy\",\"pair\":\"BTC_USD\","
           u"\"order_id\":100025362,\"quantity\":1,\"price\":100,\"amount\":100}]}"),
         State::Filled},
        {"EXMO order without trades", u"EXMO",
         S(u"{\"result\":false,\"error\":\"Error 50304: Order was not found '100025362'\"}"), State::Cancelled},
        {"HitBTC filled", u"HITBTC",
         S(u"[{\"id\":828680665,\"client_order_id\":\"new1\",\"symbol\":\"ETHBTC\",\"side\":\"sell\",\"status\":"
           u"\"filled\",\"type\":\"limit\",\"time_in_force\":\"GTC\",\"quantity\":\"0.063\",\"quantity_cumulative\":"
           u"\"0.063\",\"price\":\"0.046016\",\"post_only\":false,\"created_at\":\"2021-04-15T17:01:05.092Z\","
           u"\"updated_at\":\"2021-04-15T17:01:05.092Z\"}]"),
         State::Filled},
        {"Kuna's trade of the order", u"KUNA",
         S(u"{\"id\":41,\"price\":\"7\",\"volume\":\"2\",\"funds\":\"14\",\"market\":\"ltcbtc\",\"created_at\":"
           u"\"2021-02-18T15:51:58+00:00\",\"side\":\"bid\",\"order_id\":100025362}"),
         State::Filled},
    };
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& layout : testsupport::answerLayouts(c.answer.toStdString())) {
            SCOPED_TRACE(std::string(c.what) + ", " + layout.name + ": " + layout.answer);
            EXPECT_EQ(fillanswers::stateOf(QString::fromUtf16(c.birza), QString::fromStdString(layout.answer),
                                           S(u"100025362")),
                      c.state);
        }
    }
}

// Binance's FULL answer to a placement (its documented "fills"): an order that filled at once costs what its fills
// cost, whatever its limit.
TEST(FillAnswers, ABinanceOrderFilledAtOnceCostsWhatItsFillsCost)
{
    const auto placement = [](const char16_t* status, const char16_t* fills) {
        return S(u"{\"symbol\":\"LTCUSDT\",\"orderId\":28,\"orderListId\":-1,\"clientOrderId\":\"6gCrw2kRUAF9CvJDGP16IP\","
                 u"\"transactTime\":1507725176595,\"price\":\"1.99300000\",\"origQty\":\"10.00000000\","
                 u"\"executedQty\":\"10.00000000\",\"cummulativeQuoteQty\":\"19.80000000\",\"status\":\"%1\","
                 u"\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\",\"workingTime\":1507725176595,"
                 u"\"selfTradePreventionMode\":\"NONE\",\"fills\":[%2]}")
            .arg(QString::fromUtf16(status), QString::fromUtf16(fills));
    };
    const struct Case
    {
        const char* what;
        QString answer;
        std::optional<double> price;
    } cases[] = {
        {"one fill under the limit",
         placement(u"FILLED", u"{\"price\":\"1.98000000\",\"qty\":\"10.00000000\",\"commission\":\"0.01000000\","
                              u"\"commissionAsset\":\"LTC\",\"tradeId\":56}"),
         1.98},
        {"three fills: their quantity-weighted price",
         placement(u"FILLED",
                   u"{\"price\":\"1.97000000\",\"qty\":\"2.00000000\",\"commission\":\"0\",\"commissionAsset\":\"LTC\","
                   u"\"tradeId\":56},{\"price\":\"1.98000000\",\"qty\":\"5.00000000\",\"commission\":\"0\","
                   u"\"commissionAsset\":\"LTC\",\"tradeId\":57},{\"price\":\"1.99000000\",\"qty\":\"3.00000000\","
                   u"\"commission\":\"0\",\"commissionAsset\":\"LTC\",\"tradeId\":58}"),
         1.981},
        {"standing in part: no price of a whole fill",
         placement(u"PARTIALLY_FILLED", u"{\"price\":\"1.98000000\",\"qty\":\"5.00000000\",\"commission\":\"0\","
                                        u"\"commissionAsset\":\"LTC\",\"tradeId\":56}"),
         std::nullopt},
        {"filled, but no fills named", placement(u"FILLED", u""), std::nullopt},
    };
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& layout : testsupport::answerLayouts(c.answer.toStdString())) {
            SCOPED_TRACE(std::string(c.what) + ", " + layout.name);
            const std::optional<double> price = fillanswers::filledAtOncePrice(QString::fromStdString(layout.answer));
            ASSERT_EQ(price.has_value(), c.price.has_value());
            if (price) {
                EXPECT_NEAR(*price, *c.price, 1e-12);
            }
        }
    }
}

} // namespace
