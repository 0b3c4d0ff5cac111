// One pass of a band's trade step against the fake exchange in the Binance dialect, with the real order routine and
// the pump booking: which detected pair is bought and which are ended, the deposit and its give-up, the exit rules
// (hanging order, stop loss, trailing step), the sale with its cancel, a sell order that filled first, the stop check
// inside the sale, the now stream's wait and its clean-up, and emulation.


#include <gtest/gtest.h>

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "../trading/OrderCreateFixture.h"
#include "FakeExchangeLayout.h"
#include "LogAssert.h"
#include "StandInProcess.h"
#include "WaitFor.h"
#include "core/Clock.h"
#include "exchanges/ApiResend.h"
#include "positions/Announcement.h"
#include "pump/PumpBooking.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpSettings.h"
#include "pump/PumpStreams.h"
#include "pump/PumpTrade.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/OwnProcesses.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::DayLog;
using testsupport::FakeFault;
using testsupport::FakePlacement;
using testsupport::S;

const QString Thread = QStringLiteral("Pump0_100");
const QString Ex = QStringLiteral("BINANCE");
const QString Other = QStringLiteral("ETH/BTC");

class PumpTradeStep : public OrderCreateTest
{
protected:
    PumpTradeStep()
    {
        startFake(testsupport::ExchangeDialect::Binance);
        m_fake->setNonceChecks(false);
        pairRows(Ex);
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='0.0040', SELL='0.0042' where BIRZA='BINANCE'"));
        sql(S(u"update BINANCE_LIMITS set TICKSIZE='0.00000100', STEPSIZE='0.00100000'"));
        m_fake->edit([](testsupport::FakeState& s) {
            s.pairs.push_back({"LTC", "BTC"});
            s.tickers["LTC/BTC"] = {"0.0040", "0.0040", "0.0040"};
        });
        for (const QString& p : {Pair, Other}) {
            sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('%1', '0.000001', "
                  u"'BINANCE')")
                    .arg(p));
            sql(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, ORDERBUY, TYPEPUMP, CHECKCLINECOUNT) values "
                  u"('%1', 'BINANCE', 'да', 'нет', 'Pump0_100', '0')")
                    .arg(p));
        }
        sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, DEPO, STOPLOSS, TRAILINGSTOP, MULTIDEPO, BIRZA) values "
              u"('0.000001', '0.01 BTC', '2', '1', '1', 'BINANCE')"));
        sql(S(u"insert into PUMP_NOTIFICATION (VK_BUY, TEL_BUY, VK_STOPLOSS, TEL_STOPLOSS, BIRZA) values "
              u"('нет', 'нет', 'нет', 'нет', 'BINANCE')"));
        QDir(folder()).mkpath(S(u"python"));
        // A recorder the step starts itself finds no stream: its stream file never comes.
        conf(conf::section::core, conf::key::PumpStreamHost, u"127.0.0.1:1");
        pump::installPumpBookingHooks();
        PumpStrategyRunning = true;
        band().PumpActive = true;
        band().PumpValPairList.set({Pair, Other});
        band().CountErrorAPIPump = 0; // other suites' failures leave it where they ended
        m_fake->clearRequests();
    }
    ~PumpTradeStep() override
    {
        m_recorder.reset();
        services::killOwnProcesses({S(u"pump0_100_now.exe")});
        setOrderBookingHooks({});
        clearBands();
        for (const pump::Band& b : pump::bands())
            pump::bandState(b).PumpValPairList.set({});
        pump::pumpStatus().set({});
        PumpStrategyRunning = false;
        MarketOrderActive = false;
        HomeForm.MarketSellEnabled = false;
        RequestErrorPump = false;
        CountErrorAPIPump = 0;
        http::setWaits(http::Waits{});
    }

    static pump::BandState& band() { return *pump::bandState(Thread); }
    // Every band as a new run of the program finds it (their pair lists aside).
    static void clearBands()
    {
        for (const pump::Band& b : pump::bands()) {
            pump::BandState& state = pump::bandState(b);
            state.PumpActive = false;
            state.PumpTradeValPair.set({});
            state.PumpTradeQuantity.set({});
            state.PumpTradeOrderIDSell.set({});
            state.CountErrorAPIPump = 0;
        }
    }
    QString python(const QString& name) const { return folder() + S(u"python/") + name; }
    QString value(const QString& select) { return database().scalar(select); }

    static QByteArray trade(const QByteArray& price)
    {
        return R"({"stream":"ltcbtc@aggTrade","data":{"e":"aggTrade","E":1,"s":"LTCBTC","a":1,"p":")" + price +
               R"(","q":"3.0","f":1,"l":1,"T":1,"m":true,"M":true}})" + "\n";
    }
    // The band's now recorder "runs" and its stream file ends with a trade at `price` (empty: no line of the pair),
    // padded in front to `size` bytes when given.
    void nowStream(const QByteArray& price, qint64 size = 0)
    {
        QFile script(python(S(u"pump0_100_now.py")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("# recorder\n");
        script.close();
        if (!m_recorder)
            m_recorder =
                std::make_unique<testsupport::StandInProcess>((folder() + S(u"python")).toStdString(), "pump0_100_now");
        QByteArray tail = price.isEmpty() ? QByteArray() : trade(price);
        QByteArray content;
        if (size > 0)
            content = QByteArray(size - tail.size() - 1, 'x') + '\n';
        QFile stream(python(S(u"pump0_100_now.txt")));
        ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
        stream.write(content + tail);
    }

    // A bought pump order of the band with its sell order 9001 open at the fake exchange; bought `heldSeconds`
    // before now, with this stop loss.
    void openOrder(const QString& stopLoss, qint64 heldSeconds = 60)
    {
        m_fake->edit([](testsupport::FakeState& s) {
            testsupport::FakeOrder order;
            order.id = "9001";
            order.pair = "LTC/BTC";
            order.side = "sell";
            order.price = "0.0045";
            order.quantity = "2.5";
            s.orders.push_back(order);
            s.placements = {FakePlacement::Fill};
        });
        const core::DateTime bought =
            core::fromNaiveMsecs(core::toNaiveMsecs(core::clock::localNow()) - heldSeconds * 1000);
        const QString boughtText = QString::fromStdString(core::formatDateTime(bought));
        sql(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, "
              u"PROCENTSELL, SUMMASELL, SELL, SUMM, ORDERIDSELL, TYPERECORDS, TYPEPOSITION, DATETIMELOCAL, BIRZA, "
              u"KOMISSIYA, STOPLOSS, TRAILINGPRICE, SELLYES, PUMP, STARTORDERBUYPRICE, TYPEPUMP) values ('B1', '%1', "
              u"'LTC/BTC', '2.5', '0.0041', 'market_buy', '0.01025', '0', '0.0045', 'Да', '0,01125', '9001', 'ботом', "
              u"'long', '%1', 'BINANCE', '0', '%2', '0', 'Нет', 'Да', '0.0041', 'Pump0_100')")
                .arg(boughtText, stopLoss));
        if (heldSeconds >= 0)
            sql(S(u"insert into ORDERBUYPUMP (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
                  u"DATETIMELOCAL, BIRZA, ORDERIDSELL) values ('B1', '%1', 'LTC/BTC', '2.5', '0.0045', '0.01125', "
                  u"'Нет', '%1', 'BINANCE', '9001')")
                    .arg(boughtText));
        sql(S(u"update PUMP set PUMPENABLED='да', ORDERBUY='да' where VALUTNAYAPARA='LTC/BTC'"));
        sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
        band().PumpTradeOrderIDSell.set(S(u"9001"));
        band().PumpTradeValPair.set(Pair);
        band().PumpTradeQuantity.set(S(u"2.5"));
        m_fake->clearRequests();
    }

    std::size_t requests(const std::string& method) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requests())
            n += r.path == "/api/v3/order" && r.method == method ? 1 : 0;
        return n;
    }
    QString pumpLog() const { return testsupport::dayLogTexts(DayLog::Pump).join(u'\n'); }
    QString pumpEnabled()
    {
        return value(S(u"select list(PUMPENABLED||ORDERBUY, ',') from (select * from PUMP order by VALUTNAYAPARA "
                       u"desc)"));
    }

    std::unique_ptr<testsupport::StandInProcess> m_recorder;
};

