// Two trading runs and Stop, the program on its own road against the fake exchange of each dialect.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include "services/BalanceStore.h"
#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <QtCore/qmap.h>

namespace {

using e2e::Exchanges;
using e2e::ExchangeCase;
using e2e::Expectations;
using e2e::StartUpErrors;
using testsupport::S;

class TradingRun : public e2e::ProgramRoad, public ::testing::WithParamInterface<ExchangeCase>
{
protected:
    // ---- the books beside the fake's own account
    // A decimal text without the zeros that only its format adds: "0.00100" and "0.001" are one figure.
    static QString figure(QString text)
    {
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text.isEmpty() ? S(u"0") : text;
    }
    // Order ids in rows named by their placement: limit buys "b1", limit sells "s1", market orders "m1" (the
    // stop-loss sale goes first in its run, so it does not shift the sells' names); the stop-loss pair's seeded buy
    // and sell are "seeded-buy" and "seeded-sell".
    QStringList named(QStringList lines) const
    {
        QMap<QString, QString> names;
        if (const auto& seeded = stopLossLong()) {
            names.insert(QString::fromStdString(seeded->buyId), S(u"seeded-buy"));
            names.insert(QString::fromStdString(seeded->sellId), S(u"seeded-sell"));
        }
        int buys = 0, sells = 0, market = 0;
        for (const testsupport::FakeOrder& order : placedOrders())
            names.insert(QString::fromStdString(order.id), order.type == "market" ? S(u"m%1").arg(++market)
                                                           : order.side == "buy"  ? S(u"b%1").arg(++buys)
                                                                                  : S(u"s%1").arg(++sells));
        for (QString& line : lines) {
            QStringList fields = line.split(u'|');
            for (QString& field : fields)
                field = names.value(field, field);
            line = fields.join(u'|');
        }
        lines.sort();
        return lines;
    }
    // OPENORDERS as the program booked it and the fake's open orders, both "id|pair|side|price|quantity".
    QString bookedOpenOrders()
    {
        QStringList open;
        for (const QString& row :
             rows(S(u"select ORDERID, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY from OPENORDERS"))) {
            QStringList f = row.split(u'|');
            f[3] = figure(f[3]);
            f[4] = figure(f[4]);
            open << f.join(u'|');
        }
        return named(open).join(u'\n');
    }
    QString fakeOpenOrdersWithIds()
    {
        QStringList open;
        for (const testsupport::FakeOrder& order : fake().state().orders)
            if (order.status == "open" || order.status == "partly")
                open << QString::fromStdString(order.id + '|' + order.pair + '|' + order.side + '|') +
                            figure(QString::fromStdString(order.price)) + u'|' +
                            figure(QString::fromStdString(order.quantity));
        return named(open).join(u'\n');
    }
    // The balance store and the fake's account, "CUR|free|in orders" for every currency with an amount.
    static QString storedBalances()
    {
        QStringList lines;
        for (const BalanceStore::Entry& entry : ViewBalanceStore.snapshot())
            if (figure(entry.balance) != u"0" || figure(entry.order) != u"0")
                lines << entry.currency.toUpper() + u'|' + figure(entry.balance) + u'|' + figure(entry.order);
        lines.sort();
        return lines.join(u'\n');
    }
    QString fakeBalances()
    {
        QStringList lines;
        for (const auto& [currency, balance] : fake().state().balances) {
            const QString free = figure(QString::fromStdString(balance.free));
            const QString locked = figure(QString::fromStdString(balance.locked));
            if (free != u"0" || locked != u"0")
                lines << QString::fromStdString(currency) + u'|' + free + u'|' + locked;
        }
        lines.sort();
        return lines.join(u'\n');
    }
    // The BNB fee rows "id|pair|type".
    QString bnbFeeRows()
    {
        return named(rows(S(u"select ORDERID, VALUTNAYAPARA, TYPEORDER from BINANCE_KOMISSIYA_BNB"))).join(u'\n');
    }
    // The fake's open orders less those the program has not read yet, by their names.
    QString fakeOpenOrdersRead(const QStringList& unread)
    {
        QStringList read = fakeOpenOrdersWithIds().split(u'\n', Qt::SkipEmptyParts);
        read.removeIf([&](const QString& line) { return unread.contains(line.section(u'|', 0, 0)); });
        return read.join(u'\n');
    }
};

TEST_P(TradingRun, TwoRunsThenStopThroughTheStatusPage)
{
    const Expectations& expect = GetParam().expect;
    setUp(GetParam().setup);
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Run 1: a buy per pair, cut to the pair's step and tick, booked once each.
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(), expect.openAfterRun1.join(u'\n').toStdString());
    const std::vector<testsupport::FakeOrder> buys = placedOrders();
    ASSERT_EQ(buys.size(), std::size_t(expect.openAfterRun1.filter(S(u"|buy|")).size()));
    QStringList booked;
    // The stop-loss pair's long stays as it was seeded: its sell is above the stop.
    if (const auto& seeded = stopLossLong())
        booked << QString::fromStdString(seeded->buyId) + u'|' + seeded->pair + u'|' + seeded->quantity + u'|' +
                      seeded->price + S(u"|Да");
    for (const testsupport::FakeOrder& buy : buys)
        booked << QString::fromStdString(buy.id + '|' + buy.pair + '|' + buy.quantity + '|' + buy.price) + S(u"|Нет");
    EXPECT_EQ(rows(S(u"select ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, SELL from ORDERBUY order by ORDERID"))
                  .join(u'\n')
                  .toStdString(),
              booked.join(u'\n').toStdString());
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERCREATE_HISTORY")), QString::number(buys.size()));
    for (const testsupport::FakeOrder& buy : buys) {
        const QString pair = QString::fromStdString(buy.pair);
        const double amount = std::stod(buy.price) * std::stod(buy.quantity);
        const QString line = S(u"Создан ордер на покупку %1 (%2 %3 по цене %4 %5 на сумму %6 %5 по позиции long)")
                                 .arg(QString::fromStdString(buy.id), QString::fromStdString(buy.quantity),
                                      pair.section(u'/', 0, 0), QString::fromStdString(buy.price),
                                      pair.section(u'/', 1), QString::number(amount, 'f', 8));
        EXPECT_EQ(logCount(line), 1) << line.toStdString();
    }
    for (const e2e::PairPlan& plan : GetParam().setup.pairs) {
        EXPECT_EQ(scalar(S(u"select count(*) from PRICEALLVALUTNAYAPARA where VALUTNAYAPARA = '%1' and BUY > ''")
                             .arg(plan.pair)),
                  S(u"1"))
            << plan.pair.toStdString();
        EXPECT_NE(scalar(S(u"select count(*) from PRICEHISTORY where VALUTNAYAPARA = '%1'").arg(plan.pair)),
                  S(u"0"))
            << plan.pair.toStdString();
    }

