// Two trading runs and Stop, the program on its own road against the fake exchange of each dialect.

#include "ProgramRoad.h"
#include "TextLiteral.h"

#include <gtest/gtest.h>

#include <QtCore/qfile.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

// What one exchange's road must leave behind, besides what every exchange must (see the test).
struct Expectations
{
    // Run 1: the buys placed at the fake, "pair|side|price|quantity" (the fake's open orders, sorted).
    QStringList openAfterRun1;
    // Run 2, after the fake filled the first buy wholly and the second one half: the fake's open orders, and the
    // state the half-filled buy is left in at the fake by the exchange's rules for part fills.
    QStringList openAfterRun2;
    std::string partlyFilledBuy;
    // "ОШИБКА" lines the road may write besides the start-up's (the exchange's own reactions).
    QStringList allowedErrors;
};

struct ExchangeCase
{
    e2e::ExchangeSetup setup;
    Expectations expect;
};

void PrintTo(const ExchangeCase& c, std::ostream* out)
{
    *out << c.setup.name.toStdString();
}

// Error lines of every start-up here: no service server is configured, so its settings and coin icons stay away.
const QStringList StartUpErrors{S(u"ОШИБКА! Адрес сервера Korvex не задан: настройки сервиса не загружены"),
                                S(u"ОШИБКА! Не удалось получить данные об иконках криптовалют с сервера")};

// The run after a fill finds the filled buy gone from the exchange's open orders before its own books follow.
const QStringList Discrepancy{S(u"ОШИБКА! По валютной паре ETH/BTC идет расхождение в открытых ордерх между БД и "
                                u"биржей. Будет сделана проверка открытых ордеров.")};

const ExchangeCase Exchanges[] = {
    {{ExchangeDialect::Binance,
      S(u"BINANCE"),
      {{S(u"ETH/BTC"), S(u"умеренная"), false, false}, {S(u"LTC/BTC"), S(u"агрессивная"), true, false}},
      // The fee paid in BNB: its taker and maker rates.
      {{S(u"core"), S(u"Fee_BINANCE"), S(u"0")},
       {S(u"core"), S(u"Fee_BINANCE_Taker"), S(u"0.075")},
       {S(u"core"), S(u"Fee_BINANCE_Maker"), S(u"0.075")}}},
     {{S(u"ETH/BTC|buy|0.000996|50.200"), S(u"LTC/BTC|buy|0.003487|0.573")},
      // The filled buy's sell at +1 %, cut to the tick; the half-filled buy's remainder cancelled.
      {S(u"ETH/BTC|sell|0.001005|50.200")},
      "cancelled",
      Discrepancy}},
    {{ExchangeDialect::Exmo,
      S(u"EXMO"),
      {{S(u"ETH/BTC"), S(u"умеренная"), false, false}, {S(u"LTC/BTC"), S(u"агрессивная"), true, false}},
      {}},
     // EXMO keeps eight quantity decimals; the sell carries the bought quantity less the fee.
     {{S(u"ETH/BTC|buy|0.000996|50.20080321"), S(u"LTC/BTC|buy|0.003487|0.57355893")},
      {S(u"ETH/BTC|sell|0.001005|50.05020080")},
      "cancelled",
      Discrepancy}},
    {{ExchangeDialect::Hitbtc,
      S(u"HITBTC"),
      {{S(u"ETH/BTC"), S(u"умеренная"), false, false}, {S(u"LTC/BTC"), S(u"агрессивная"), true, false}},
      {}},
     // A part-filled HitBTC buy stays open; the sell carries the bought quantity less the fee, cut to the step.
     {{S(u"ETH/BTC|buy|0.000996|50.200"), S(u"LTC/BTC|buy|0.003487|0.573")},
      {S(u"ETH/BTC|sell|0.001005|50.149"), S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      Discrepancy}},
    {{ExchangeDialect::Kuna,
      S(u"KUNA"),
      {{S(u"ETH/BTC"), S(u"умеренная"), false, false}, {S(u"LTC/BTC"), S(u"агрессивная"), true, false}},
      {}},
     // A part-filled Kuna buy stays open and is not sold until it is filled.
     {{S(u"ETH/BTC|buy|0.000996|50.200"), S(u"LTC/BTC|buy|0.003487|0.573")},
      {S(u"ETH/BTC|sell|0.001005|50.074"), S(u"LTC/BTC|buy|0.003487|0.573")},
      "partly",
      {}}},
};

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
    ASSERT_EQ(buys.size(), std::size_t(expect.openAfterRun1.size()));
    QStringList booked;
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
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(), expect.openAfterRun2.join(u'\n').toStdString());
    const std::vector<testsupport::FakeOrder> placed = placedOrders();
    ASSERT_GT(placed.size(), buys.size());
    const testsupport::FakeOrder& sell = placed.at(buys.size());
    EXPECT_EQ(sell.side, "sell");
    EXPECT_EQ(rows(S(u"select SELL, ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(QString::fromStdString(buys.at(0).id))),
              QStringList{S(u"Да|") + QString::fromStdString(sell.id)});
    EXPECT_EQ(placed.at(1).status, expect.partlyFilledBuy) << "the half-filled buy";
    EXPECT_EQ(scalar(S(u"select count(*) from (select ORDERID from ORDERBUY group by ORDERID having count(*) > 1)")),
              S(u"0"))
        << "no order booked twice";
    EXPECT_TRUE(statusPage("/openorders").contains(QString::fromStdString(sell.id)));

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_EQ(logLines().value(logLines().size() - 1), S(u"Бот остановлен"));

    // Everywhere: signed requests as the exchange checks them, nothing shown that should not be, no box.
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(fake().noncesRose());
    EXPECT_EQ(errorLines().join(u'\n').toStdString(), (StartUpErrors + expect.allowedErrors).join(u'\n').toStdString());
    expectNoSecretShown();
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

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
    const ExchangeCase& c = Exchanges[f.exchange];
    e2e::ExchangeSetup setup = c.setup;
    setup.settings.push_back({S(u"core"), S(u"BirzaReadTimeout"), S(u"1")});
    setUp(setup);
    ASSERT_NO_FATAL_FAILURE(startProgram());

    fake().failNext(f.tickerPath, 1, {FakeFault::Kind::Status, 500, "{}"});
    fake().failNextOf(f.clockMethod, f.clockPath, 1, f.clockError);
    fake().edit([](testsupport::FakeState& s) { s.placements = {testsupport::FakePlacement::Refuse}; });
    ASSERT_NO_FATAL_FAILURE(oneRun());

    // Run 1: the refused buy is logged with the exchange's words and placed again; the 500 and the clock error are
    // read again; each buy is placed and booked once.
    EXPECT_EQ(fakeOpenOrders().join(u'\n').toStdString(), c.expect.openAfterRun1.join(u'\n').toStdString());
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

INSTANTIATE_TEST_SUITE_P(Exchanges, TradingRun, ::testing::ValuesIn(Exchanges),
                         [](const auto& info) { return info.param.setup.name.toStdString(); });

INSTANTIATE_TEST_SUITE_P(Exchanges, RunFaults, ::testing::ValuesIn(Faults), [](const auto& info) {
    return Exchanges[info.param.exchange].setup.name.toStdString();
});

} // namespace
