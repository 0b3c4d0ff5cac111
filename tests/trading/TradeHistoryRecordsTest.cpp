// Reading an exchange's order or trade history record by record: the keys of each exchange, the filters that turn a
// record into a non-buy, the digits of the pair, and records that lack a key.

#include <gtest/gtest.h>

#include <QtCore/qstringlist.h>

#include <string>

#include "FakeExchangeLayout.h"
#include "TextLiteral.h"
#include "trading/booking/TradeHistoryRecords.h"

namespace {

using testsupport::S;
using tradehistory::Digits;
using tradehistory::Reader;
using tradehistory::Record;

// "side|order id|quantity|price|amount|date" of each record read, "-" for a record passed over.
QStringList readAll(const QString& answer, const QString& birza, Digits digits = {})
{
    QStringList out;
    Reader reader(answer, birza, digits);
    int guard = 0;
    while (reader.hasMore() && ++guard < 100) {
        const std::optional<Record> r = reader.next();
        out << (r ? QStringList{r->side, r->orderId, r->quantity, r->price, r->amount, QString::number(r->date)}.join(
                        u'|')
                  : S(u"-"));
    }
    return out;
}

QString binanceOrder(const char* type, const char* status, const char* executed, const char* price = "100.5")
{
    return S(u"{\"symbol\":\"LTCBTC\",\"orderId\":77,\"clientOrderId\":\"c77\",\"price\":\"%1\",\"origQty\":\"1\","
             u"\"executedQty\":\"%2\",\"cummulativeQuoteQty\":\"0\",\"status\":\"%3\",\"timeInForce\":\"GTC\","
             u"\"type\":\"%4\",\"side\":\"BUY\",\"stopPrice\":\"0.0\",\"time\":1613663518123,"
             u"\"updateTime\":1613663519000,\"isWorking\":true}")
        .arg(QString::fromLatin1(price), QString::fromLatin1(executed), QString::fromLatin1(status),
             QString::fromLatin1(type));
}

TEST(TradeHistoryRecords, ReadsEachExchangesKeys)
{
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        const char16_t* answer;
        QStringList records;
    } cases[] = {
        {"EXMO trades; the amount replaced by a larger product",
         u"EXMO",
         u"{\"LTC_BTC\":[{\"trade_id\":1,\"date\":1613663518,\"type\":\"buy\",\"pair\":\"LTC_BTC\",\"order_id\":11,"
         u"\"quantity\":\"0.5\",\"price\":\"0.004\",\"amount\":\"0.001\"},{\"trade_id\":2,\"date\":1613663519,"
         u"\"type\":\"sell\",\"pair\":\"LTC_BTC\",\"order_id\":12,\"quantity\":\"1\",\"price\":\"0.005\","
         u"\"amount\":\"0.0051\"}]}",
         {S(u"buy|11|0.5|0.00400000|0.00200000|1613663518"), S(u"sell|12|1|0.00500000|0.0051|1613663519")}},
        {"YoBit trades as documented: numbers bare", u"YOBIT",
         u"{\"success\":1,\"return\":{\"9\":{\"pair\":\"ltc_btc\",\"type\":\"buy\",\"amount\":2,\"rate\":0.01,"
         u"\"order_id\":21,\"is_your_order\":1,\"timestamp\":1613663518},\"10\":{\"pair\":\"ltc_btc\",\"type\":"
         u"\"sell\",\"amount\":1.5,\"rate\":0.02,\"order_id\":22,\"is_your_order\":0,\"timestamp\":1613663519}}}",
         {S(u"buy|21|2|0.01000000|0.02000000|1613663518"), S(u"sell|22|1.5|0.02000000|0.03000000|1613663519")}},
        {"YoBit trades with numbers quoted, members reordered and blanks", u"YOBIT",
         u"{ \"success\": 1, \"return\": { \"9\": { \"timestamp\": \"1613663518\", \"order_id\": \"21\", "
         u"\"rate\": \"0.01\", \"amount\": \"2\", \"type\": \"buy\", \"pair\": \"ltc_btc\" } } }",
         {S(u"buy|21|2|0.01000000|0.02000000|1613663518")}},
        {"YoBit without trades", u"YOBIT", u"{\"success\":1,\"return\":{}}", {}},
        // HitBTC's order history as API v3 writes it; a market order names no price, its average stands for it.
        {"HitBTC orders at 2 tick digits: a filled market order taken, a cancelled limit order passed over",
         u"HITBTC",
         u"[{\"id\":31,\"client_order_id\":\"a\",\"symbol\":\"LTCBTC\",\"side\":\"buy\",\"status\":\"filled\","
         u"\"type\":\"market\",\"time_in_force\":\"FOK\",\"quantity\":\"1.5\",\"quantity_cumulative\":\"1.5\","
         u"\"price_average\":\"7\",\"post_only\":false,\"created_at\":\"2021-02-18T15:51:58.123Z\","
         u"\"updated_at\":\"2021-02-18T15:51:58.123Z\"},"
         u"{\"id\":32,\"client_order_id\":\"b\",\"symbol\":\"LTCBTC\",\"side\":\"buy\",\"status\":\"canceled\","
         u"\"type\":\"limit\",\"time_in_force\":\"GTC\",\"quantity\":\"1\",\"quantity_cumulative\":\"0\","
         u"\"price\":\"7\",\"post_only\":false,\"created_at\":\"2021-02-18T15:51:58.123Z\","
         u"\"updated_at\":\"2021-02-18T15:51:58.123Z\"}]",
         {S(u"buy|31|1.5|7.00|10.50000000|1613663518"), S(u"sell|32|1|7.00|7.00000000|1613663518")}},
        {"HitBTC: an order without its creation time is passed over",
         u"HITBTC",
         u"[{\"id\":33,\"client_order_id\":\"c\",\"side\":\"buy\",\"status\":\"filled\",\"type\":\"limit\","
         u"\"quantity\":\"1\",\"price\":\"7\"}]",
         {S(u"-")}},
        {"Kuna trades: bid is a buy, ask a sell",
         u"KUNA",
         u"[{\"id\":41,\"price\":\"7\",\"volume\":\"2\",\"funds\":\"14\",\"market\":\"ltcbtc\","
         u"\"created_at\":\"2021-02-18T15:51:58+00:00\",\"side\":\"bid\",\"order_id\":42,\"trend\":\"buy\"},"
         u"{\"id\":43,\"price\":\"7\",\"volume\":\"2\",\"funds\":\"14\",\"market\":\"ltcbtc\","
         u"\"created_at\":\"2021-02-18T15:51:58+00:00\",\"side\":\"ask\",\"order_id\":44,\"trend\":\"sell\"}]",
         {S(u"buy|42|2|7.00|14.00000000|1613663518"), S(u"sell|44|2|7.00|14.00000000|1613663518")}},
        {"Kuna trades in the documented order, numbers bare, a trade without its order passed over", u"KUNA",
         u"[{\"id\":45,\"price\":7,\"volume\":2,\"funds\":14,\"market\":\"ltcbtc\","
         u"\"created_at\":\"2021-02-18T15:51:58Z\",\"side\":\"bid\",\"order_id\":46},"
         u"{\"id\":47,\"price\":7,\"volume\":2,\"funds\":14,\"market\":\"ltcbtc\","
         u"\"created_at\":\"2021-02-18T15:51:58Z\",\"side\":\"bid\",\"order_id\":null}]",
         {S(u"buy|46|2|7.00|14.00000000|1613663518"), S(u"-")}},
        {"a record without its price is passed over, its neighbour's is never taken", u"EXMO",
         u"{\"LTC_BTC\":[{\"trade_id\":1,\"date\":1613663518,\"type\":\"buy\",\"pair\":\"LTC_BTC\",\"order_id\":11,"
         u"\"quantity\":\"0.5\",\"amount\":\"0.001\"},{\"trade_id\":2,\"date\":1613663519,\"type\":\"buy\","
         u"\"pair\":\"LTC_BTC\",\"order_id\":12,\"quantity\":\"1\",\"price\":\"0.005\",\"amount\":\"0.005\"}]}",
         {S(u"-"), S(u"buy|12|1|0.00500000|0.005|1613663519")}},
        {"an answer without records", u"BINANCE", u"[]", {}},
        {"an error answer", u"EXMO", u"ОШИБКА! нет ответа", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(QString::fromUtf16(c.answer), QString::fromUtf16(c.birza), {3, 2}), c.records);
    }
}

