// Faults scripted inside the runs of each exchange's road: resent, looked up at once or by a later call, booked once.

#include "ExchangeCases.h"
#include "exchanges/ApiResend.h"

#include "services/Globals.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    // Run 1's placement answers, front first; the refused one's pair is the refused pair. The second pair is the
    // refused one: a held pair buys again in run 2 after the first pair's sell, which meets the lost answer.
    std::vector<testsupport::FakePlacement> run1Placements{testsupport::FakePlacement::Refuse};
    // An error status leaves the error flag set and the buy is placed again inside the run; a refusal no pass can
    // change (the exchange's filters) is logged once and its pair holds its buys until the next working period.
    bool refusalResent = true;
    // How the ticker's 500 shows in its resend line; empty where the transport's own second try hides it (an
    // unsigned GET is tried twice, a signed one once).
    QString tickerText{};
    // Further error lines of this road (their beginnings), where a fault writes a line of its own besides the texts
    // above (Kuna's open orders, YoBit's refusal and ticker).
    QStringList faultLines = {};
    // Where the second pair's buy left room in its fixed deposit (its quantity cut to the exchange's step), run 3's
    // step reads the pair's fills again before buying more, and its sell looks the held one up first: found then,
    // it is booked in run 3 and nothing new goes out. Elsewhere the held sell waits for run 4.
    bool heldSellFoundInRun3 = false;
};

void PrintTo(const FaultScript& f, std::ostream* out)
{
    *out << Exchanges[f.exchange].setup.name.toStdString();
}

using testsupport::FakeFault;
using testsupport::FakePlacement;