struct EntryCase
{
    const char* what;
    const char16_t* settings;  // assignments on the PUMP_SETTINGS row
    const char16_t* entryPair; // the band's first pair (LTC/BTC, or a USD pair in its place)
    int buys;                  // market buys sent
    const char16_t* pumpRows;  // PUMPENABLED||ORDERBUY of the first pair, then ETH/BTC
    const char16_t* line;      // a pump-log line, empty: none about the entry
};

class PumpTradeEntry : public PumpTradeStep, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(PumpTradeEntry, BuysTheFirstDetectedPairWithItsDepositAndEndsTheOthers)
{
    const EntryCase& c = GetParam();
    const QString entryPair = QString::fromUtf16(c.entryPair);
    if (entryPair != Pair) {
        sql(S(u"update PUMP set VALUTNAYAPARA='%1' where VALUTNAYAPARA='%2'").arg(entryPair, Pair));
        sql(S(u"update PUMP_SETTINGS_VALPAIR set VALPAIR='%1' where VALPAIR='%2'").arg(entryPair, Pair));
        band().PumpValPairList.set({entryPair, Other});
    }
    sql(S(u"update PUMP_SETTINGS set ") + QString::fromUtf16(c.settings));

    pump::PumpPotokTrade(Thread, Ex);

    const QStringList sent = this->sent().filter(S(u"market_buy"));
    EXPECT_EQ(sent.size(), c.buys) << pumpLog().toStdString();
    if (c.buys > 0) {
        EXPECT_EQ(sent.front(), S(u"BINANCE|LTCBTC|market_buy|2.500|"));
        EXPECT_EQ(value(S(u"select count(*) from ORDERBUYPUMP where VALUTNAYAPARA='LTC/BTC'")), S(u"1"));
        // The band keeps its bought order: ending the other pair did not free it.
        EXPECT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty()) << pumpLog().toStdString();
        EXPECT_TRUE(band().PumpActive.load());
    } else {
        EXPECT_FALSE(band().PumpActive.load());
    }
    EXPECT_EQ(pumpEnabled(), QString::fromUtf16(c.pumpRows)) << pumpLog().toStdString();
    const QString line = QString::fromUtf16(c.line);
    if (!line.isEmpty()) {
        EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump).count(line), 1) << pumpLog().toStdString();
    }
}

