// A short on the program's own road: a bought long whose sell waits at the fake while the price has fallen past
// the pair's short percent. Run 1 takes the long into a short and places its first ladder level; the fake fills
// the level; run 2 books it and places the take-profit sell for everything bought.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using e2e::StartUpErrors;
using testsupport::S;

// One exchange's short road: what the fake must hold after each run, "pair|side|price|quantity".
struct ShortCase
{
    QString name;
    // The first ladder level, placed in run 1.
    QString level;
    // The take-profit sell, placed in run 2 after the level filled.
    QString takeProfit;
};

void PrintTo(const ShortCase& c, std::ostream* out)
{
    *out << c.name.toStdString();
}

// The level: 0.002 BTC (half the short deposit of 0.004 over two levels with koefficient 1) at 5 % below the long's
// 0.0011, quantity 0.002 / 0.001045 cut to the step (EXMO: eight decimals, rounded by the format first); its price
// then lowered to the bid of 0.001, which is below it. The take-profit: the long's 2 ETH plus the level at
// (0.0022 + level amount) + 1 % over that quantity less the fee; the placement takes the fee off the quantity as
// it does for every sell (Binance's fee setting of the road: 0.1 %).
const ShortCase Cases[] = {
    {S(u"BINANCE"), S(u"ETH/BTC|buy|0.001000|1.913"), S(u"ETH/BTC|sell|0.001062|3.909")},
    {S(u"EXMO"), S(u"ETH/BTC|buy|0.001000|1.91387560"), S(u"ETH/BTC|sell|0.001064|3.90213397")},
};

const QString Pair = S(u"ETH/BTC");

class Shorts : public e2e::ProgramRoad, public ::testing::WithParamInterface<ShortCase>
{
protected:
    // The exchange's own set-up of the trading road (its fee settings among them) with the one short pair.
    static e2e::ExchangeSetup shortSetup(const QString& name)
    {
        const auto it = std::find_if(std::begin(e2e::Exchanges), std::end(e2e::Exchanges),
                                     [&](const e2e::ExchangeCase& c) { return c.setup.name == name; });
        e2e::ExchangeSetup setup = it->setup;
        setup.pairs = {{Pair, S(u"умеренная"), true, false}};
        return setup;
    }

    // Shorts on for the pair: a 5 % fall activates, two levels with koefficient 1 share the deposit of 0.004,
    // one level at a time, 1 % profit on the take-profit sell.
    void enableShorts()
    {
        if (!database().admin().connected())
            database().admin().connect();
        database().execute(S(u"update VALUTNAYAPARA set SHORTENABLE = 'да', SHORTPROCENTDOWNKURS = '5', "
                             u"SHORTPROFIT = '1', SHORTCOUNTORDERS = '2', SHORTALLORDERS = 'нет', SHORTDEPO = '0.004', "
                             u"SHORTKOEFFICIENT = '1', TRAILINGACTIVESHORT = 'нет' where VALPAIR = '%1'")
                               .arg(Pair));
    }


    static std::string joined(const QStringList& lines) { return lines.join(u'\n').toStdString(); }

    static QString orderText(const testsupport::FakeOrder& order)
    {
        return QString::fromStdString(order.pair + '|' + order.side + '|' + order.price + '|' + order.quantity);
    }

    // The fake's order with this id as it stands now.
    std::optional<testsupport::FakeOrder> fakeOrder(const std::string& id)
    {
        for (const testsupport::FakeOrder& order : fake().state().orders)
            if (order.id == id)
                return order;
        return std::nullopt;
    }
};