TEST(TradeHistoryRecords, BinanceFiltersAndDigits)
{
    const struct Case
    {
        const char* what;
        QString order;
        Digits digits;
        const char16_t* record;
    } cases[] = {
        {"a filled limit order", binanceOrder("LIMIT", "FILLED", "0.5"), {8, 8}, u"buy|77|0.5|100.5|50.25000000|1613663518"},
        {"no executed quantity, though filled", binanceOrder("LIMIT", "FILLED", "0.000"), {8, 8},
         u"sell|77|0.000|100.5|0.00000000|1613663518"},
        {"a cancelled limit order with a partial fill", binanceOrder("LIMIT", "CANCELED", "0.25"), {8, 8},
         u"buy|77|0.25|100.5|25.12500000|1613663518"},
        {"a market order not filled", binanceOrder("MARKET", "EXPIRED", "0.25"), {8, 8},
         u"sell|77|0.25|100.5|25.12500000|1613663518"},
        {"the quantity cut to 3 step digits", binanceOrder("LIMIT", "FILLED", "0.1234"), {3, 8},
         u"buy|77|0.123|100.5|12.36150000|1613663518"},
        {"a price without a point filled to 2 tick digits, a whole quantity kept", binanceOrder("LIMIT", "FILLED", "7", "7"),
         {3, 2}, u"buy|77|7|7.00|49.00000000|1613663518"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(S(u"[") + c.order + S(u"]"), S(u"BINANCE"), c.digits), QStringList{QString::fromUtf16(c.record)});
    }
}