const EntryCase EntryCases[] = {
    {"two pairs of multi-deposit 1", u"DEPO='0.01 BTC'", u"LTC/BTC", 1, u"дада,нетнет", u""},
    {"no deposit for the quote", u"DEPO='20 USDT'", u"LTC/BTC", 0, u"нетнет,нетнет",
     u"Pump0_100 ОШИБКА! Памп на валютной паре LTC/BTC отключен: нет депо для BTC"},
    {"a USD pair beside a USDT entry", u"DEPO='20 USDT'", u"LTC/USD", 0, u"нетнет,нетнет",
     u"Pump0_100 ОШИБКА! Памп на валютной паре LTC/USD отключен: нет депо для USD"},
    {"multi-deposit 3", u"MULTIDEPO='3'", u"LTC/BTC", 0, u"нетнет,нетнет",
     u"Pump0_100 ОШИБКА! Памп на валютной паре LTC/BTC отключен: одновременный памп для 3 пар не поддерживается"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PumpTradeEntry, ::testing::ValuesIn(EntryCases));

// A filter refusal no pass can change is sent once and not resent; a failure a pass may mend is resent until the
// loop's own tries are spent, and each new buy gets its whole tries whatever the band's counter was left at.
TEST_F(PumpTradeStep, BuyGivesUpOnItsOwnTries)
{
    const FakeFault minNotional{
        FakeFault::Kind::Status, 400, R"({"code":-1013,"msg":"Filter failure: MIN_NOTIONAL"})", {}};
    m_fake->failNextOf("POST", "/api/v3/order", 1, minNotional);
    pump::PumpPotokTrade(Thread, Ex);
    EXPECT_EQ(requests("POST"), 1u);
    EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump)
                  .filter(S(u"Pump0_100 ОШИБКА API! Отправка повторного запроса. "
                            u"Ответ сервера: "))
                  .size(),
              0)
        << pumpLog().toStdString();
    EXPECT_EQ(pumpEnabled(), S(u"нетнет,нетнет"));

    // Another error: the pair stays detected and the buy is resent until its tries are spent.
    exchanges::beginWorkingPeriod();
    sql(S(u"update PUMP set PUMPENABLED='да' where VALUTNAYAPARA='LTC/BTC'"));
    band().PumpActive = true;
    band().CountErrorAPIPump = 0;
    m_fake->failNextOf("POST", "/api/v3/order", 11, {FakeFault::Kind::Status, 500, "boom", {}});
    m_fake->clearRequests();
    pump::PumpPotokTrade(Thread, Ex);
    EXPECT_EQ(requests("POST"), 10u) << pumpLog().toStdString();
    EXPECT_EQ(pumpEnabled(), S(u"данет,нетнет"));
    // The next failed buy has its whole tries too: the count was this buy's, not the band's.
    m_fake->failNextOf("POST", "/api/v3/order", 11, {FakeFault::Kind::Status, 500, "boom", {}});
    m_fake->clearRequests();
    pump::PumpPotokTrade(Thread, Ex);
    EXPECT_EQ(requests("POST"), 10u) << pumpLog().toStdString();
}

// A buy under the symbol's least order ends the pair with one line, known by Binance's documented "code" and "msg" in
// any layout; the same words quoted back in another refusal end nothing. (A lack of funds, -2010, the order routine
// answers itself with its own line.)
TEST_F(PumpTradeStep, ABuyTheDepositCannotMakeEndsThePairByTheRefusalsCodeAndMessage)
{
    const struct Case
    {
        const char* name;
        std::string body;
        bool ended;
    } cases[] = {
        {"min notional", R"({"code":-1013,"msg":"Filter failure: MIN_NOTIONAL"})", true},
        {"notional", R"({"code":-1013,"msg":"Filter failure: NOTIONAL"})", true},
        {"another filter", R"({"code":-1013,"msg":"Filter failure: LOT_SIZE"})", false},
        {"the words quoted in a parameter refusal",
         R"({"code":-1100,"msg":"Illegal characters found in parameter 'MIN_NOTIONAL insufficient balance'."})",
         false},
        {"another rejection", R"({"code":-2010,"msg":"Market is closed."})", false},
    };
    const QString line = S(u"Pump0_100 ОШИБКА! Недостаточно депо");
    for (const Case& c : cases) {
        for (const testsupport::AnswerLayout& laidOut : testsupport::answerLayouts(c.body)) {
            const std::string& body = laidOut.answer;
            SCOPED_TRACE(std::string(c.name) + " (" + laidOut.name + "): " + body);
            exchanges::beginWorkingPeriod();
            sql(S(u"update PUMP set PUMPENABLED='да' where VALUTNAYAPARA='LTC/BTC'"));
            band().PumpActive = true;
            band().CountErrorAPIPump = 0;
            m_fake->failNextOf("POST", "/api/v3/order", 1, {FakeFault::Kind::Status, 400, body, {}});
            m_fake->clearRequests();
            const qsizetype before = testsupport::dayLogTexts(DayLog::Pump).count(line);
            pump::PumpPotokTrade(Thread, Ex);
            EXPECT_EQ(requests("POST"), 1u) << pumpLog().toStdString();
            EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump).count(line) - before, c.ended ? 1 : 0)
                << pumpLog().toStdString();
            if (c.ended) {
                EXPECT_EQ(pumpEnabled(), S(u"нетнет,нетнет"));
            }
        }
    }
}

enum class SellOrder { Open, CancelledAtExchange, Filled, BookedByTradingThread };
enum class Exit { None, StopLoss, Hanging, Booked };

struct ExitCase
{
    const char* what;
    bool forced;     // [core] SellOrderPumpNow "true" with SellOrderPumpNowValue "60"
    int heldSeconds; // since the buy; below 0: no pump row of the pair
    const char16_t* stopLoss;
    const char* price; // of the now stream; empty: no line of the pair (the exchange price table's "0" then)
    SellOrder order;
    Exit exit;
};

