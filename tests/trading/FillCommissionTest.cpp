// What a Binance placement that filled at once names of its commission, read from the FULL answer's fills.

#include <gtest/gtest.h>

#include "TextLiteral.h"
#include "services/Globals.h"
#include "trading/booking/FillCommission.h"

namespace {

using testsupport::S;

// The documented FULL answer of a LIMIT buy of ETH with the status and the fills of each case.
QString fullAnswer(const QString& status, const QString& fills)
{
    return S(u"{\"symbol\":\"ETHBTC\",\"orderId\":28,\"orderListId\":-1,\"clientOrderId\":\"6gCrw2kRUAF9CvJDGP16IP\","
             u"\"transactTime\":1507725176595,\"price\":\"0.00100000\",\"origQty\":\"2.00000000\",\"executedQty\":"
             u"\"2.00000000\",\"origQuoteOrderQty\":\"0.000000\",\"cummulativeQuoteQty\":\"0.00200000\",\"status\":\"%1\","
             u"\"timeInForce\":\"GTC\",\"type\":\"LIMIT\",\"side\":\"BUY\",\"workingTime\":1507725176595,"
             u"\"selfTradePreventionMode\":\"NONE\",\"fills\":[%2]}")
        .arg(status, fills);
}

TEST(FillCommission, APlacementFilledAtOnceNamesWhatItsCommissionTookOfTheBoughtCoins)
{
    const QString ethFill = S(u"{\"price\":\"0.00100000\",\"qty\":\"1.00000000\",\"commission\":\"0.00200000\","
                              u"\"commissionAsset\":\"ETH\",\"tradeId\":56}");
    const QString ethFill2 = S(u"{\"price\":\"0.00100000\",\"qty\":\"1.00000000\",\"commission\":\"0.00200000\","
                               u"\"commissionAsset\":\"ETH\",\"tradeId\":57}");
    const QString bnbFill = S(u"{\"price\":\"0.00100000\",\"qty\":\"2.00000000\",\"commission\":\"0.00010000\","
                              u"\"commissionAsset\":\"BNB\",\"tradeId\":58}");
    const QString quoteFill = S(u"{\"price\":\"0.00100000\",\"qty\":\"2.00000000\",\"commission\":\"0.00000400\","
                                u"\"commissionAsset\":\"BTC\",\"tradeId\":59}");
    const QString unnamed = S(u"{\"price\":\"0.00100000\",\"qty\":\"2.00000000\",\"tradeId\":60}");
    const struct Case
    {
        const char* what;
        QString answer;
        std::optional<double> taken;
    } cases[] = {
        {"two fills in the bought coin", fullAnswer(S(u"FILLED"), ethFill + u',' + ethFill2), 0.004},
        {"paid in BNB", fullAnswer(S(u"FILLED"), bnbFill), 0.0},
        {"paid in the quote coin", fullAnswer(S(u"FILLED"), quoteFill), 0.0},
        {"a fill that names no commission", fullAnswer(S(u"FILLED"), unnamed), std::nullopt},
        {"still standing", fullAnswer(S(u"NEW"), {}), std::nullopt},
        {"filled in part: its later fills are not here yet", fullAnswer(S(u"PARTIALLY_FILLED"), ethFill),
         std::nullopt},
        {"the exchange's refusal",
         S(u"{\"code\":-2010,\"msg\":\"Account has insufficient balance for requested action.\"}"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> taken = fillcommission::ofPlacement(c.answer, S(u"ETH"));
        ASSERT_EQ(taken.has_value(), c.taken.has_value());
        if (taken) {
            EXPECT_NEAR(*taken, *c.taken, 1e-12);
        }
    }
}

// The commission is kept for every sell of the same coins (the first and each re-placed one), so that none of them
// asks the exchange again.
TEST(FillCommission, AKeptPlacementNamesTheCommissionOfItsOrderForEverySell)
{
    fillcommission::forgetPlacements();
    const QString answer = fullAnswer(S(u"FILLED"), S(u"{\"price\":\"0.00100000\",\"qty\":\"2.00000000\",\"commission\":"
                                                      u"\"0.00400000\",\"commissionAsset\":\"ETH\",\"tradeId\":56}"));
    // Kept on Binance only; a status answer that names the trades goes first.
    fillcommission::rememberPlacement(S(u"EXMO"), S(u"ETH/BTC"), S(u"28"), answer);
    fillcommission::rememberPlacement(S(u"BINANCE"), S(u"ETH/BTC"), S(u"28"), answer);
    // In emulation nothing is asked of the exchange: only what was kept answers.
    EmulationMode = true;
    EXPECT_EQ(fillcommission::ofFilledBuy(S(u"EXMO"), S(u"ETH/BTC"), S(u"28"), {}), std::nullopt);
    const std::optional<double> kept = fillcommission::ofFilledBuy(S(u"BINANCE"), S(u"ETH/BTC"), S(u"28"), {});
    const std::optional<double> again = fillcommission::ofFilledBuy(S(u"BINANCE"), S(u"ETH/BTC"), S(u"28"), {});
    EmulationMode = false;
    ASSERT_TRUE(kept);
    EXPECT_NEAR(*kept, 0.004, 1e-12);
    EXPECT_EQ(again, kept);
    fillcommission::forgetPlacements();
}

} // namespace
