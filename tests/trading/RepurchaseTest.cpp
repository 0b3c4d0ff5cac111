// The follow-up of hanging buy orders against the fake exchange of EXMO and a real database: the hold time, the
// order-book band, an order no longer waiting, refused and failing cancels, the fixed limit, the used-up deposit,
// the rows of the order grid that are not the pair's buys, and the partial-fill walk with its failed delete.

#include "OrderCreateFixture.h"

#include "FakeBuyOrders.h"

#include <core/Clock.h>
#include <core/DateTimeText.h>

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/LogViews.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/Repurchase.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::FakeFault;
using testsupport::S;

const QString Now = QStringLiteral("18.02.2021 15:51:58");

QString minutesBefore(int minutes)
{
    const core::DateTime now = *core::parseDateTime(Now.toStdString());
    return QString::fromStdString(
        core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(now) - qint64(minutes) * 60000)));
}

class Repurchase : public OrderCreateTest
{
protected:
    Repurchase()
    {
        installRepurchase();
        setOrderBuyPartsHook([this](const QString& pair, const QString&) { m_followUps << pair; });
        TimeBirza.set(Now);
        ValPairProcentBuy.set(S(u"1"));
        ValPairHoldOrderBuy = 0;
        ValPairHoldOrderSell = 0;
        ValPairDepo.set(S(u"1000"));
        ValPairDepoProcent.set(S(u"0"));
        ValPairDepoProcentFiks.set(S(u"0"));
        ValPairMaxOrderBuy = 5;
        ValPairTypeStrategy.set(S(u"агрессивная"));
        HomeForm.SG.setRows({});
        // The reference prices of the strategy are then the current ones.
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', TIMEPRICE = '0'"));
    }
    ~Repurchase() override
    {
        setOrderBuyPartsHook({});
        setAddTrashOrderHook({});
        setOrderBookingHooks({});
        setCheckDepoOrdersBuyHook({});
        HomeForm.SG.setRows({});
        HomeForm.MarketSellEnabled = false;
        TimeBirza.set({});
        ValPairHoldOrderBuy = 0;
        ValPairMaxOrderBuy = 0;
        CountOrderBuyOpen = 0;
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
    }

