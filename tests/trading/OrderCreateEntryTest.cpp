// Order placement up to the checks: the entry guards, the history row, the call record, the Internet wait, the
// sell price and quantity rules, and the per-thread market-order flag.

#include <gtest/gtest.h>

#include "OrderCreateFixture.h"
#include "core/Core.h"
#include "core/DateTimeText.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"
#include "trading/ordercreate/OrderCreate.h"

#include <functional>
#include <thread>
#include <vector>

namespace {

using testsupport::S;

class OrderCreateEntry : public OrderCreateTest
{
};

TEST_F(OrderCreateEntry, GuardsAndSellRulesShapeWhatIsSent)
{
    using Inputs = ordercreate::Inputs;
    const auto sell = [](const char16_t* q, const char16_t* p) { return order(S(u"sell"), S(q), S(p)); };
    const auto firstSell = [&](const char16_t* q, const char16_t* p) {
        Inputs in = sell(q, p);
        in.InFirstSell = true;
        return in;
    };
    struct Case
    {
        const char* what;
        std::function<void(OrderCreateTest&)> setup;
        Inputs in;
        QStringList sent;
        QString line; // a main log line holding this text; empty: none asked
        int history;
    };
    const QString zeroLink = S(u". Справка по ошибке: <a href=\"") + ZeroOrderHelpUrl.toString() +
                             S(u"\" target=\"_blank\">") + ZeroOrderHelpUrl.toString() + S(u"</a>");
    const std::vector<Case> cases = {
        {"a buy of quantity 0 is refused with its help link",
         {},
         order(S(u"buy"), S(u"0"), S(u"0.003")),
         {},
         S(u"ОШИБКА! По валютной паре LTC/BTC количество на покупку 0 по цене 0.003") + zeroLink,
         0},
        {"a sell at price 0 is refused in the sell's words",
         {},
         sell(u"1", u"0"),
         {},
         S(u"ОШИБКА! По валютной паре LTC/BTC количество на продажу 1 по цене 0") + zeroLink,
         0},
        {"a zero order of a cancelled id ends silently",
         [](OrderCreateTest& t) {
             t.sql(S(u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID, ORDER_EXECUTED) values "
                     u"('LTC/BTC', 'EXMO', '77', FALSE)"));
         },
         [] {
             Inputs in = order(S(u"buy"), S(u"0"), S(u"0.003"));
             in.InOrderIDBuy = S(u"77");
             return in;
         }(),
         {},
         {},
         0},
        {"a market sale at price 0 goes on while the caller marks it",
         [](OrderCreateTest&) { MarketOrderActive = true; },
         order(S(u"market_sell"), S(u"1.23456"), S(u"0")),
         {S(u"EXMO|LTC_BTC|market_sell|1.234|0")},
         {},
         1},
        {"0.0 is not the text 0: the limits refuse it later",
         {},
         order(S(u"buy"), S(u"1"), S(u"0.0")),
         {},
         S(u"Сумма покупки 0.00000000 BTC меньше допустимой суммы лимита в 0.00000001 BTC"),
         1},
        {"the cancelled-order guard ends before anything",
         [](OrderCreateTest&) { TrashOrderRecancel = true; },
         order(S(u"buy"), S(u"0"), S(u"0.003")),
         {},
         {},
         0},
        {"a used-up fixed deposit ends before the history row",
         [](OrderCreateTest& t) { t.sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000'")); },
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         {},
         S(u"По валютной паре LTC/BTC сумма в ордерах 1000.00000000 BTC ограничение по фикс депо 1000 BTC. Пропуск "
           u"пары"),
         0},
        // The follow-up no longer sells a row two days old, yet its coins hold the deposit: no second buy spends it.
        {"an unsold bought row two days old holds the fixed deposit",
         [](OrderCreateTest& t) {
             conf(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"false");
             const std::optional<core::DateTime> now = core::parseDateTime(core::GetDate());
             ASSERT_TRUE(now.has_value());
             const std::int64_t twoDaysAgo = core::toNaiveMsecs(*now) - 2 * 86400000LL;
             const QString booked = QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(twoDaysAgo)));
             t.sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, SELL, TYPEORDER, TYPERECORDS, TYPEPOSITION, "
                     u"QUANTITY, PRICE, ORDERSELLS, DATETIMELOCAL) values ('71', 'LTC/BTC', 'EXMO', 'Нет', 'buy', "
                     u"'ботом', 'long', '1', '1000', '1000', '%1')")
                       .arg(booked));
         },
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         {},
         S(u"По валютной паре LTC/BTC сумма в ордерах 1000.00000000 BTC ограничение по фикс депо 1000 BTC. Пропуск "
           u"пары"),
         0},
        {"the fixed-deposit line can be switched off",
         [](OrderCreateTest& t) {
             t.sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000'"));
             conf(conf::section::log, conf::key::LogLimitFiksDepo, u"false");
         },
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         {},
         {},
         0},
        {"a sell is cut to step, reduced by the fee, formatted and cut again",
         [](OrderCreateTest& t) {
             t.digits(6, 4);
             KomissiyaBirza = 0.1;
         },
         sell(u"10.123456789", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|10.1132|0.003")},
         {},
         1},
        {"a first sell keeps its coins from the fee",
         [](OrderCreateTest& t) {
             t.digits(6, 4);
             KomissiyaBirza = 0.1;
         },
         firstSell(u"10.123456789", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|10.1234|0.003")},
         {},
         1},
        {"a price without a point gets the tick's zeros",
         [](OrderCreateTest& t) { t.digits(2, 3); },
         sell(u"1", u"123"),
         {S(u"EXMO|LTC_BTC|sell|1.000|123.00")},
         {},
         1},
        {"a whole-number tick leaves the price whole",
         [](OrderCreateTest& t) { t.digits(0, 3); },
         sell(u"1", u"123"),
         {S(u"EXMO|LTC_BTC|sell|1.000|123")},
         {},
         1},
        {"the fee correction raises the price first",
         [](OrderCreateTest&) {
             KomissiyaBirza = 0.1;
             conf(conf::section::core, conf::key::KorrectProcentProfit, u"true");
         },
         firstSell(u"1", u"0,002"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.002002")},
         S(u"Корректировка % профита, меняем продажную цену с 0.002 BTC на 0.002002 BTC"),
         1},
        {"selling above the profit with no current price keeps the price",
         [](OrderCreateTest& t) { t.sql(S(u"update VALUTNAYAPARA set HIGHTPROFIT = 'да'")); },
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")},
         {},
         1},
        {"selling above the profit takes a higher current price",
         [](OrderCreateTest& t) {
             t.sql(S(u"update VALUTNAYAPARA set HIGHTPROFIT = 'да'"));
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set SELL = '0.004'"));
         },
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.004")},
         S(u"В настройке валютной пары LTC/BTC установлен параметр \"продажа выше установленного профита\", меняем "
           u"продажную цену с 0.003 BTC на 0.004 BTC"),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERCREATE_HISTORY"));
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '0', HIGHTPROFIT = 'нет'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set SELL = '0'"));
        digits(6, 3);
        KomissiyaBirza = 0;
        MarketOrderActive = false;
        TrashOrderRecancel = false;
        writeConf({});
        if (c.setup)
            c.setup(*this);
        const Placed placed = placeAndWatch(c.in);
        EXPECT_EQ(placed.sent, c.sent);
        const QString shown = placed.lines.join(u'\n');
        if (!c.line.isEmpty()) {
            EXPECT_EQ(placed.lines.filter(c.line).size(), 1) << shown.toStdString();
        } else if (c.sent.isEmpty()) {
            EXPECT_TRUE(placed.lines.isEmpty()) << shown.toStdString();
        }
        EXPECT_EQ(historyRows(), c.history);
    }
}

TEST_F(OrderCreateEntry, LossGuardRaisesThePriceInTriplingStepsUpToItsCap)
{
    conf(conf::section::core, conf::key::ChangeProcentProfit, u"true");
    digits(8, 8);
    const struct
    {
        const char16_t* cost;
        const char16_t* price;
        const char16_t* line; // empty: no line
    } cases[] = {
        // 1e-8 * (3^17 - 1) / 2 = 0.64570081 is the first sum of the steps that covers 0.5.
        {u"100.5", u"100.64570081",
         u"Продажа ордера 55 приведет к убытку, меняем продажную цену с 100.00000000 BTC на 100.64570081 BTC, но не "
         u"более чем на 1% (101.00000000 BTC)"},
        {u"102", u"101.00000000",
         u"Продажа ордера 55 приведет к убытку, меняем продажную цену с 100.00000000 BTC на 101.00000000 BTC, но не "
         u"более чем на 1% (101.00000000 BTC)"},
        {u"100", u"100.00000000", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.cost).toStdString());
        sql(S(u"delete from ORDERBUY"));
        sql(QStringLiteral("insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, ORDERSELLS, SELL) values ('55', "
                           "'LTC/BTC', 'EXMO', '%1', 'Нет')")
                .arg(QString::fromUtf16(c.cost)));
        const int linesBefore = int(logLines().size());
        const QStringList sentBefore = sent();
        ordercreate::Inputs in = order(S(u"sell"), S(u"1"), S(u"100"));
        in.InOrderIDBuy = S(u"55");
        place(in);
        EXPECT_EQ(sent().mid(sentBefore.size()), QStringList{S(u"EXMO|LTC_BTC|sell|1.00000000|") + S(c.price)});
        const QStringList guardLines = logLines().mid(linesBefore).filter(S(u"приведет к убытку"));
        EXPECT_EQ(guardLines, *c.line ? QStringList{S(c.line)} : QStringList{});
    }
}

TEST_F(OrderCreateEntry, LossGuardGivesUpOnAPriceThatNeverCoversTheCost)
{
    // A negative quantity never covers the cost, and a cap beyond every double lets the price rise for ever.
    conf(conf::section::core, conf::key::ChangeProcentProfit, u"true");
    conf(conf::section::core, conf::key::ChangeProcentProfitValue, u"1e308");
    digits(8, 8);
    sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, ORDERSELLS, SELL) values ('55', 'LTC/BTC', 'EXMO', "
          u"'100', 'Нет')"));
    ordercreate::Inputs in = order(S(u"sell"), S(u"-1"), S(u"100"));
    in.InOrderIDBuy = S(u"55");
    in.InFirstSell = true;
    place(in);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Ушли в вечный цикл, выход из цикла...")).size(), 1);
    EXPECT_EQ(historyRows(), 1);
}

