// The end of a short on LTC/BTC (EXMO fake exchange): the close after its sell filled, the switch into a long, and
// the two profit estimates of an active short.
// The short "7" came from the long order L1 (3 coins for 300); its filled ladder buys F1 (1 coin for 95) and F2
// (2 coins for 180), an open ladder buy O3, and its take-profit sell SS (6 coins at 103.5 for 620).

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "LogAssert.h"
#include "RecordingUiBridge.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortCycle.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FreezePair.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/CurrentPriceWindow.h"

namespace {

using testsupport::S;
using namespace positions;

class ShortEnd : public OrderCreateTest
{
protected:
    ShortEnd()
    {
        http::setInstantWaits(true);
        KomissiyaBirza = 0.1;
        m_hooks = orderBookingHooks();
        setAddTrashOrderHook([this](const QString& pair, const QString& birza, const QString& id) {
            m_trash << pair + u'|' + birza + u'|' + id;
        });
        shortSettings();
        sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
              u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', 'EXMO')"));
        ladder(S(u"F1"), S(u"buy"), S(u"1"), S(u"95"), S(u"95"), S(u"Да"));
        ladder(S(u"F2"), S(u"buy"), S(u"2"), S(u"90"), S(u"180"), S(u"Да"));
        ladder(S(u"O3"), S(u"buy"), S(u"4"), S(u"85"), S(u"340"), S(u"Нет"));
        priceBoard().addRow(Pair);
    }
    ~ShortEnd() override
    {
        setAddTrashOrderHook({});
        setOrderBookingHooks(m_hooks);
        setCurrentPriceWindowHooks({});
        priceBoard().clear();
        http::setInstantWaits(false);
        CountErrorAPIOrder = 0;
        HomeForm.MarketSellEnabled = false;
    }
    // The pair's settings and prices on every exchange listed.
    void shortSettings()
    {
        sql(S(u"update VALUTNAYAPARA set SHORTPROFIT='2', PROCENTSELL='1', NOTBUYNOWAFTERSELL='нет', "
              u"TRAILINGSTOPFIRSTPROCENT='0.2', STOPLOSS='нет', SHORTENABLE='да'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='99', SELL='100'"));
    }
    // The fake of another exchange, the pair's rows there, and the short moved to it.
    void useExchange(testsupport::ExchangeDialect dialect, const QString& birza)
    {
        switchExchange(dialect);
        pairRows(birza);
        ActiveBirzaName.set(birza);
        shortSettings();
        for (const QString& table : {S(u"ORDERSSHORTCURRENT"), S(u"ORDERBUYSHORT")})
            sql(S(u"update %1 set BIRZA='%2'").arg(table, birza));
        m_birza = birza;
    }
    QString fakeStatus(const std::string& id) const
    {
        for (const testsupport::FakeOrder& order : m_fake->state().orders)
            if (order.id == id)
                return QString::fromStdString(order.status);
        return {};
    }
    void ladder(const QString& id, const QString& type, const QString& quantity, const QString& price,
                const QString& amount, const QString& sell)
    {
        sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
              u"TYPEORDER, BIRZA) values ('7', '%1', '14.12.2026 10:00:00', 'LTC/BTC', '%2', '%3', %4, '%5', '%6', "
              u"'%7')")
                .arg(id, quantity, price, amount.isEmpty() ? S(u"NULL") : u'\'' + amount + u'\'', sell, type, m_birza));
    }
    // The short afresh on `birza`: L1, the filled levels F1 and F2, the open O3; no long row.
    void shortAfresh(const QString& birza)
    {
        for (const QString& table : {S(u"ORDERBUY"), S(u"ORDERSSHORTCURRENT"), S(u"ORDERBUYSHORT")})
            sql(S(u"delete from %1").arg(table));
        sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
              u"ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', '%1')")
                .arg(birza));
        ladder(S(u"F1"), S(u"buy"), S(u"1"), S(u"95"), S(u"95"), S(u"Да"));
        ladder(S(u"F2"), S(u"buy"), S(u"2"), S(u"90"), S(u"180"), S(u"Да"));
        ladder(S(u"O3"), S(u"buy"), S(u"4"), S(u"85"), S(u"340"), S(u"Нет"));
    }
    // The take-profit sell SS: filled ("Да") or open ("Нет").
    void sellRow(const QString& sell, const QString& amount = S(u"620"))
    {
        ladder(S(u"SS"), S(u"sell"), S(u"6"), S(u"103.5"), amount, sell);
    }
    // The exchange lists these open orders of the pair (id, side, price, quantity): SS and O3 unless named.
    using ExchangeOrder = std::tuple<const char*, const char*, const char*, const char*>;
    void openAtTheExchange(const std::vector<ExchangeOrder>& orders = {{"SS", "sell", "103.5", "6"},
                                                                       {"O3", "buy", "85", "4"}})
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            for (const auto& [id, side, price, quantity] : orders) {
                testsupport::FakeOrder order;
                order.id = id;
                order.pair = "LTC/BTC";
                order.side = side;
                order.price = price;
                order.quantity = quantity;
                order.created = state.serverTime - 60;
                state.orders.push_back(order);
            }
        });
    }
    QString orderBuy(const QString& column, const QString& where)
    {
        return database().scalar(S(u"select coalesce(%1, 'NULL') from ORDERBUY where %2").arg(column, where));
    }
    int count(const QString& table, const QString& where = S(u"IDSHORT='7'"))
    {
        return database().scalar(S(u"select count(*) from %1 where %2").arg(table, where)).toInt();
    }
    int linesWithCount(const QString& text) const { return int(linesWith(text).size()); }
    QString cell(const QString& suffix) const { return priceBoard().caption(PriceBoard::rowName(Pair) + suffix); }
    qint64 colour(const QString& suffix = {}) const { return priceBoard().colour(PriceBoard::rowName(Pair) + suffix); }

    OrderBookingHooks m_hooks;
    QStringList m_trash;
    QString m_birza = QStringLiteral("EXMO");
};