    // An open buy of the bot: on the fake, its bought row, and its grid row placed at `placed`.
    void openBuy(const std::string& id, const QString& placed, const QString& startPrice = S(u"100"))
    {
        testsupport::addFakeBuy(*m_fake, id, "99.00000000", "1.00000000");
        const QString orderId = QString::fromStdString(id);
        sql(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, SELL, "
              u"TYPERECORDS, TYPEPOSITION, BIRZA, STARTORDERBUYPRICE, DATETIMELOCAL) values ('%1', '%2', 'LTC/BTC', "
              u"'1', '99', 'buy', '99', 'Нет', 'ботом', 'long', '%4', '%3', '%2')")
                .arg(orderId, placed, startPrice, m_birza));
        gridRow({orderId, placed, S(u"LTC_BTC"), S(u"buy"), S(u"99"), S(u"1"), S(u"99")});
    }
    void gridRow(const QStringList& cells)
    {
        QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
        OpenOrdersWorkTable::Row row;
        for (int i = 0; i < cells.size(); ++i)
            row[i] = cells[i];
        rows.append(row);
        HomeForm.SG.setRows(rows);
    }
    // EXMO's buy 301 of 1 LTC at 99, placed 31 minutes ago past a hold of 30, with 0.4 of it traded.
    void heldBuyTradedInPart()
    {
        ValPairHoldOrderBuy = 30;
        currentBuyPrice(S(u"100"));
        openBuy("301", minutesBefore(31));
        m_fake->edit([](testsupport::FakeState& s) {
            testsupport::FakeOrder& order = s.orders.back();
            order.status = "partly";
            order.executed = "0.40000000";
            order.fills.push_back({"9301", "99.00000000", "0.40000000", "0", s.serverTime - 120});
        });
    }
    QString fakeStatus(const std::string& id) const { return testsupport::fakeStatus(*m_fake, id); }
    QStringList boughtIds() { return column(S(u"select ORDERID from ORDERBUY order by ORDERID")); }
    QStringList buysSent() const { return sent().filter(S(u"|buy|")); }
    void currentBuyPrice(const QString& price) { sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '%1'").arg(price)); }
    void run() { RePurchaseAndCencellOrders(Pair, m_birza); }
    // A case of a table starts with no booked buy, no grid row and no order at the exchange.
    void startCase()
    {
        HomeForm.SG.setRows({});
        sql(S(u"delete from ORDERBUY"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
    }
    // Binance in place of EXMO: its order state tells an open order from a cancelled one.
    void binance()
    {
        switchExchange(testsupport::ExchangeDialect::Binance);
        m_birza = S(u"BINANCE");
        pairRows(m_birza);
        sql(S(u"update VALUTNAYAPARA set TYPESTRATEGY = 'агрессивная', TIMEPRICE = '0'"));
    }

    // A bought row of the bot booked long ago, its order on the fake with this status: the partial-fill walk's.
    void boughtLongAgo(const std::string& id, const std::string& status, const std::string& executed)
    {
        testsupport::addFakeBuy(*m_fake, id, "99.00000000", "1.00000000", status, executed);
        sql(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, "
              u"SUMMASELL, SELL, TYPERECORDS, TYPEPOSITION, BIRZA, DATETIMELOCAL) values ('%1', '01.01.2021 0:00:00', "
              u"'LTC/BTC', '1', '99', 'buy', '99', '101.5', 'Нет', 'ботом', 'long', '%2', '01.01.2021 0:00:00')")
                .arg(QString::fromStdString(id), m_birza));
    }

    // The rows of one partial-fill walk, afresh: the price-list order whose cancel leads to the walk and a bought row
    // booked long ago (ids from `id` on). Their ids, in that order.
    std::pair<std::string, std::string> walkRows(int& id, const std::string& status, const std::string& executed)
    {
        HomeForm.SG.setRows({});
        sql(S(u"delete from ORDERBUY"));
        m_fake->clearRequests();
        const std::string moved = std::to_string(++id);
        const std::string bought = std::to_string(++id);
        openBuy(moved, minutesBefore(1));
        boughtLongAgo(bought, status, executed);
        return {moved, bought};
    }

    QStringList m_followUps;
    QString m_birza = S(u"EXMO");
};

TEST_F(Repurchase, HoldTimeCancelsOnlyOrdersOlderThanItAndBuysAgain)
{
    ValPairHoldOrderBuy = 30;
    openBuy("301", minutesBefore(31));
    openBuy("302", minutesBefore(30));

    run();

    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_EQ(fakeStatus("302"), S(u"open"));
    EXPECT_FALSE(boughtIds().contains(S(u"301")));
    EXPECT_TRUE(boughtIds().contains(S(u"302")));
    EXPECT_EQ(linesWith(S(u"Ордер на покупку 301")).size(), 1);
    EXPECT_TRUE(linesWith(S(u"Ордер на покупку 301")).value(0).endsWith(S(u" отменен, прошло более 30 мин")));
    EXPECT_EQ(buysSent().size(), 1) << sent().join(u'\n').toStdString();
    EXPECT_EQ(CountOrderBuyOpen.load(), 3) << "two counted in the grid, one placed";
}

TEST_F(Repurchase, HoldTimeBuysNothingWithTheDepositUsedUp)
{
    ValPairHoldOrderBuy = 30;
    sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '1000'"));
    openBuy("301", minutesBefore(45));

    run();

    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_TRUE(boughtIds().isEmpty());
    EXPECT_TRUE(buysSent().isEmpty()) << sent().join(u'\n').toStdString();
}

// A buy whose hold ran out, its row waiting for its coins with SELL "Нет" or never written: the cancel takes the row,
// and the one new buy takes its place, never a second beside it.
TEST_F(Repurchase, HoldTimeCancelTakesTheWaitingRowWhateverItsSellReads)
{
    ValPairHoldOrderBuy = 30;
    for (const bool exmo : {true, false}) {
        if (!exmo)
            binance();
        for (const char* sell : {"'Нет'", "null"}) {
            SCOPED_TRACE(m_birza.toStdString() + " SELL " + sell);
            startCase();
            sql(S(u"update VALUTNAYAPARA set DEPOREALISED = '0'"));
            openBuy("301", minutesBefore(31));
            sql(S(u"update ORDERBUY set SELL = %1 where ORDERID = '301'").arg(QString::fromUtf8(sell)));
            m_fake->clearRequests();

            run();

            EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
            EXPECT_FALSE(boughtIds().contains(S(u"301"))) << boughtIds().join(u' ').toStdString();
            EXPECT_EQ(buysSent().size(), 1) << sent().join(u'\n').toStdString();
            EXPECT_EQ(boughtIds().size(), 1) << boughtIds().join(u' ').toStdString();
        }
    }
}

// EXMO: a buy whose hold ran out with 40 % traded. The cancel leaves that part on its row with its sell, and the new
// buy takes only the rest of the deposit: never the whole deposit again beside the part.
TEST_F(Repurchase, HoldTimeKeepsTheTradedPartOfAnExmoBuyAndBuysOnlyTheRest)
{
    heldBuyTradedInPart();

    run();

    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_EQ(column(S(u"select QUANTITY || '|' || SELL from ORDERBUY where ORDERID = '301'")),
              QStringList{S(u"0.4|Да")});
    const QStringList sells = sent().filter(S(u"|sell|"));
    ASSERT_EQ(sells.size(), 1) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(sells[0].startsWith(S(u"EXMO|LTC_BTC|sell|0.400|"))) << sells[0].toStdString();
    EXPECT_EQ(linesWith(S(u" отменен, прошло более 30 мин")).size(), 1);
    // One new buy, for what the part left of the deposit: (1000 - 0.4 * 99) / 99, not 1000 / 99.
    ASSERT_EQ(buysSent().size(), 1) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(buysSent()[0].startsWith(S(u"EXMO|LTC_BTC|buy|9.698|"))) << buysSent()[0].toStdString();
}

// The same buy with its trades unreadable (502 on every try) after the cancel: what it bought is unknown, so its row
// stays and nothing is bought in this pass, never the whole deposit beside a part with no row. The next pass, the
// order gone from the list, reads the trades again and sells the part.
TEST_F(Repurchase, HoldTimeWithUnreadableExmoTradesKeepsTheRowAndSellsThePartNextPass)
{
    http::setInstantWaits(true);
    conf(conf::section::core, conf::key::AutoSellOldOrdersHistory, u"true");
    heldBuyTradedInPart();
    m_fake->failNext("/v1/order_trades", CountRepeatAPI, {FakeFault::Kind::Status, 502, "bad", {}});
    const QString rows = S(u"select QUANTITY || '|' || SELL from ORDERBUY where ORDERID = '301'");

    run();

    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_EQ(m_fake->requestsTo("/v1/order_trades").size(), std::size_t(CountRepeatAPI));
    EXPECT_EQ(column(rows), QStringList{S(u"1|Нет")});
    EXPECT_TRUE(buysSent().isEmpty()) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(sent().filter(S(u"|sell|")).isEmpty()) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(linesWith(S(u" отменен, прошло более 30 мин")).isEmpty());

    // The next pass: the exchange's list no longer holds the order, and the follow-up runs as the step runs it.
    HomeForm.SG.setRows({});
    setOrderBuyPartsHook({});
    run();
    setOrderBuyPartsHook([this](const QString& pair, const QString&) { m_followUps << pair; });
    http::setInstantWaits(false);

    // The part's coins are held by a row with its sell, sold once; nothing is bought beside them.
    const QStringList sold = column(S(u"select QUANTITY from ORDERBUY where ORDERID = '301' AND SELL = 'Да'"));
    ASSERT_EQ(sold.size(), 1) << column(rows).join(u' ').toStdString() << logLines().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(sold[0].toDouble(), 0.4);
    const QStringList sells = sent().filter(S(u"|sell|"));
    ASSERT_EQ(sells.size(), 1) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(sells[0].startsWith(S(u"EXMO|LTC_BTC|sell|0.400|"))) << sells[0].toStdString();
    EXPECT_TRUE(buysSent().isEmpty()) << sent().join(u'\n').toStdString();
}

TEST_F(Repurchase, GridRowsOfOtherPairsSellsAndEmptyCellsAreIgnored)
{
    ValPairHoldOrderBuy = 30;
    const QString old = minutesBefore(90);
    openBuy("301", minutesBefore(5));
    gridRow({S(u"401"), old, S(u"ETH_BTC"), S(u"buy"), S(u"1"), S(u"1"), S(u"1")});
    gridRow({S(u"402"), old, S(u"LTC_BTC"), S(u"sell"), S(u"1"), S(u"1"), S(u"1")});
    gridRow({S(u"403"), old, S(u"LTC_BTC"), S(u"buy"), S(u"1"), S(u"1"), QString()});

    run();

    EXPECT_EQ(CountOrderBuyOpen.load(), 1);
    EXPECT_EQ(fakeStatus("301"), S(u"open"));
    EXPECT_TRUE(sent().isEmpty());
    // Only the pair's own order was ever asked about (its cancel would have named it).
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        EXPECT_EQ(r.path.find("order_cancel"), std::string::npos);
}

TEST_F(Repurchase, OrderBookBandDecidesAtEightDecimals)
{
    ValPairTypeStrategy.set(S(u"памп")); // no new buy, so that only the cancel shows
    const struct Case
    {
        const char16_t* start;
        const char16_t* current;
        bool stakan;
        const char16_t* percent;
        bool cancelled;
    } cases[] = {
        {u"100", u"100.00000001", false, u"0", true},
        {u"100", u"100", false, u"0", false},
        {u"100", u"99.5", true, u"1", false},
        {u"100", u"100.99", true, u"1", false},
        {u"100", u"101", true, u"1", true},
        {u"100", u"99", true, u"1", true},
        // 7.77 - 7.77 * 3 / 100 is 7.5369 only to eight decimals.
        {u"7.77", u"7.5369", true, u"3", true},
        {u"7.77", u"7.537", true, u"3", false},
    };
    int id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.start).toStdString() + " at " + S(c.current).toStdString());
        const std::string orderId = std::to_string(++id);
        HomeForm.SG.setRows({});
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"update VALUTNAYAPARA set STAKANCHANGEPRICEMIN = '%1', STAKANCHANGEPRICEMINPROCENT = '%2'")
                .arg(c.stakan ? S(u"да") : S(u"нет"), S(c.percent)));
        currentBuyPrice(S(c.current));
        openBuy(orderId, minutesBefore(1), S(c.start));

        run();

        EXPECT_EQ(fakeStatus(orderId), c.cancelled ? S(u"cancelled") : S(u"open"));
        EXPECT_EQ(boughtIds().isEmpty(), c.cancelled);
    }
}

