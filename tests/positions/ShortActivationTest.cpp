// The start of a short against the fake exchange: one long row or several merged into the short's row, the cancels
// of their sell orders, what a failure or a stop gives back, the cancel of the pair's other buys, and the two
// deposit checks.

#include "ShortFixture.h"

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TextLiteral.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/shorts/ShortActivation.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/CurrentPriceRow.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;
using namespace positions;

class ShortActivation : public ShortFixture
{
protected:
    ShortActivation()
    {
        setAddTrashOrderHook([this](const QString&, const QString&, const QString& orderId) {
            m_trashed << orderId;
            if (m_stopAfterTrash > 0 && m_trashed.size() == m_stopAfterTrash)
                BotRunning = false;
        });
        ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
        ViewBalanceStore.set(S(u"BTC"), S(u"0"), S(u"0"));
    }
    ~ShortActivation() override { setAddTrashOrderHook({}); }

    // A long row whose take-profit sell `orderIdSell` waits on the exchange.
    void longRow(int idNumber, const QString& dateTime, const QString& quantity, const QString& price,
                 const QString& amount, const QString& orderIdSell, bool onExchange = true)
    {
        sql(S(u"insert into ORDERBUY (IDNUMBER, DATETIME, ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, "
              u"TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, ORDERSELLS, SELL, SELLYES, FIRSTSELL) values (%1, '%2', "
              u"'B%1', %3, 'LTC/BTC', '%4', 'ботом', 'long', 'buy', '%5', '%6', '%7', 'Да', 'Нет', 'нет')")
                .arg(QString::number(idNumber), dateTime,
                     orderIdSell.isEmpty() ? S(u"NULL") : u'\'' + orderIdSell + u'\'', m_birza, price, quantity,
                     amount));
        if (onExchange && !orderIdSell.isEmpty())
            fakeOrder(orderIdSell.toStdString(), "sell", "open", quantity.toStdString(), "120");
    }
    void coinsInOrders(const std::string& locked)
    {
        m_fake->edit([&](testsupport::FakeState& state) { state.balances["LTC"].locked = locked; });
    }
    QString shortValues()
    {
        return testsupport::queryRows(database().admin(),
                                      S(u"select IDSHORT, QUANTITY, PRICE, ORDERSELLS, BIRZA from "
                                        u"ORDERSSHORTCURRENT"))
            .join(u'\n');
    }
    QString longValue(const QString& column, int idNumber)
    {
        return database().scalar(
            S(u"select coalesce(%1, 'NULL') from ORDERBUY where IDNUMBER=%2").arg(column, QString::number(idNumber)));
    }
    bool activate() { return GetAddOrderLongInShort(Pair, m_birza, S(u"81,5")); }

    QStringList m_trashed;
    int m_stopAfterTrash = 0;
};

TEST_F(ShortActivation, SeveralLongRowsMergeIntoOneShort)
{
    longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"));
    longRow(12, S(u"01.03.2026 10:00:00"), S(u"2"), S(u"90"), S(u"180"), S(u"312"));
    coinsInOrders("3");
    mark();
    ASSERT_TRUE(activate());
    // The plain mean of the prices, not the quantity-weighted 93.33333333.
    EXPECT_EQ(shortValues(), S(u"12|3.00000000|95.00000000|280.00000000|EXMO"));
    const QString orderId = database().scalar(S(u"select ORDERID from ORDERSSHORTCURRENT"));
    EXPECT_TRUE(orderId == u"B11" || orderId == u"B12") << orderId.toStdString();
    EXPECT_EQ(database().scalar(S(u"select extract(hour from DATETIME) from ORDERSSHORTCURRENT")), S(u"10"))
        << "the newest buy time";
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"0"));
    EXPECT_EQ(cancelRequests(), 2u);
    EXPECT_TRUE(m_trashed.contains(u"B11") && m_trashed.contains(u"B12"))
        << "the merged buys are set aside: " << m_trashed.join(u',').toStdString();
    EXPECT_EQ(newLines().filter(S(u"активирован short")),
              QStringList{S(u"По валютной паре LTC/BTC активирован short (усреднение ордеров). Цена на бирже на "
                            u"момент активации 81.5 BTC")});
    EXPECT_TRUE(ShortJustActivated.load());
    for (const char16_t* cell : {u"lblLTC_BTCshort", u"lblLTC_BTCshorttolong", u"lblLTC_BTCprofit"})
        EXPECT_EQ(priceBoard().caption(QString::fromUtf16(cell)), S(u"---"));
    EXPECT_EQ(priceBoard().colour(S(u"lblLTC_BTCprofit")), 255);
}