TEST_F(ShortEnd, CloseBooksTheWholePositionAsOneSoldRow)
{
    const struct Case
    {
        const char* what;
        const char16_t* freezeAfterSale;
    } cases[] = {{"the name cell turns black", u"нет"}, {"the pair freezes after the sale", u"да"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool freeze = c.freezeAfterSale == std::u16string_view(u"да");
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYSHORT where ORDERID='SS'"));
        sql(S(u"update VALUTNAYAPARA set NOTBUY='нет', NOTBUYNOWAFTERSELL='%1'").arg(QString::fromUtf16(c.freezeAfterSale)));
        if (count(S(u"ORDERSSHORTCURRENT")) == 0)
            sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
                  u"ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', 'EXMO')"));
        sellRow(S(u"Да"));
        priceBoard().setColour(PriceBoard::rowName(Pair), 77);
        priceBoard().setCaption(PriceBoard::rowName(Pair) + S(u"profit"), S(u"1 | 1%"));
        priceBoard().setCaption(PriceBoard::rowName(Pair) + S(u"shorttolong"), S(u"101"));
        const qsizetype before = logLines().size();

        ShortDisable(Pair, S(u"7"), S(u"EXMO"));

        const QString row = S(u"ORDERIDSELL='SS' AND TYPEPOSITION='short'");
        EXPECT_EQ(orderBuy(S(u"QUANTITY||'|'||ORDERSELLS||'|'||SUMM||'|'||PRICE||'|'||SUMMASELL"), row),
                  S(u"6.00000000|575.00000000|620,00000000|0|0"));
        EXPECT_EQ(orderBuy(S(u"ORDERID||'|'||TYPEORDER||'|'||SELL||'|'||SELLYES||'|'||PROCENTSELL||'|'||KOMISSIYA"), row),
                  S(u"L1|buy|Да|Да|2|0,1"));
        EXPECT_EQ(orderBuy(S(u"STOPLOSS||'|'||TRAILINGPRICE||'|'||PUMP||'|'||STARTORDERBUYPRICE||'|'||TYPERECORDS"), row),
                  S(u"0|0|Нет|99|ботом"));
        EXPECT_EQ(orderBuy(S(u"coalesce(TYPEPUMP, 'NULL')||'|'||coalesce(FIRSTSELL, 'NULL')"), row), S(u"NULL|NULL"));
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
        // The filled orders stay as the short's record.
        EXPECT_EQ(count(S(u"ORDERBUYSHORT"), S(u"ORDERID in ('F1', 'F2', 'SS')")), 3);

        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.filter(S(u"По валютной паре LTC/BTC отключен short. Было куплено уровней(ордеров): 2")).size(),
                  1);
        const QStringList sale = lines.filter(S(u"Ордер на продажу L1"));
        ASSERT_EQ(sale.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(sale.first().contains(S(u" продан. Профит "))) << sale.first().toStdString();
        EXPECT_TRUE(sale.first().endsWith(u" %")) << sale.first().toStdString();

        const QStringList freezeLine = lines.filter(
            S(u"В настройке бота установлен параметр \"Заморозка валютной пары после продажи\", замораживаем "
              u"валютную пару LTC/BTC"));
        EXPECT_EQ(freezeLine.size(), freeze ? 1 : 0);
        EXPECT_EQ(database().scalar(S(u"select NOTBUY from VALUTNAYAPARA")), freeze ? S(u"да") : S(u"нет"));
        EXPECT_EQ(colour(), freeze ? 13669470 : 0);
        EXPECT_EQ(cell(S(u"shorttolong")), S(u"---"));
        EXPECT_EQ(cell(S(u"profit")), S(u"---"));
        EXPECT_EQ(colour(S(u"profit")), 255);
    }
}