TEST_F(Repurchase, OrderNoLongerWaitingRunsTheFollowUpAndEndsTheCall)
{
    currentBuyPrice(S(u"120"));
    openBuy("301", minutesBefore(1));
    openBuy("302", minutesBefore(1));
    m_fake->edit([](testsupport::FakeState& state) {
        state.orders[0].status = "filled";
        state.orders[0].executed = "1.00000000";
        state.orders[0].fills.push_back({"7001", "99.00000000", "1.00000000"});
    });
    m_followUps.clear();

    run();

    EXPECT_EQ(fakeStatus("302"), S(u"open")) << "the call ended before the second order";
    EXPECT_EQ(boughtIds(), (QStringList{S(u"301"), S(u"302")}));
    EXPECT_EQ(m_followUps, (QStringList{Pair, Pair})) << "the refresh's and the order's";
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(Repurchase, UnconfirmedCancelKeepsTheRowAndBuysNothing)
{
    const struct Case
    {
        const char* what;
        bool refused;
        int failures;
    } cases[] = {{"refused, still open", true, 0}, {"ten failed tries", false, 10}};
    binance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        currentBuyPrice(S(u"120"));
        openBuy("301", minutesBefore(1));
        if (c.refused)
            m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"301"}; });
        if (c.failures > 0)
            m_fake->failNextOf("DELETE", "/api/v3/order", c.failures, {FakeFault::Kind::Status, 502, "bad", {}});
        m_fake->clearRequests();
        CountErrorAPI = 0;

        run();

        EXPECT_EQ(fakeStatus("301"), S(u"open"));
        EXPECT_EQ(boughtIds(), QStringList{S(u"301")});
        EXPECT_TRUE(linesWith(S(u"был отменен из-за изменения цены в стакане")).isEmpty());
        EXPECT_TRUE(buysSent().isEmpty()) << sent().join(u'\n').toStdString();
        EXPECT_EQ(CountOrderBuyOpen.load(), 1);
    }
}

