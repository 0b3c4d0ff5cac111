// EXMO on the program's road with the answers in the shapes EXMO documents: trades with "date" last, open orders
// without client_id, placements answered with client_id, and a commission above the fee setting taken of the bought
// coins while the account holds no spare ones; a sell refused for want of coins that keeps the deposit of its buy.
// Kuna likewise, its commission named by no answer.
// HitBTC on the same road with its API v3 shapes and its commission taken in the quote currency; YoBit with its
// numbers bare. Binance with a user's own stop order among the program's orders.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using testsupport::S;

class DocumentedAnswers : public e2e::ProgramRoad
{
protected:
    // The exchange with one pair ETH/BTC on a fixed deposit and a fee setting of 0.2 % (EXMO by default).
    void setUpEthBtc(testsupport::ExchangeDialect dialect = testsupport::ExchangeDialect::Exmo,
                     const QString& name = S(u"EXMO"))
    {
        setUp({dialect,
               name,
               {{S(u"ETH/BTC"), S(u"умеренная"), true, false}},
               {{S(u"core"), S(u"Fee_") + name, S(u"0.2")}}});
    }
    // The exchange keeps 0.4 % of each fill, twice the setting; the account has no ETH beside what the buy brings.
    void commissionAboveTheSettingWithoutSpareCoins()
    {
        fake().edit([](testsupport::FakeState& s) {
            s.commissionPercent = "0.4";
            s.checkFunds = true;
            s.balances["ETH"] = {"0", "0"};
        });
    }
};

int buysPlaced(const std::vector<testsupport::FakeOrder>& placed)
{
    int buys = 0;
    for (const testsupport::FakeOrder& order : placed)
        buys += order.side == "buy" ? 1 : 0;
    return buys;
}

TEST_F(DocumentedAnswers, ExmoSellsWhatItsFillDeliveredAndBuysNoSecondTime)
{
    setUpEthBtc();
    // EXMO keeps its commission of the bought coins.
    commissionAboveTheSettingWithoutSpareCoins();
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1: one buy, its id from the placement answer that ends with client_id.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 1u);
    const testsupport::FakeOrder buy = placed.front();
    ASSERT_EQ(buy.side, "buy");
    const QString buyId = QString::fromStdString(buy.id);
    EXPECT_EQ(rows(S(u"select ORDERID from ORDERBUY")), QStringList{buyId});
    EXPECT_EQ(logLines().filter(S(u"client_id")).join(u'\n').toStdString(), "");

    // Run 2: the buy is still open and read from the list that names no client_id.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(rows(S(u"select ORDERID from OPENORDERS")), QStringList{buyId}) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(placedOrders().size(), 1u);

    // The buy fills; the exchange keeps its commission of the ETH.
    ASSERT_TRUE(fake().fill(buy.id));
    const testsupport::FakeState filled = fake().state();
    const std::string delivered = filled.balances.at("ETH").free;
    ASSERT_LT(std::stod(delivered), std::stod(buy.quantity));

    // Run 3: the sell asks for what was delivered, not for the bought quantity less the setting's 0.2 %.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << "the buy and its sell\n" << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder sell = placed.back();
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(sell.status, "open") << "taken, not refused for want of funds";
    EXPECT_NEAR(std::stod(sell.quantity), std::stod(delivered), 1e-8);
    EXPECT_LE(std::stod(sell.quantity), std::stod(delivered));
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    EXPECT_EQ(logCount(S(u"Не хватает средств")), 0);

    // Run 4: the deposit is held by the sold position: no second buy.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(buysPlaced(placedOrders()), 1);
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), S(u"1"));

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    // The run after the fill finds the filled buy gone before its books follow; nothing else went wrong.
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Discrepancy).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

