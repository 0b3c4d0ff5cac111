// The virtual order book's answers against the fake exchange's for the same order, byte for byte: the fake stays
// an independent writer of each exchange's shapes, so a drift on either side shows here.

#include "../OrderTestFixture.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/virtual/VirtualAnswers.h"
#include "trading/booking/TradeHistoryRecords.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::ExchangeDialect;
using virtualorders::State;
using virtualorders::VirtualOrder;

const QString Pair = QStringLiteral("LTC/BTC");

struct Shape
{
    State state;
    const char* side;
    const char* kind;
};

class VirtualAnswers : public OrderTest, public ::testing::WithParamInterface<ExchangeDialect>
{
protected:
    // The order as the book would hold it, and the same order on the fake (a virtual order's client id is its id;
    // it fills in one trade "9" + id at its own price).
    VirtualOrder bookOrder(const Shape& shape, const QString& birza, long long serverTime) const
    {
        VirtualOrder order;
        order.orderId = QStringLiteral("b17");
        order.pair = Pair;
        order.birza = birza;
        order.side = QString::fromLatin1(shape.side);
        order.kind = QString::fromLatin1(shape.kind);
        order.price = QStringLiteral("0.00350000");
        order.quantity = QStringLiteral("1.5");
        order.state = shape.state;
        order.placed = serverTime - 120;
        order.filled = shape.state == State::Filled ? serverTime - 60 : 0;
        return order;
    }

    void putOnFake(const VirtualOrder& order)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder fake;
            fake.id = order.orderId.toStdString();
            fake.clientId = fake.id;
            fake.pair = order.pair.toStdString();
            fake.side = order.side.toStdString();
            fake.type = order.kind.toStdString();
            fake.price = order.price.toStdString();
            fake.quantity = order.quantity.toStdString();
            fake.created = order.placed;
            fake.status = order.state == State::Filled ? "filled" : order.state == State::Cancelled ? "cancelled" : "open";
            if (order.state == State::Filled) {
                fake.executed = "1.50000000";
                fake.fills.push_back({"9" + fake.id, fake.price, "1.50000000", "0", order.filled});
            }
            state.orders.push_back(fake);
        });
        if (order.birza == u"HITBTC")
            addClientId(order.orderId, order.orderId);
    }

    QString fakeOpenOrders(const QString& birza)
    {
        if (birza == u"EXMO")
            return GetUserOpenOrdersEXMO();
        if (birza == u"BINANCE")
            return GetUserOpenOrdersBINANCE();
        if (birza == u"YOBIT")
            return GetUserOpenOrdersYOBIT(Pair);
        if (birza == u"HITBTC")
            return GetUserOpenOrdersHITBTC();
        return GetUserOpenOrdersKUNA(Pair);
    }
};

TEST_P(VirtualAnswers, StatusOpenListAndHistoryMatchTheFakeExchange)
{
    const QString birza = name(GetParam());
    const Shape shapes[] = {{State::Open, "buy", "limit"},
                            {State::Filled, "buy", "limit"},
                            {State::Filled, "sell", "limit"},
                            {State::Filled, "sell", "market"},
                            {State::Cancelled, "sell", "limit"}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(int(shape.state));
        SCOPED_TRACE(shape.side);
        SCOPED_TRACE(shape.kind);
        exchange(GetParam());
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        const VirtualOrder order = bookOrder(shape, birza, m_fake->state().serverTime);
        putOnFake(order);

        // Kuna's status is the pair's trade history, reduced by GetOrderTrade as the exchange's is.
        const QString fakeStatus =
            birza == u"KUNA" ? GetUserTrade(Pair, birza) : GetOrderTrade(order.orderId, Pair, birza, false);
        EXPECT_EQ(virtualorders::statusAnswer(order), fakeStatus);

        const std::vector<VirtualOrder> one{order};
        EXPECT_EQ(virtualorders::withHistory(birza, Pair, virtualorders::emptyHistory(birza, Pair), one),
                  GetUserTrade(Pair, birza));
        if (shape.state == State::Open) {
            EXPECT_EQ(virtualorders::withOpenOrders(birza, virtualorders::emptyOpenOrders(birza, Pair), one),
                      fakeOpenOrders(birza));
        }
        m_db.database().execute(QStringLiteral("delete from ORDERID_STRING"));
    }
}

INSTANTIATE_TEST_SUITE_P(AllExchanges, VirtualAnswers,
                         ::testing::Values(ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna));

