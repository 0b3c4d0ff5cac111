// The bookkeeping after a minimal sale on a real database and the fake exchange: the pair's MINIMAL rows marked
// sold, what the sale did not carry stored as a new unsold row at the rows' buy price with its line, messages and
// sound, the open-order refresh, and the one transaction that keeps the rows unsold when the remainder is not stored.

#include <gtest/gtest.h>

#include "BuyMessages.h"
#include "FailureLines.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "core/Core.h"
#include "database/Accessor.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderMinimal.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using testsupport::S;

const QString SellId = S(u"S500");

class MinimalSell : public OrderCreateTest
{
protected:
    MinimalSell()
    {
        setTickerWindowHooks(
            {[this](const QString& pair, const QString& birza) { m_panel << pair + u'|' + birza; }, {}});
        OpenOrdersHooks hooks = openOrdersHooks();
        hooks.openOrdersStore = [this](const std::vector<OpenOrderValues>& orders, const QString& birza) {
            for (const OpenOrderValues& o : orders)
                m_openOrders << o.orderId + u'|' + birza;
        };
        setOpenOrdersHooks(hooks);
        sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
        openSellOnTheExchange();
    }
    ~MinimalSell() override
    {
        setTickerWindowHooks({});
        setOpenOrdersHooks({});
    }

    // The minimal sell just placed stands open on the exchange: the refresh reads it back.
    void openSellOnTheExchange()
    {
        m_fake->edit([](testsupport::FakeState& s) {
            testsupport::FakeOrder order;
            order.id = "S500";
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "0.02000000";
            order.quantity = "0.0123";
            order.created = 1613663000;
            s.orders.push_back(order);
        });
    }
    void minimalRow(const QString& quantity, const QString& price, const QString& sell = S(u"Нет"),
                    const QString& birza = S(u"EXMO"), const QString& pair = Pair)
    {
        sql(S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, SELL, BIRZA) values "
              u"('M', '%1', '%2', '%3', '%4', '%5')")
                .arg(pair, quantity, price, sell, birza));
    }
    // "QUANTITY|SELL|BIRZA|VALUTNAYAPARA" of every row but the new ones, sorted.
    QStringList oldRows()
    {
        QStringList rows = column(S(u"select QUANTITY, SELL, BIRZA, VALUTNAYAPARA from MINIMAL where ORDERID = 'M'"));
        rows.sort();
        return rows;
    }
    // Every column of the rows the sale wrote, the times as texts.
    QStringList newRows()
    {
        return column(
            S(u"select ORDERID, cast(DATETIME as varchar(30)), VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
              u"SUMMASELL, cast(DATETIMELOCAL as varchar(30)), SELL, BIRZA from MINIMAL where ORDERID <> 'M'"));
    }
    int openOrderRequests() const { return int(m_fake->requestsTo("/v1/user_open_orders").size()); }

    tradingtest::BuyMessages m_messages;
    QStringList m_panel;
    QStringList m_openOrders;
};

const QString TimeStored = S(u"2021-02-18 15:51:58.0000");
const QString NowStored = S(u"2026-03-05 07:08:09.0000");