// HitBTC as its API v3 documents it: the order fields snake_case, the placement a form body, the commission taken in
// the quote currency (the symbol's fee_currency). With a commission above the fee setting and no spare coins, the
// sell of the filled buy asks for every coin delivered, which is the whole bought quantity.
TEST_F(DocumentedAnswers, HitbtcSellsEveryCoinItsFillDeliveredItsFeeTakenInTheQuote)
{
    setUpEthBtc(testsupport::ExchangeDialect::Hitbtc, S(u"HITBTC"));
    commissionAboveTheSettingWithoutSpareCoins();
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1 places the buy, its client order id read from the placement answer; run 2 reads it open.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_EQ(placedOrders().size(), 1u) << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder buy = placedOrders().front();
    ASSERT_EQ(buy.side, "buy");
    const QString buyId = QString::fromStdString(buy.id);
    EXPECT_EQ(rows(S(u"select ORDERID, ORDERIDSTRING from ORDERID_STRING")),
              QStringList{buyId + u'|' + QString::fromStdString(buy.clientId)});
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(rows(S(u"select ORDERID from OPENORDERS")), QStringList{buyId}) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(placedOrders().size(), 1u);

    // The buy fills; the commission is taken of the BTC, every ETH bought arrives.
    ASSERT_TRUE(fake().fill(buy.id));
    const std::string delivered = fake().state().balances.at("ETH").free;
    ASSERT_DOUBLE_EQ(std::stod(delivered), std::stod(buy.quantity));

    // Run 3: the sell asks for what was delivered and is taken.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << "the buy and its sell\n" << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder sell = placed.back();
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(sell.status, "open") << "taken, not refused for want of funds";
    EXPECT_NEAR(std::stod(sell.quantity), std::stod(delivered), 1e-8);
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    EXPECT_EQ(scalar(S(u"select count(*) from MINIMAL")), S(u"0")) << "nothing is left over";
    EXPECT_EQ(logCount(S(u"Не хватает средств")), 0);

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Discrepancy).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

// A filled buy whose coins the account no longer holds: every sell of them is refused for want of funds, and the
// bought row keeps its deposit until a sell stands, so no run buys again meanwhile. Once the coins are back the sell
// goes out, and once it fills the deposit is free for the next buy.
TEST_F(DocumentedAnswers, ExmoKeepsTheDepositOfABuyWhoseSellIsRefusedForWantOfFunds)
{
    setUpEthBtc();
    fake().edit([](testsupport::FakeState& s) {
        s.checkFunds = true;
        s.balances["ETH"] = {"0", "0"};
    });
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1 places the buy, run 2 reads it open.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_EQ(placedOrders().size(), 1u);
    const testsupport::FakeOrder buy = placedOrders().front();
    ASSERT_EQ(buy.side, "buy");
    const QString buyId = QString::fromStdString(buy.id);

    // The buy fills, and its coins leave the account before the program sells them.
    ASSERT_TRUE(fake().fill(buy.id));
    const std::string delivered = fake().state().balances.at("ETH").free;
    fake().edit([](testsupport::FakeState& s) { s.balances["ETH"] = {"0", "0"}; });

    // Runs 3 and 4: the sell is tried and refused on each; the bought row stands unsold and no second buy goes out.
    for (int run = 3; run <= 4; ++run) {
        SCOPED_TRACE(run);
        const int refusedBefore = logCount(S(u"Не хватает средств"));
        ASSERT_NO_FATAL_FAILURE(oneRun());
        EXPECT_GT(logCount(S(u"Не хватает средств")), refusedBefore) << "the sell is tried again";
        EXPECT_EQ(buysPlaced(placedOrders()), 1) << logLines().join(u'\n').toStdString();
        EXPECT_EQ(placedOrders().size(), 1u);
        EXPECT_EQ(rows(S(u"select ORDERID, SELL from ORDERBUY")).join(u' ').toStdString(),
                  (buyId + S(u"|Нет")).toStdString());
    }

    // The coins are back: run 5 places the sell, which holds the deposit in its turn.
    fake().edit([&](testsupport::FakeState& s) { s.balances["ETH"] = {delivered, "0"}; });
    ASSERT_NO_FATAL_FAILURE(oneRun());
    std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder sell = placed.back();
    ASSERT_EQ(sell.side, "sell");
    EXPECT_EQ(sell.status, "open");
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(buysPlaced(placedOrders()), 1);

    // The sell fills: the deposit is free again and the next run buys.
    ASSERT_TRUE(fake().fill(sell.id));
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(buysPlaced(placedOrders()), 2) << logLines().join(u'\n').toStdString();

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    const QString refused = S(u"ОШИБКА! не удалось создать ордер на продажу. Не хватает средств!");
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Discrepancy + QStringList{refused, refused}).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