// Each exchange's history as its documentation writes it, fed in every layout the documentation allows: the same
// records each time. Binance's limit order that took the book at once is a fill at its fills' price, its limit kept
// beside it.
TEST(TradeHistoryRecords, DocumentedAnswersReadAlikeInEveryLayout)
{
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        const char16_t* answer;
        QStringList records;
    } cases[] = {
        {"EXMO user_trades, numbers bare as documented", u"EXMO",
         u"{\"BTC_USD\":[{\"trade_id\":3,\"date\":1435488248,\"type\":\"buy\",\"pair\":\"BTC_USD\",\"order_id\":7,"
         u"\"quantity\":1,\"price\":100,\"amount\":100,\"exec_type\":\"taker\",\"commission_amount\":\"0.02\","
         u"\"commission_currency\":\"BTC\",\"commission_percent\":\"0.2\"}]}",
         {S(u"buy|7|1|100.00000000|100|1435488248")}},
        {"Binance allOrders: a LIMIT buy at 1.993 filled at once at 1.98", u"BINANCE",
         u"[{\"symbol\":\"LTCUSDT\",\"orderId\":28,\"orderListId\":-1,\"clientOrderId\":\"myOrder1\",\"price\":"
         u"\"1.99300000\",\"origQty\":\"10.00000000\",\"executedQty\":\"10.00000000\",\"cummulativeQuoteQty\":"
         u"\"19.80000000\",\"status\":\"FILLED\",\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\","
         u"\"time\":1499827319559,\"updateTime\":1499827319559,\"isWorking\":true,\"workingTime\":1499827319559,"
         u"\"origQuoteOrderQty\":\"0.000000\",\"selfTradePreventionMode\":\"NONE\"}]",
         {S(u"buy|28|10.000|1.98|19.80000000|1499827319")}},
        {"YoBit TradeHistory", u"YOBIT",
         u"{\"success\":1,\"return\":{\"24523\":{\"pair\":\"ltc_btc\",\"type\":\"sell\",\"amount\":11.4,"
         u"\"rate\":0.145,\"order_id\":100025362,\"is_your_order\":1,\"timestamp\":1418654530}}}",
         {S(u"sell|100025362|11.4|0.14500000|1.65300000|1418654530")}},
        {"Kuna trades/my", u"KUNA",
         u"[{\"id\":41,\"price\":\"7\",\"volume\":\"2\",\"funds\":\"14\",\"market\":\"ltcbtc\","
         u"\"created_at\":\"2021-02-18T15:51:58+00:00\",\"side\":\"bid\",\"order_id\":42}]",
         {S(u"buy|42|2|7.000|14.00000000|1613663518")}},
        {"HitBTC order history", u"HITBTC",
         u"[{\"id\":31,\"client_order_id\":\"a\",\"symbol\":\"LTCBTC\",\"side\":\"buy\",\"status\":\"filled\","
         u"\"type\":\"limit\",\"time_in_force\":\"GTC\",\"quantity\":\"1.5\",\"quantity_cumulative\":\"1.5\","
         u"\"price\":\"7\",\"price_average\":\"7\",\"post_only\":false,\"created_at\":\"2021-02-18T15:51:58.123Z\","
         u"\"updated_at\":\"2021-02-18T15:51:58.123Z\"}]",
         {S(u"buy|31|1.5|7.000|10.50000000|1613663518")}},
    };
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& layout :
             testsupport::answerLayouts(QString::fromUtf16(c.answer).toStdString())) {
            SCOPED_TRACE(std::string(c.what) + ", " + layout.name + ": " + layout.answer);
            EXPECT_EQ(readAll(QString::fromStdString(layout.answer), QString::fromUtf16(c.birza), {3, 3}), c.records);
        }
    }
    Reader reader(QString::fromUtf16(cases[1].answer), S(u"BINANCE"), {3, 3});
    ASSERT_TRUE(reader.hasMore());
    const std::optional<Record> binance = reader.next();
    ASSERT_TRUE(binance.has_value());
    EXPECT_EQ(binance->limitPrice, S(u"1.993"));
}

