// Faults scripted inside the two runs of each exchange's road: resent, looked up, booked once.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

namespace {

using e2e::Exchanges;
using e2e::StartUpErrors;
using e2e::Discrepancy;
using testsupport::S;

// The faults an exchange road meets inside its runs, in the exchange's own words: a 500 on the ticker, a clock or
// nonce error on a signed read, a refused placement, a placement whose answer is lost after the exchange placed it, a
// read time-out on an order status.
struct FaultScript
{
    std::size_t exchange; // row of Exchanges
    std::string tickerPath;
    std::string clockMethod, clockPath;
    testsupport::FakeFault clockError;
    QString clockText; // how the clock error shows in its resend line
    std::string placeMethod, placePath;
    std::string statusMethod, statusPath;
    QString refusalText; // how the refused placement shows in its line
};

void PrintTo(const FaultScript& f, std::ostream* out)
{
    *out << Exchanges[f.exchange].setup.name.toStdString();
}

using testsupport::FakeFault;

const FaultScript Faults[] = {
    {0, "/api/v3/ticker/bookTicker", "GET", "/api/v3/account",
     {FakeFault::Kind::Status, 400, "{\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the recvWindow.\"}"},
     S(u"{\"code\":-1021,"), "POST", "/api/v3/order", "GET", "/api/v3/order",
     S(u"{\"code\":-1013,\"msg\":\"Filter failure: PRICE_FILTER\"}")},
};

class RunFaults : public e2e::ProgramRoad, public ::testing::WithParamInterface<FaultScript>
{
};

TEST_P(RunFaults, FaultsInsideTheRunsAreResentOrLookedUpAndBookedOnce)
{
    const FaultScript& f = GetParam();
    const e2e::ExchangeCase& c = Exchanges[f.exchange];
    e2e::ExchangeSetup setup = c.setup;
    setup.settings.push_back({S(u"core"), S(u"BirzaReadTimeout"), S(u"1")});
    // The faults meet the two traded pairs; the stop-loss pair has a road of its own.
    std::erase_if(setup.pairs, [](const e2e::PairPlan& plan) { return plan.stopLoss; });
    setUp(setup);
    ASSERT_NO_FATAL_FAILURE(startProgram());

    fake().failNext(f.tickerPath, 1, {FakeFault::Kind::Status, 500, "{}"});
    fake().failNextOf(f.clockMethod, f.clockPath, 1, f.clockError);
    fake().edit([](testsupport::FakeState& s) { s.placements = {testsupport::FakePlacement::Refuse}; });
    ASSERT_NO_FATAL_FAILURE(oneRun());

    // Run 1: the refused buy is logged with the exchange's words and placed again; the 500 and the clock error are
    // read again; each buy is placed and booked once.
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(),
              c.expect.openAfterRun1.filter(S(u"|buy|")).join(u'\n').toStdString());
    EXPECT_EQ(fake().requestsTo(f.placePath).size(), 3u) << "the refused placement and the two buys";
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), S(u"2"));
    EXPECT_EQ(logCount(f.refusalText), 1);
    EXPECT_EQ(logCount(f.clockText), 1);
    EXPECT_GE(fake().requestsTo(f.tickerPath).size(), 2u);

    // Run 2: the first buy filled; its status read times out once and its sell's answer is lost after the exchange
    // placed it: the sell is looked up and booked once.
    const std::vector<testsupport::FakeOrder> buys = placedOrders();
    ASSERT_EQ(buys.size(), 2u);
    ASSERT_TRUE(fake().fill(buys.at(0).id));
    fake().failNextOf(f.placeMethod, f.placePath, 1, {FakeFault::Kind::Drop, 200, {}, {}, true});
    fake().failNextOf(f.statusMethod, f.statusPath, 1,
                      {FakeFault::Kind::Delay, 200, {}, std::chrono::milliseconds(2500)});
    ASSERT_NO_FATAL_FAILURE(oneRun());
    std::vector<testsupport::FakeOrder> sells;
    for (const testsupport::FakeOrder& order : placedOrders())
        if (order.side == "sell")
            sells.push_back(order);
    ASSERT_EQ(sells.size(), 1u) << "one sell, not two";
    const QString sellId = QString::fromStdString(sells.front().id);
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'")
                       .arg(QString::fromStdString(buys.at(0).id))),
              QStringList{S(u"Да|") + sellId});
    EXPECT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера %1 ").arg(sellId)), 1);
    EXPECT_EQ(logCount(S(u"Read timed out")), 2) << "the transport's line and the resend line";
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY where ORDERID = '%1' or ORDERIDSELL = '%1'").arg(sellId)),
              S(u"1"));
    EXPECT_EQ(scalar(S(u"select count(*) from (select ORDERID from ORDERBUY group by ORDERID having count(*) > 1)")),
              S(u"0"))
        << "no order booked twice";

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(fake().noncesRose()) << "the clock error resynchronised, the next nonce higher";
    // No error line but the scripted faults' and the start-up's.
    QStringList unscripted;
    for (const QString& line : logLines())
        if (line.contains(u"ОШИБКА") && !line.contains(f.refusalText) && !line.contains(f.clockText) &&
            !line.contains(u"Read timed out") && !StartUpErrors.contains(line) && !Discrepancy.contains(line))
            unscripted << line;
    EXPECT_EQ(unscripted.join(u'\n').toStdString(), "");
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, RunFaults, ::testing::ValuesIn(Faults), [](const auto& info) {
    return Exchanges[info.param.exchange].setup.name.toStdString();
});

} // namespace