class PumpTradeExit : public PumpTradeStep, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(PumpTradeExit, SellsOnHoldTimeOrStopLossOtherwiseLeavesTheOrder)
{
    const ExitCase& c = GetParam();
    if (c.forced) {
        conf(conf::section::core, conf::key::SellOrderPumpNow, u"true");
        conf(conf::section::core, conf::key::SellOrderPumpNowValue, u"60");
    }
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='0' where BIRZA='BINANCE'"));
    openOrder(QString::fromUtf16(c.stopLoss), c.heldSeconds);
    nowStream(c.price);
    if (c.order == SellOrder::CancelledAtExchange) {
        m_fake->edit([](testsupport::FakeState& s) { s.orders.back().status = "cancelled"; });
    } else if (c.order != SellOrder::Open) {
        m_fake->fill("9001");
        if (c.order == SellOrder::BookedByTradingThread)
            sql(S(u"update ORDERBUY set SELLYES='Да' where ORDERID='B1'"));
    }
    m_fake->clearRequests();

    pump::PumpPotokTrade(Thread, Ex);

    const bool sold = c.exit == Exit::StopLoss || c.exit == Exit::Hanging;
    EXPECT_EQ(requests("DELETE") > 0, sold) << pumpLog().toStdString();
    EXPECT_EQ(sent().filter(S(u"market_sell")).size(), sold ? 1 : 0) << pumpLog().toStdString();
    const QStringList lines = testsupport::dayLogTexts(DayLog::Pump);
    const QString cancelLine = c.exit == Exit::Hanging
                                   ? S(u"Pump0_100. STOP LOSS! (продажа зависшего ордера). Отмена ордера 9001")
                                   : S(u"Pump0_100. STOP LOSS! Отмена ордера 9001");
    EXPECT_EQ(lines.filter(cancelLine).size(), sold ? 1 : 0) << pumpLog().toStdString();
    EXPECT_EQ(band().PumpActive.load(), c.exit == Exit::None);
    EXPECT_EQ(value(S(u"select SELLYES from ORDERBUY where ORDERID='B1'")),
              c.exit == Exit::None ? S(u"Нет") : S(u"Да"));
    if (sold) {
        EXPECT_EQ(value(S(u"select TYPEORDER from ORDERBUY where ORDERID='B1'")), S(u"market_sell"));
    }
    EXPECT_FALSE(MarketOrderActive);
}

const ExitCase ExitCases[] = {
    {"held 3600 s of 60 min", true, 3600, u"0.0030", "0.0041", SellOrder::Open, Exit::None},
    {"held 3601 s of 60 min", true, 3601, u"0.0030", "0.0041", SellOrder::Open, Exit::Hanging},
    {"no pump row: nothing forced", true, -1, u"0.0030", "0.0041", SellOrder::Open, Exit::None},
    {"stop loss 0", false, 60, u"0", "0.0001", SellOrder::Open, Exit::None},
    {"price at the stop loss", false, 60, u"0.0040", "0.0040", SellOrder::Open, Exit::StopLoss},
    {"price above the stop loss", false, 60, u"0.0040", "0.0041", SellOrder::Open, Exit::None},
    {"price 0 of the table", false, 60, u"0.0040", "", SellOrder::Open, Exit::None},
    {"cancel refused, the order cancelled", false, 60, u"0.0040", "0.0039", SellOrder::CancelledAtExchange,
     Exit::StopLoss},
    {"sell order filled before the exit", false, 60, u"0.0040", "0.0039", SellOrder::Filled, Exit::Booked},
    {"filled and booked by the trading thread", false, 60, u"0.0040", "0.0039", SellOrder::BookedByTradingThread,
     Exit::Booked},
};
INSTANTIATE_TEST_SUITE_P(Cases, PumpTradeExit, ::testing::ValuesIn(ExitCases));