TEST_F(ShortActivation, TooFewCoinsInOrdersTakesTheNewestRowAlone)
{
    longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"));
    longRow(12, S(u"01.03.2026 10:00:00"), S(u"2"), S(u"90"), S(u"180"), S(u"312"));
    coinsInOrders("2.5");
    mark();
    ASSERT_TRUE(activate());
    EXPECT_EQ(shortValues(), S(u"12|2|90|180|EXMO")) << "one row is taken as stored";
    EXPECT_EQ(longValue(S(u"ORDERIDSELL"), 11), S(u"311"));
    EXPECT_EQ(longValue(S(u"ORDERIDSELL"), 12), QString()) << "deleted";
    EXPECT_EQ(cancelRequests(), 1u);
    EXPECT_FALSE(m_trashed.contains(u"B12"));
    const QStringList lines = newLines();
    EXPECT_EQ(lines.filter(S(u"ОШИБКА short!")),
              QStringList{S(u"ОШИБКА short! Сумма в открытых ордерах на бирже не достаточна для усреднения по позиции "
                            u"short. Попытка активации short по ордеру sell 312")});
    EXPECT_EQ(lines.filter(S(u"активирован short.")).size(), 1);
}

TEST_F(ShortActivation, RefusalsWriteNothing)
{
    const struct Case
    {
        const char* what;
        bool nullSell;
        bool firstSell;
        const char16_t* enableFirstSell;
        bool active;
        QStringList lines;
    } cases[] = {
        {"a single row without its sell order id", true, false, u"false", false, {}},
        {"the pair's first sell", false, true, u"false", false, {}},
        {"a short already active",
         false,
         false,
         u"false",
         true,
         {S(u"ОШИБКА! Не удалось активировать short. По валютной паре LTC/BTC он был ранее активирован")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), c.nullSell ? QString() : S(u"311"));
        if (c.firstSell)
            sql(S(u"update ORDERBUY set FIRSTSELL='да'"));
        conf(u"core", u"EnableShortFirstSell", c.enableFirstSell);
        if (c.active)
            shortRow();
        m_fake->clearRequests();
        mark();
        EXPECT_FALSE(activate());
        EXPECT_EQ(newLines(), c.lines);
        EXPECT_EQ(cancelRequests(), 0u);
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY")), S(u"1"));
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERSSHORTCURRENT")), c.active ? S(u"1") : S(u"0"));
        EXPECT_FALSE(ShortJustActivated.load());
    }
}

TEST_F(ShortActivation, FirstSellMayBeTakenWhenTheSettingAllows)
{
    longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"));
    sql(S(u"update ORDERBUY set FIRSTSELL='да'"));
    conf(u"core", u"EnableShortFirstSell", u"true");
    EXPECT_TRUE(activate());
}

TEST_F(ShortActivation, ACancelRefusedButFoundCancelledGoesOn)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Binance, ExchangeDialect::Yobit, ExchangeDialect::Exmo}) {
        SCOPED_TRACE(exchangeName(dialect).toStdString());
        useExchange(dialect);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        ShortJustActivated = false;
        longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"), false);
        fakeOrder("311", "sell", "cancelled", "1", "120");
        mark();
        EXPECT_TRUE(activate()) << newLines().join(u'\n').toStdString();
        EXPECT_EQ(statusRequests(), 1u);
        EXPECT_EQ(database().scalar(S(u"select IDSHORT from ORDERSSHORTCURRENT")), S(u"11"));
        EXPECT_FALSE(RequestError.load());
    }
}