// Kuna on the road with its documented answers: each parameter sent once and signed as received, and a commission
// above the fee setting that no Kuna answer names. The sell of the filled buy asks what the account was delivered
// (to the pair's quantity step), is taken, and is booked on the bought row.
TEST_F(DocumentedAnswers, KunaSellsWhatItsFillDelivered)
{
    setUp({testsupport::ExchangeDialect::Kuna,
           S(u"KUNA"),
           {{S(u"ETH/BTC"), S(u"умеренная"), true, false}},
           {{S(u"core"), S(u"Fee_KUNA"), S(u"0.2")}}});
    fake().edit([](testsupport::FakeState& s) {
        s.commissionPercent = "0.4";
        s.checkFunds = true;
        s.balances["ETH"] = {"0", "0"};
    });
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Runs 1 and 2: the buy is placed, then read open from Kuna's order list.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_EQ(placedOrders().size(), 1u) << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder buy = placedOrders().front();
    ASSERT_EQ(buy.side, "buy");
    const QString buyId = QString::fromStdString(buy.id);
    EXPECT_EQ(rows(S(u"select ORDERID from OPENORDERS")), QStringList{buyId});

    ASSERT_TRUE(fake().fill(buy.id));
    const std::string delivered = fake().state().balances.at("ETH").free;
    ASSERT_LT(std::stod(delivered), std::stod(buy.quantity) * (1 - 0.2 / 100));

    // Run 3: the sell asks for what was delivered, cut to the step of 0.001.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << "the buy and its sell\n" << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder sell = placed.back();
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(sell.status, "open") << "taken, not refused for want of funds";
    EXPECT_LE(std::stod(sell.quantity), std::stod(delivered));
    EXPECT_GT(std::stod(sell.quantity), std::stod(delivered) - 0.001);
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    EXPECT_EQ(logCount(S(u"Не хватает средств")), 0);

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

// YoBit on the road with its answers as its API page shows them (numbers bare, the open order's time a number) and a
// commission above the fee setting: YoBit names no commission in its order or trade answers, but its public info
// states the pair's fee, and the sell of the filled buy asks for what that fee left of the bought coins.
TEST_F(DocumentedAnswers, YobitSellsWhatItsFillDelivered)
{
    setUpEthBtc(testsupport::ExchangeDialect::Yobit, S(u"YOBIT"));
    commissionAboveTheSettingWithoutSpareCoins();
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Runs 1 and 2: the buy is placed, then read open from the answer whose numbers are bare.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_EQ(placedOrders().size(), 1u);
    const testsupport::FakeOrder buy = placedOrders().front();
    ASSERT_EQ(buy.side, "buy");
    const QString buyId = QString::fromStdString(buy.id);
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(rows(S(u"select ORDERID from OPENORDERS")), QStringList{buyId}) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(placedOrders().size(), 1u);

    // The buy fills; YoBit keeps 0.4 % of the ETH, twice the setting.
    ASSERT_TRUE(fake().fill(buy.id));
    const std::string delivered = fake().state().balances.at("ETH").free;
    ASSERT_LT(std::stod(delivered), std::stod(buy.quantity));

    // Run 3: the sell asks for what was delivered and is taken; the bought row is booked as sold by it.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << "the buy and its sell\n" << logLines().join(u'\n').toStdString();
    const testsupport::FakeOrder sell = placed.back();
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(sell.status, "open") << "taken, not refused for want of funds";
    EXPECT_NEAR(std::stod(sell.quantity), std::stod(delivered), 1e-8);
    EXPECT_LE(std::stod(sell.quantity), std::stod(delivered));
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});

    // Run 4: the sold position holds the deposit: no second buy.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(buysPlaced(placedOrders()), 1);

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    // The run after the fill finds the filled buy gone before its books follow; nothing else went wrong.
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Discrepancy).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

} // namespace