TEST_P(Shorts, ActivatedThenLevelBookedAndTakeProfitPlaced)
{
    const ShortCase& expect = GetParam();
    setUp(shortSetup(expect.name));
    // Bought an hour ago at 0.0011, its sell at +1 % waiting; the bid of 0.001 is 9 % below the buy.
    const e2e::BoughtLong bought = seedBoughtLong(Pair, S(u"0.00110000"), S(u"2.000"), S(u"0.001111"), 3600);
    enableShorts();
    database().admin().disconnect();
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1: the long's sell cancelled, its row gone into the short's row, the first level open.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const std::optional<testsupport::FakeOrder> longSell = fakeOrder(bought.sellId);
    ASSERT_TRUE(longSell);
    EXPECT_EQ(longSell->status, "cancelled");
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));
    EXPECT_EQ(joined(rows(S(u"select IDSHORT, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, BIRZA from "
                            u"ORDERSSHORTCURRENT"))),
              S(u"%1|%2|2.000|0.00110000|0.00220000|%3|%4")
                  .arg(bought.idNumber, Pair, QString::fromStdString(bought.buyId), expect.name)
                  .toStdString());
    EXPECT_EQ(logCount(S(u"По валютной паре ETH/BTC активирован short. Цена на бирже на момент активации ")), 1);
    EXPECT_EQ(joined(fakeOpenOrders()), expect.level.toStdString());
    std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_EQ(placed.size(), 1u) << "the level alone";
    const testsupport::FakeOrder level = placed.back();
    EXPECT_EQ(orderText(level).toStdString(), expect.level.toStdString());
    EXPECT_EQ(joined(rows(S(u"select IDSHORT, ORDERID, TYPEORDER, SELL from ORDERBUYSHORT"))),
              S(u"%1|%2|buy|Нет").arg(bought.idNumber, QString::fromStdString(level.id)).toStdString());

    // The exchange fills the level; run 2 books it once and places the sell for the long and the level together.
    ASSERT_TRUE(fake().fill(level.id));
    ASSERT_NO_FATAL_FAILURE(oneRun());
    // The fall since the activation: from the long's 0.0011 to the level's 0.001.
    const QString bookedLine =
        S(u"Куплен ордер %1 (%2 ETH по цене %3 BTC на сумму %4 BTC по позиции short). Осталось уровней(ордеров): 0. "
          u"С момента активации short цена снизилась на 9.09%")
            .arg(QString::fromStdString(level.id), QString::fromStdString(level.quantity),
                 QString::fromStdString(level.price),
                 QString::number(std::stod(level.price) * std::stod(level.quantity), 'f', 8));
    EXPECT_EQ(logCount(bookedLine), 1) << bookedLine.toStdString();
    EXPECT_EQ(joined(fakeOpenOrders()), expect.takeProfit.toStdString());
    placed = placedOrders();
    ASSERT_EQ(placed.size(), 2u) << "the take-profit sell alone";
    const testsupport::FakeOrder takeProfit = placed.back();
    EXPECT_EQ(orderText(takeProfit).toStdString(), expect.takeProfit.toStdString());
    EXPECT_EQ(joined(rows(S(u"select ORDERID, TYPEORDER, QUANTITY, SELL from ORDERBUYSHORT order by TYPEORDER"))),
              joined({S(u"%1|buy|%2|Да").arg(QString::fromStdString(level.id), QString::fromStdString(level.quantity)),
                      S(u"%1|sell|%2|Нет")
                          .arg(QString::fromStdString(takeProfit.id), QString::fromStdString(takeProfit.quantity))}));
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERSSHORTCURRENT")), S(u"1"));
    // Neither the long's buy nor the level comes back as a long row from the account's trades.
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    const QStringList log = logLines();
    EXPECT_EQ(log.value(log.size() - 1), S(u"Бот остановлен"));
    EXPECT_EQ(logCount(S(u"Куплен ордер ")), 1) << "no order booked twice";
    EXPECT_EQ(
        scalar(S(u"select count(*) from (select ORDERID from ORDERBUYSHORT group by ORDERID having count(*) > 1)")),
        S(u"0"))
        << "no order booked twice";
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(fake().noncesRose());
    // Run 2 may find the filled level gone from the exchange's open orders before its own books follow, unless the
    // open-orders worker refreshed them first: the line at most once, no other error.
    QStringList errors = errorLines();
    EXPECT_LE(errors.removeAll(e2e::Discrepancy.value(0)), 1);
    EXPECT_EQ(joined(errors), joined(StartUpErrors));
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Shorts, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name.toStdString(); });

} // namespace
