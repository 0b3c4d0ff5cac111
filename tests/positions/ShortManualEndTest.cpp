// Ending the active short of LTC/BTC by hand (EXMO fake exchange, the bot stopped).
// The short "7" came from the long order L1 (1 coin at 100); its ladder: the bought buys F1 (1 coin at 95) and F2
// (2 coins at 90), the open buy O3 (1 coin at 85, open at the exchange). The pair sells at 1 % profit;
// the fee of 0.2 % leaves 0.998 of each bought coin to sell.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include <thread>

#include "RecordingUiBridge.h"

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortManualEnd.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::S;
using namespace shortend;

// Compares texts as UTF-8, so that a failure prints them readably.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())
#define EXPECT_TEXTS(actual, expected)                                                                                 \
    EXPECT_EQ(QStringList(actual).join(u'\n').toStdString(), QStringList(expected).join(u'\n').toStdString())

class ShortManualEnd : public OrderCreateTest
{
protected:
    ShortManualEnd()
    {
        BotRunning = false;
        http::setInstantWaits(true);
        KomissiyaBirza = 0.2;
        ActiveBirzaName.set(S(u"EXMO"));
        setAddTrashOrderHook(&repurchase::AddTrashOrder);
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL='1', STOPLOSS='нет'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='88', SELL='89'"));
        sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
              u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
        priceBoard().addRow(Pair);
        priceBoard().setColour(PriceBoard::rowName(Pair), 0x622839);
        setPairWindowHooks({[this] { m_window << S(u"refresh"); },
                            [this](const QString& pair) { m_window << S(u"forget|") + pair; }, {}});
    }
    ~ShortManualEnd() override
    {
        setPairWindowHooks({});
        setAddTrashOrderHook({});
        setOpenOrdersHooks({});
        priceBoard().clear();
        http::setInstantWaits(false);
        KomissiyaBirza = 0;
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
    }
    void ladder(const QString& id, const QString& quantity, const QString& price, const QString& sell)
    {
        sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
              u"ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('7', '%1', '14.12.2026 11:00:00', '14.12.2026 11:00:05', "
              u"'LTC/BTC', '%2', '%3', '%3', '%4', 'buy', 'EXMO')")
                .arg(id, quantity, price, sell));
    }
    // F1, F2 bought, O3 open at the exchange.
    void fullLadder()
    {
        ladder(S(u"F1"), S(u"1"), S(u"95"), S(u"Да"));
        ladder(S(u"F2"), S(u"2"), S(u"90"), S(u"Да"));
        ladder(S(u"O3"), S(u"1"), S(u"85"), S(u"Нет"));
        openAtExchange("O3");
    }
    // A ladder buy of 1 coin at 85 open at the exchange.
    void openAtExchange(const std::string& id)
    {
        m_fake->edit([&](testsupport::FakeState& state) {
            testsupport::FakeOrder order;
            order.id = id;
            order.pair = "LTC/BTC";
            order.side = "buy";
            order.price = "85";
            order.quantity = "1";
            order.created = state.serverTime - 60;
            state.orders.push_back(order);
        });
    }
    int count(const QString& table, const QString& where = S(u"1=1"))
    {
        return database().scalar(S(u"select count(*) from %1 where %2").arg(table, where)).toInt();
    }
    QString value(const QString& table, const QString& column, const QString& where)
    {
        return database().scalar(S(u"select coalesce(%1, 'NULL') from %2 where %3").arg(column, table, where));
    }
    QStringList trash()
    {
        QStringList ids;
        for (const QString& id : {S(u"F1"), S(u"F2"), S(u"O3"), S(u"L1")})
            if (count(S(u"TRASH_ORDERS"), S(u"ORDERID='%1'").arg(id)) > 0)
                ids << id + u'|' + value(S(u"TRASH_ORDERS"), S(u"ORDER_NOT_ADD"), S(u"ORDERID='%1'").arg(id));
        return ids;
    }
    std::size_t cancels(const std::string& id) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requestsTo("/v1/order_cancel"))
            if (r.body.find("order_id=" + id) != std::string::npos)
                ++n;
        return n;
    }
    QStringList labels() const
    {
        QStringList texts;
        for (const QString& call : ui.calls())
            if (call.startsWith(u"setInitializationWindowText|"))
                texts << call.section(u'|', 1);
        return texts;
    }
    QString lastBox() const
    {
        QString last;
        for (const QString& call : ui.calls())
            if (call.startsWith(u"messageBox|"))
                last = call;
        return last;
    }
    qint64 nameColour() const { return priceBoard().colour(PriceBoard::rowName(Pair)); }

    RecordingUiBridge ui;
    QStringList m_window;
};