TEST_F(ShortActivation, AFailedOrInterruptedCancelGivesEverythingBack)
{
    const struct Case
    {
        const char* what;
        bool refuseSecond;
        int stopAfterTrash;
        bool failureLine;
    } cases[] = {
        {"the second cancel fails", true, 0, true},
        {"the bot stops between the cancels", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchanges::beginTradingRun(); // each case is a run of its own: no cancel held from the one before
        sql(S(u"delete from ORDERBUY"));
        m_fake->edit([](testsupport::FakeState& state) {
            state.orders.clear();
            state.refusedCancels.clear();
        });
        BotRunning = true;
        m_trashed.clear();
        m_stopAfterTrash = c.stopAfterTrash;
        // A refused cancel of an order with trades: its state does not name it cancelled.
        longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"), false);
        fakeOrder("311", "sell", c.refuseSecond ? "partly" : "open", "1", "120");
        longRow(12, S(u"01.03.2026 10:00:00"), S(u"2"), S(u"90"), S(u"180"), S(u"312"));
        coinsInOrders("3");
        if (c.refuseSecond)
            refuseCancel("311");
        mark();
        EXPECT_FALSE(activate()) << newLines().join(u'\n').toStdString();
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERSSHORTCURRENT")), S(u"0"));
        // The first cancelled (the highest IDNUMBER) is unsold again, without its dead sell order.
        EXPECT_EQ(longValue(S(u"SELL"), 12), S(u"Нет"));
        EXPECT_EQ(longValue(S(u"ORDERIDSELL"), 12), S(u"NULL"));
        EXPECT_EQ(longValue(S(u"SELL"), 11), S(u"Да"));
        EXPECT_EQ(longValue(S(u"ORDERIDSELL"), 11), S(u"311"));
        EXPECT_FALSE(ShortJustActivated.load());
        const QStringList failure = newLines().filter(S(u"Причина ошибки"));
        if (c.failureLine) {
            ASSERT_EQ(failure.size(), 1);
            EXPECT_TRUE(failure.first().startsWith(
                S(u"ОШИБКА! Не удалось активировать short. Причина ошибки: на бирже не найден ордер на продажу 311")));
        } else {
            EXPECT_TRUE(failure.isEmpty());
        }
    }
}

TEST_F(ShortActivation, ThePairsOtherBuysAreCancelled)
{
    longRow(11, S(u"01.03.2026 09:00:00"), S(u"1"), S(u"100"), S(u"100"), S(u"311"));
    for (const char16_t* id : {u"801", u"802"}) {
        const QString orderId = QString::fromUtf16(id);
        sql(S(u"insert into ORDERBUY (IDNUMBER, ORDERID, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, TYPEORDER, "
              u"PRICE, QUANTITY, ORDERSELLS, SELL, SELLYES) values (%1, '%1', 'LTC/BTC', 'EXMO', 'ботом', 'long', "
              u"'buy', '80', '1', '80', 'Нет', 'Нет')")
                .arg(orderId));
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER) values ('%1', 'LTC/BTC', 'EXMO', "
              u"'buy')")
                .arg(orderId));
        // 802 has trades, so its refused cancel is not rescued by its state.
        fakeOrder(orderId.toStdString(), "buy", orderId == u"802" ? "partly" : "open", "1", "80");
    }
    refuseCancel("802");
    const QString figures = GetHoldOrderBuyExtended(Pair, S(u"801"), S(u"buy"), S(u"long"), m_birza, {});
    mark();
    EXPECT_TRUE(activate());
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='801'")), S(u"0"));
    EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where ORDERID='802'")), S(u"1"));
    const QStringList lines = newLines().filter(S(u"Отмена ордера"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(S(u"<b>Отмена ордера 801") + figures +
                                         S(u", т.к. на валютной паре LTC/BTC активирован short")))
        << lines.first().toStdString();
}

