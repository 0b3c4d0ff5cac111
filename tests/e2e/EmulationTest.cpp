// The two trading runs and Stop in emulation, on each exchange of the road: every order is virtual, the exchange
// is only read, and a virtual buy fills when the exchange's ask comes down to its price.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <iterator>

namespace {

using e2e::ExchangeCase;
using e2e::Exchanges;
using e2e::StartUpErrors;
using testsupport::RequestKind;
using testsupport::S;

class Emulation : public e2e::ProgramRoad, public ::testing::WithParamInterface<ExchangeCase>
{
protected:
    static QStringList linesWith(const QString& part)
    {
        QStringList found;
        for (const QString& line : logLines())
            if (line.contains(part))
                found << line;
        return found;
    }
    // The virtual orders of the book as "pair|side|price|quantity|state", sorted.
    QStringList virtualOrders()
    {
        QStringList orders = rows(S(u"select VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, STATE from VIRTUALORDERS"));
        orders.sort();
        return orders;
    }
    // The expected virtual orders: the table's real ones ("pair|side|price|quantity") in one state.
    static QStringList inState(const QStringList& orders, const QString& state)
    {
        QStringList out;
        for (const QString& order : orders)
            out << order + u'|' + state;
        return out;
    }
};

TEST_P(Emulation, VirtualOrdersOnlyReadTheExchange)
{
    const ExchangeCase& c = GetParam();
    e2e::ExchangeSetup setup = c.setup;
    setup.settings.push_back({S(u"core"), S(u"Emul"), S(u"true")});
    // The two traded pairs: the stop-loss pair starts with a real order at the exchange, which emulation never has.
    std::erase_if(setup.pairs, [](const e2e::PairPlan& plan) { return plan.stopLoss; });
    e2e::Expectations expect = c.expect;
    expect.openAfterRun1 = expect.openAfterRun1.filter(S(u"|buy|"));
    setUp(setup);
    const testsupport::FakeState before = fake().state();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(linesWith(S(u"Включена эмуляция, покупка\\продажа ордеров виртуальная")).size(), 1);

    // Run 1: a virtual buy per pair, priced and cut as the exchange's real one would be, under a "b" id.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(virtualOrders().join(u'\n').toStdString(), inState(expect.openAfterRun1, S(u"open")).join(u'\n').toStdString());
    const QStringList buys = rows(S(u"select ORDERID, VALUTNAYAPARA, PRICE, SELL from ORDERBUY order by VALUTNAYAPARA"));
    ASSERT_EQ(buys.size(), expect.openAfterRun1.size()) << buys.join(u'\n').toStdString();
    static const QRegularExpression buyId(S(u"^b\\d+$"));
    static const QRegularExpression sellId(S(u"^s\\d+$"));
    for (const QString& row : buys) {
        EXPECT_TRUE(buyId.match(row.section(u'|', 0, 0)).hasMatch()) << row.toStdString();
        EXPECT_EQ(row.section(u'|', 3), S(u"Нет")) << row.toStdString();
        EXPECT_EQ(linesWith(S(u"Создан ордер на покупку ") + row.section(u'|', 0, 0) + S(u" (")).size(), 1)
            << row.toStdString();
    }

    // Between the runs the ask of the first pair comes down to its virtual buy's price.
    const QString firstBuy = buys.at(0).section(u'|', 0, 0);
    const std::string firstPair = buys.at(0).section(u'|', 1, 1).toStdString();
    const std::string buyPrice = buys.at(0).section(u'|', 2, 2).toStdString();
    fake().edit([&](testsupport::FakeState& s) { s.tickers[firstPair].ask = buyPrice; });

    // Run 2: the buy fills against the ask and its virtual sell is placed at the pair's profit, under an "s" id;
    // the other buy waits on.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    QStringList expected;
    for (const QString& order : expect.openAfterRun1)
        expected << order + (order.startsWith(QString::fromStdString(firstPair) + u'|') ? S(u"|filled") : S(u"|open"));
    const QString sell = c.expect.openAfterRun2.value(0);
    ASSERT_TRUE(sell.startsWith(QString::fromStdString(firstPair) + S(u"|sell|"))) << sell.toStdString();
    expected << sell + S(u"|open");
    expected.sort();
    EXPECT_EQ(virtualOrders().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    const QStringList sold = rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(firstBuy));
    ASSERT_EQ(sold.size(), 1);
    EXPECT_EQ(sold.at(0).section(u'|', 0, 0), S(u"Да"));
    const QString sellOrderId = sold.at(0).section(u'|', 1);
    EXPECT_TRUE(sellId.match(sellOrderId).hasMatch()) << sellOrderId.toStdString();
    EXPECT_EQ(scalar(S(u"select count(*) from VIRTUALORDERS where ORDERID = '%1' and TYPEORDER = 'sell'").arg(sellOrderId)),
              S(u"1"));
    EXPECT_EQ(linesWith(S(u"Создан ордер на продажу ранее купленного ордера ") + sellOrderId + S(u" (")).size(), 1);
    EXPECT_EQ(scalar(S(u"select count(*) from (select ORDERID from ORDERBUY group by ORDERID having count(*) > 1)")),
              S(u"0"))
        << "no order booked twice";
    EXPECT_TRUE(statusPage("/openorders").contains(sellOrderId));

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_EQ(logLines().value(logLines().size() - 1), S(u"Бот остановлен"));

    // The exchange was only read: its orders are those of the set-up, and no order request came.
    EXPECT_TRUE(placedOrders().empty());
    EXPECT_EQ(fake().state().orders.size(), before.orders.size());
    EXPECT_TRUE(fake().onlyRequestsOf(
        {RequestKind::Public, RequestKind::Balances, RequestKind::OpenOrders, RequestKind::TradeHistory}));
    EXPECT_TRUE(fake().signaturesMatched());
    // The main orders are no pump orders: none of their lines carries the pump's emulation mark.
    EXPECT_EQ(linesWith(S(u" (ЭМУЛЯЦИЯ)")).join(u'\n').toStdString(), "");
    // The virtual book is the exchange: its fill leaves the program's copy of open orders as the program's own fill
    // does, so the check of open orders finds no difference to report.
    EXPECT_EQ(linesWith(S(u"ОШИБКА")).join(u'\n').toStdString(), StartUpErrors.join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Emulation, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

// A YoBit account that holds an open order of its own (placed by hand, unknown to the program): its open orders are
// read as YoBit writes them, numbers bare, and emulation still makes its virtual buys beside it.
TEST_F(Emulation, YobitAccountWithAnOpenOrderGetsItsVirtualOrders)
{
    const auto yobit = std::find_if(std::begin(Exchanges), std::end(Exchanges), [](const ExchangeCase& c) {
        return c.setup.dialect == testsupport::ExchangeDialect::Yobit;
    });
    ASSERT_NE(yobit, std::end(Exchanges));
    e2e::ExchangeSetup setup = yobit->setup;
    setup.settings.push_back({S(u"core"), S(u"Emul"), S(u"true")});
    setUp(setup);
    fake().edit([](testsupport::FakeState& s) {
        testsupport::FakeOrder own;
        own.id = std::to_string(s.nextOrderId++);
        own.clientId = "c" + own.id;
        own.pair = "ETH/BTC";
        own.side = "sell";
        own.type = "limit";
        own.price = "0.002";
        own.quantity = "1.5";
        own.executed = "0";
        own.status = "open";
        own.created = s.serverTime - 600;
        s.orders.push_back(own);
    });
    const std::string ownId = fake().state().orders.back().id;
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1: a virtual buy per pair, the ETH/BTC one for what the account's own sell leaves of the pair's deposit.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const QStringList orders = virtualOrders();
    ASSERT_EQ(orders.size(), 2) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(orders.at(0).startsWith(S(u"ETH/BTC|buy|0.00099650|"))) << orders.at(0).toStdString();
    EXPECT_TRUE(orders.at(0).endsWith(S(u"|open"))) << orders.at(0).toStdString();
    EXPECT_EQ(orders.at(1), yobit->expect.openAfterRun1.filter(S(u"LTC/BTC|buy|")).value(0) + S(u"|open"));
    // The account's own order is read from the answer whose numbers are bare.
    EXPECT_EQ(rows(S(u"select ORDERID, VALUTNAYAPARA, TYPEORDER, PRICE from OPENORDERS where TYPEORDER = 'sell'")),
              QStringList{QString::fromStdString(ownId) + S(u"|ETH/BTC|sell|0.002")});

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().onlyRequestsOf(
        {RequestKind::Public, RequestKind::Balances, RequestKind::OpenOrders, RequestKind::TradeHistory}));
    EXPECT_EQ(linesWith(S(u"ОШИБКА")).join(u'\n').toStdString(), StartUpErrors.join(u'\n').toStdString());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

} // namespace
