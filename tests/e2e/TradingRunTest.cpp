// Two trading runs and Stop, the program on its own road against the fake exchange of each dialect.

#include "ExchangeCases.h"

#include <gtest/gtest.h>

#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <iterator>

#include <QtCore/qfile.h>

namespace {

using e2e::Exchanges;
using e2e::ExchangeCase;
using e2e::Expectations;
using e2e::StartUpErrors;
using testsupport::S;

class TradingRun : public e2e::ProgramRoad, public ::testing::WithParamInterface<ExchangeCase>
{
protected:
    static QStringList errorLines()
    {
        QStringList errors;
        for (const QString& line : logLines())
            if (line.contains(u"ОШИБКА"))
                errors << line;
        return errors;
    }
    // Where a key, a secret or the account's signature could leak: the day logs, the status pages, the program's
    // own files beside the database and conf.conf.
    void expectNoSecretShown()
    {
        QStringList places{logLines().join(u'\n')};
        for (const std::string path : {"/", "/log", "/openorders", "/history", "/trade", "/balance"})
            places << statusPage(path);
        for (const QString& file : programFiles()) {
            QFile f(folder() + file);
            if (f.open(QIODevice::ReadOnly))
                places << QString::fromLatin1(f.readAll());
        }
        for (const QString& place : places)
            for (const std::string& secret : {e2e::ApiKey, e2e::ApiSecret})
                EXPECT_FALSE(place.contains(QString::fromStdString(secret))) << secret;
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
        EXPECT_NE(scalar(S(u"select count(*) from PRICECHANGEOVERTIME where VALUTNAYAPARA = '%1'").arg(plan.pair)),
                  S(u"0"))
            << plan.pair.toStdString();
    }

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

} // namespace