TEST_F(ShortManualEnd, CaptionsOfTheWays)
{
    EXPECT_EQ(ManualShortDisableParamCaption(1), S(u"Купленный short преобразовать в long и выставить на продажу"));
    EXPECT_EQ(ManualShortDisableParamCaption(3), S(u"Удалить активный short с валютной пары"));
    EXPECT_EQ(ManualShortDisableParamCaption(0), QString());
    EXPECT_EQ(ManualShortDisableParamCaption(5), QString());
    EXPECT_TRUE(question(Way::ToLong, S(u"0.8")).contains(u"\rв настройке (0.8%)\r\r\nПродолжить?"));
}

// Way 1: the bought ladder orders and the short's own position become long rows, each with its sell at PRICE x
// (1 + PROCENTSELL / 100) booked on it; only the open order is sent to the cancel; the bought ones are set aside.
TEST_F(ShortManualEnd, ToLongHandsEveryBoughtOrderBackForSale)
{
    fullLadder();

    EXPECT_EQ(disableToLong(Pair, S(u"EXMO"), false), End::Done);

    EXPECT_EQ(cancels("O3"), 1u);
    EXPECT_EQ(cancels("F1") + cancels("F2"), 0u);
    EXPECT_TEXTS(sent(), (QStringList{S(u"EXMO|LTC_BTC|sell|0.998|95.950000"), S(u"EXMO|LTC_BTC|sell|1.996|90.900000"),
                                   S(u"EXMO|LTC_BTC|sell|0.998|101.000000")}))
        << logLines().join(u'\n').toStdString();
    const QString rows = S(u"TYPEPOSITION='long' AND TYPEORDER='buy' AND SELL='Да' AND ORDERIDSELL is not null");
    EXPECT_EQ(count(S(u"ORDERBUY"), rows), 3);
    EXPECT_TEXT(value(S(u"ORDERBUY"),
                    S(u"QUANTITY||'|'||PRICE||'|'||PROCENTSELL||'|'||SUMMASELL||'|'||KOMISSIYA||'|'||STOPLOSS||'|'||"
                      u"TRAILINGPRICE||'|'||STARTORDERBUYPRICE||'|'||TYPERECORDS||'|'||DATETIMELOCAL"),
                    S(u"ORDERID='F2'")),
              S(u"2|90|1|90,90000000|0,2|0|0|88|ботом|2026-12-14 11:00:05.0000"));
    EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 0);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    EXPECT_TEXTS(trash(), (QStringList{S(u"F1|FALSE"), S(u"F2|FALSE"), S(u"O3|FALSE")}));
    EXPECT_TEXTS(labels(), (QStringList{S(u"Подождите (отмена ордера 1 из 3) ..."), S(u"Подождите (отмена ордера 2 из 3) ..."),
                                     S(u"Подождите (отмена ордера 3 из 3) ..."),
                                     S(u"Подождите (создание ордера sell 1 из 2) ..."),
                                     S(u"Подождите (создание ордера sell 2 из 2) ..."),
                                     S(u"Подождите (обновление баланса) ...")}));
    EXPECT_EQ(ui.count(S(u"showInitializationWindow|Отмена активного short|10")), 1);
    EXPECT_EQ(ui.count(S(u"freeInitializationWindow")), 1);
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Активный short удален"));
    EXPECT_EQ(m_window, (QStringList{S(u"forget|LTC/BTC"), S(u"refresh")}));
    EXPECT_EQ(nameColour(), 0);
    EXPECT_EQ(linesWith(S(u"Ручное обновление! Отмена short, выбран параметр \"Купленный short преобразовать в long и "
                          u"выставить на продажу\" валютная пара LTC/BTC"))
                  .size(),
              1u);
    EXPECT_EQ(linesWith(S(u"Ручное обновление! В БД добавлен ордер на покупку F1 (1 LTC по цене 95 BTC на сумму 95 BTC "
                          u"по позиции long)"))
                  .size(),
              1u);
    EXPECT_FALSE(SellBoughtOrder);
}

