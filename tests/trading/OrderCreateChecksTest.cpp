// Order placement's checks: the limits of sells and buys with the forced refresh, the buy price rules and the
// buy-price stop, the strategy guards, the sell deposit guard, the announcements and the frozen pair.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "positions/shorts/FormAddDepoShort.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "trading/ordercreate/OrderCreate.h"

#include <functional>
#include <vector>

namespace {

using testsupport::S;
using Inputs = ordercreate::Inputs;

class OrderCreateChecks : public OrderCreateTest
{
protected:
    // Runs each case on the fixture's rows as they were, with conf.conf as the fake left it.
    struct Case
    {
        const char* what;
        std::function<void(OrderCreateChecks&)> setup;
        Inputs in;
        QStringList sent;
        QString line = {};   // a main log line holding this text; empty: none asked
        QString absent = {}; // no main log line holds this text
    };
    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '0', NOTBUY = 'нет', DONOTBUYIFTHEPRICEISHIGH = null"));
            sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '1000', MIN_QUANTITY = '0.001', MAX_QUANTITY = '100000', "
                  u"MIN_PRICE = '0.00000001', MAX_PRICE = '100000', MIN_AMOUNT = '0.00000001', MAX_AMOUNT = "
                  u"'10000000'"));
            for (QStringView key : {conf::key::CheckPriceOrder, conf::key::LogCheckLimit, conf::key::LogOrderBuyMinimal,
                                    conf::key::AllowLowBalance})
                conf(key == conf::key::CheckPriceOrder || key == conf::key::AllowLowBalance ? conf::section::core
                                                                                            : conf::section::log,
                     key, key == conf::key::CheckPriceOrder || key == conf::key::AllowLowBalance ? u"false" : u"true");
            conf(conf::section::core, conf::key::CheckLimitsOrders, u"true");
            setQuantitySellFromBalanceHook({});
            HomeForm.MarketSellEnabled = false;
            MarketOrderActive = false;
            KomissiyaBirza = 0;
            BotRunning = true;
            ValPairTypeStrategy.set(S(u"агрессивная"));
            FormAddDepoShort.PriceShortBuy.set({});
            if (c.setup)
                c.setup(*this);
            const Placed placed = placeAndWatch(c.in);
            EXPECT_EQ(placed.sent, c.sent);
            const QString shown = placed.lines.join(u'\n');
            if (!c.line.isEmpty()) {
                EXPECT_EQ(placed.lines.filter(c.line).size(), 1) << shown.toStdString();
            }
            if (!c.absent.isEmpty()) {
                EXPECT_TRUE(placed.lines.filter(c.absent).isEmpty()) << shown.toStdString();
            }
        }
    }
    static Inputs with(Inputs in, const std::function<void(Inputs&)>& change)
    {
        change(in);
        return in;
    }
    static Inputs firstSell(const char16_t* q, const char16_t* p)
    {
        return with(order(S(u"sell"), S(q), S(p)), [](Inputs& in) { in.InFirstSell = true; });
    }
};