    // The books of run 1 beside the fake's account: its open orders, its balances and the fee rows.
    EXPECT_EQ(bookedOpenOrders().toStdString(), fakeOpenOrdersRead(expect.unreadAfterRun1).toStdString())
        << "OPENORDERS after run 1";
    EXPECT_EQ(storedBalances().toStdString(), fakeBalances().toStdString()) << "the balance store after run 1";
    EXPECT_EQ(bnbFeeRows().toStdString(), "") << "no buy is bought yet, so no fee is to be booked";

    // Between the runs the exchange trades: the first buy wholly, the second one half.
    ASSERT_TRUE(fake().fill(buys.at(0).id));
    ASSERT_TRUE(fake().fill(buys.at(1).id, true));
    // ... and the stop-loss pair's bid falls below its stop.
    if (const auto& seeded = stopLossLong())
        fake().edit([&](testsupport::FakeState& s) { s.tickers[seeded->pair.toStdString()].bid = "0.00090000"; });
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(), expect.openAfterRun2.join(u'\n').toStdString());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_GT(placed.size(), buys.size());
    const auto sellOfFirst = std::find_if(placed.begin() + std::ptrdiff_t(buys.size()), placed.end(),
                                          [&](const testsupport::FakeOrder& o) { return o.pair == buys.at(0).pair; });
    ASSERT_NE(sellOfFirst, placed.end());
    const testsupport::FakeOrder& sell = *sellOfFirst;
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(QString::fromStdString(buys.at(0).id))),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    EXPECT_EQ(placed.at(1).status, expect.partlyFilledBuy) << "the half-filled buy";
    EXPECT_EQ(scalar(S(u"select count(*) from (select ORDERID from ORDERBUY group by ORDERID having count(*) > 1)")),
              S(u"0"))
        << "no order booked twice";
    EXPECT_TRUE(statusPage("/openorders").contains(QString::fromStdString(sell.id)));

    // The books of run 2, and nothing beyond them: the part fill booked by the exchange's rules.
    EXPECT_EQ(bookedOpenOrders().toStdString(), fakeOpenOrdersRead(expect.unreadAfterRun2).toStdString())
        << "OPENORDERS after run 2";
    EXPECT_EQ(named(rows(S(u"select ORDERID, VALUTNAYAPARA, QUANTITY, SELL, ORDERIDSELL, ORDERPARTS from ORDERBUY")))
                  .join(u'\n')
                  .toStdString(),
              expect.orderBuyAfterRun2.join(u'\n').toStdString());
    EXPECT_EQ(named(rows(S(u"select ORDERID, VALUTNAYAPARA, ORDER_EXECUTED, ORDER_NOT_ADD from TRASH_ORDERS")))
                  .join(u'\n')
                  .toStdString(),
              expect.trashAfterRun2.join(u'\n').toStdString());
    EXPECT_EQ(named(rows(S(u"select ORDERID, VALUTNAYAPARA, QUANTITY from MINIMAL"))).join(u'\n').toStdString(),
              expect.minimalAfterRun2.join(u'\n').toStdString());
    EXPECT_EQ(bnbFeeRows().toStdString(), expect.bnbFeesAfterRun2.join(u'\n').toStdString());

    // The stop-loss pair: its sell cancelled, its coins sold once at market at the fallen bid, the sale booked on
    // the bought row with its loss, the pair frozen.
    if (const auto& seeded = stopLossLong()) {
        const std::vector<testsupport::FakeOrder> all = fake().state().orders;
        const auto seededSell =
            std::find_if(all.begin(), all.end(), [&](const auto& o) { return o.id == seeded->sellId; });
        ASSERT_NE(seededSell, all.end());
        EXPECT_EQ(seededSell->status, "cancelled");
        std::vector<testsupport::FakeOrder> sales;
        std::copy_if(placed.begin(), placed.end(), std::back_inserter(sales),
                     [&](const auto& o) { return QString::fromStdString(o.pair) == seeded->pair; });
        ASSERT_EQ(sales.size(), 1u) << "one sale of the stop-loss pair";
        const testsupport::FakeOrder& sale = sales.front();
        EXPECT_EQ(sale.side + '|' + sale.type + '|' + sale.quantity + '|' + sale.status,
                  "sell|market|" + seeded->quantity.toStdString() + "|filled");
        EXPECT_EQ(rows(S(u"select TYPEORDER, SELL, ORDERIDSELL, SELLYES from ORDERBUY where VALUTNAYAPARA = '%1'")
                           .arg(seeded->pair)),
                  QStringList{S(u"market_sell|Да|%1|Да").arg(QString::fromStdString(sale.id))});
        EXPECT_DOUBLE_EQ(scalar(S(u"select SUMM from ORDERBUY where VALUTNAYAPARA = '%1'").arg(seeded->pair))
                             .replace(u',', u'.')
                             .toDouble(),
                         0.0018);
        // Sold at the fallen bid: 0.0009 BTC a coin; the loss less the exchange's fee.
        const QRegularExpression soldAtLoss(
            S(u"^STOP LOSS! Продан ордер %1 \\(%2 %3 по цене 0\\.00090000 BTC на сумму 0\\.00180000 BTC\\) "
              u"Профит -0\\.\\d{8} BTC \\| -\\d+\\.\\d\\d %$")
                .arg(QString::fromStdString(seeded->buyId), QRegularExpression::escape(seeded->quantity),
                     seeded->pair.section(u'/', 0, 0)));
        EXPECT_EQ(logLines().filter(soldAtLoss).size(), 1) << soldAtLoss.pattern().toStdString();
        EXPECT_GE(logCount(S(u"STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару ") + seeded->pair),
                  1);
        EXPECT_EQ(scalar(S(u"select NOTBUY from VALUTNAYAPARA where VALPAIR = '%1'").arg(seeded->pair)), S(u"да"));
    }

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_EQ(logLines().value(logLines().size() - 1), S(u"Бот остановлен"));

    // Everywhere: signed requests as the exchange checks them, nothing shown that should not be, no box.
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(fake().noncesRose());
    EXPECT_EQ(errorLines().join(u'\n').toStdString(), (StartUpErrors + expect.allowedErrors).join(u'\n').toStdString());
    expectNoSecretShown();
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, TradingRun, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

// Each road once more with the answers laid out as the exchanges' documentation allows: blanks after ':' and ',',
// every object's members reversed, numbers bare where the exchange's examples write them bare.
std::vector<ExchangeCase> inDocumentedLayout()
{
    std::vector<ExchangeCase> cases(std::begin(Exchanges), std::end(Exchanges));
    for (ExchangeCase& c : cases)
        c.setup.layout = testsupport::DocumentedLayout;
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DocumentedLayout, TradingRun, ::testing::ValuesIn(inDocumentedLayout()),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

} // namespace