TEST_F(MinimalSell, StoresWhatTheSaleDidNotCarryAtTheRowsBuyPrice)
{
    struct Case
    {
        const char* what;
        const char16_t* fee;
        int step;
        const char16_t* priceType; // [core] OrderMinimalType
        QStringList newRows;
        QString message; // "" when none goes out
    };
    const QString line = S(u"В БД (ордер меньше лимита) добавлен ордер на покупку ");
    const Case cases[] = {
        // 0.0123456 less 0.1 % is 0.0123332544: 0.0123 is sold, 0.0000332544 stays at the highest price 0.03.
        {"fee and step leave a remainder",
         u"0.1",
         4,
         u"макс",
         {S(u"S500|%1|LTC/BTC|0.00003325|0.03000000|0.00000100|0,00000100|%2|Нет|EXMO").arg(TimeStored, NowStored)},
         line + S(u"0.00003325 LTC по цене 0.03000000 BTC на сумму 0.00000100 BTC по позиции long")},
        {"the mean price",
         u"0.1",
         4,
         u"средняя",
         {S(u"S500|%1|LTC/BTC|0.00003325|0.02000000|0.00000067|0,00000067|%2|Нет|EXMO").arg(TimeStored, NowStored)},
         line + S(u"0.00003325 LTC по цене 0.02000000 BTC на сумму 0.00000067 BTC по позиции long")},
        // The cut to no decimals keeps the whole part alone.
        {"no step decimals",
         u"0",
         0,
         u"макс",
         {S(u"S500|%1|LTC/BTC|0.01234560|0.03000000|0.00037037|0,00037037|%2|Нет|EXMO").arg(TimeStored, NowStored)},
         line + S(u"0.01234560 LTC по цене 0.03000000 BTC на сумму 0.00037037 BTC по позиции long")},
        // The remainder is kept only when it has a price: another price setting gives none.
        {"no price for the remainder", u"0.1", 4, u"другая", {}, {}},
        {"nothing left after the cut", u"0", 7, u"макс", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from MINIMAL"));
        m_panel.clear();
        m_openOrders.clear();
        m_messages.clear();
        m_fake->clearRequests();
        // 0.0123456 unsold in two rows; a sold row, another exchange's and another pair's row besides.
        minimalRow(S(u"0.01"), S(u"0.01"));
        minimalRow(S(u"0,0023456"), S(u"0.03"));
        minimalRow(S(u"5"), S(u"0.5"), S(u"Да"));
        minimalRow(S(u"1"), S(u"0.5"), S(u"Нет"), S(u"BINANCE"));
        minimalRow(S(u"1"), S(u"0.5"), S(u"Нет"), S(u"EXMO"), S(u"ETH/BTC"));
        KomissiyaBirza = numbers::parse(c.fee);
        digits(6, c.step);
        SetConfValue(conf::section::core, conf::key::OrderMinimalType, QString::fromUtf16(c.priceType));
        const qsizetype before = logLines().size();

        OrderMinimalSell(Pair, SellId, S(u"EXMO"));

        EXPECT_EQ(oldRows(),
                  (QStringList{S(u"0,0023456|Да|EXMO|LTC/BTC"), S(u"0.01|Да|EXMO|LTC/BTC"), S(u"1|Нет|BINANCE|LTC/BTC"),
                               S(u"1|Нет|EXMO|ETH/BTC"), S(u"5|Да|EXMO|LTC/BTC")}));
        EXPECT_EQ(newRows(), c.newRows);
        const QStringList messages = c.message.isEmpty() ? QStringList{} : QStringList{c.message};
        EXPECT_EQ(logLines().mid(before).filter(line), messages);
        EXPECT_EQ(m_messages.vk, messages);
        EXPECT_EQ(m_messages.telegram, messages);
        EXPECT_EQ(m_messages.sounds(), tradingtest::BuyMessages::played(int(messages.size())));
        // The refresh follows in every case.
        EXPECT_EQ(openOrderRequests(), 1);
        EXPECT_EQ(m_openOrders, QStringList{S(u"S500|EXMO")});
        EXPECT_EQ(m_panel, QStringList{Pair + S(u"|EXMO")});
    }
}

TEST_F(MinimalSell, EachKindOfRunCountsAndSellsOnlyItsOwnRows)
{
    struct Case
    {
        const char* what;
        bool emulation;
        const char16_t* quantity; // what the sale would carry
        const char16_t* price;
        QStringList marks; // "ORDERID|SELL" after the sale
    };
    const Case cases[] = {
        {"a real run leaves the emulated row alone", false, u"0.01000000", u"0.01000000", {S(u"M|Да"), S(u"b1|Нет")}},
        {"an emulated run leaves the real row alone", true, u"0.02000000", u"0.03000000", {S(u"M|Нет"), S(u"b1|Да")}},
    };
    struct Off
    {
        ~Off() { EmulationMode = false; }
    } off;
    KomissiyaBirza = 0;
    digits(6, 7);
    SetConfValue(conf::section::core, conf::key::OrderMinimalType, QStringLiteral("макс"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from MINIMAL"));
        sql(S(u"delete from VIRTUALORDERS"));
        minimalRow(S(u"0.01"), S(u"0.01"));
        // The emulated buy "b1" of an earlier run: its row is in the virtual book.
        sql(S(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, SELL, BIRZA) values "
              u"('b1', 'LTC/BTC', '0.02', '0.03', 'Нет', 'EXMO')"));
        sql(S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, QUANTITY, STATE, "
              u"PUMP, PLACED) values ('b1', 'LTC/BTC', 'EXMO', 'buy', 'limit', '0.03', '0.02', 'filled', 'false', "
              u"'18.02.2021 10:00:00')"));
        EmulationMode = c.emulation;

        EXPECT_EQ(GetOrderMinimalQuantity(Pair, S(u"EXMO")), QString::fromUtf16(c.quantity));
        EXPECT_EQ(GetOrderMinimalPriceSell(Pair, S(u"EXMO")), QString::fromUtf16(c.price));
        OrderMinimalSell(Pair, SellId, S(u"EXMO"));

        EXPECT_EQ(column(S(u"select ORDERID, SELL from MINIMAL order by ORDERID")), c.marks);
    }
}