const FaultScript Faults[] = {
    {0, "/api/v3/ticker/bookTicker", "GET", "/api/v3/account",
     {FakeFault::Kind::Status, 400, "{\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the recvWindow.\"}"},
     S(u"{\"code\":-1021,"), "POST", "/api/v3/order", "GET", "/api/v3/order",
     S(u"{\"code\":-1013,\"msg\":\"Filter failure: PRICE_FILTER\"}"),
     {FakePlacement::Accept, FakePlacement::Refuse}, false, {}, {}, true},
    // EXMO answers its errors inside a 200: the nonce error on the open orders, read by the trading run alone; the
    // refusal of the second pair's buy. Its ticker read is signed, so the 500 is resent by the run.
    {1, "/v1/ticker/", "POST", "/v1/user_open_orders",
     {FakeFault::Kind::ExchangeError, 200, "40009: The nonce parameter is less or equal than what was used before"},
     S(u"40009: The nonce parameter"), "POST", "/v1/order_create", "POST", "/v1/order_trades",
     S(u"Количество по заказу меньше допустимого минимума для этой пары!"),
     {FakePlacement::Accept, FakePlacement::Refuse}, false, S(u"HTTP/1.1 500 Internal Server Error / {} Запрос: ")},
    // HitBTC answers an error status with {"error":{...}}; its clock word is "nonce".
    {2, "/api/3/public/ticker", "GET", "/api/3/spot/balance", {FakeFault::Kind::ExchangeError, 400, "Invalid nonce"},
     S(u"\"message\":\"Invalid nonce\""), "POST", "/api/3/spot/order", "GET", "/api/3/spot/history/order",
     S(u"\"message\":\"Quantity too low\""), {FakePlacement::Accept, FakePlacement::Refuse}, true, {}, {}, true},
    // YoBit: its refusals come inside a 200 answer, of the second pair's buy as on EXMO; the nonce error on the run's
    // own read of a pair's open orders.
    {3, "/api/3/ticker/eth_btc", "POST", "/tapi#ActiveOrders",
     {FakeFault::Kind::ExchangeError, 200, "invalid nonce (has already been used)"}, S(u"invalid nonce"), "POST",
     "/tapi#Trade", "POST", "/tapi#OrderInfo",
     S(u"{\"success\":0,\"error\":\"Total transaction amount is less than minimal total: 0.00010000\"}"),
     {FakePlacement::Accept, FakePlacement::Refuse}, false, {},
     {S(u"ОШИБКА! не удалось создать ордер на покупку"),
      S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: HTTP/1.1 500 Internal Server Error")}},
    // Kuna: the tonce error on the trading run's own read of a pair's open orders, which also writes the API line
    // of its error status. Its answer to a reused tonce names the account's access key. Its refusal names the order's
    // volume: the pair holds its buys.
    {4, "/v3/tickers", "GET", "/api/v2/orders",
     {FakeFault::Kind::Status, 401,
      "{\"error\":{\"code\":6,\"message\":\"The tonce 1613663517000 has already been used by access key " +
          e2e::ApiKey + ".\"}}"},
     S(u"The tonce "), "POST", "/api/v2/orders", "GET", "/api/v2/trades/my",
     S(u"\"message\":\"Failed to create order. Reason: volume is less than minimum\""),
     {FakePlacement::Accept, FakePlacement::Refuse}, false, {},
     {S(u"ОШИБКА API: HTTP/1.1 401 Unauthorizedфункция: GetUserOpenOrdersKUNA")}, true},
};

// The reads of the open orders a look-up makes first, as failNext names them.
std::string openOrdersRead(std::size_t exchange)
{
    switch (Exchanges[exchange].setup.dialect) {
    case testsupport::ExchangeDialect::Binance:
        return "/api/v3/openOrders";
    case testsupport::ExchangeDialect::Exmo:
        return "POST /v1/user_open_orders";
    case testsupport::ExchangeDialect::Hitbtc:
        return "GET /api/3/spot/order";
    case testsupport::ExchangeDialect::Yobit:
        return "POST /tapi#ActiveOrders";
    case testsupport::ExchangeDialect::Kuna:
        break;
    }
    return "GET /api/v2/orders";
}

class RunFaults : public e2e::ProgramRoad, public ::testing::WithParamInterface<FaultScript>
{
protected:
    std::vector<testsupport::FakeOrder> placedOf(const std::string& pair, const std::string& side) const
    {
        std::vector<testsupport::FakeOrder> found;
        for (const testsupport::FakeOrder& order : placedOrders())
            if (order.pair == pair && order.side == side)
                found.push_back(order);
        return found;
    }

    QString ordersBookedTwice()
    {
        return scalar(S(u"select count(*) from (select ORDERID from ORDERBUY group by ORDERID having count(*) > 1)"));
    }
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
    fake().edit([&f](testsupport::FakeState& s) { s.placements = f.run1Placements; });
    ASSERT_NO_FATAL_FAILURE(oneRun());

    // Run 1: the refused buy is logged with the exchange's words and, where the refusal is an error, placed again;
    // the 500 and the clock error are read again; each buy is placed and booked once.
    const auto refused = std::find(f.run1Placements.begin(), f.run1Placements.end(), FakePlacement::Refuse);
    ASSERT_NE(refused, f.run1Placements.end());
    const QString refusedPair = setup.pairs.at(std::size_t(refused - f.run1Placements.begin())).pair;
    // The stop-loss pair is not on this road: its seeded sell is not either.
    QStringList openAfterRun1 = c.expect.openAfterRun1.filter(S(u"|buy|"));
    if (!f.refusalResent)
        openAfterRun1.removeIf([&](const QString& line) { return line.startsWith(refusedPair + u'|'); });
    const std::size_t buysAfterRun1 = setup.pairs.size() - (f.refusalResent ? 0 : 1);
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(), openAfterRun1.join(u'\n').toStdString());
    // One path may serve several requests (HitBTC lists the open orders where it places them).
    const auto placements = [&] {
        const std::vector<testsupport::RecordedRequest> requests = fake().requestsTo(f.placePath);
        return std::size_t(std::count_if(requests.begin(), requests.end(), [&](const testsupport::RecordedRequest& r) {
            return r.method == f.placeMethod;
        }));
    };
    EXPECT_EQ(placements(), buysAfterRun1 + 1) << "the refused placement and the buys";
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), QString::number(buysAfterRun1));
    EXPECT_EQ(logCount(f.refusalText), 1);
    EXPECT_EQ(logCount(f.clockText), 1);
    EXPECT_GE(fake().requestsTo(f.tickerPath).size(), 2u);
    if (!f.tickerText.isEmpty()) {
        EXPECT_EQ(logCount(f.tickerText), 1);
    }

    // A new working period (Start) lets the held pair buy again.
    exchanges::beginWorkingPeriod();

    // Run 2: the first buy filled; its status read times out once and its sell's answer is lost after the exchange
    // placed it: the sell is looked up and booked once.
    const std::vector<testsupport::FakeOrder> buys = placedOrders();
    ASSERT_EQ(buys.size(), buysAfterRun1);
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
    EXPECT_EQ(logCount(S(u"ответ на который не пришел, найден на бирже: ") + sellId), 1);
    EXPECT_EQ(logCount(S(u"ответ на который не пришел, найден на бирже: ")), 1);
    // An answer that did not come is told once while trading: the transport's line, its resend quiet.
    EXPECT_EQ(logCount(S(u"Read timed out")), 1) << "the transport's line alone";
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY where ORDERID = '%1' or ORDERIDSELL = '%1'").arg(sellId)),
              S(u"1"));
    EXPECT_EQ(ordersBookedTwice(), S(u"0")) << "no order booked twice";
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY where VALUTNAYAPARA = '%1'").arg(refusedPair)), S(u"1"))
        << "the refused pair has bought by now, once";

    // Run 3: the other pair's buy filled; its sell's answer is lost after the exchange placed it and the look-up gets
    // no answer either: nothing is booked and the pair's sells are held. The held sell is booked only once a later
    // look-up finds it (the step's next sell in run 3 where the deposit left room, else run 4's settling of the
    // journal), on the bought row; no second sell goes out.
    const std::string otherPair = setup.pairs.at(1).pair.toStdString();
    const std::vector<testsupport::FakeOrder> otherBuys = placedOf(otherPair, "buy");
    ASSERT_EQ(otherBuys.size(), 1u);
    const QString otherBuyId = QString::fromStdString(otherBuys.front().id);
    ASSERT_TRUE(fake().fill(otherBuys.front().id));
    fake().failNextOf(f.placeMethod, f.placePath, 1, {FakeFault::Kind::Drop, 200, {}, {}, true});
    fake().failAfterPlacement(openOrdersRead(f.exchange), CountRepeatAPI, {FakeFault::Kind::Status, 500, "{}"});
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ASSERT_EQ(placedOf(otherPair, "sell").size(), 1u);
    const QString laterSellId = QString::fromStdString(placedOf(otherPair, "sell").front().id);
    const QString unsettled = S(u"ОШИБКА! Не удалось узнать, создан ли ордер sell по валютной паре %1")
                                  .arg(QString::fromStdString(otherPair));
    EXPECT_EQ(logCount(unsettled), 1);
    // The error lines of that run: the unsettled sell and the failed reads of the look-up (the filled buy gone is no
    // error).
    const QStringList lookUpLines{unsettled,
                                  S(u"ОШИБКА API: HTTP/1.1 500 Internal Server Errorфункция: GetUserOpenOrders")};
    const int foundInRun3 = f.heldSellFoundInRun3 ? 1 : 0;
    EXPECT_EQ(logCount(S(u"ответ на который не пришел, найден на бирже: ") + laterSellId), foundInRun3);
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY where ORDERIDSELL = '%1'").arg(laterSellId)),
              QString::number(foundInRun3));
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERCREATE_JOURNAL")), QString::number(1 - foundInRun3));

    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(placedOf(otherPair, "sell").size(), 1u) << "the held sell was not placed again";
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(otherBuyId)),
              QStringList{S(u"Да|") + laterSellId});
    EXPECT_EQ(logCount(S(u"ответ на который не пришел, найден на бирже: ") + laterSellId), 1);
    EXPECT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера %1 ").arg(laterSellId)), 1);
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERCREATE_JOURNAL")), S(u"0"));
    EXPECT_EQ(ordersBookedTwice(), S(u"0")) << "no order booked twice";

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(fake().noncesRose()) << "the clock error resynchronised, the next nonce higher";
    // No error line but the scripted faults' and the start-up's.
    QStringList unscripted;
    for (const QString& line : logLines())
        if (line.contains(u"ОШИБКА") && !line.contains(f.refusalText) && !line.contains(f.clockText) &&
            !line.contains(u"Read timed out") && (f.tickerText.isEmpty() || !line.contains(f.tickerText)) &&
            std::none_of(lookUpLines.begin(), lookUpLines.end(),
                         [&](const QString& start) { return line.startsWith(start); }) &&
            !StartUpErrors.contains(line) && !Discrepancy.contains(line) &&
            !line.startsWith(u"ОШИБКА API! Биржа отклонила ордер по валютной паре") &&
            std::none_of(f.faultLines.begin(), f.faultLines.end(),
                         [&](const QString& start) { return line.startsWith(start); }))
            unscripted << line;
    EXPECT_EQ(unscripted.join(u'\n').toStdString(), "");
    EXPECT_TRUE(bridge().unexpected().isEmpty());
    // The faults' answers and addresses are in the logs and on the status page without the account's secrets.
    expectNoSecretShown();
}

INSTANTIATE_TEST_SUITE_P(Exchanges, RunFaults, ::testing::ValuesIn(Faults), [](const auto& info) {
    return Exchanges[info.param.exchange].setup.name.toStdString();
});

} // namespace