// A refused re-price cancel wrote "ОШИБКА! не удается отменить ордер … Market is closed." at every pass (42 times in
// 3 min) while one cancel a minute went out: told when it is refused, not again while the refusal stays the same.
TEST_F(Repurchase, ARefusedCancelIsToldOnceWhileItsRefusalStays)
{
    binance();
    startCase();
    currentBuyPrice(S(u"120"));
    openBuy("301", minutesBefore(1));
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"301"}; });
    m_fake->clearRequests();
    // The clock set where it stands, so that the day log stays today's.
    core::clock::setUtcForTest(core::clock::utcMsecs());
    const qsizetype before = logLines().size();
    // Passes at 0, 25, 50 and 75 s: the cancel goes out at the first and again after its minute.
    for (int pass = 0; pass < 4; ++pass) {
        run();
        core::clock::advanceForTest(25'000);
    }
    const QStringList lines = logLines().mid(before);
    core::clock::resetForTest();
    int cancels = 0;
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        cancels += m_fake->kindOf(r) == testsupport::RequestKind::Cancel;
    EXPECT_EQ(cancels, 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(S(u"не удается отменить ордер 301")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(fakeStatus("301"), S(u"open"));
}

// SIGTERM while the cancel of a hanging buy is on its way: the end cut it, so no line says it failed; the order and
// its row stay for the next start.
TEST_F(Repurchase, ACancelTheEndCutsWritesNoFailureAndKeepsTheRow)
{
    const struct Case
    {
        const char* what;
        int holdMinutes;
        int placedMinutesAgo;
        const char* buyPrice;
    } cases[] = {{"held past its time", 30, 31, "100"}, {"the price moved away", 0, 1, "120"}};
    binance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        ValPairHoldOrderBuy = c.holdMinutes;
        currentBuyPrice(QString::fromLatin1(c.buyPrice));
        openBuy("301", minutesBefore(c.placedMinutesAgo));
        m_fake->clearRequests();
        const qsizetype before = logLines().size();

        ExitRequested = true;
        run();
        ExitRequested = false;

        EXPECT_EQ(fakeStatus("301"), S(u"open"));
        EXPECT_EQ(boughtIds(), QStringList{S(u"301")});
        EXPECT_TRUE(logLines().mid(before).filter(S(u"ОШИБКА")).isEmpty())
            << logLines().mid(before).join(u'\n').toStdString();
        EXPECT_TRUE(buysSent().isEmpty()) << sent().join(u'\n').toStdString();
    }
}

TEST_F(Repurchase, FixedLimitReachedWritesItsLineToTheFileOnly)
{
    conf(conf::section::log, conf::key::LogLimitFiksDepo, u"false");
    ValPairDepo.set(S(u"100"));
    sql(S(u"update VALUTNAYAPARA set DEPO = '100', DEPOREALISED = '100'"));
    LogViewLines.set(QStringList{});
    LogViewOn = true;
    currentBuyPrice(S(u"120"));
    openBuy("301", minutesBefore(1));

    run();

    const QString line = S(u"По валютной паре LTC/BTC сумма в ордерах 100.00000000 BTC ограничение по фикс депо 100 BTC. "
                           u"Пропуск пары");
    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_EQ(linesWith(line).size(), 1);
    const std::optional<QStringList> view = LogViewLines.get();
    ASSERT_TRUE(view.has_value());
    EXPECT_TRUE(view->filter(S(u"Пропуск пары")).isEmpty());
    EXPECT_TRUE(LogViewOn.load());
    EXPECT_TRUE(buysSent().isEmpty());
    LogViewLines.set(std::nullopt);
    LogViewOn = false;
}

TEST_F(Repurchase, OrderBookCancelBuysAgainByTheStrategy)
{
    currentBuyPrice(S(u"120"));
    openBuy("301", minutesBefore(1));

    run();

    EXPECT_EQ(fakeStatus("301"), S(u"cancelled"));
    EXPECT_EQ(linesWith(S(u"Ордер на покупку 301")).size(), 1);
    EXPECT_EQ(buysSent().size(), 1) << sent().join(u'\n').toStdString();
}

TEST_F(Repurchase, PartialFillWalkSellsAFullFillAndCutsAPartOne)
{
    const struct Case
    {
        const char* what;
        const char* status;
        const char* executed;
        bool sold;
    } cases[] = {{"filled in full", "filled", "1.00000000", true}, {"filled in part", "partly", "0.50000000", false}};
    binance();
    ValPairTypeStrategy.set(S(u"памп"));
    currentBuyPrice(S(u"120"));
    int id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [moved, bought] = walkRows(id, c.status, c.executed);
        m_followUps.clear();

        run();

        EXPECT_EQ(fakeStatus(moved), S(u"cancelled"));
        const QString boughtId = QString::fromStdString(bought);
        const QStringList cut = linesWith(S(u"Ордер на покупку ") + boughtId + S(u" "));
        if (c.sold) {
            EXPECT_EQ(sent().filter(S(u"|sell|")).size(), 1) << sent().join(u'\n').toStdString();
            EXPECT_EQ(linesWith(S(u"Создан ордер на продажу ранее купленного ордера ")).size(), 1);
            // The sell closes the bought row instead of booking one of its own.
            EXPECT_EQ(column(S(u"select count(*) from ORDERBUY where ORDERID = '%1' and ORDERIDSELL is not null")
                                 .arg(boughtId)),
                      QStringList{S(u"1")});
            EXPECT_TRUE(cut.isEmpty());
        } else {
            EXPECT_TRUE(sent().filter(S(u"|sell|")).isEmpty());
            EXPECT_EQ(fakeStatus(bought), S(u"cancelled"));
            ASSERT_EQ(cut.size(), 1);
            EXPECT_TRUE(cut[0].endsWith(S(u" был отменен из-за частичной покупки ордера"))) << cut[0].toStdString();
            EXPECT_FALSE(boughtIds().contains(boughtId));
            EXPECT_EQ(m_followUps.size(), 3) << "the refresh's, the limit's and the cut row's";
        }
    }
}

