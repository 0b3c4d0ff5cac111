// The order id of a placement answer, read by member name: the exchanges' documented answers, their members in
// another order, one member more, and answers whose id is no whole number.

#include "TextLiteral.h"
#include "exchanges/orders/OrderRequests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using exchanges::Birza;
using testsupport::S;

struct Case
{
    const char* name;
    Birza birza;
    const char16_t* answer;
    const char16_t* orderId;
    const char16_t* clientId;
};

TEST(PlacedIds, ReadsTheIdMemberOfEachExchangesAnswer)
{
    const std::vector<Case> cases = {
        {"EXMO older answer", Birza::Exmo, u"{\"result\":true,\"error\":\"\",\"order_id\":123456}", u"123456", u""},
        {"EXMO with client_id", Birza::Exmo, u"{\"result\":true,\"error\":\"\",\"order_id\":123456,\"client_id\":0}",
         u"123456", u""},
        {"EXMO id first", Birza::Exmo, u"{\"order_id\":123456,\"client_id\":77,\"result\":true,\"error\":\"\"}",
         u"123456", u""},
        {"EXMO id as text", Birza::Exmo, u"{\"result\":true,\"error\":\"\",\"order_id\":\"123456\"}", u"123456", u""},
        {"EXMO without id", Birza::Exmo, u"{\"result\":true,\"error\":\"\"}", u"", u""},
        {"EXMO id no number", Birza::Exmo, u"{\"result\":true,\"order_id\":\"12a\"}", u"", u""},
        {"EXMO id fraction", Birza::Exmo, u"{\"result\":true,\"order_id\":12.5}", u"", u""},
        {"EXMO cut short", Birza::Exmo, u"{\"result\":true,\"error\":\"\",\"order_id\":123", u"", u""},
        {"Binance result", Birza::Binance,
         u"{\"symbol\":\"BTCUSDT\",\"orderId\":28,\"orderListId\":-1,\"clientOrderId\":\"6gCrw2kRUAF9CvJDGP16IP\","
         u"\"transactTime\":1507725176595,\"price\":\"0.10000000\",\"origQty\":\"10.00000000\",\"status\":\"NEW\"}",
         u"28", u""},
        {"Binance id last", Birza::Binance, u"{\"symbol\":\"BTCUSDT\",\"status\":\"NEW\",\"orderId\":28}", u"28", u""},
        {"Binance with fills", Birza::Binance,
         u"{\"symbol\":\"BTCUSDT\",\"orderId\":29,\"fills\":[{\"price\":\"4000\",\"qty\":\"1\",\"commission\":"
         u"\"4\",\"commissionAsset\":\"USDT\",\"tradeId\":56}]}",
         u"29", u""},
        {"YoBit documented", Birza::Yobit,
         u"{\"success\":1,\"return\":{\"received\":0.1,\"remains\":0,\"order_id\":100025362,\"funds\":{\"btc\":15}}}",
         u"100025362", u""},
        {"YoBit id last", Birza::Yobit, u"{\"success\":1,\"return\":{\"received\":0,\"order_id\":7}}", u"7", u""},
        // YoBit names an order filled at once by 0: no id, so the look-up finds the order in the history.
        {"YoBit filled at once", Birza::Yobit, u"{\"success\":1,\"return\":{\"received\":1,\"order_id\":0}}", u"",
         u""},
        {"HitBTC documented", Birza::Hitbtc,
         u"{\"id\":4345613661,\"clientOrderId\":\"57d5525562c945448e3cbd559bd068c3\",\"symbol\":\"BCCBTC\","
         u"\"side\":\"sell\",\"status\":\"new\",\"type\":\"limit\",\"quantity\":\"0.013\",\"price\":\"0.100000\"}",
         u"4345613661", u"57d5525562c945448e3cbd559bd068c3"},
        {"HitBTC client id first", Birza::Hitbtc, u"{\"clientOrderId\":\"c5001\",\"side\":\"sell\",\"id\":5001}",
         u"5001", u"c5001"},
        {"Kuna documented", Birza::Kuna,
         u"{\"id\":1234,\"side\":\"sell\",\"ord_type\":\"limit\",\"price\":\"0.004\",\"state\":\"wait\","
         u"\"market\":\"ltcbtc\",\"volume\":\"1.0\",\"trades_count\":0}",
         u"1234", u""},
        {"Kuna id last", Birza::Kuna, u"{\"side\":\"sell\",\"market\":\"ltcbtc\",\"id\":1234}", u"1234", u""},
        {"another exchange", Birza::Unknown, u"{\"order_id\":1}", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const exchanges::PlacedIds ids = exchanges::placedIds(c.birza, S(c.answer));
        EXPECT_EQ(ids.orderId, S(c.orderId));
        EXPECT_EQ(ids.clientId, S(c.clientId));
    }
}

} // namespace