TEST_F(PumpTradeStep, NowFileIsCutAtOneMebibyte)
{
    const struct Case
    {
        qint64 size;
        bool kept;
    } cases[] = {{1048576, false}, {1048575, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        openOrder(S(u"0.0030"));
        nowStream("0.0041", c.size);
        ASSERT_EQ(QFileInfo(python(S(u"pump0_100_now.txt"))).size(), c.size);
        pump::PumpPotokTrade(Thread, Ex);
        EXPECT_EQ(QFile::exists(python(S(u"pump0_100_now.txt"))), c.kept);
        // The price was read from the file before it was cut.
        EXPECT_EQ(pump::statusLabel(Thread, pump::StatusCell::CurrentPrice).caption, S(u"0.0041"));
        EXPECT_TRUE(band().PumpActive.load());
    }
}

TEST_F(PumpTradeStep, StopOrExitEndsTheWaitForTheNowStreamAtItsNextTurn)
{
    // The strategy's Stop, and the program's exit while the strategy still runs.
    const std::function<void()> stops[] = {[] { PumpStrategyRunning = false; }, [] { ExitRequested = true; }};
    // Turns of 100 ms: the wait's 300 turns take half a minute, so a stop that did not end it leaves its line.
    http::Waits waits;
    waits.oneSecond = std::chrono::milliseconds(100);
    http::setWaits(waits);
    for (std::size_t i = 0; i < std::size(stops); ++i) {
        SCOPED_TRACE(i);
        PumpStrategyRunning = true;
        ExitRequested = false;
        if (i == 0)
            openOrder(S(u"0.0030"));
        QFile script(python(S(u"pump0_100_now.py")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.close();
        pump::pumpStatus().set({});
        const QString notUpdated = pump::statusLabel(Thread, pump::StatusCell::LastUpdate).caption;
        http::setInstantWaits(false);
        // Once the wait has taken its first turn.
        std::thread stopper([&] {
            testsupport::waitFor(
                [&] { return pump::statusLabel(Thread, pump::StatusCell::LastUpdate).caption != notUpdated; },
                std::chrono::seconds(60));
            stops[i]();
        });
        pump::PumpPotokTrade(Thread, Ex);
        stopper.join();
        http::setInstantWaits(true);
        ExitRequested = false;
        EXPECT_NE(pump::statusLabel(Thread, pump::StatusCell::LastUpdate).caption, notUpdated)
            << "the wait was never entered";
        EXPECT_TRUE(testsupport::dayLogTexts(DayLog::Pump).filter(S(u"Нет данных")).isEmpty());
        EXPECT_EQ(requests("DELETE"), 0u);
        EXPECT_TRUE(band().PumpActive.load());
    }
}

TEST_F(PumpTradeStep, UnwritableNowScriptFallsBackToTheExchangePrice)
{
    QDir(python({})).removeRecursively();
    QFile blocker(folder() + S(u"python"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openOrder(S(u"0.0040"));
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='0.0039' where BIRZA='BINANCE'"));

    pump::PumpPotokTrade(Thread, Ex);

    EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump)
                  .count(S(u"Pump0_100 ОШИБКА! Не удается создать файл pump0_100_now.py. Текущая цена будет браться по "
                           u"API биржи, скорость работы пампа снижена")),
              1)
        << pumpLog().toStdString();
    // The table's price is under the stop loss: the order is sold.
    EXPECT_EQ(sent().filter(S(u"market_sell")).size(), 1);
}

TEST_F(PumpTradeStep, StopCheckInsideTheSaleLeavesTheMarketOrderFlagClear)
{
    openOrder(S(u"0.0040"));
    nowStream("0.0039");
    m_fake->setAnswerDelay(std::chrono::milliseconds(300));
    m_fake->failNextOf("POST", "/api/v3/order", 10, {FakeFault::Kind::Status, 500, "boom", {}});
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            if (requests("POST") > 0) {
                HomeForm.MarketSellEnabled = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    pump::PumpPotokTrade(Thread, Ex);
    done = true;
    watcher.join();
    EXPECT_EQ(requests("POST"), 1u) << pumpLog().toStdString();
    EXPECT_FALSE(MarketOrderActive);
}

TEST_F(PumpTradeStep, EmulationBuysAndSellsWithoutAnyOrderRequest)
{
    PumpEmulationMode = true;
    OrderBookingHooks hooks = orderBookingHooks();
    hooks.getPumpStreamPrice = [](const QString&, const QString&, const QString&) { return S(u"0.0041"); };
    setOrderBookingHooks(hooks);
    sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
    nowStream("0.0041");

    pump::PumpPotokTrade(Thread, Ex);
    ASSERT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty()) << pumpLog().toStdString();
    EXPECT_EQ(value(S(u"select count(*) from ORDERBUY where PUMP='Да' and SELLYES='Нет'")), S(u"1"));

    // The price falls under the stop loss (2 % under the buy): the emulated order is sold.
    nowStream("0.0039");
    pump::PumpPotokTrade(Thread, Ex);
    EXPECT_EQ(value(S(u"select TYPEORDER||SELLYES from ORDERBUY where PUMP='Да'")), S(u"market_sellДа"))
        << pumpLog().toStdString();
    EXPECT_FALSE(band().PumpActive.load());
    EXPECT_EQ(m_fake->requestsTo("/api/v3/order").size(), 0u);
}

// The sell after a pump buy is refused for want of coins: the bought coins are not left without guard. The next turn
// places their sell for what the account holds free of them, and the trailing step then moves its stop loss; when
// that sell is refused again, the trailing step still raises the coins' stop loss, and the stop loss still sells the
// free coins at market.
TEST_F(PumpTradeStep, ARefusedSellIsPlacedAgainForTheFreeBalanceAndTheStopLossStillGuards)
{
    enum class Then { SellPlaced, StopRaised, SoldAtMarket };
    const struct Case
    {
        const char* what;
        bool refusedAgain;
        const char* price; // of the now stream in the next turn
        Then then;
    } cases[] = {
        {"the sell goes out, the trailing step moves its stop", false, "0.0060", Then::SellPlaced},
        {"refused again, the price past the trailing activation", true, "0.0060", Then::StopRaised},
        {"refused again, the stop loss sells at market", true, "0.0030", Then::SoldAtMarket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        sql(S(u"update PUMP set PUMPENABLED='да', ORDERBUY='нет' where VALUTNAYAPARA='LTC/BTC'"));
        sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
        band().PumpActive = true;
        m_fake->edit([](testsupport::FakeState& s) {
            s.orders.clear();
            s.balances["LTC"] = {"0", "0"};
            s.placements = {FakePlacement::Accept, FakePlacement::InsufficientFunds};
        });
        const qsizetype before = testsupport::dayLogTexts(DayLog::Pump).size();

        pump::PumpPotokTrade(Thread, Ex);

        ASSERT_EQ(sent().filter(S(u"market_buy")).size(), 1) << pumpLog().toStdString();
        ASSERT_TRUE(band().PumpTradeOrderIDSell.get().isEmpty()) << pumpLog().toStdString();
        EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump)
                      .mid(before)
                      .filter(S(u"Pump0_100. ОШИБКА! не удалось создать ордер на продажу. Не хватает средств!"))
                      .size(),
                  1)
            << pumpLog().toStdString();
        const QString stopLoss = value(S(u"select STOPLOSS from ORDERBUY where PUMP='Да'"));
        ASSERT_FALSE(stopLoss.isEmpty());

        // The commission took 0.1 LTC of the 2.5 bought.
        m_fake->edit([&](testsupport::FakeState& s) {
            s.balances["LTC"] = {"2.4", "0"};
            s.placements.clear();
            if (c.refusedAgain)
                s.placements = {FakePlacement::InsufficientFunds};
        });
        nowStream(c.price);
        // The balance view holds the exchange's coins since the start.
        ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
        m_fake->clearRequests();

        pump::PumpPotokTrade(Thread, Ex);

        if (c.then == Then::SellPlaced) {
            const QStringList sells = sent().filter(S(u"|sell|"));
            ASSERT_EQ(sells.size(), 1) << pumpLog().toStdString();
            EXPECT_EQ(sells.front().section(u'|', 3, 3), S(u"2.400"));
            EXPECT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty());
            EXPECT_NE(value(S(u"select STOPLOSS from ORDERBUY where PUMP='Да'")), stopLoss) << pumpLog().toStdString();
            EXPECT_TRUE(band().PumpActive.load());
        } else if (c.then == Then::StopRaised) {
            EXPECT_TRUE(sent().filter(S(u"market_sell")).isEmpty()) << pumpLog().toStdString();
            EXPECT_TRUE(band().PumpTradeOrderIDSell.get().isEmpty());
            EXPECT_TRUE(band().PumpActive.load());
            const QString buyId = value(S(u"select ORDERID from ORDERBUY where PUMP='Да'"));
            const QString raised = value(S(u"select STOPLOSS from ORDERBUY where PUMP='Да'"));
            EXPECT_GT(raised.toDouble(), stopLoss.toDouble()) << pumpLog().toStdString();
            EXPECT_GT(value(S(u"select TRAILINGPRICE from ORDERBUY where PUMP='Да'")).toDouble(), 0.0);
            EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump)
                          .filter(S(u"Pump0_100. TRAILING STOP! Поднятие StopLoss цены по ордеру ") + buyId + u' ')
                          .size(),
                      1)
                << pumpLog().toStdString();

            // The sell goes out at last for the free coins (the trailing step then moves it up): the raised stop
            // loss holds.
            m_fake->edit([](testsupport::FakeState& s) { s.placements.clear(); });
            nowStream("0.0061");
            m_fake->clearRequests();
            pump::PumpPotokTrade(Thread, Ex);
            const QStringList sells = sent().filter(S(u"|sell|"));
            ASSERT_FALSE(sells.isEmpty()) << pumpLog().toStdString();
            EXPECT_EQ(sells.front().section(u'|', 3, 3), S(u"2.400"));
            EXPECT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty());
            EXPECT_GE(value(S(u"select STOPLOSS from ORDERBUY where PUMP='Да'")).toDouble(), raised.toDouble())
                << pumpLog().toStdString();
        } else {
            const QStringList sales = sent().filter(S(u"market_sell"));
            ASSERT_EQ(sales.size(), 1) << pumpLog().toStdString();
            EXPECT_DOUBLE_EQ(sales.front().section(u'|', 3, 3).toDouble(), 2.4);
            EXPECT_EQ(value(S(u"select SELLYES from ORDERBUY where PUMP='Да'")), S(u"Да")) << pumpLog().toStdString();
            EXPECT_FALSE(band().PumpActive.load());
        }
        band().PumpTradeOrderIDSell.set({});
        band().PumpTradeValPair.set({});
    }
    ViewBalanceStore.clear();
}