// EXMO's totals of one trade agree with the order's: its trades' quantities tell the part, and the walk sells that part
// alone, whether the rest was still open (cancelled now) or already cancelled.
TEST_F(Repurchase, PartialFillWalkSellsOnlyTheTradedPartOfAnExmoBuy)
{
    ValPairTypeStrategy.set(S(u"памп"));
    currentBuyPrice(S(u"120"));
    int id = 400;
    for (const char* status : {"partly", "cancelled"}) {
        SCOPED_TRACE(status);
        const std::string bought = walkRows(id, status, "0.5").second;
        m_fake->edit([](testsupport::FakeState& s) {
            s.orders.back().fills.push_back({"9" + s.orders.back().id, "98", "0.5", "0", s.serverTime - 7200});
        });

        run();

        const QString boughtId = QString::fromStdString(bought);
        EXPECT_EQ(fakeStatus(bought), S(u"cancelled"));
        const QStringList sells = sent().filter(S(u"|sell|"));
        ASSERT_EQ(sells.size(), 1) << sent().join(u'\n').toStdString();
        EXPECT_TRUE(sells[0].startsWith(S(u"EXMO|LTC_BTC|sell|0.500|"))) << sells[0].toStdString();
        EXPECT_EQ(column(S(u"select QUANTITY || '|' || PRICE || '|' || ORDERSELLS || '|' || SELL from ORDERBUY where "
                           u"ORDERID = '%1'")
                             .arg(boughtId)),
                  QStringList{S(u"0.5|98|49.00000000|Да")});
    }
}

