// YoBit's answers read by member name: the success mark of its trade API, and the fee its public info states for a
// pair, in the shapes YoBit's API page shows and with numbers quoted, members moved or blanks between them.

#include "TextLiteral.h"
#include "exchanges/Yobit.h"
#include "exchanges/orders/OrderRequests.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using exchanges::Birza;
using testsupport::S;

TEST(YobitAnswers, SuccessMarkDecidesAcceptedAndRefused)
{
    const struct Case
    {
        const char* name;
        const char16_t* answer;
        std::optional<bool> success;
    } cases[] = {
        {"placement", u"{\"success\":1,\"return\":{\"received\":0,\"remains\":1,\"order_id\":7,\"funds\":{\"btc\":1}}}",
         true},
        {"blanks, mark last", u"{ \"return\": { \"order_id\": 7 }, \"success\": 1 }", true},
        {"mark as text", u"{\"success\":\"1\",\"return\":{\"order_id\":7}}", true},
        {"refusal", u"{\"success\":0,\"error\":\"Insufficient funds in wallet of the first currency of the pair\"}",
         false},
        {"refusal with blanks", u"{\"success\": 0, \"error\": \"invalid nonce\"}", false},
        {"a word inside an error text only", u"{\"error\":\"\\\"success\\\":1\"}", std::nullopt},
        {"cut short", u"{\"success\":1,\"return\":{\"order_id\":7", std::nullopt},
        {"no JSON", u"<html>502</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchanges::yobitSuccess(S(c.answer)), c.success);
        EXPECT_EQ(exchanges::placementAccepted(Birza::Yobit, S(c.answer)), c.success == true);
        EXPECT_EQ(exchanges::placementRefused(Birza::Yobit, S(c.answer)), c.success == false);
    }
}

TEST(YobitAnswers, PairFeeOfThePublicInfo)
{
    const char16_t* documented =
        u"{\"server_time\":1418654531,\"pairs\":{\"ltc_btc\":{\"decimal_places\":8,\"min_price\":0.00000001,"
        u"\"max_price\":10000,\"min_amount\":0.0001,\"hidden\":0,\"fee\":0.2},\"eth_btc\":{\"decimal_places\":8,"
        u"\"min_price\":0.00000001,\"max_price\":10000,\"min_amount\":0.0001,\"hidden\":0,\"fee\":\"0.4\"}}}";
    const struct Case
    {
        const char* name;
        const char16_t* answer;
        const char16_t* pair;
        std::optional<double> fee;
    } cases[] = {
        {"documented", documented, u"LTC/BTC", 0.2},
        {"fee as text", documented, u"ETH/BTC", 0.4},
        {"pair not listed", documented, u"BTC/RUR", std::nullopt},
        {"no fee member", u"{\"pairs\":{\"ltc_btc\":{\"hidden\":0}}}", u"LTC/BTC", std::nullopt},
        {"fee no number", u"{\"pairs\":{\"ltc_btc\":{\"fee\":\"soon\"}}}", u"LTC/BTC", std::nullopt},
        {"fee out of range", u"{\"pairs\":{\"ltc_btc\":{\"fee\":100}}}", u"LTC/BTC", std::nullopt},
        {"cut short", u"{\"pairs\":{\"ltc_btc\":{\"fee\":0.2}", u"LTC/BTC", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(yobitPairFee(S(c.answer), S(c.pair)), c.fee);
    }
}

} // namespace