// A short without ladder orders goes straight to the books of its way.
TEST_F(ShortManualEnd, AShortWithoutLadderOrdersGoesStraightToItsBooks)
{
    EXPECT_EQ(disableToLong(Pair, S(u"EXMO"), false), End::Done);
    EXPECT_TEXTS(sent(), QStringList{S(u"EXMO|LTC_BTC|sell|0.998|101.000000")});
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    EXPECT_EQ(labels().first(), S(u"Подождите (обновление баланса) ..."));

    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
          u"BIRZA) values ('8', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
    EXPECT_EQ(disableCancelAll(Pair, S(u"EXMO"), false), End::Done);
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 0u);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    EXPECT_TEXTS(trash(), QStringList{S(u"L1|TRUE")});
}

// Way 2 cancels the open order, sets the bought ones aside and keeps nothing in the books.
TEST_F(ShortManualEnd, CancelAllKeepsNothing)
{
    fullLadder();
    EXPECT_EQ(disableCancelAll(Pair, S(u"EXMO"), false), End::Done);
    EXPECT_EQ(cancels("O3"), 1u);
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 1u);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 0);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    EXPECT_EQ(count(S(u"ORDERBUY")), 0);
    EXPECT_TEXTS(trash(), (QStringList{S(u"F1|FALSE"), S(u"F2|FALSE"), S(u"O3|FALSE"), S(u"L1|TRUE")}));
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Активный short удален"));
}

// A cancel the exchange refused or whose resends gave up is never counted as done: the way takes its error end,
// which with the check box ticked deletes the short and reports success, and otherwise keeps it.
TEST_F(ShortManualEnd, AnUnconfirmedCancelTakesTheErrorEnd)
{
    const struct Case
    {
        const char* what;
        bool refused; // the exchange's refusal, else ten failed requests
        bool deleteOnError;
        Way way;
    } cases[] = {
        {"refused, ticked, to long", true, true, Way::ToLong},
        {"refused, not ticked, to long", true, false, Way::ToLong},
        {"given up, not ticked, cancel all", false, false, Way::CancelAll},
        {"given up, ticked, cancel all", false, true, Way::CancelAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT"));
        sql(S(u"delete from TRASH_ORDERS"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        fullLadder();
        ui.clear();
        m_window.clear();
        priceBoard().setColour(PriceBoard::rowName(Pair), 0x622839);
        if (c.refused)
            m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"O3"}; });
        else
            m_fake->failNext("/v1/order_cancel", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});

        const QString deleteLine = S(u"Ручное обновление! В окне отмены установлен параметр \"Удалить активный short в "
                                     u"случае ошибки\", удалем активный short валютной пары LTC/BTC");
        const std::size_t deleteLines = linesWith(deleteLine).size();
        const End end = c.way == Way::ToLong ? disableToLong(Pair, S(u"EXMO"), c.deleteOnError)
                                             : disableCancelAll(Pair, S(u"EXMO"), c.deleteOnError);
        m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels.clear(); });

        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(count(S(u"ORDERBUY")), 0);
        EXPECT_EQ(ui.count(S(u"freeInitializationWindow")), 1);
        EXPECT_TRUE(m_window.contains(S(u"refresh")));
        if (c.deleteOnError) {
            EXPECT_EQ(end, End::Done);
            EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
            EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Активный short удален"));
            EXPECT_EQ(nameColour(), 0);
            EXPECT_EQ(linesWith(deleteLine).size(), deleteLines + 1);
            sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
                  u"ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
        } else {
            EXPECT_EQ(end, End::Failed);
            EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
            EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 3);
            EXPECT_TRUE(lastBox().startsWith(u"messageBox|Ошибка|ОШИБКА! Активный short валютной пары LTC/BTC не удален"))
                << lastBox().toStdString();
            EXPECT_EQ(nameColour(), 0x622839);
            EXPECT_FALSE(m_window.contains(S(u"forget|LTC/BTC")));
        }
    }
}