TEST_F(Repurchase, PartialFillWalksFailedDeleteEndsThePassWithItsLines)
{
    binance();
    ValPairTypeStrategy.set(S(u"памп"));
    currentBuyPrice(S(u"120"));
    openBuy("301", minutesBefore(1));
    boughtLongAgo("302", "partly", "0.50000000");
    testsupport::refuseRows(database(), S(u"delete"), S(u"ORDERBUY"), S(u"old.ORDERID = '302'"));
    m_followUps.clear();
    const qsizetype before = logLines().size();

    run();

    EXPECT_EQ(fakeStatus("302"), S(u"cancelled"));
    EXPECT_EQ(boughtIds(), QStringList{S(u"302")});
    const QStringList lines = logLines().mid(before);
    const QString own = S(u"ОШИБКА! Не удалось отменить ордер на покупку(частичная продажа ордера) 302");
    const qsizetype at = lines.indexOf(own);
    ASSERT_GE(at, 1) << lines.join(u'\n').toStdString();
    // The detail line, without the summary, then the walk's own line; the pass ends there.
    testsupport::expectFailureLines(lines.mid(at - 1),
                                    {tradingtest::detailLine({}, S(u"процедура: RePurchaseAndCencellOrders")), own});
    EXPECT_FALSE(lines.contains(tradingtest::summaryLine({})));
    EXPECT_TRUE(linesWith(S(u"был отменен из-за частичной покупки ордера")).isEmpty());
    EXPECT_EQ(m_followUps.size(), 2) << "the refresh's and the limit's, not the cut row's";
}