TEST_F(ShortEnd, ASoldAmountThatCannotBeReadLeavesTheShortActive)
{
    sellRow(S(u"Да"), QString());

    ShortDisable(Pair, S(u"7"), S(u"EXMO"));

    EXPECT_EQ(linesWithCount(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")), 1);
    EXPECT_EQ(linesWithCount(S(u"ВНУТРЕННЯЯ ОШИБКА: не удается определить кол-во сколько продано в конечном итоге по "
                               u"short. процедура: ShortDisable")),
              1);
    EXPECT_EQ(count(S(u"ORDERBUY"), S(u"TYPEPOSITION='short'")), 0);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
    EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 4);
    EXPECT_EQ(linesWithCount(S(u"отключен short")), 0);
}

TEST_F(ShortEnd, ACloseRunAgainAfterAnInterruptionBooksTheSaleOnce)
{
    sellRow(S(u"Да"));
    ShortDisable(Pair, S(u"7"), S(u"EXMO"));
    // The base row is back, as when its deletion had failed: the cycle answers "filled" again.
    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
          u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '3', '100', '300', 'L1', 'EXMO')"));

    ShortDisable(Pair, S(u"7"), S(u"EXMO"));

    EXPECT_EQ(count(S(u"ORDERBUY"), S(u"TYPEPOSITION='short'")), 1);
    EXPECT_EQ(linesWithCount(S(u"Ордер на продажу L1")), 1);
    EXPECT_EQ(linesWithCount(S(u"По валютной паре LTC/BTC отключен short.")), 2);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
}

TEST_F(ShortEnd, ProfitAtAPriceForTheBoard)
{
    const struct Case
    {
        const char* what;
        const char16_t* sellState; // nullptr: no sell row
        const char16_t* spent;     // ORDERSELLS of the base row and of both filled buys
        const char16_t* expected;
    } cases[] = {
        {"open sell order", u"Нет", u"", u"24.40000000 | 4.35%"},
        {"filled sell order only", u"Да", u"", u"---"},
        {"no sell order", nullptr, u"", u"---"},
        {"nothing spent: no percent", u"Нет", u"0", u"599.40000000 | 0.00%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT where ORDERID='SS'"));
        if (c.sellState)
            sellRow(QString::fromUtf16(c.sellState));
        const QString spent = QString::fromUtf16(c.spent);
        sql(S(u"update ORDERSSHORTCURRENT set ORDERSELLS='%1'").arg(spent.isEmpty() ? S(u"300") : spent));
        sql(S(u"update ORDERBUYSHORT set ORDERSELLS='%1' where ORDERID='F1'").arg(spent.isEmpty() ? S(u"95") : spent));
        sql(S(u"update ORDERBUYSHORT set ORDERSELLS='%1' where ORDERID='F2'").arg(spent.isEmpty() ? S(u"180") : spent));

        QString text = S(u"unset");
        GetPriceValPairProfitShort(Pair, S(u"7"), S(u"100"), S(u"EXMO"), text);
        EXPECT_EQ(text, QString::fromUtf16(c.expected));
        // The board asks through its hook.
        EXPECT_EQ(::GetPriceValPairProfitShort(Pair, S(u"7"), S(u"100"), S(u"EXMO")), QString::fromUtf16(c.expected));
    }
}