// The cancels come first: a refused one ends the way before any bought row is set aside, and a buy cancelled before
// it leaves the ladder at once while the refused one stays in it, open.
TEST_F(ShortManualEnd, BoughtRowsAreSetAsideOnlyOnceEveryCancelIsConfirmed)
{
    for (const Way way : {Way::ToLong, Way::CancelAll}) {
        SCOPED_TRACE(way == Way::ToLong ? "to long" : "cancel all");
        exchanges::beginTradingRun(); // no refusal held from the way before
        sql(S(u"delete from ORDERBUYSHORT"));
        sql(S(u"delete from TRASH_ORDERS"));
        // F1 bought, O4 open (cancelled), O3 open (refused), in this order.
        ladder(S(u"F1"), S(u"1"), S(u"95"), S(u"Да"));
        ladder(S(u"O4"), S(u"1"), S(u"80"), S(u"Нет"));
        ladder(S(u"O3"), S(u"1"), S(u"85"), S(u"Нет"));
        m_fake->edit([](testsupport::FakeState& state) {
            state.orders.clear();
            state.refusedCancels = {"O3"};
        });
        openAtExchange("O4");
        openAtExchange("O3");
        m_fake->clearRequests();

        const End end = way == Way::ToLong ? disableToLong(Pair, S(u"EXMO"), false)
                                           : disableCancelAll(Pair, S(u"EXMO"), false);

        EXPECT_EQ(end, End::Failed);
        // The ladder is read in the table's own order, which after deletes need not be the order of insertion:
        // O4 is cancelled only when it comes before the refused O3, and then it alone leaves the ladder.
        const bool o4Cancelled = cancels("O4") == 1u;
        EXPECT_LE(cancels("O4"), 1u);
        EXPECT_EQ(cancels("O3"), 1u);
        EXPECT_EQ(count(S(u"TRASH_ORDERS"), S(u"ORDERID='F1'")), 0) << "the bought row is not set aside";
        EXPECT_EQ(count(S(u"TRASH_ORDERS"), S(u"ORDERID='O3'")), 0);
        EXPECT_EQ(column(S(u"select ORDERID || '|' || SELL from ORDERBUYSHORT order by ORDERID")),
                  o4Cancelled ? (QStringList{S(u"F1|Да"), S(u"O3|Нет")})
                              : (QStringList{S(u"F1|Да"), S(u"O3|Нет"), S(u"O4|Нет")}));
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
        EXPECT_TRUE(sent().isEmpty());
    }
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels.clear(); });
}