// The commission took 0.1 LTC of the 2.5 bought: the trailing step's new sell and the stop-loss sale ask at once for
// the free 2.4, and a refused sale lets the band go of the cancelled sell, so that its next turn sells the coins.
TEST_F(PumpTradeStep, EverySellOfTheRowAsksTheFreeCoinsAtOnce)
{
    enum class Then { Replaced, Sold, SaleRefused };
    const struct Case
    {
        const char* what;
        const char* price; // of the now stream
        Then then;
    } cases[] = {
        {"trailing step re-places the sell", "0.0060", Then::Replaced},
        {"stop loss sells at market", "0.0030", Then::Sold},
        {"the stop-loss sale is refused", "0.0030", Then::SaleRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        band().PumpActive = true;
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        openOrder(S(u"0.0040"));
        sql(S(u"update ORDERBUY set TRAILINGPRICE='0.0050'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set SELL='%1' where BIRZA='BINANCE'").arg(QLatin1String(c.price)));
        m_fake->edit([&](testsupport::FakeState& s) {
            s.checkFunds = true;
            s.balances["LTC"] = {"2.4", "0"};
            s.placements.clear();
            if (c.then == Then::SaleRefused)
                s.placements = {FakePlacement::InsufficientFunds};
        });
        nowStream(c.price);
        ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
        m_fake->clearRequests();

        pump::PumpPotokTrade(Thread, Ex);

        const QStringList sells = sent().filter(c.then == Then::Replaced ? S(u"|sell|") : S(u"market_sell"));
        ASSERT_EQ(sells.size(), 1) << sent().join(u' ').toStdString() << pumpLog().toStdString();
        EXPECT_DOUBLE_EQ(sells.front().section(u'|', 3, 3).toDouble(), 2.4);
        if (c.then == Then::Replaced) {
            EXPECT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty());
            EXPECT_NE(band().PumpTradeOrderIDSell.get(), S(u"9001"));
        } else if (c.then == Then::Sold) {
            EXPECT_EQ(value(S(u"select SELLYES from ORDERBUY where ORDERID='B1'")), S(u"Да"))
                << pumpLog().toStdString();
        } else {
            EXPECT_TRUE(band().PumpTradeOrderIDSell.get().isEmpty());
            EXPECT_EQ(value(S(u"select coalesce(ORDERIDSELL,'none') from ORDERBUY where ORDERID='B1'")), S(u"none"));
            // The next turn finds the held coins under their stop loss and sells them.
            m_fake->clearRequests();
            pump::PumpPotokTrade(Thread, Ex);
            const QStringList again = sent().filter(S(u"market_sell"));
            ASSERT_EQ(again.size(), 1) << pumpLog().toStdString();
            EXPECT_DOUBLE_EQ(again.front().section(u'|', 3, 3).toDouble(), 2.4);
        }
        band().PumpTradeOrderIDSell.set({});
        band().PumpTradeValPair.set({});
    }
    ViewBalanceStore.clear();
}