// ------------------------------------------------------------------ the deposit checks

TEST_F(ShortActivation, DepositCheckBeforeActivation)
{
    sql(S(u"update VALUTNAYAPARA set SHORTDEPO='100'"));
    const struct Case
    {
        const char* free;
        const char16_t* text;
    } cases[] = {
        {"80.5", u"ОШИБКА! По валютной паре LTC/BTC short не будет активирован, не хватает 19.5 BTC"},
        {"100", u"OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        ViewBalanceStore.set(S(u"BTC"), QString::fromLatin1(c.free), S(u"0"));
        QString text;
        GetCheckDepoShortActivation(Pair, m_birza, text);
        EXPECT_EQ(text, QString::fromUtf16(c.text));
        EXPECT_EQ(GetCheckDepoShortActivation(Pair, m_birza), text) << "through the board's hook";
    }
    setCheckDepoShortActivationHook({});
}

TEST_F(ShortActivation, BalanceCheckOfThePairWindow)
{
    const QString shortage = S(u"Не хватает средств на торговлю по short\r\r\nСовет: попробуйте уменьшить количество "
                               u"уровней (ордеров), уменьшить коэффициент по short, увеличить значение депо по short");
    // The fake's bid of LTC/BTC is set to 10: with K 2 and 3 levels S is 14, so 140 makes a first level of 20,
    // which buys 2 coins.
    m_fake->edit([](testsupport::FakeState& state) { state.tickers["LTC/BTC"].bid = "10"; });
    const struct Case
    {
        const char* what;
        const char16_t* longDepo;
        const char16_t* shortDepo;
        const char16_t* orders;
        const char16_t* minQuantity;
        const char16_t* balanceCheck;
        const char16_t* free;
        QString text;
    } cases[] = {
        {"short below long", u"150", u"140", u"3", u"2", u"true", u"1000", S(u"Депо по short должно быть больше или "
                                                                            u"равно депо по long")},
        {"first level at the minimum", u"100", u"140", u"3", u"2", u"true", u"1000", S(u"0")},
        {"first level below the minimum", u"100", u"140", u"3", u"2.01", u"true", u"1000", shortage},
        {"no levels", u"100", u"140", u"0", u"2", u"true", u"1000", shortage},
        {"balance short", u"100", u"140", u"3", u"2", u"true", u"200.5",
         S(u"Сумма long депо и short депо равна 240.00000000 BTC, а на балансе есть 200.50000000 BTC. Пополните "
           u"баланс на 39.50000000 BTC")},
        {"balance not checked", u"100", u"140", u"3", u"2", u"false", u"200.5", S(u"0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"update PRICEALLVALUTNAYAPARA set MIN_QUANTITY='%1'").arg(QString::fromUtf16(c.minQuantity)));
        conf(u"core", u"BalanceShortCheck", c.balanceCheck);
        ViewBalanceStore.set(S(u"BTC"), QString::fromUtf16(c.free), S(u"0"));
        QString text;
        GetCheckBalanceShort(QString::fromUtf16(c.longDepo), QString::fromUtf16(c.shortDepo), Pair,
                             QString::fromUtf16(c.orders), S(u"2"), m_birza, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ShortActivation, BalanceCheckWithoutABidPrice)
{
    m_fake->edit([](testsupport::FakeState& state) { state.tickers["LTC/BTC"].bid = "0"; });
    QString text;
    GetCheckBalanceShort(S(u"100"), S(u"140"), Pair, S(u"3"), S(u"2"), m_birza, text);
    EXPECT_TRUE(text.startsWith(u"Не хватает средств на торговлю по short")) << text.toStdString();
}

} // namespace