TEST_F(MinimalSell, TheRemainderKeepsItsBuyPriceWhateverTheSoldRowsStopLoss)
{
    // The sale's own ORDERBUY row carries no stop loss (the pair's stop loss is off): the remainder still has a
    // price, the one the rows were bought at.
    sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, STOPLOSS) "
          u"values ('B1', 'S500', 'LTC/BTC', 'EXMO', 'ботом', 'long', '0')"));
    minimalRow(S(u"0.0123456"), S(u"0.02"));
    KomissiyaBirza = 0.1;
    digits(6, 4);

    OrderMinimalSell(Pair, SellId, S(u"EXMO"));

    EXPECT_EQ(column(S(u"select QUANTITY, PRICE, SELL from MINIMAL where ORDERID = 'S500'")),
              QStringList{S(u"0.00003325|0.02000000|Нет")});
}

TEST_F(MinimalSell, OnYobitTheRowsAreOnlyMarkedSold)
{
    switchExchange(testsupport::ExchangeDialect::Yobit);
    pairRows(S(u"YOBIT"));
    openSellOnTheExchange();
    minimalRow(S(u"0.0123456"), S(u"0.02"), S(u"Нет"), S(u"YOBIT"));
    minimalRow(S(u"0.01"), S(u"0.02"), S(u"Нет"), S(u"EXMO"));
    KomissiyaBirza = 0.2;

    OrderMinimalSell(Pair, SellId, S(u"YOBIT"));

    EXPECT_EQ(oldRows(), (QStringList{S(u"0.0123456|Да|YOBIT|LTC/BTC"), S(u"0.01|Нет|EXMO|LTC/BTC")}));
    EXPECT_TRUE(newRows().isEmpty());
    EXPECT_TRUE(m_messages.vk.isEmpty());
    // YoBit is asked for the pair's open orders.
    const auto asked = m_fake->requestsTo("/tapi");
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().body.find("ltc_btc"), std::string::npos) << asked.back().body;
    EXPECT_EQ(m_openOrders, QStringList{S(u"S500|YOBIT")});
    EXPECT_EQ(m_panel, QStringList{Pair + S(u"|YOBIT")});
}