// The account holds 0.5 LTC of the user's own beside the 2.4 the buy delivered (the commission took 0.1 of the 2.5
// bought, as the buy's fills name): the trailing step's new sell and the stop-loss sale asked for the row's whole 2.5
// and sold the user's coins. Every sell of the row asks for what was delivered.
TEST_F(PumpTradeStep, TheRowsSellsLeaveTheUsersOwnCoinsAlone)
{
    const struct Case
    {
        const char* what;
        const char* price; // of the now stream
        const char16_t* kind;
    } cases[] = {
        {"trailing step re-places the sell", "0.0060", u"|sell|"},
        {"stop loss sells at market", "0.0030", u"market_sell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        fillcommission::forgetPlacements();
        band().PumpActive = true;
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
        openOrder(S(u"0.0040"));
        sql(S(u"update ORDERBUY set ORDERID='7001', TRAILINGPRICE='0.0050'"));
        sql(S(u"update ORDERBUYPUMP set ORDERID='7001'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set SELL='%1' where BIRZA='BINANCE'").arg(QLatin1String(c.price)));
        m_fake->edit([&](testsupport::FakeState& s) {
            testsupport::FakeOrder buy;
            buy.id = "7001";
            buy.pair = "LTC/BTC";
            buy.side = "buy";
            buy.type = "market";
            buy.price = "0.0041";
            buy.quantity = "2.5";
            buy.executed = "2.5";
            buy.status = "filled";
            buy.created = s.serverTime - 60;
            buy.fills.push_back({"70011", "0.0041", "2.5", "0.1", s.serverTime - 60, "LTC"});
            s.orders.push_back(buy);
            s.checkFunds = true;
            s.balances["LTC"] = {"2.9", "0"};
            s.placements.clear();
        });
        nowStream(c.price);
        ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
        m_fake->clearRequests();

        pump::PumpPotokTrade(Thread, Ex);

        const QStringList sells = sent().filter(S(c.kind));
        ASSERT_EQ(sells.size(), 1) << sent().join(u' ').toStdString() << pumpLog().toStdString();
        EXPECT_DOUBLE_EQ(sells.front().section(u'|', 3, 3).toDouble(), 2.4);
        EXPECT_DOUBLE_EQ(std::stod(m_fake->state().balances.at("LTC").free) +
                             std::stod(m_fake->state().balances.at("LTC").locked),
                         c.kind == std::u16string_view(u"market_sell") ? 0.5 : 2.9);
        band().PumpTradeOrderIDSell.set({});
        band().PumpTradeValPair.set({});
    }
    ViewBalanceStore.clear();
}

// Coins whose sell was refused are still without any order when the program starts again: the pump's start takes them
// back into their band, whose first turn places their sell for the free balance; the stop loss then guards it.
TEST_F(PumpTradeStep, HeldCoinsGetTheirSellOnTheFirstTurnAfterARestart)
{
    sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
    m_fake->edit([](testsupport::FakeState& s) {
        s.balances["LTC"] = {"0", "0"};
        s.placements = {FakePlacement::Accept, FakePlacement::InsufficientFunds};
    });
    pump::PumpPotokTrade(Thread, Ex);
    ASSERT_EQ(sent().filter(S(u"market_buy")).size(), 1) << pumpLog().toStdString();
    ASSERT_EQ(value(S(u"select count(*) from ORDERBUY where PUMP='Да' and ORDERIDSELL is null")), S(u"1"));
    const QString stopLoss = value(S(u"select STOPLOSS from ORDERBUY where PUMP='Да'"));
    ASSERT_GT(stopLoss.toDouble(), 0.0);

    // A new run of the program: nothing of the band is left in memory, the detector table is filled anew.
    clearBands();
    ASSERT_TRUE(pump::PumpClearInfoValue(Ex));
    HomeForm.SG.setRows({});
    ASSERT_TRUE(pump::PumpAddValParTablePUMP({Pair, Other}, Ex));
    ASSERT_TRUE(band().PumpActive.load());
    m_fake->edit([](testsupport::FakeState& s) {
        s.balances["LTC"] = {"2.4", "0"};
        s.placements.clear();
    });
    // At the buy's price: under the trailing step's activation, over the stop loss.
    nowStream("0.0040");
    ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
    m_fake->clearRequests();

    pump::PumpPotokTrade(Thread, Ex);

    EXPECT_TRUE(sent().filter(S(u"market_buy")).isEmpty()) << "the pair is not bought again";
    const QStringList sells = sent().filter(S(u"|sell|"));
    ASSERT_EQ(sells.size(), 1) << pumpLog().toStdString();
    EXPECT_EQ(sells.front().section(u'|', 3, 3), S(u"2.400"));
    const QString sellId = band().PumpTradeOrderIDSell.get();
    ASSERT_FALSE(sellId.isEmpty());
    EXPECT_EQ(value(S(u"select ORDERIDSELL||'|'||STOPLOSS from ORDERBUY where PUMP='Да'")), sellId + u'|' + stopLoss);

    // The price falls under the stop loss: the sell order is cancelled and the coins sold at market.
    nowStream("0.0030");
    m_fake->clearRequests();
    pump::PumpPotokTrade(Thread, Ex);
    EXPECT_GT(requests("DELETE"), 0u) << pumpLog().toStdString();
    EXPECT_EQ(sent().filter(S(u"market_sell")).size(), 1) << pumpLog().toStdString();
    EXPECT_EQ(value(S(u"select SELLYES from ORDERBUY where PUMP='Да'")), S(u"Да"));
    EXPECT_FALSE(band().PumpActive.load());
    ViewBalanceStore.clear();
}

// A recorder whose stream stalled leaves an old price in its file: it starts no buy and moves no stop loss, and the
// band says once that it waits; a live stream again trades as before.
TEST_F(PumpTradeStep, AStalledStreamsPriceBuysNothingAndMovesNoStop)
{
    const QString waitLine = S(u"Pump0_100 ОШИБКА! Цена LTC/BTC не обновлялась более 60 с, поток данных остановлен: "
                               u"покупка и StopLoss ожидают новых данных");
    // The stream file was last written `seconds` before the program's clock.
    const auto age = [this](const QString& name, qint64 seconds) {
        QFile file(python(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(core::clock::utcMsecs() - seconds * 1000),
                                     QFileDevice::FileModificationTime));
    };
    const struct Case
    {
        const char* what;
        bool bought;          // an open pump order is watched; else the pair is detected and waits for its buy
        const char* price;    // of the now stream
        int staleSeconds;     // the age of the stream the price comes from
        const char16_t* live; // the market order sent with the stream live again; empty: the trailing step moves
    } cases[] = {
        {"the buy of a detected pair", false, "0.0041", 61, u"market_buy"},
        {"the stop loss under the price", true, "0.0039", 61, u"market_sell"},
        {"the trailing step above the price", true, "0.0060", 61, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from ORDERBUYPUMP"));
        band().PumpActive = true;
        band().PumpTradeOrderIDSell.set({});
        band().PumpTradeValPair.set({});
        QFile candles(python(S(u"pump0_100.txt")));
        ASSERT_TRUE(candles.open(QIODevice::WriteOnly));
        candles.close();
        if (c.bought) {
            openOrder(S(u"0.0040"));
            nowStream(c.price);
            age(S(u"pump0_100_now.txt"), c.staleSeconds);
        } else {
            sql(S(u"update PUMP set PUMPENABLED='да', ORDERBUY='нет' where VALUTNAYAPARA='LTC/BTC'"));
            sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
            age(S(u"pump0_100.txt"), c.staleSeconds);
        }
        const qsizetype before = testsupport::dayLogTexts(DayLog::Pump).size();
        m_fake->clearRequests();

        for (int turn = 0; turn < 3; ++turn)
            pump::PumpPotokTrade(Thread, Ex);

        EXPECT_TRUE(m_fake->requestsTo("/api/v3/order").empty()) << pumpLog().toStdString();
        EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump).mid(before).count(waitLine), 1) << pumpLog().toStdString();
        if (c.bought) {
            EXPECT_EQ(value(S(u"select STOPLOSS||'|'||TRAILINGPRICE from ORDERBUY where ORDERID='B1'")),
                      S(u"0.0040|0"));
        }

        // The stream is live again.
        age(c.bought ? S(u"pump0_100_now.txt") : S(u"pump0_100.txt"), 0);
        pump::PumpPotokTrade(Thread, Ex);
        const QString live = QString::fromUtf16(c.live);
        if (live.isEmpty()) {
            EXPECT_TRUE(m_fake->requestsTo("/api/v3/order").empty()) << pumpLog().toStdString();
            EXPECT_NE(value(S(u"select TRAILINGPRICE from ORDERBUY where ORDERID='B1'")), S(u"0"));
        } else {
            EXPECT_EQ(sent().filter(live).size(), 1) << pumpLog().toStdString();
        }
        EXPECT_EQ(testsupport::dayLogTexts(DayLog::Pump).mid(before).count(waitLine), 1);
        m_fake->edit([](testsupport::FakeState& s) { s.orders.clear(); });
    }
}