// GetIdShort reads "0" when it finds no short: neither way cancels, books or deletes anything for it.
TEST_F(ShortManualEnd, AShortWhoseIdReadsZeroIsNotEnded)
{
    sql(S(u"update ORDERSSHORTCURRENT set IDSHORT='0'"));
    fullLadder();
    sql(S(u"update ORDERBUYSHORT set IDSHORT='0'"));
    for (const Way way : {Way::ToLong, Way::CancelAll}) {
        SCOPED_TRACE(way == Way::ToLong ? "to long" : "cancel all");
        ui.clear();

        const End end = way == Way::ToLong ? disableToLong(Pair, S(u"EXMO"), true)
                                           : disableCancelAll(Pair, S(u"EXMO"), true);

        EXPECT_EQ(end, End::Stayed);
        EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|ОШИБКА! Не удалось найти ShortID валютной пары LTC/BTC"));
        EXPECT_EQ(ui.count(S(u"showInitializationWindow")), 0);
        EXPECT_TRUE(m_fake->requestsTo("/v1/order_cancel").empty());
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 3);
        EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 1);
        EXPECT_TRUE(trash().isEmpty());
    }
}

// A sell refused ten times leaves its row unsold, and the way goes on with the next row.
TEST_F(ShortManualEnd, APlacementFailingTenTimesLeavesItsRowUnsold)
{
    ladder(S(u"F1"), S(u"1"), S(u"95"), S(u"Да"));
    m_fake->failNext("/v1/order_create", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});

    EXPECT_EQ(disableToLong(Pair, S(u"EXMO"), false), End::Done);

    EXPECT_EQ(value(S(u"ORDERBUY"), S(u"SELL||'|'||coalesce(ORDERIDSELL, 'NULL')"), S(u"ORDERID='F1'")),
              S(u"Нет|NULL"));
    EXPECT_EQ(value(S(u"ORDERBUY"), S(u"SELL"), S(u"ORDERID='L1'")), S(u"Да"));
    const QStringList placed = sent();
    EXPECT_EQ(placed.count(S(u"EXMO|LTC_BTC|sell|0.998|95.950000")), 10);
    EXPECT_EQ(placed.last(), S(u"EXMO|LTC_BTC|sell|0.998|101.000000"));
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
}

// Another thread's failed request after a sell was placed must not send that sell again.
TEST_F(ShortManualEnd, AnotherThreadsFailureDoesNotResendAPlacedSell)
{
    OpenOrdersHooks hooks = openOrdersHooks();
    hooks.loadOpenOrdersGrid = [](const QString&) {
        std::thread([] {
            RequestErrorText.set(S(u"502 Bad Gateway"));
            RequestError = true;
        }).join();
    };
    setOpenOrdersHooks(hooks);

    EXPECT_EQ(disableToLong(Pair, S(u"EXMO"), false), End::Done);
    RequestError = false;

    EXPECT_TEXTS(sent(), QStringList{S(u"EXMO|LTC_BTC|sell|0.998|101.000000")});
    EXPECT_EQ(linesWith(S(u"ОШИБКА API! Отправка повторного запроса")).size(), 0u);
}

TEST_F(ShortManualEnd, DeleteOnlyLeavesTheLadderAndTheExchangeAlone)
{
    fullLadder();
    EXPECT_EQ(disableOnly(Pair, S(u"EXMO")), End::Done);
    EXPECT_EQ(m_fake->requestsTo("/v1/order_cancel").size(), 0u);
    EXPECT_EQ(count(S(u"ORDERSSHORTCURRENT")), 0);
    EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 3);
    EXPECT_TEXTS(trash(), QStringList{S(u"L1|TRUE")});
    EXPECT_EQ(m_window, (QStringList{S(u"forget|LTC/BTC"), S(u"refresh")}));
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Активный short удален"));
    EXPECT_EQ(nameColour(), 0);

    // Again: no short any more.
    ui.clear();
    m_window.clear();
    EXPECT_EQ(disableOnly(Pair, S(u"EXMO")), End::Stayed);
    EXPECT_EQ(ui.calls(), (QStringList{S(u"restoreCursor"),
                                       S(u"messageBox|Ошибка|ОШИБКА! Не удалось найти ShortID валютной пары LTC/BTC")}));
    EXPECT_EQ(count(S(u"ORDERBUYSHORT")), 3);
    EXPECT_TRUE(m_window.isEmpty());
}

} // namespace