TEST_F(MinimalSell, AFailedStatementLeavesTheRowsUnsoldAndEndsBeforeTheRefresh)
{
    struct Case
    {
        const char* what;
        const char16_t* trigger; // the statement the engine refuses
        QStringList lines;
    };
    const QString tag = S(u"процедура: OrderMinimalSell");
    const Case cases[] = {
        {"the insert",
         u"before insert",
         {S(u"ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке 0.00003325 LTC по цене "
            u"0.02000000 BTC на сумму 0.00000067 BTC по позиции long"),
          tradingtest::summaryLine({}), tradingtest::detailLine({}, tag)}},
        {"the mark", u"before update", {tradingtest::summaryLine({}), tradingtest::detailLine({}, tag)}},
    };
    sql(S(u"create exception REFUSED 'refused'"));
    minimalRow(S(u"0.0123456"), S(u"0.02"));
    KomissiyaBirza = 0.1;
    digits(6, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"create trigger REFUSE for MINIMAL %1 as begin exception REFUSED; end")
                .arg(QString::fromUtf16(c.trigger)));
        const qsizetype before = logLines().size();

        OrderMinimalSell(Pair, SellId, S(u"EXMO"));

        testsupport::expectFailureLines(logLines().mid(before), c.lines);
        // Whatever the pair's transaction still holds is committed by its next user: the mark must be gone.
        accessor::runRoutine(TDM::Q::QueryUpdate, {}, [](fb::Query&, fb::Transaction& t) {
            if (t.active())
                t.commit();
        });
        EXPECT_EQ(oldRows(), QStringList{S(u"0.0123456|Нет|EXMO|LTC/BTC")});
        EXPECT_TRUE(newRows().isEmpty());
        EXPECT_TRUE(m_messages.vk.isEmpty());
        EXPECT_EQ(openOrderRequests(), 0);
        EXPECT_TRUE(m_panel.isEmpty());
        sql(S(u"drop trigger REFUSE"));
    }
}

TEST_F(MinimalSell, AFailingMessengerIsLoggedAndTheRefreshStillFollows)
{
    m_messages.vkRaises = true;
    m_messages.telegramReply = S(u"ОШИБКА Telegram! chat not found");
    minimalRow(S(u"0.0123456"), S(u"0.02"));
    KomissiyaBirza = 0.1;
    digits(6, 4);
    const qsizetype before = logLines().size();

    OrderMinimalSell(Pair, SellId, S(u"EXMO"));

    const QStringList lines = logLines().mid(before);
    EXPECT_EQ(lines.filter(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(S(u"ВНУТРЕННЯЯ ОШИБКА: процедура: OrderMinimalSell")).size(), 1);
    EXPECT_EQ(lines.filter(m_messages.telegramReply).size(), 1);
    EXPECT_EQ(m_messages.telegram.size(), 1);
    EXPECT_EQ(openOrderRequests(), 1);
    EXPECT_EQ(m_panel.size(), 1);
}

TEST_F(MinimalSell, AnOpenOrderThatDoesNotReadEndsOnlyTheRefresh)
{
    // The sell's own row holds a stop loss that is no number: the parse of the open orders gives up on it.
    sql(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, STOPLOSS) "
          u"values ('B1', 'S500', 'LTC/BTC', 'EXMO', 'ботом', 'long', 'x')"));
    minimalRow(S(u"0.0123"), S(u"0.02"));
    const qsizetype before = logLines().size();

    OrderMinimalSell(Pair, SellId, S(u"EXMO"));

    EXPECT_EQ(logLines().mid(before).filter(S(u"ОШИБКА! Не удается обновить открытые ордера. ")).size(), 1)
        << logLines().mid(before).join(u'\n').toStdString();
    EXPECT_EQ(oldRows(), QStringList{S(u"0.0123|Да|EXMO|LTC/BTC")});
    EXPECT_EQ(m_panel, QStringList{Pair + S(u"|EXMO")});
}

} // namespace