namespace {

// Binance with a user's own STOP_LOSS_LIMIT order standing after the program's LIMIT orders in the all-symbol
// open-order list, each order written as Binance documents it: stopPrice on the stop order alone, no icebergQty on
// any. The program leaves the user's order alone (no cancel, no sell of its coins) and still guards its own: the
// filled buy gets its sell, and the stop-loss pair is sold at market once its bid falls below the stop.
TEST_F(DocumentedAnswers, BinanceLeavesAUsersStopOrderAloneAndGuardsItsOwn)
{
    setUp(e2e::Exchanges[0].setup);
    ASSERT_EQ(setup().dialect, testsupport::ExchangeDialect::Binance);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const std::optional<e2e::BoughtLong>& seeded = stopLossLong();
    ASSERT_TRUE(seeded.has_value());

    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::vector<testsupport::FakeOrder> buys = placedOrders();
    ASSERT_EQ(buys.size(), 2u) << logLines().join(u'\n').toStdString();

    // The user places a stop-loss-limit sell of DOGE by hand; it stands after the program's buys.
    testsupport::FakeOrder mine;
    fake().edit([&](testsupport::FakeState& s) {
        mine.id = std::to_string(s.nextOrderId++);
        mine.clientId = "web_" + mine.id;
        mine.pair = "DOGE/BTC";
        mine.side = "sell";
        mine.type = "stop_loss_limit";
        mine.price = "0.00090000";
        mine.quantity = "100.00000000";
        mine.stopPrice = "0.00095000";
        mine.created = s.serverTime;
        s.balances["DOGE"] = {"0", "100.00000000"};
        s.orders.push_back(mine);
    });
    // Between the runs the first buy fills and the stop-loss pair's bid falls below its stop.
    ASSERT_TRUE(fake().fill(buys.at(0).id));
    fake().edit([&](testsupport::FakeState& s) { s.tickers[seeded->pair.toStdString()].bid = "0.00090000"; });
    ASSERT_NO_FATAL_FAILURE(oneRun());

    std::vector<testsupport::FakeOrder> placed;
    for (const testsupport::FakeOrder& order : placedOrders())
        if (order.id != mine.id)
            placed.push_back(order);
    const auto placedOf = [&](const std::string& pair, const std::string& side, const std::string& type) {
        return std::count_if(placed.begin(), placed.end(), [&](const testsupport::FakeOrder& o) {
            return o.pair == pair && o.side == side && o.type == type;
        });
    };
    const std::string log = logLines().join(u'\n').toStdString();
    EXPECT_EQ(placedOf(buys.at(0).pair, "sell", "limit"), 1) << "the filled buy's sell\n" << log;
    EXPECT_EQ(placedOf(seeded->pair.toStdString(), "sell", "market"), 1) << "the stop-loss sale\n" << log;
    for (const testsupport::FakeOrder& order : fake().state().orders) {
        if (order.id == seeded->sellId) {
            EXPECT_EQ(order.status, "cancelled") << "the stop-loss pair's sell";
        }
        if (order.id == mine.id) {
            EXPECT_EQ(order.status, "open") << "the user's own order";
        }
    }
    EXPECT_EQ(placedOf("DOGE/BTC", "sell", "limit") + placedOf("DOGE/BTC", "sell", "market"), 0);
    for (const testsupport::RecordedRequest& request : fake().requestsTo("/api/v3/order"))
        EXPECT_FALSE(request.method == "DELETE" && request.query.find("symbol=DOGEBTC") != std::string::npos)
            << "the user's order was cancelled: " << request.query;

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Exchanges[0].expect.allowedErrors).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

} // namespace
