// EXMO on the program's road with the answers in the shapes EXMO documents: trades with "date" last, open orders
// without client_id, placements answered with client_id, and a commission above the fee setting taken of the bought
// coins while the account holds no spare ones.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qregularexpression.h>

namespace {

using testsupport::S;

class DocumentedAnswers : public e2e::ProgramRoad
{
};

TEST_F(DocumentedAnswers, ExmoSellsWhatItsFillDeliveredAndBuysNoSecondTime)
{
    setUp({testsupport::ExchangeDialect::Exmo,
           S(u"EXMO"),
           {{S(u"ETH/BTC"), S(u"умеренная"), true, false}},
           {{S(u"core"), S(u"Fee_EXMO"), S(u"0.2")}}});
    // EXMO keeps 0.4 % of the bought coins, twice the setting; the account has no ETH beside what the buy brings.
    fake().edit([](testsupport::FakeState& s) {
        s.commissionPercent = "0.4";
        s.checkFunds = true;
        s.balances["ETH"] = {"0", "0"};
    });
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
    int buys = 0;
    for (const testsupport::FakeOrder& order : placedOrders())
        buys += order.side == "buy" ? 1 : 0;
    EXPECT_EQ(buys, 1);
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), S(u"1"));

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    // The run after the fill finds the filled buy gone before its books follow; nothing else went wrong.
    EXPECT_EQ(errorLines().join(u'\n').toStdString(),
              (e2e::StartUpErrors + e2e::Discrepancy).join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

} // namespace
