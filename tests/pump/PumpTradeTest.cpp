// One pass of a band's trade step against the fake exchange in the Binance dialect, with the real order routine and
// the pump booking: which detected pair is bought and which are ended, the deposit and its give-up, the exit rules
// (hanging order, stop loss, trailing step), the sale with its cancel, a sell order that filled first, the stop check
// inside the sale, the now stream's wait and its clean-up, and emulation.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../trading/OrderCreateFixture.h"
#include "LogAssert.h"
#include "StandInProcess.h"
#include "core/Clock.h"
#include "positions/Announcement.h"
#include "pump/PumpBands.h"
#include "pump/PumpBooking.h"
#include "pump/PumpProcesses.h"
#include "pump/PumpStatus.h"
#include "pump/PumpTrade.h"
#include "services/Globals.h"
#include "services/Log.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/OrderBookingHooks.h"
#include "trading/OrderCreate.h"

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
        m_fake->clearRequests();
    }
    ~PumpTradeStep() override
    {
        m_recorder.reset();
        killProcessesByName(S(u"pump0_100_now.exe"));
        setOrderBookingHooks({});
        for (const pump::Band& b : pump::bands()) {
            pump::BandState& state = pump::bandState(b);
            state.PumpActive = false;
            state.PumpValPairList.set({});
            state.PumpTradeValPair.set({});
            state.PumpTradeQuantity.set({});
            state.PumpTradeOrderIDSell.set({});
            state.CountErrorAPIPump = 0;
        }
        pump::pumpStatus().set({});
        PumpStrategyRunning = false;
        MarketOrderActive = false;
        HomeForm.MarketSellEnabled = false;
        RequestErrorPump = false;
        CountErrorAPIPump = 0;
    }

    static pump::BandState& band() { return *pump::bandState(Thread); }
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

} // namespace