TEST(TradeHistoryRecords, ManyRecordsAreReadOneByOne)
{
    QStringList orders;
    for (int i = 0; i < 50; ++i)
        orders << binanceOrder("LIMIT", "FILLED", "1");
    Reader reader(S(u"[") + orders.join(u',') + S(u"]"), S(u"BINANCE"), {});
    int read = 0;
    while (reader.hasMore()) {
        ASSERT_TRUE(reader.next().has_value());
        ++read;
    }
    EXPECT_EQ(read, 50);
}

} // namespace

namespace {

// The commission an order's trades name of the bought coins: EXMO's order and user trades, Binance's fills and
// trades, in the documented shapes and with members moved; none where a trade of the order names none.
TEST(TradeHistoryRecords, CommissionTakenOfTheBoughtCoins)
{
    struct Case
    {
        const char* name;
        const char16_t* answer;
        std::optional<double> taken;
    };
    const std::vector<Case> cases = {
        {"EXMO order_trades, two trades",
         u"{\"type\":\"buy\",\"in_currency\":\"ETH\",\"in_amount\":\"2\",\"out_currency\":\"BTC\",\"out_amount\":"
         u"\"0.002\",\"trades\":[{\"trade_id\":1,\"date\":1,\"type\":\"buy\",\"pair\":\"ETH_BTC\",\"order_id\":5001,"
         u"\"quantity\":\"1\",\"price\":\"0.001\",\"amount\":\"0.001\",\"exec_type\":\"taker\",\"commission_amount\":"
         u"\"0.004\",\"commission_currency\":\"ETH\",\"commission_percent\":\"0.4\"},{\"trade_id\":2,\"date\":2,"
         u"\"order_id\":5001,\"quantity\":\"1\",\"commission_currency\":\"ETH\",\"commission_amount\":\"0.002\"}]}",
         0.006},
        {"EXMO user_trades, other orders beside",
         u"{\"ETH_BTC\":[{\"trade_id\":1,\"order_id\":5000,\"client_id\":0,\"commission_amount\":\"9\","
         u"\"commission_currency\":\"ETH\"},{\"trade_id\":2,\"order_id\":5001,\"client_id\":0,\"commission_amount\":"
         u"\"0.004\",\"commission_currency\":\"ETH\",\"commission_percent\":\"0.4\"}]}",
         0.004},
        {"EXMO commission in the quote currency", u"{\"trades\":[{\"order_id\":5001,\"commission_amount\":\"0.00001\","
                                                  u"\"commission_currency\":\"BTC\"}]}",
         0.0},
        {"EXMO trades without commission (older answer)",
         u"{\"trades\":[{\"trade_id\":1,\"order_id\":5001,\"quantity\":\"1\",\"price\":\"0.001\",\"amount\":\"0.001\"}]}",
         std::nullopt},
        {"EXMO commission without its currency",
         u"{\"trades\":[{\"order_id\":5001,\"commission_amount\":\"0.004\"}]}", std::nullopt},
        {"Binance fills of a placement",
         u"{\"symbol\":\"ETHBTC\",\"orderId\":5001,\"status\":\"FILLED\",\"fills\":[{\"price\":\"0.001\",\"qty\":\"1\","
         u"\"commission\":\"0.001\",\"commissionAsset\":\"ETH\",\"tradeId\":56},{\"price\":\"0.001\",\"qty\":\"1\","
         u"\"commissionAsset\":\"ETH\",\"commission\":\"0.001\",\"tradeId\":57}]}",
         0.002},
        {"Binance trades paid in BNB",
         u"[{\"symbol\":\"ETHBTC\",\"id\":1,\"orderId\":5001,\"qty\":\"1\",\"commission\":\"0.0001\","
         u"\"commissionAsset\":\"BNB\"}]",
         0.0},
        {"no trade of the order", u"{\"ETH_BTC\":[{\"order_id\":5000,\"commission_amount\":\"1\","
                                  u"\"commission_currency\":\"ETH\"}]}",
         std::nullopt},
        {"no JSON", u"ОШИБКА: 500", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> taken = tradehistory::baseCommission(S(c.answer), S(u"5001"), S(u"ETH"));
        ASSERT_EQ(taken.has_value(), c.taken.has_value());
        if (taken) {
            EXPECT_NEAR(*taken, *c.taken, 1e-12);
        }
    }

    // A user_trades record names its own trade's commission.
    Reader reader(S(u"{\"ETH_BTC\":[{\"trade_id\":2,\"date\":1613663518,\"type\":\"buy\",\"pair\":\"ETH_BTC\","
                    u"\"order_id\":5001,\"client_id\":0,\"quantity\":\"2\",\"price\":\"0.001\",\"amount\":\"0.002\","
                    u"\"exec_type\":\"maker\",\"commission_amount\":\"0.008\",\"commission_currency\":\"ETH\","
                    u"\"commission_percent\":\"0.4\"}]}"),
                  S(u"EXMO"), {});
    ASSERT_TRUE(reader.hasMore());
    const std::optional<Record> record = reader.next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->orderId, S(u"5001"));
    ASSERT_TRUE(record->commissionOf(S(u"ETH")));
    EXPECT_NEAR(*record->commissionOf(S(u"ETH")), 0.008, 1e-12);
    EXPECT_EQ(record->commissionOf(S(u"BTC")), 0.0);
}

} // namespace