// An open virtual sell of the pair, its exchange set by each case.
VirtualOrder openSell()
{
    VirtualOrder order;
    order.orderId = QStringLiteral("s3");
    order.pair = Pair;
    order.side = QStringLiteral("sell");
    order.price = QStringLiteral("0.004");
    order.quantity = QStringLiteral("2");
    order.placed = 1613663518;
    return order;
}

// The virtual orders join the exchange's own: a list with orders already, under an existing or a new pair key.
TEST(VirtualAnswersSplice, AddsToListsAndObjectsThatHoldOrders)
{
    VirtualOrder order = openSell();

    struct Case
    {
        const char* birza;
        const char* answer;
        const char* begins;
        const char* holds;
    };
    const Case cases[] = {
        {"BINANCE", "[{\"orderId\":1}]", "[{\"orderId\":1},{\"symbol\":\"LTCBTC\",\"orderId\":\"s3\",", "\"SELL\""},
        {"HITBTC", "[ ]", "[{\"id\":\"s3\",", "\"symbol\":\"LTCBTC\""},
        {"KUNA", "[{\"id\":1}]", "[{\"id\":1},{\"id\":\"s3\",", "\"market\":\"ltcbtc\""},
        {"EXMO", "{\"LTC_BTC\":[{\"order_id\":\"1\"}]}", "{\"LTC_BTC\":[{\"order_id\":\"s3\",",
         "\"amount\":\"0.00800000\"},{\"order_id\":\"1\"}]}"},
        {"EXMO", "{\"BTC_USDT\":[{\"order_id\":\"1\"}]}", "{\"BTC_USDT\":[{\"order_id\":\"1\"}],\"LTC_BTC\":[{",
         "\"s3\""},
        {"YOBIT", "{\"success\":1,\"return\":{\"1\":{}}}", "{\"success\":1,\"return\":{\"s3\":{", "},\"1\":{}}}"},
        {"YOBIT", "{\"success\":1}", "{\"success\":1,\"return\":{\"s3\":{", "\"status\":0}}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        order.birza = QString::fromLatin1(c.birza);
        const QString merged = virtualorders::withOpenOrders(order.birza, QString::fromUtf8(c.answer), {order});
        EXPECT_TRUE(merged.startsWith(QString::fromUtf8(c.begins))) << merged.toStdString();
        EXPECT_TRUE(merged.contains(QString::fromUtf8(c.holds))) << merged.toStdString();
    }

    // An answer that is no list of orders (an error, a failed request) stays as it came.
    for (const char* birza : {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"}) {
        for (const char* error : {"", "ОШИБКА! не удается проверить открытые ордера \r\n{\"code\":-1}",
                                  "{\"result\":false,\"error\":\"40017: Wrong api key\"}",
                                  "{\"success\":0,\"error\":\"invalid key\"}"}) {
            SCOPED_TRACE(std::string(birza) + " " + error);
            order.birza = QString::fromLatin1(birza);
            EXPECT_EQ(virtualorders::withOpenOrders(order.birza, QString::fromUtf8(error), {order}),
                      QString::fromUtf8(error));
        }
    }
}

// The exchange's answer in its documented spaced layout: the virtual order joins the pair's own list (read first by
// every reader), never a second member of the same name, and the merged answer stays JSON.
TEST(VirtualAnswersSplice, JoinsTheMemberInTheSpacedLayout)
{
    VirtualOrder order = openSell();

    struct Case
    {
        const char* birza;
        const char* answer;
        const char* member; // the member that must hold the virtual order
        std::size_t count;  // entries of that member after the merge
    };
    const Case cases[] = {
        {"EXMO", "{\n  \"LTC_BTC\": [\n    {\"order_id\": \"1\"}\n  ]\n}", "LTC_BTC", 2},
        {"EXMO", "{ \"LTC_BTC\": [ ] }", "LTC_BTC", 1},
        {"YOBIT", "{ \"success\": 1, \"return\": { \"1\": {} } }", "return", 2},
        {"YOBIT", "{ \"success\": 1, \"return\": { } }", "return", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        order.birza = QString::fromLatin1(c.birza);
        const QString merged = virtualorders::withOpenOrders(order.birza, QString::fromUtf8(c.answer), {order});
        const std::optional<exchanges::json::Node> root = exchanges::json::parse(merged);
        ASSERT_TRUE(root) << merged.toStdString();
        int named = 0;
        for (const exchanges::json::Member& member : root->members)
            named += member.key == QLatin1String(c.member);
        EXPECT_EQ(named, 1) << merged.toStdString();
        const exchanges::json::Node* held = root->find(QString::fromLatin1(c.member));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->isArray() ? held->items.size() : held->members.size(), c.count) << merged.toStdString();
        EXPECT_TRUE(merged.contains(u"\"s3\"")) << merged.toStdString();
    }
    // A spaced refusal stays as it came.
    const QString refusal = QStringLiteral("{\"result\": false, \"error\": \"40017: Wrong api key\"}");
    order.birza = QStringLiteral("EXMO");
    EXPECT_EQ(virtualorders::withOpenOrders(order.birza, refusal, {order}), refusal);
}

// The ids an answer holds: the values of its id members and the keys of its objects (YoBit keys its orders by id).
void collectIds(const exchanges::json::Node& node, std::set<QString>& ids)
{
    for (const exchanges::json::Member& member : node.members) {
        ids.insert(member.key);
        if (member.value.isScalar() &&
            (member.key == u"id" || member.key == u"order_id" || member.key == u"orderId" || member.key == u"trade_id"))
            ids.insert(member.value.text);
        collectIds(member.value, ids);
    }
    for (const exchanges::json::Node& item : node.items)
        collectIds(item, ids);
}

// A virtual id is no number: every answer about it must still be JSON that gives the id back, as the readers that
// parse the answers take it.
TEST(VirtualAnswersJson, AnswersAboutANonNumericIdParseAndGiveTheIdBack)
{
    for (const char* birza : {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"}) {
        for (const State state : {State::Open, State::Filled}) {
            SCOPED_TRACE(std::string(birza) + (state == State::Open ? " open" : " filled"));
            VirtualOrder order;
            order.orderId = QStringLiteral("s2");
            order.birza = QString::fromLatin1(birza);
            order.pair = Pair;
            order.side = QStringLiteral("sell");
            order.kind = QStringLiteral("limit");
            order.price = QStringLiteral("0.004");
            order.quantity = QStringLiteral("2");
            order.state = state;
            order.placed = 1613663518;
            order.filled = state == State::Filled ? 1613663578 : 0;

            std::vector<std::pair<const char*, QString>> answers{
                {"status", virtualorders::statusAnswer(order)},
                {"history", virtualorders::withHistory(order.birza, Pair,
                                                       virtualorders::emptyHistory(order.birza, Pair), {order})}};
            if (state == State::Open)
                answers.emplace_back("open orders",
                                     virtualorders::withOpenOrders(
                                         order.birza, virtualorders::emptyOpenOrders(order.birza, Pair), {order}));
            for (const auto& [kind, answer] : answers) {
                SCOPED_TRACE(kind);
                const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
                ASSERT_TRUE(root.has_value()) << answer.toStdString();
                // Before its fill an order shows in every open-order list, in the status and history of Binance and
                // HitBTC, which list orders, and in YoBit's status; the others know it by its trade only.
                const bool listsOrders = order.birza == u"BINANCE" || order.birza == u"HITBTC";
                const bool shown = state == State::Filled || std::string(kind) == "open orders" || listsOrders ||
                                   (order.birza == u"YOBIT" && std::string(kind) == "status");
                if (!shown)
                    continue;
                std::set<QString> ids;
                collectIds(*root, ids);
                EXPECT_TRUE(ids.contains(QStringLiteral("s2"))) << answer.toStdString();
                if (state == State::Filled && !listsOrders && std::string(kind) == "history") {
                    EXPECT_TRUE(ids.contains(QStringLiteral("9s2"))) << answer.toStdString();
                }
                // The trade history's text reader takes the id without the string's quotes.
                if (state == State::Filled && std::string(kind) == "history") {
                    tradehistory::Reader reader(answer, order.birza, {});
                    const std::optional<tradehistory::Record> record = reader.next();
                    ASSERT_TRUE(record.has_value()) << answer.toStdString();
                    EXPECT_EQ(record->orderId, QStringLiteral("s2"));
                }
            }
        }
    }
}

// The exchanges' numeric ids keep their bare shape; anything else is written as a JSON string.
TEST(VirtualAnswersJson, IdIsBareOnlyWhenItIsAJsonNumber)
{
    const std::pair<const char*, const char*> cases[] = {{"17", "17"},       {"0", "0"},         {"9s2", "\"9s2\""},
                                                         {"b17", "\"b17\""}, {"007", "\"007\""}, {"", "\"\""}};
    for (const auto& [id, value] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(virtualorders::idValue(QString::fromLatin1(id)), QString::fromLatin1(value));
        EXPECT_EQ(virtualorders::idOfValue(QString::fromLatin1(value)), QString::fromLatin1(id));
    }
}

} // namespace