TEST_F(OrderCreateEntry, HistoryRowHoldsTheCallRecordAsTheCallerGaveIt)
{
    place(order(S(u"buy"), S(u"1"), S(u"0,003")));
    const QString record = S(u"InNameBirza=EXMO\rInValutnayaPara=LTC/BTC\rInQuantity=1\rInPrice=0,003\rInType=buy\r"
                             u"InOrderIDBuy=\rInMaxProfitPriceSell=\rInNumberIDBD=\rInPosition=long\r"
                             u"InTypeMinimal=False\rInTrailingUpdate=False\rInPumpOrder=False\rInTypePumpPotok=\r"
                             u"UpdateTrailingStopPricePotok=False\rInFirstSell=False\rInManualAddShort=False\r"
                             u"InActiveShortTrailing=False");
    EXPECT_EQ(column(S(u"select VALUTNAYAPARA || '|' || BIRZA || '|' || TYPEORDER || '|' || HISTORY from "
                       u"ORDERCREATE_HISTORY")),
              QStringList{S(u"LTC/BTC|EXMO|buy|") + record});
    EXPECT_EQ(sent(), QStringList{S(u"EXMO|LTC_BTC|buy|1|0.003")});
}

class EchoErrorOnce final : public http::Echo
{
public:
    explicit EchoErrorOnce(int& sends) : m_sends(sends) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        if (m_sends++ == 0)
            return {http::EchoReply::Failed, http::FailureKind::Socket, S(u"Socket Error # 10065")};
        return {http::EchoReply::Answered, http::FailureKind::None, {}};
    }