TEST_F(ShortEnd, ProfitAtTheOpenSellOrderForTheLadderWindow)
{
    RecordingUiBridge ui;
    sellRow(S(u"Нет"));
    QString text;
    GetShortVirtualProfitNow(Pair, S(u"7"), S(u"EXMO"), text);
    const QString figures = GetHoldOrderBuyExtended(Pair, S(u"SS"), S(u"sell"), S(u"short"), S(u"EXMO"), {});
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_EQ(text, figures + S(u"\r44.38000000 BTC | 7.83 %"));
    EXPECT_TRUE(ui.calls().isEmpty());

    // Nothing spent: the percent is 0, and nothing is thrown.
    sql(S(u"update ORDERSSHORTCURRENT set ORDERSELLS='0'"));
    sql(S(u"update ORDERBUYSHORT set ORDERSELLS='0' where TYPEORDER='buy'"));
    GetShortVirtualProfitNow(Pair, S(u"7"), S(u"EXMO"), text);
    EXPECT_TRUE(text.endsWith(S(u"\r619.38000000 BTC | 0.00 %"))) << text.toStdString();

    sql(S(u"delete from ORDERBUYSHORT where ORDERID='SS'"));
    GetShortVirtualProfitNow(Pair, S(u"7"), S(u"EXMO"), text);
    EXPECT_EQ(text, S(u"null"));
    EXPECT_EQ(ui.calls(),
              QStringList{S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! не удается определить кол-во сколько продано в "
                            u"конечном итоге по short (отсутствует ордер sell)\r\rЗапустите бот чтобы он выставил "
                            u"ордер sell по позиции short")});
    EXPECT_EQ(linesWithCount(S(u"ВНУТРЕННЯЯ ОШИБКА: не удается определить кол-во сколько продано в конечном итоге по "
                               u"short (отсутствует ордер sell). функция: GetShortVirtualProfitNow")),
              1);
}

TEST_F(ShortEnd, FilledOrdersAreSetAsideForTheTradeImport)
{
    ShortOrdersBuyFillingTrash(Pair, S(u"7"), S(u"EXMO"));
    EXPECT_EQ(m_trash, (QStringList{S(u"LTC/BTC|EXMO|F1"), S(u"LTC/BTC|EXMO|F2"), S(u"LTC/BTC|EXMO|L1")}));
}