TEST(RepurchaseFilledTest, EachExchangesStateDecidesAndKunaNever)
{
    const struct Case
    {
        const char16_t* birza;
        const char16_t* answer;
        bool filled;
    } cases[] = {
        {u"EXMO", u"{\"type\":\"buy\",\"trades\":[{\"order_id\":5,\"quantity\":\"1\",\"price\":\"0.1\"}]}", true},
        {u"EXMO", u"{\"result\":false,\"error\":\"Error 50304: Order was not found '5'\"}", false},
        {u"EXMO", u"{\"result\":false}", false},
        {u"BINANCE", u"{\"status\":\"FILLED\"}", true},
        {u"BINANCE", u"{\"status\":\"PARTIALLY_FILLED\",\"executedQty\":\"1\"}", true},
        {u"BINANCE", u"{\"status\":\"NEW\"}", false},
        {u"BINANCE", u"{\"status\":\"CANCELED\",\"executedQty\":\"0.00000000\"}", false},
        // Ended with a part bought: that part is the order's.
        {u"BINANCE", u"{\"status\":\"CANCELED\",\"executedQty\":\"1.00000000\"}", true},
        {u"BINANCE", u"{\"status\":\"EXPIRED\",\"executedQty\":\"1.00000000\"}", true},
        {u"BINANCE", u"{\"status\":\"EXPIRED_IN_MATCH\",\"executedQty\":\"0.00000000\"}", false},
        {u"BINANCE", u"{\"status\":\"REJECTED\",\"executedQty\":\"0.00000000\"}", false},
        // NEW and CANCELED inside the symbol and client id say nothing.
        {u"BINANCE", u"{\"symbol\":\"NEWTUSDT\",\"clientOrderId\":\"NEWCANCELED\",\"status\":\"FILLED\"}", true},
        {u"YOBIT", u"{\"success\":1,\"return\":{\"5\":{\"pair\":\"ltc_btc\",\"status\":1}}}", true},
        {u"YOBIT", u"{\"success\":1,\"return\":{\"5\":{\"pair\":\"ltc_btc\",\"status\":0}}}", false},
        {u"YOBIT", u"{\"success\":1,\"return\":{\"5\":{\"start_amount\":2,\"amount\":1,\"status\":3}}}", true},
        // HitBTC's order history in its v3 shape, its status read by field; a list without the order tells nothing.
        {u"HITBTC", u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"filled\",\"quantity\":\"1\"}]", true},
        {u"HITBTC", u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"new\",\"quantity\":\"1\"}]", false},
        {u"HITBTC", u"[{\"id\":5,\"client_order_id\":\"c5\",\"status\":\"canceled\",\"quantity\":\"1\"}]", false},
        {u"HITBTC", u"[]", false},
        {u"KUNA", u"{\"order_id\":5,\"volume\":\"1\"}", false},
        {u"KUNA", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.birza).toStdString() + " " + S(c.answer).toStdString());
        EXPECT_EQ(repurchase::passesFilledTest(S(c.answer), S(c.birza), S(u"5")), c.filled);
    }
}

} // namespace