// The rise is found on a candle's close when the trade stream holds no trade 10 s after the fourth candle: the
// emulated buy fills at that close, as the detection saw it.
TEST_F(PumpTradeStep, EmulatedBuyFillsAtTheCandlePriceTheRiseWasFoundOn)
{
    PumpEmulationMode = true;
    pump::installPumpStreamHooks();
    sql(S(u"update PUMP set PUMPENABLED='нет' where VALUTNAYAPARA='ETH/BTC'"));
    sql(S(u"update PUMP set DATETIMECHECK3='2026-12-16 10:00:00' where VALUTNAYAPARA='LTC/BTC'"));
    const std::int64_t fourth = core::toNaiveMsecs(core::DateTime{2026, 12, 16, 10, 0, 0, 0});
    QFile candles(python(S(u"pump0_100.txt")));
    ASSERT_TRUE(candles.open(QIODevice::WriteOnly));
    candles.write(R"({"stream":"ltcbtc@kline_1m","data":{"e":"kline","E":1,"s":"LTCBTC","k":{"t":0,"T":)" +
                  QByteArray::number(fourth + 60'000) + R"(,"s":"LTCBTC","c":"0.0043","v":"9.0","x":false}}})" + "\n");
    candles.close();
    nowStream("0.0043");

    pump::PumpPotokTrade(Thread, Ex);

    EXPECT_TRUE(testsupport::dayLogTexts(DayLog::Pump).filter(S(u"не удалось найти цену покупки")).isEmpty())
        << pumpLog().toStdString();
    EXPECT_EQ(value(S(u"select PRICE from ORDERBUY where PUMP='Да'")), S(u"0.0043")) << pumpLog().toStdString();
    EXPECT_FALSE(band().PumpTradeOrderIDSell.get().isEmpty());
    EXPECT_EQ(m_fake->requestsTo("/api/v3/order").size(), 0u);
}

} // namespace