TEST_F(ShortEnd, SwitchIntoALongWithAnActiveTrailingStop)
{
    const struct Case
    {
        const char* what;
        testsupport::ExchangeDialect dialect;
        const char16_t* birza;
        const char16_t* quantity; // cut to the step on EXMO, as stored on YoBit
        const char16_t* price;    // cut or padded to the tick on EXMO
    } cases[] = {
        {"EXMO cuts to the pair's decimals", testsupport::ExchangeDialect::Exmo, u"EXMO", u"6.000", u"100.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString birza = QString::fromUtf16(c.birza);
        if (birza != u"EXMO")
            useExchange(c.dialect, birza);
        sellRow(S(u"Нет"));
        openAtTheExchange();
        m_trash.clear();

        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), birza);

        EXPECT_EQ(fakeStatus("SS"), S(u"cancelled"));
        EXPECT_EQ(fakeStatus("O3"), S(u"cancelled"));
        const QStringList placed = sent();
        ASSERT_EQ(placed.size(), 1) << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(placed.first().contains(u"|sell|")) << placed.first().toStdString();
        EXPECT_TRUE(placed.first().contains(u"|107.5")) << placed.first().toStdString();

        const QString row = S(u"TYPEPOSITION='long' AND ORDERID='L1'");
        EXPECT_EQ(orderBuy(S(u"QUANTITY||'|'||PRICE||'|'||ORDERSELLS||'|'||PROCENTSELL||'|'||SUMMASELL"), row),
                  QString::fromUtf16(c.quantity) + u'|' + QString::fromUtf16(c.price) +
                      S(u"|575.00000000|1|101.00000000"));
        EXPECT_EQ(orderBuy(S(u"STOPLOSS||'|'||TRAILINGPRICE||'|'||FIRSTSELL||'|'||STARTORDERBUYPRICE"), row),
                  S(u"101.637|103.50000000|нет|99"));
        EXPECT_NE(orderBuy(S(u"ORDERIDSELL"), row), S(u"NULL"));
        // The two cancels (the ladder buy first) set their orders aside, then the filled ladder and the long order follow.
        EXPECT_EQ(m_trash, (QStringList{S(u"LTC/BTC|%1|O3").arg(birza), S(u"LTC/BTC|%1|SS").arg(birza),
                                        S(u"LTC/BTC|%1|F1").arg(birza), S(u"LTC/BTC|%1|F2").arg(birza),
                                        S(u"LTC/BTC|%1|L1").arg(birza)}));
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
        EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 0);
        EXPECT_EQ(linesWithCount(S(u"По валютной паре LTC/BTC ордер short переключен в ордер long")), 1);
        EXPECT_EQ(cell(S(u"shorttolong")), S(u"---"));
        EXPECT_EQ(cell(S(u"profit")), S(u"---"));
        EXPECT_EQ(colour(S(u"profit")), 255);
        EXPECT_FALSE(SellBoughtOrder);
    }
}

TEST_F(ShortEnd, ASwitchWithoutANewSellOrderKeepsTheShort)
{
    const struct Case
    {
        const char* what;
        bool manualAction; // begins once the first placement reached the exchange
    } cases[] = {{"ten failed placements", false}, {"a manual action in the placement loop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT where ORDERID in ('SS', 'O3')"));
        sellRow(S(u"Нет"));
        ladder(S(u"O3"), S(u"buy"), S(u"4"), S(u"85"), S(u"340"), S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        openAtTheExchange();
        m_fake->failNext("/v1/order_create", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
        m_fake->clearRequests();
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (c.manualAction && !done && m_fake->requestsTo("/v1/order_create").empty())
                std::this_thread::yield();
            if (c.manualAction)
                HomeForm.MarketSellEnabled = true;
        });

        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), S(u"EXMO"));
        done = true;
        watcher.join();
        HomeForm.MarketSellEnabled = false;

        EXPECT_EQ(count(S(u"ORDERBUY"), S(u"TYPEPOSITION='long' AND ORDERID='L1'")), 0);
        EXPECT_EQ(count(S(u"ORDERBUYSHORT"), S(u"ORDERID='SS'")), 0);
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
        EXPECT_EQ(count(S(u"ORDERBUYSHORT"), S(u"ORDERID in ('F1', 'F2')")), 2);
        EXPECT_EQ(linesWithCount(S(u"переключен в ордер long")), 0);
        EXPECT_FALSE(SellBoughtOrder);
        // The cycle sees no sell order and places a new one.
        EXPECT_EQ(ShortOrderBuyOrSell(Pair, S(u"7"), S(u"EXMO")), 2);
    }
}