TEST_F(OrderCreateChecks, SellLimitsJudgeTheReducedQuantityAndThePriceOnlyWhenAsked)
{
    const QString head = S(u"ОШИБКА! не удалось создать ордер на продажу. ");
    run({
        {"a sell of exactly the maximum quantity is refused",
         [](OrderCreateChecks& t) { t.sql(S(u"update PRICEALLVALUTNAYAPARA set MAX_QUANTITY = '5'")); },
         firstSell(u"5", u"0.003"),
         {},
         head + S(u"Количество на продажу 5.00000000 LTC больше допустимого лимита в 5.00000000 LTC для валютной пары "
                  u"LTC/BTC")},
        {"the fee-reduced quantity is what the minimum judges",
         [](OrderCreateChecks& t) {
             KomissiyaBirza = 0.1;
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_QUANTITY = '1'"));
         },
         order(S(u"sell"), S(u"1"), S(u"0.003")),
         {},
         head + S(u"Количество на продажу 0.99900000 LTC меньше допустимого лимита в 1.00000000 LTC для валютной пары "
                  u"LTC/BTC")},
        {"a price below the minimum passes while prices are not checked",
         [](OrderCreateChecks& t) { t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_PRICE = '0.01'")); },
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")},
         {},
         S(u"Цена на продажу")},
        {"a price below the minimum is refused when prices are checked",
         [](OrderCreateChecks& t) {
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_PRICE = '0.01'"));
             conf(conf::section::core, conf::key::CheckPriceOrder, u"true");
         },
         firstSell(u"1", u"0.003"),
         {},
         head + S(u"Цена на продажу 0.00300000 BTC меньше допустимого лимита в 0.01000000 BTC для валютной пары "
                  u"LTC/BTC")},
        {"the amount limits apply whether or not prices are checked",
         [](OrderCreateChecks& t) { t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.01'")); },
         firstSell(u"1", u"0.003"),
         {},
         head + S(u"Сумма продажи 0.00300000 BTC меньше допустимой суммы лимита в 0.01000000 BTC для валютной пары "
                  u"LTC/BTC")},
        {"without the limit check nothing is judged",
         [](OrderCreateChecks& t) {
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.01'"));
             conf(conf::section::core, conf::key::CheckLimitsOrders, u"false");
         },
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")}},
        {"a limit message goes to the file only when asked",
         [](OrderCreateChecks& t) {
             conf(conf::section::core, conf::key::CheckLimitsOrders, u"true");
             conf(conf::section::log, conf::key::LogCheckLimit, u"false");
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.01'"));
         },
         firstSell(u"1", u"0.003"),
         {},
         head + S(u"Сумма продажи 0.00300000 BTC")},
    });
}

TEST_F(OrderCreateChecks, AMissingLimitRefreshesEveryPairAndTheNextCallMeetsTheNewLimits)
{
    sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_QUANTITY = null"));
    m_fake->clearRequests();
    place(firstSell(u"1", u"0.003"));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(
        linesWith(S(u"ОШИБКА! Не удается проверить текущие лимиты по валютной паре LTC/BTC, пропуск проверки")).size(),
        1);
    EXPECT_EQ(m_fake->requestsTo("/v1.1/pair_settings/").size(), 1u);
    EXPECT_FALSE(LimitsForceUpdate.load());

    place(firstSell(u"1", u"0.003"));
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(sent().value(0).startsWith(u"EXMO|LTC_BTC|sell|")) << sent().value(0).toStdString();
}

TEST_F(OrderCreateChecks, BuyRulesCutCorrectAndStopByThePriceTheCallerMeant)
{
    const QString lowered = S(u"Текущая цена по валютной паре LTC/BTC меньше чем цена по которой пытаемся выставить "
                              u"ордер на покупку, изменение цены покупки с 0.004000 BTC на 0.003 BTC");
    const auto lowBuy = [](OrderCreateChecks& t) { t.sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '0.003'")); };
    run({
        {"a buy is cut to step and tick and announced",
         {},
         order(S(u"buy"), S(u"1.23456"), S(u"0.0012345678")),
         {S(u"EXMO|LTC_BTC|buy|1.234|0.001234")},
         S(u"Отправка запроса на покупку 1.234 LTC по цене 0.001234 BTC по позиции long, необходимо 0.00152276 BTC")},
        {"a long buy above the market is lowered to the current buy price",
         lowBuy,
         order(S(u"buy"), S(u"1"), S(u"0.004")),
         {S(u"EXMO|LTC_BTC|buy|1|0.003")},
         lowered},
        {"the stop judges the price before the correction",
         [&](OrderCreateChecks& t) {
             lowBuy(t);
             t.sql(S(u"update VALUTNAYAPARA set DONOTBUYIFTHEPRICEISHIGH = '0.0035'"));
         },
         order(S(u"buy"), S(u"1"), S(u"0.004")),
         {},
         lowered,
         S(u"Отправка запроса на покупку")},
        {"a price below the stop buys",
         [](OrderCreateChecks& t) { t.sql(S(u"update VALUTNAYAPARA set DONOTBUYIFTHEPRICEISHIGH = '0.0035'")); },
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         {S(u"EXMO|LTC_BTC|buy|1|0.003")}},
        {"a short buy keeps its price",
         lowBuy,
         with(order(S(u"buy"), S(u"1"), S(u"0.004")), [](Inputs& in) { in.InPosition = S(u"short"); }),
         {S(u"EXMO|LTC_BTC|buy|1|0.004")},
         {},
         S(u"Текущая цена по валютной паре")},
        {"a buy of the short deposit window is corrected like a long one",
         lowBuy,
         with(order(S(u"buy"), S(u"1"), S(u"0.004")),
              [](Inputs& in) {
                  in.InPosition = S(u"short");
                  in.InManualAddShort = true;
              }),
         {S(u"EXMO|LTC_BTC|buy|1|0.003")},
         lowered},
        {"a YoBit buy goes out as the caller wrote it",
         [](OrderCreateChecks& t) {
             t.switchExchange(testsupport::ExchangeDialect::Yobit);
             t.pairRows(S(u"YOBIT"));
         },
         with(order(S(u"buy"), S(u"1.123456789"), S(u"0.0012345678")),
              [](Inputs& in) { in.InNameBirza = S(u"YOBIT"); }),
         {S(u"YOBIT|ltc_btc|buy|1.123456789|0.0012345678")}},
    });
}

TEST_F(OrderCreateChecks, BuyQuantityBelowTheMinimumNamesBothQuantitiesAndTheHelpPage)
{
    const QString text = S(u"ОШИБКА! не удалось создать ордер на покупку. Количество на покупку 0.000 (0.0001) LTC "
                           u"меньше допустимого лимита в 0.00100000 LTC для валютной пары LTC/BTC");
    const QString help = S(u". Справка по ошибке: <a href=\"") + BuyLimitHelpUrl.toString() +
                         S(u"\" target=\"_blank\">") + BuyLimitHelpUrl.toString() + S(u"</a>");
    const Inputs tiny = order(S(u"buy"), S(u"0.0001"), S(u"0.003"));
    const struct
    {
        const char* what;
        const char16_t* logCheckLimit;
        const char16_t* logOrderBuyMinimal;
        QStringList expected;
    } cases[] = {
        {"with the help link", u"true", u"true", {text + help}},
        {"without the help link", u"true", u"false", {text}},
        {"no message while limit messages are off", u"false", u"true", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conf(conf::section::log, conf::key::LogCheckLimit, c.logCheckLimit);
        conf(conf::section::log, conf::key::LogOrderBuyMinimal, c.logOrderBuyMinimal);
        const int before = int(logLines().size());
        place(tiny);
        EXPECT_EQ(logLines().mid(before).filter(S(u"не удалось создать ордер на покупку")), c.expected);
    }
    EXPECT_TRUE(sent().isEmpty());
}

// The rest of a deposit below the exchange's minimum was refused with its lines every 2-8 s, nothing sent: the buy's
// refusal and its check are told when it begins and when the limit it meets changes; a buy that passes ends it.
TEST_F(OrderCreateChecks, ABuyTheLimitsRefuseIsToldOncePerLimitItMeets)
{
    conf(conf::section::log, conf::key::LogCheckLimit, u"true");
    conf(conf::section::log, conf::key::LogOrderBuyMinimal, u"false");
    sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.01'"));
    const QString quantityLine = S(u"ОШИБКА! не удалось создать ордер на покупку. Количество на покупку 0.000 (0.0001) "
                                   u"LTC меньше допустимого лимита в 0.00100000 LTC для валютной пары LTC/BTC");
    const QString amountLine = S(u"ОШИБКА! не удалось создать ордер на покупку. Сумма покупки 0.00300000 BTC меньше "
                                 u"допустимой суммы лимита в 0.01000000 BTC для валютной пары LTC/BTC");
    const struct
    {
        const char* what;
        Inputs buy;
        int passes;
        QStringList told; // the limit lines of all those passes
        int sent;
    } states[] = {
        {"a quantity below the minimum", order(S(u"buy"), S(u"0.0001"), S(u"0.003")), 3, {quantityLine}, 0},
        {"an amount below the minimum", order(S(u"buy"), S(u"1"), S(u"0.003")), 2, {amountLine}, 0},
        {"a buy that passes", order(S(u"buy"), S(u"10"), S(u"0.003")), 1, {}, 1},
        {"the quantity below again", order(S(u"buy"), S(u"0.0001"), S(u"0.003")), 2, {quantityLine}, 0},
    };
    place(order(S(u"buy"), S(u"10"), S(u"0.003")));
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        const qsizetype sentBefore = sent().size();
        const qsizetype before = logLines().size();
        for (int pass = 0; pass < state.passes; ++pass)
            placeAgain(state.buy);
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(S(u"не удалось создать ордер на покупку")), state.told)
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(sent().size() - sentBefore, state.sent);
    }
}

TEST_F(OrderCreateChecks, StrategyGuardsAndAStoppedBot)
{
    const auto maxProfit = [](OrderCreateChecks&) {
        ValPairTypeStrategy.set(S(u"макс.профит"));
        KomissiyaBirza = 0.1;
    };
    const auto planned = [](const char16_t* sellPrice) {
        return with(order(S(u"buy"), S(u"1"), S(u"100")), [&](Inputs& in) { in.InMaxProfitPriceSell = S(sellPrice); });
    };
    run({
        {"a profit below twice the fee plus 0.1 % is refused",
         maxProfit,
         planned(u"100.29"),
         {},
         S(u"ОШИБКА! Разница цены покупки и продажи по стратегии макс.профит меньше 0.3% бот будет торговать в "
           u"убыток, ожидание подходяей цены")},
        {"a profit above it is announced and placed",
         maxProfit,
         planned(u"100.35"),
         {S(u"EXMO|LTC_BTC|buy|1|100.000000")},
         S(u"Отправка запроса на покупку по стратегии макс.профит 1 LTC по цене 100.000000 BTC и последующей цене "
           u"продажи 100.35 BTC. Профит составит 0.35 %")},
        // No planned sell price promises no profit: the same refusal, never an exception out of the call.
        {"an empty planned sell price is refused",
         maxProfit,
         planned(u""),
         {},
         S(u"ОШИБКА! Разница цены покупки и продажи по стратегии макс.профит меньше 0.3%")},
        {"a planned sell price that is no number is refused",
         maxProfit,
         planned(u"100,35 BTC"),
         {},
         S(u"ОШИБКА! Разница цены покупки и продажи по стратегии макс.профит меньше 0.3%")},
        {"a buy while the bot is stopped ends silently",
         [&](OrderCreateChecks& t) {
             maxProfit(t);
             BotRunning = false;
         },
         planned(u"100.35"),
         {},
         {},
         S(u"Отправка запроса на покупку")},
        {"a manual sale holding the trading thread stops a buy",
         [](OrderCreateChecks&) { HomeForm.MarketSellEnabled = true; },
         order(S(u"buy"), S(u"1"), S(u"0.003")),
         {}},
        {"a buy for a short's deposit goes on while the bot is stopped",
         [&](OrderCreateChecks& t) {
             maxProfit(t);
             BotRunning = false;
         },
         with(planned(u"100.35"), [](Inputs& in) { in.InManualAddShort = true; }),
         {S(u"EXMO|LTC_BTC|buy|1|100.000000")}},
    });
    // The short's deposit window reads the price of the last buy that passed.
    EXPECT_EQ(FormAddDepoShort.PriceShortBuy.get(), S(u"100.000000"));
}

TEST_F(OrderCreateChecks, SellDepositGuardAnnouncementsAndTheFrozenPair)
{
    // The pair's fixed deposit is 1000: overdrawn, and spent to the last unit by the buy now being sold.
    const auto used = [](OrderCreateChecks& t) { t.sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000.5'")); };
    const auto spentExactly = [](OrderCreateChecks& t) { t.sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000'")); };
    const auto frozen = [](OrderCreateChecks& t) { t.sql(S(u"update VALUTNAYAPARA set NOTBUY = 'да'")); };
    const auto pump = [](Inputs in) {
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        return in;
    };
    run({
        {"a used-up fixed deposit holds the sell back",
         used,
         order(S(u"sell"), S(u"1"), S(u"0.003")),
         {},
         {},
         S(u"Отправка запроса на продажу")},
        {"a deposit spent exactly lets the sell go out",
         spentExactly,
         order(S(u"sell"), S(u"1"), S(u"0.003")),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")},
         S(u"Отправка запроса на продажу 1.000 LTC по цене 0.003 BTC по позиции long, необходимо 1.000 LTC")},
        {"a first sell skips the deposit guard",
         used,
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")},
         S(u"Отправка запроса на продажу 1.000 LTC по цене 0.003 BTC по позиции long, необходимо 1.000 LTC")},
        {"the trailing re-sell of a short switched to long says so",
         used,
         with(order(S(u"sell"), S(u"1"), S(u"0.003")),
              [](Inputs& in) {
                  in.InTrailingUpdate = true;
                  in.InActiveShortTrailing = true;
              }),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")},
         S(u"Отправка запроса на продажу 1.000 LTC по цене 0.003 BTC по позиции long, необходимо 1.000 LTC | "
           u"Переключение ордера short в ордер long")},
        {"a sell is cut to the free balance when allowed",
         [](OrderCreateChecks&) {
             conf(conf::section::core, conf::key::AllowLowBalance, u"true");
             setQuantitySellFromBalanceHook([](const QString&, const QString&, const QString&) { return S(u"0.5"); });
         },
         firstSell(u"1", u"0.003"),
         {S(u"EXMO|LTC_BTC|sell|0.5|0.003")},
         S(u"Отправка запроса на продажу 0.5 LTC по цене 0.003 BTC")},
        {"a market buy is announced",
         [](OrderCreateChecks&) { MarketOrderActive = true; },
         order(S(u"market_buy"), S(u"1.23456"), S(u"0")),
         {S(u"EXMO|LTC_BTC|market_buy|1.234|0")},
         S(u"Отправка запроса на покупку 1.23456 LTC по рынку по позиции long")},
        {"a frozen pair buys nothing", frozen, order(S(u"buy"), S(u"1"), S(u"0.003")), {}},
        {"a frozen pair makes no market buy",
         [&](OrderCreateChecks& t) {
             frozen(t);
             MarketOrderActive = true;
         },
         order(S(u"market_buy"), S(u"1"), S(u"0")),
         {}},
        {"a frozen pair still sells", frozen, firstSell(u"1", u"0.003"), {S(u"EXMO|LTC_BTC|sell|1.000|0.003")}},
        {"a frozen pair's stop-loss sale still goes out",
         [&](OrderCreateChecks& t) {
             frozen(t);
             MarketOrderActive = true;
         },
         order(S(u"market_sell"), S(u"1"), S(u"0")),
         {S(u"EXMO|LTC_BTC|market_sell|1|0")}},
        {"a pump sell skips the sell limits",
         [](OrderCreateChecks& t) {
             MarketOrderActive = false;
             t.sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_AMOUNT = '0.01'"));
         },
         pump(order(S(u"sell"), S(u"1"), S(u"0.003"))),
         {S(u"EXMO|LTC_BTC|sell|1.000|0.003")}},
    });
}

TEST_F(OrderCreateChecks, PumpAnnouncementsGoToThePumpLogMarkedInEmulation)
{
    const auto pump = [](Inputs in) {
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        return in;
    };
    const struct
    {
        const char* what;
        bool emulation;
        bool pumpEmulation;
        Inputs in;
        QString line;
    } cases[] = {
        {"a sell", false, false, pump(order(S(u"sell"), S(u"1"), S(u"0.003"))),
         S(u"Pump0_100. Отправка запроса на продажу 1.000 LTC по цене 0.003 BTC по позиции long, необходимо 1.000 "
           u"LTC")},
        {"a sell in emulation", true, false, pump(order(S(u"sell"), S(u"1"), S(u"0.003"))),
         S(u"Pump0_100 (ЭМУЛЯЦИЯ). Отправка запроса на продажу 1.000 LTC по цене 0.003 BTC по позиции long, "
           u"необходимо 1.000 LTC")},
        {"a sell in pump emulation", false, true, pump(order(S(u"sell"), S(u"1"), S(u"0.003"))),
         S(u"Pump0_100 (ЭМУЛЯЦИЯ). Отправка запроса на продажу")},
        {"a market buy", false, false, pump(order(S(u"market_buy"), S(u"2"), S(u"0"))),
         S(u"Pump0_100. Отправка запроса на покупку 2 LTC по рынку по позиции long")},
        {"a market buy in pump emulation", false, true, pump(order(S(u"market_buy"), S(u"2"), S(u"0"))),
         S(u"Pump0_100 (ЭМУЛЯЦИЯ). Отправка запроса на покупку 2 LTC по рынку по позиции long")},
    };
    const int acceptedBefore = CountOrderBuyOpen.load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmulationMode = c.emulation;
        PumpEmulationMode = c.pumpEmulation;
        const int mainBefore = int(logLines().size());
        const int before = int(pumpLines().size());
        place(c.in);
        EXPECT_EQ(pumpLines().mid(before).filter(c.line).size(), 1) << pumpLines().join(u'\n').toStdString();
        EXPECT_TRUE(logLines().mid(mainBefore).filter(S(u"Отправка запроса")).isEmpty());
    }
    // Every order passed the checks; the emulated ones never reached the exchange. The real market buy, filled at
    // once as an exchange fills it, places its sell.
    EXPECT_EQ(CountOrderBuyOpen.load() - acceptedBefore, 6);
    EXPECT_EQ(sent(), (QStringList{S(u"EXMO|LTC_BTC|sell|1.000|0.003"), S(u"EXMO|LTC_BTC|market_buy|2|0"),
                                   S(u"EXMO|LTC_BTC|sell|2.000|0.003539")}));
}

TEST_F(OrderCreateChecks, AnUnknownPairRefreshesTheOpenOrders)
{
    m_fake->clearRequests();
    // A short buy: a long one would stop at the fixed-deposit guard of a pair that has no deposit.
    place(with(order(S(u"buy"), S(u"1"), S(u"0.003")), [](Inputs& in) {
        in.InValutnayaPara = S(u"0");
        in.InPosition = S(u"short");
    }));
    EXPECT_EQ(linesWith(S(u"ОШИБКА! Не удается определить валютную пару!")).size(), 1);
    EXPECT_EQ(m_fake->requestsTo("/v1/user_open_orders").size(), 1u);
    EXPECT_TRUE(sent().isEmpty());
}

} // namespace