private:
    int& m_sends;
};

TEST_F(OrderCreateEntry, AnEchoErrorIsLoggedOnceAndTheOrderGoesOn)
{
    conf(conf::section::core, conf::key::checkinternet, u"true");
    int sends = 0;
    http::setEchoFactory([&](const QString&) { return std::make_unique<EchoErrorOnce>(sends); });
    place(order(S(u"buy"), S(u"1"), S(u"0.003")));
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Отправка повторного запроса. Ответ сервера: Socket Error # 10065")).size(), 1);
    EXPECT_FALSE(RequestError.load());
    EXPECT_EQ(sent(), QStringList{S(u"EXMO|LTC_BTC|buy|1|0.003")});
}

TEST_F(OrderCreateEntry, OneThreadsMarketSaleFlagLeavesAnotherThreadsZeroCheck)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool flagSet = false;
    bool buyDone = false;
    std::thread pump([&] {
        MarketOrderActive = true;
        {
            std::lock_guard lock(mutex);
            flagSet = true;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return buyDone; });
        lock.unlock();
        place(order(S(u"market_sell"), S(u"1"), S(u"0")));
        MarketOrderActive = false;
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return flagSet; });
    }
    place(order(S(u"buy"), S(u"1"), S(u"0")));
    {
        std::lock_guard lock(mutex);
        buyDone = true;
    }
    changed.notify_all();
    pump.join();
    EXPECT_EQ(linesWith(S(u"ОШИБКА! По валютной паре LTC/BTC количество на покупку 1 по цене 0")).size(), 1);
    EXPECT_EQ(sent(), QStringList{S(u"EXMO|LTC_BTC|market_sell|1|0")});
}

} // namespace