// Another thread's failed request while the switch's sell is booked must not send that sell again: the loop judges
// the placement by its own outcome.
TEST_F(ShortEnd, AnotherThreadsFailureDoesNotResendThePlacedSell)
{
    sellRow(S(u"Нет"));
    openAtTheExchange();
    const OpenOrdersHooks saved = openOrdersHooks();
    OpenOrdersHooks hooks = saved;
    // Runs after the sell was placed and booked, before the loop judges the try.
    hooks.loadOpenOrdersGrid = [](const QString&) {
        std::thread([] {
            RequestErrorText.set(S(u"502 Bad Gateway"));
            RequestError = true;
        }).join();
    };
    setOpenOrdersHooks(hooks);

    ShortDisableActiveLongWithTrailing(Pair, S(u"7"), S(u"EXMO"));
    setOpenOrdersHooks(saved);
    RequestError = false;

    const QStringList placed = sent();
    ASSERT_EQ(placed.size(), 1) << placed.join(u'\n').toStdString();
    EXPECT_TRUE(placed.first().contains(u"|sell|")) << placed.first().toStdString();
    EXPECT_EQ(count(S(u"ORDERBUY"), S(u"TYPEPOSITION='long' AND ORDERID='L1'")), 1);
    EXPECT_EQ(linesWithCount(S(u"ОШИБКА API! Отправка повторного запроса")), 0);
    EXPECT_EQ(linesWithCount(S(u"По валютной паре LTC/BTC ордер short переключен в ордер long")), 1);
}

// How O3 traded before the switch's cancel, and what the long then holds and cost.
struct TradedLevelCase
{
    const char* what;
    testsupport::ExchangeDialect dialect;
    const char16_t* birza;
    bool whole;
    double quantity;
    double amount;
};
const TradedLevelCase TradedLevelCases[] = {
    {"EXMO, half filled, the rest cancelled", testsupport::ExchangeDialect::Exmo, u"EXMO", false, 8, 745},
    {"EXMO, filled before the cancel", testsupport::ExchangeDialect::Exmo, u"EXMO", true, 10, 915},
    {"Binance, half filled: the cancel's own answer names it", testsupport::ExchangeDialect::Binance, u"BINANCE",
     false, 8, 745},
    {"Binance, filled before the cancel", testsupport::ExchangeDialect::Binance, u"BINANCE", true, 10, 915},
};

// A ladder buy that traded before the switch cancels it is a filled level: half of O3 (2 of its 4 coins at 85), or the
// whole of it before the cancel reached it (the cancel then refused for an order no longer open). Its coins join the
// long row (6 + 2 or 6 + 4), its cost the row's amount, and the switch is done in the same pass: no "not cancelled"
// box, no cancel and status read again pass after pass.
TEST_F(ShortEnd, ALadderBuyThatTradedBeforeTheSwitchIsAFilledLevelOfTheLong)
{
    for (const TradedLevelCase& c : TradedLevelCases) {
        SCOPED_TRACE(c.what);
        const QString birza = QString::fromUtf16(c.birza);
        if (birza != m_birza)
            useExchange(c.dialect, birza);
        // Each case from the same short: L1, the filled levels F1 and F2, the open O3 and the sell SS.
        shortAfresh(birza);
        sellRow(S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        openAtTheExchange();
        ASSERT_TRUE(m_fake->fill("O3", !c.whole));
        m_fake->clearRequests();
        priceBoard().addRow(Pair);
        m_trash.clear();
        const QString switched = S(u"По валютной паре LTC/BTC ордер short переключен в ордер long");
        const int switchedBefore = linesWithCount(switched);

        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), birza);

        EXPECT_EQ(linesWithCount(switched), switchedBefore + 1) << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(m_ui.calls().filter(S(u"не отменен")).isEmpty()) << m_ui.calls().join(u'\n').toStdString();
        const QString row = S(u"TYPEPOSITION='long' AND ORDERID='L1'");
        EXPECT_DOUBLE_EQ(orderBuy(S(u"QUANTITY"), row).toDouble(), c.quantity);
        EXPECT_DOUBLE_EQ(orderBuy(S(u"ORDERSELLS"), row).toDouble(), c.amount);
        const QStringList placed = sent();
        EXPECT_EQ(placed.size(), 1) << placed.join(u'\n').toStdString();
        if (!placed.isEmpty()) {
            EXPECT_DOUBLE_EQ(placed.first().section(u'|', 3, 3).toDouble(), c.quantity) << placed.first().toStdString();
        }
        // The level's fills are set aside with the others: the trade import never books them as a long buy again.
        EXPECT_TRUE(m_trash.contains(S(u"LTC/BTC|%1|O3").arg(birza))) << m_trash.join(u' ').toStdString();
        EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 0);
    }
}

// A switch over two passes: pass 1 books the traded O3 as a filled level (its row SELL "Да") and waits for O4, whose
// cancel the exchange refuses; pass 2 takes O4's cancel and switches. The long holds every coin the rows hold, O3's
// included, as its cost counts them: never a row short of coins that stand in the account with no sell.
TEST_F(ShortEnd, ASwitchOverTwoPassesLongsEveryLevelItsRowsHold)
{
    for (const TradedLevelCase& c : TradedLevelCases) {
        SCOPED_TRACE(c.what);
        const QString birza = QString::fromUtf16(c.birza);
        if (birza != m_birza)
            useExchange(c.dialect, birza);
        shortAfresh(birza);
        ladder(S(u"O4"), S(u"buy"), S(u"5"), S(u"80"), S(u"400"), S(u"Нет"));
        sellRow(S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        openAtTheExchange({{"SS", "sell", "103.5", "6"}, {"O3", "buy", "85", "4"}, {"O4", "buy", "80", "5"}});
        m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"O4"}; });
        ASSERT_TRUE(m_fake->fill("O3", !c.whole));
        priceBoard().addRow(Pair);
        m_trash.clear();
        const QString row = S(u"TYPEPOSITION='long' AND ORDERID='L1'");

        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), birza);

        EXPECT_EQ(count(S(u"ORDERBUYSHORT"), S(u"ORDERID='O3' AND SELL='Да'")), 1) << "O3 booked as a filled level";
        EXPECT_EQ(fakeStatus("SS"), S(u"open")) << "the sell stays while the switch waits";
        EXPECT_EQ(count(S(u"ORDERBUY"), row), 0);

        // The exchange takes O4's cancel now, and the held refusal goes out again as it does a minute later.
        m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels.clear(); });
        exchanges::beginTradingRun();
        m_fake->clearRequests();
        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), birza);

        EXPECT_EQ(fakeStatus("O4"), S(u"cancelled"));
        EXPECT_DOUBLE_EQ(orderBuy(S(u"QUANTITY"), row).toDouble(), c.quantity) << logLines().join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(orderBuy(S(u"ORDERSELLS"), row).toDouble(), c.amount);
        const QStringList placed = sent();
        ASSERT_EQ(placed.size(), 1) << placed.join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(placed.first().section(u'|', 3, 3).toDouble(), c.quantity) << placed.first().toStdString();
        EXPECT_TRUE(m_trash.contains(S(u"LTC/BTC|%1|O3").arg(birza))) << m_trash.join(u' ').toStdString();
        EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 0);
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    }
}

// A ladder buy whose cancel the exchange refuses keeps its row and the switch waits, the short's sell still standing:
// deleted with the short's rows, the buy would fill with no record, no sell and no stop loss.
TEST_F(ShortEnd, ALadderBuyWhoseCancelIsRefusedKeepsItsRowAndTheSwitchWaits)
{
    sellRow(S(u"Нет"));
    openAtTheExchange();
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"O3"}; });

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ShortDisableActiveLongWithTrailing(Pair, S(u"7"), S(u"EXMO"));
        EXPECT_EQ(fakeStatus("O3"), S(u"open"));
        EXPECT_EQ(fakeStatus("SS"), S(u"open")) << "the sell stays while the switch waits";
        EXPECT_EQ(count(S(u"ORDERBUYSHORT"), S(u"ORDERID in ('O3', 'SS', 'F1', 'F2')")), 4);
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
        EXPECT_EQ(count(S(u"ORDERBUY"), S(u"TYPEPOSITION='long' AND ORDERID='L1'")), 0);
        EXPECT_TRUE(sent().isEmpty()) << sent().join(u'\n').toStdString();
        // One line and one box name the order, not one a pass.
        EXPECT_EQ(linesWithCount(S(u"переключение из short в long отложено: на бирже не отменен ордер O3")), 1);
        EXPECT_EQ(m_ui.calls().filter(S(u"не отменен ордер O3")).size(), 1) << m_ui.calls().join(u'\n').toStdString();
    }
}

} // namespace
