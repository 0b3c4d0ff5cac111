// The ticker refresh against the fake exchange of each dialect and a real database: rows inserted at the first call
// and updated at the second, the named pair's settings row, missing and empty prices, the jump protection, the
// error answers, the gate, the YoBit batches and the Binance repeat.

#include "../exchanges/ReferenceTestFixture.h"
#include "TextLiteral.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Counters.h"
#include "services/Globals.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "settings/pairs/SeveralPairRules.h"
#include "trading/prices/PriceHistory.h"
#include "trading/prices/TickerStatistics.h"
#include "trading/threads/HistoryMoveThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakePair;
using testsupport::FakeState;
using testsupport::S;

class TickerStatistics : public ReferenceTest
{
protected:
    TickerStatistics()
    {
        // The refreshes of several threads call them at once.
        setTickerWindowHooks(
            {[this](const QString& pair, const QString&) { m_panel.with([&](QStringList& l) { l.append(pair); }); },
             [this](const QString& exchange) { m_profit.with([&](QStringList& l) { l.append(exchange); }); }});
        installTickerStatistics();
        BotRunning = true;
    }
    ~TickerStatistics() override
    {
        setTickerWindowHooks({});
        setParsingStatValParHook({});
        SLValutnayaParaTrade.set({});
        HomeForm.ForseUpdateStatValPair = false;
        priceBoard().clear();
    }

    // The fake lists LTC/BTC, BTC/USDT and DOGE/BTC (an empty bid); ETH/BTC is listed by the bot only.
    void startWithPairs(ExchangeDialect dialect)
    {
        startFake(dialect);
        const bool quotedPrices = dialect == ExchangeDialect::Exmo || dialect == ExchangeDialect::Binance;
        m_fake->edit([&](FakeState& state) {
            FakePair doge;
            doge.base = "DOGE";
            doge.quote = "BTC";
            state.pairs.push_back(doge);
            state.tickers["DOGE/BTC"] = {quotedPrices ? "" : "null", "0.00000300", "0.00000250"};
        });
        m_exchange = exchangeName(dialect);
        for (const char16_t* pair : {u"LTC/BTC", u"BTC/USDT", u"ETH/BTC", u"DOGE/BTC"})
            database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, CURRENTBUYCOST, "
                                 u"CURRENTSELLCOST) values ('%1', '%2', 'нет', '0', '0')")
                                   .arg(S(pair), m_exchange));
        if (m_exchange != u"YOBIT") {
            database().execute(
                S(u"insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('LTC/BTC', '0.00001000')").arg(m_exchange));
            database().execute(S(u"insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('BTC/USDT', '1.00000000')")
                                   .arg(m_exchange));
        }
        SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"DOGE/BTC")});
    }

    QStringList prices()
    {
        return column(S(u"select VALUTNAYAPARA || '|' || BUY || '|' || SELL from PRICEALLVALUTNAYAPARA where BIRZA = "
                        u"'%1' order by VALUTNAYAPARA")
                          .arg(m_exchange));
    }
    QStringList history()
    {
        return column(S(u"select VALUTNAYAPARA || '|' || BUY || '|' || SELL || '|' || AVERAGE from "
                        u"PRICEHISTORY where BIRZA = '%1' order by VALUTNAYAPARA, BUY")
                          .arg(m_exchange));
    }
    QStringList settingsPrices()
    {
        return column(S(u"select VALPAIR || '|' || CURRENTBUYCOST || '|' || CURRENTSELLCOST from VALUTNAYAPARA where "
                        u"BIRZA = '%1' order by VALPAIR")
                          .arg(m_exchange));
    }

    int rowCount(const char16_t* table)
    {
        return column(S(u"select count(*) from %1 where BIRZA = '%2'").arg(S(table), m_exchange)).value(0).toInt();
    }
    // Refreshes with no worker until one of them has moved the newest rows: the next move is a whole period away.
    // The count of refreshes persists through the process, so each test starts from this state.
    void refreshUntilMoved()
    {
        for (int k = 0; k < ticker::RefreshesPerMove; ++k) {
            ParsingStatValPar({}, m_exchange, 0);
            if (rowCount(u"PRICECHANGEOVERTIME_RECENT") == 0)
                return;
        }
        FAIL() << "no refresh moved the newest rows";
    }

    // The statements of one refresh of the list (naming `named`).
    std::uint64_t statementsOfNamedRefresh(const QString& named)
    {
        const std::uint64_t before = fb::counters().statements;
        ParsingStatValPar(named, m_exchange, 0);
        return fb::counters().statements - before;
    }
    std::uint64_t statementsOfRefresh() { return statementsOfNamedRefresh({}); }

    // Binance with two of the pairs listed, just after a move: the history's row count.
    int startTwoPairsMoved()
    {
        startWithPairs(ExchangeDialect::Binance);
        SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
        refreshUntilMoved();
        return rowCount(u"PRICEHISTORY");
    }

    QString m_exchange;
    Guarded<QStringList> m_panel;
    Guarded<QStringList> m_profit;
};

class TickerPerExchange : public TickerStatistics, public ::testing::WithParamInterface<ExchangeDialect>
{
};

TEST_P(TickerPerExchange, InsertsAtTheFirstCallAndUpdatesAtTheSecond)
{
    startWithPairs(GetParam());
    // YoBit asked with a pair gets that pair alone: the list is read with an empty pair there.
    const bool yobit = m_exchange == u"YOBIT";
    const bool exmo = m_exchange == u"EXMO";
    const QString named = yobit ? QString() : S(u"LTC/BTC");
    const auto average = [&](const char16_t* text) { return exmo ? S(text) : S(u"0"); };

    ParsingStatValPar(named, m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(history(), (QStringList{S(u"BTC/USDT|50000.10|50001.20|") + average(u"50000.60"),
                                      S(u"LTC/BTC|0.00350000|0.00351000|") + average(u"0.00350500")}));
    if (yobit)
        return; // the named pair's columns are the same code on every exchange
    EXPECT_EQ(settingsPrices(), (QStringList{S(u"BTC/USDT|0|0"), S(u"DOGE/BTC|0|0"), S(u"ETH/BTC|0|0"),
                                             S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(m_panel.get(), QStringList{S(u"LTC/BTC")});
    EXPECT_EQ(m_profit.get(), QStringList{m_exchange});

    m_fake->edit([](FakeState& state) {
        state.tickers["LTC/BTC"] = {"0.00360123", "0.00361987", "0.00361000"};
        state.tickers["BTC/USDT"] = {"50100.55", "50101.95", "50100.00"};
    });
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50100.55|50101.95"), S(u"LTC/BTC|0.00360123|0.00361987")}));
    EXPECT_EQ(history(), (QStringList{S(u"BTC/USDT|50000.10|50001.20|") + average(u"50000.60"),
                                      S(u"BTC/USDT|50100|50101|") + average(u"50100.00"),
                                      S(u"LTC/BTC|0.00350000|0.00351000|") + average(u"0.00350500"),
                                      S(u"LTC/BTC|0.00360|0.00361|") + average(u"0.00361000")}));
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00360123|0.00361987"));
}

TEST_F(TickerStatistics, StandingPricesAddHistoryAndAPriceChangedElsewhereIsWrittenBack)
{
    startWithPairs(ExchangeDialect::Binance);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(history().size(), 4);

    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00350000|0.00351000"));

    // Another writer between two refreshes whose prices stand still: the rows get the received prices again.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY = '1', SELL = '2' where VALUTNAYAPARA = 'LTC/BTC'"));
    database().execute(S(u"update VALUTNAYAPARA set CURRENTSELLCOST = '2' where VALPAIR = 'LTC/BTC'"));
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00350000|0.00351000"));
    EXPECT_EQ(history().size(), 6);
}

// A refresh remembers the prices it wrote: the next one compares against them without reading the rows again, until
// anything else writes the price columns (even the same texts), which sends it back to the rows.
TEST_F(TickerStatistics, WrittenPricesAreRememberedUntilAnotherWriteToThePriceColumns)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    refreshUntilMoved(); // no move falls into the refreshes counted below
    m_fake->edit([](FakeState& state) { state.tickers["LTC/BTC"] = {"0.00360000", "0.00361000", "0"}; });
    statementsOfRefresh();
    const std::uint64_t remembered = statementsOfRefresh();

    ASSERT_TRUE(accessor::runStatement(TDM::Q::QueryUpdate, {},
                                       {S(u"update PRICEALLVALUTNAYAPARA set BUY = BUY, SELL = SELL")}));
    EXPECT_EQ(statementsOfRefresh(), remembered + 1) << "the rows are read once, nothing is written";
    EXPECT_EQ(statementsOfRefresh(), remembered);

    // Written elsewhere: the received prices go back into the row.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY = '1' where VALUTNAYAPARA = 'LTC/BTC'"));
    statementsOfRefresh();
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00360000|0.00361000")}));
}

// Each pair step names its own pair: its settings row is read again only after a write to its prices, and a price row
// removed meanwhile is found missing and inserted again.
TEST_F(TickerStatistics, TheNamedPairsRowsAreReadAgainOnlyAfterAWriteThatMayChangeThem)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    refreshUntilMoved(); // no move falls into the refreshes counted below
    const auto statementsOfRefresh = [&] { return statementsOfNamedRefresh(S(u"LTC/BTC")); };
    for (int i = 0; i < 2; ++i)
        statementsOfRefresh(); // the settings row written, then read
    const std::uint64_t standing = statementsOfRefresh();
    EXPECT_EQ(statementsOfRefresh(), standing);
    struct Case
    {
        const char16_t* write;
        std::uint64_t reads; // the statements the next refresh adds
    };
    const Case cases[] = {
        {u"update VALUTNAYAPARA set DEPOREALISED = DEPOREALISED", 0},
        {u"update VALUTNAYAPARA set CURRENTBUYCOST = CURRENTBUYCOST", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.write).toStdString());
        ASSERT_TRUE(accessor::runStatement(TDM::Q::QueryUpdate, {}, {S(c.write)}));
        EXPECT_EQ(statementsOfRefresh(), standing + c.reads);
        EXPECT_EQ(statementsOfRefresh(), standing);
    }

    ASSERT_TRUE(accessor::runStatement(TDM::Q::QueryUpdate, {},
                                       {S(u"delete from PRICEALLVALUTNAYAPARA where VALUTNAYAPARA = 'LTC/BTC'")}));
    statementsOfRefresh();
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00350000|0.00351000"));
}

TEST_F(TickerStatistics, YobitStoresTheHistoryAsReceived)
{
    startWithPairs(ExchangeDialect::Yobit);
    ParsingStatValPar({}, m_exchange, 0);
    m_fake->edit([](FakeState& state) { state.tickers["LTC/BTC"] = {"0.00360123", "0.00361987", "0.00361000"}; });
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_TRUE(history().contains(S(u"LTC/BTC|0.00360123|0.00361987|0")));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, TickerPerExchange,
                         ::testing::Values(ExchangeDialect::Exmo, ExchangeDialect::Binance, ExchangeDialect::Yobit,
                                           ExchangeDialect::Hitbtc, ExchangeDialect::Kuna));

TEST_F(TickerStatistics, NamedPairOutsideTheChosenListKeepsItsSettingsPrices)
{
    startWithPairs(ExchangeDialect::Binance);
    SLVirtualValPair.set({S(u"BTC/USDT")});
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 1);
    EXPECT_EQ(prices(), QStringList{S(u"BTC/USDT|50000.10|50001.20")});
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0|0"));
    EXPECT_TRUE(m_panel.get().isEmpty());
}

TEST_F(TickerStatistics, HitbtcReadsTheFirstSymbolThatBeginsWithTheKey)
{
    startWithPairs(ExchangeDialect::Hitbtc);
    m_fake->edit([](FakeState& state) { state.tickers["BTC/USD"] = {"49000.00", "49001.00", "49000.50"}; });
    SLValutnayaParaTrade.set({S(u"BTC/USDT")});
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"BTC/USDT|49000.00|49001.00")});
}

TEST_F(TickerStatistics, AnErrorAnswerWritesNothingAndStillRefreshesTheProfitColumn)
{
    startWithPairs(ExchangeDialect::Exmo);
    answerNext("/v1/ticker/", "{\"result\":false,\"error\":\"ОШИБКА\"}", 100);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_TRUE(prices().isEmpty());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(m_profit.get(), QStringList{m_exchange});
}

TEST_F(TickerStatistics, BinanceWithoutClosingBracketRepeatsBoundedAndLogsOnce)
{
    startWithPairs(ExchangeDialect::Binance);
    answerNext("/api/v3/ticker/bookTicker", "{\"code\":-1003,\"msg\":\"busy\"}", 100);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(int(m_fake->requestsTo("/api/v3/ticker/bookTicker").size()), CountRepeatAPI + 1);
    EXPECT_EQ(logCount(S(u"Не удалось получить текущие цены")), 1);
    EXPECT_TRUE(prices().isEmpty());
}

TEST_F(TickerStatistics, BinanceRepeatEndsWhenTheBotStops)
{
    startWithPairs(ExchangeDialect::Binance);
    BotRunning = false;
    HomeForm.ForseUpdateStatValPair = true;
    answerNext("/api/v3/ticker/bookTicker", "{\"code\":-1003,\"msg\":\"busy\"}", 100);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(m_fake->requestsTo("/api/v3/ticker/bookTicker").size(), 1U);
    EXPECT_EQ(logCount(S(u"Не удалось получить текущие цены")), 1);
}

TEST_F(TickerStatistics, TheClosedGateSendsNothing)
{
    startWithPairs(ExchangeDialect::Kuna);
    BotRunning = false;
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_TRUE(m_fake->requestsTo("/v3/tickers").empty());
    EXPECT_TRUE(m_profit.get().isEmpty());
}

TEST_F(TickerStatistics, YobitAsksAGivenPairAloneAndEachListedPairOnce)
{
    startWithPairs(ExchangeDialect::Yobit);
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    auto asked = m_fake->requestsTo("/api/3/ticker/ltc_btc");
    EXPECT_EQ(asked.size(), 1U);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|0.00350000|0.00351000")});

    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(S(u"C%1/BTC").arg(i));
    SLValutnayaParaTrade.set(hundred);
    m_fake->clearRequests();
    ParsingStatValPar({}, m_exchange, 0);
    QStringList seen;
    for (const auto& request : m_fake->requests())
        seen += QString::fromStdString(request.path.substr(std::string("/api/3/ticker/").size())).split(u'-');
    seen.sort();
    QStringList expected;
    for (const QString& pair : hundred)
        expected.append(pair.toLower().replace(u'/', u'_'));
    expected.sort();
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m_fake->requests().size(), 3U);
}

TEST_F(TickerStatistics, AnEmptyListAsksOnceExceptOnYobitAndWritesNothing)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Exmo, ExchangeDialect::Yobit}) {
        SCOPED_TRACE(int(dialect));
        startFake(dialect);
        m_exchange = exchangeName(dialect);
        SLValutnayaParaTrade.set({});
        SLVirtualValPair.set({});
        ParsingStatValPar({}, m_exchange, 1);
        EXPECT_EQ(m_fake->requests().size(), dialect == ExchangeDialect::Yobit ? 0U : 1U);
        EXPECT_TRUE(prices().isEmpty());
        EXPECT_TRUE(history().isEmpty());
    }
}

TEST_F(TickerStatistics, JumpProtectionHoldsBackUnlessFrozenOrStartingUp)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    database().execute(S(u"update VALUTNAYAPARA set ZASHITACENIPROCENT = '15', ZASHITACENICOUNT = '3' where "
                         u"VALPAIR = 'LTC/BTC'"));
    const auto setPrice = [&](const char* bid) {
        m_fake->edit([&](FakeState& state) { state.tickers["LTC/BTC"] = {bid, "0.00400000", "0"}; });
    };
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values ('LTC/BTC', "
                         u"'100', '101', 'BINANCE')"));
    setPrice("80");
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|100|101")});
    EXPECT_EQ(column(S(u"select ZASHITACENICOUNT from PRICEALLVALUTNAYAPARA")), QStringList{S(u"1")});
    EXPECT_EQ(history().size(), 1); // the history keeps the received price

    database().execute(S(u"update VALUTNAYAPARA set NOTBUY = 'да' where VALPAIR = 'LTC/BTC'"));
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|80|0.00400000")});

    database().execute(S(u"update VALUTNAYAPARA set NOTBUY = 'нет' where VALPAIR = 'LTC/BTC'"));
    setPrice("60");
    m_ui.setStartupWindowVisible(true);
    BotRunning = false;
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|60|0.00400000")});
    EXPECT_TRUE(m_ui.calls().contains(S(u"showStartupStep|Инициализация биржи BINANCE (обновление цен валютных пар "
                                        u"100%) ...")));
}

TEST_F(TickerStatistics, StartUpOverwriteWritesTheReceivedPricesWhateverTheChecks)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values ('LTC/BTC', "
                         u"'статистику', '1', 'BINANCE')"));
    m_ui.setStartupWindowVisible(true);
    BotRunning = false;
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|0.00350000|0.00351000")});
    EXPECT_TRUE(m_profit.get().isEmpty()); // the start-up window shows
}

TEST_F(TickerStatistics, AFailedWriteKeepsThePreviousRowsAndEndsTheCall)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    ParsingStatValPar({}, m_exchange, 0);
    ASSERT_EQ(prices(), QStringList{S(u"LTC/BTC|0.00350000|0.00351000")});
    m_profit.set({});

    // A pair name longer than the column takes fails its insert, after LTC/BTC's update in the same transaction.
    m_fake->edit([](FakeState& state) {
        FakePair longName;
        longName.base = "VERYLONGCOINNAMEX";
        longName.quote = "BTC";
        state.pairs.push_back(longName);
        state.tickers["VERYLONGCOINNAMEX/BTC"] = {"1.5", "1.6", "0"};
        state.tickers["LTC/BTC"] = {"0.00360000", "0.00361000", "0"};
    });
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"VERYLONGCOINNAMEX/BTC")});
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), QStringList{S(u"LTC/BTC|0.00350000|0.00351000")});
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(logCount(S(u"процедура: ParsingStatValPar")), 1);
    EXPECT_TRUE(m_profit.get().isEmpty());
}

TEST_F(TickerStatistics, TwoThreadsRefreshAtOnce)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    priceBoard().addRow(S(u"LTC/BTC"));
    ParsingStatValPar({}, m_exchange, 0); // the rows exist, so both threads update and add history
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 3; ++k)
                ParsingStatValPar({}, m_exchange, 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    EXPECT_EQ(history().size(), 2 * 7);
    EXPECT_EQ(priceBoard().caption(S(u"lblLTC_BTCbuy")), S(u"↓0.00350"));
}

TEST_F(TickerStatistics, NewestRowsMoveIntoTheHistoryInBatchesWithNoneLostOrDoubled)
{
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    // A row the last run left unmoved.
    database().execute(S(u"insert into PRICECHANGEOVERTIME_RECENT (VALUTNAYAPARA, BUY, SELL, BIRZA) values "
                         u"('LTC/BTC', '0.0034', '0.0035', '%1')")
                           .arg(m_exchange));
    const auto count = [this](const char16_t* table) {
        return column(S(u"select count(*) from %1 where BIRZA = '%2'").arg(S(table), m_exchange)).value(0).toInt();
    };
    int refreshes = 0;
    const auto refresh = [&] {
        ParsingStatValPar({}, m_exchange, 0);
        ++refreshes;
        EXPECT_EQ(count(u"PRICEHISTORY"), 1 + 2 * refreshes) << "after refresh " << refreshes;
    };

    // The first refresh of a run moves what is there; within one batch in any case.
    do
        refresh();
    while (count(u"PRICECHANGEOVERTIME_RECENT") != 0 && refreshes < ticker::RefreshesPerMove);
    ASSERT_EQ(count(u"PRICECHANGEOVERTIME_RECENT"), 0);
    const int moved = 1 + 2 * refreshes;
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME"), moved);
    for (int k = 1; k < ticker::RefreshesPerMove; ++k)
        refresh();
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME_RECENT"), 2 * (ticker::RefreshesPerMove - 1));
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME"), moved);
    refresh();
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME_RECENT"), 0);
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME"), 1 + 2 * refreshes);
}

TEST_F(TickerStatistics, AWorkerTakesTheNewestRowsAndTheMoveOffTheRefreshesUntilItFallsBehindOrStops)
{
    using namespace std::chrono_literals;
    int rows = startTwoPairsMoved();
    int handed = 0;
    // Refreshes whose newest rows wait for the worker: the history shows none of them yet.
    const auto handingRefreshes = [&](int n) {
        for (int k = 0; k < n; ++k)
            ParsingStatValPar({}, m_exchange, 0);
        handed += 2 * n;
        EXPECT_EQ(rowCount(u"PRICEHISTORY"), rows) << "the handed rows wait for the worker";
    };
    // The rows handed so far are all in the history, none doubled, and the newest table is empty again.
    const auto allMoved = [&] {
        rows += std::exchange(handed, 0);
        EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME_RECENT"), 0);
        EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME"), rows);
    };

    HistoryMoveThread mover;
    mover.holdBeforeEachPass(true);
    mover.start();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    // The refreshes hand their rows and the due move over, and return having written neither.
    handingRefreshes(ticker::RefreshesPerMove);
    mover.releasePass();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    allMoved();
    EXPECT_EQ(mover.takeMoveTimes().size(), 1U);

    // A worker that lets the periods pass: the refresh at the limit writes the rows waiting and moves them itself.
    handingRefreshes(ticker::PeriodsBehind * ticker::RefreshesPerMove - 1);
    ParsingStatValPar({}, m_exchange, 0);
    handed += 2;
    allMoved();

    // The exit of a held worker with rows and a move handed over: the stop writes the rows without the move, and the
    // next refresh, with no worker, moves them.
    handingRefreshes(ticker::RefreshesPerMove);
    mover.stop();
    EXPECT_TRUE(mover.isFinished());
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), rows + handed);
    EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME_RECENT"), handed);
    ParsingStatValPar({}, m_exchange, 0);
    handed += 2;
    allMoved();
    EXPECT_TRUE(mover.takeMoveTimes().empty());
}

TEST_F(TickerStatistics, AStoppingWorkerWritesTheRowsStillHandedToIt)
{
    using namespace std::chrono_literals;
    const int before = startTwoPairsMoved();
    HistoryMoveThread mover;
    mover.start();
    constexpr int Refreshes = 3;
    for (int k = 0; k < Refreshes; ++k)
        ParsingStatValPar({}, m_exchange, 0);
    mover.stop();
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), before + 2 * Refreshes);
    EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME_RECENT"), 2 * Refreshes) << "a handed move waits; rows do not";
}

// The worker's pass writes thousands of rows a second with all pairs traded: the refreshes must not wait for it, nor
// commit rows of their own or move while it writes, even when they have fallen behind by then. A price that moved
// meanwhile waits as well (a commit beside the pass's would wait for its pages on disk) and is read at once.
TEST_F(TickerStatistics, RefreshesGoOnWhileTheWorkersPassWritesAndHandItTheirRows)
{
    using namespace std::chrono_literals;
    const int before = startTwoPairsMoved();

    std::promise<void> inPass;
    std::promise<void> letGo;
    std::shared_future<void> go = letGo.get_future().share();
    std::atomic<bool> first{true};
    ticker::setWorkerPassHook([&, go] {
        if (first.exchange(false)) {
            inPass.set_value();
            go.wait_for(60s);
        }
    });
    HistoryMoveThread mover;
    mover.holdBeforeEachPass(true);
    mover.start();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    for (int k = 0; k < ticker::RefreshesPerMove; ++k)
        ParsingStatValPar({}, m_exchange, 0);
    mover.releasePass();
    ASSERT_EQ(inPass.get_future().wait_for(10s), std::future_status::ready);

    // Past the point where a refresh beside a worker fallen behind writes and moves the rows itself.
    constexpr int Beside = ticker::PeriodsBehind * ticker::RefreshesPerMove + 2;
    const QStringList committed = prices();
    m_fake->edit([](FakeState& state) { state.tickers["LTC/BTC"] = {"0.00360000", "0.00361000", "0"}; });
    const std::uint64_t commits = fb::counters().writeCommits;
    auto refreshes = std::async(std::launch::async, [&] {
        for (int k = 0; k < Beside; ++k)
            ParsingStatValPar({}, m_exchange, 0);
    });
    const bool returned = refreshes.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the refreshes waited for the worker's pass";
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), before) << "a refresh committed rows beside the pass";
    EXPECT_EQ(fb::counters().writeCommits, commits) << "a refresh committed beside the pass";
    EXPECT_EQ(prices(), committed);
    EXPECT_EQ(GetCurrentBuyBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00360000"));
    letGo.set_value();
    refreshes.get();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), before + 2 * ticker::RefreshesPerMove);
    EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME_RECENT"), 0) << "the pass moved its rows";
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00360000|0.00361000")}))
        << "the first refresh after the pass writes the price";
    mover.releasePass();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    mover.stop();
    ticker::setWorkerPassHook({});
    const int after = before + 2 * (ticker::RefreshesPerMove + Beside + 1);
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), after);
    EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME") + rowCount(u"PRICECHANGEOVERTIME_RECENT"), after);
}

TEST_F(TickerStatistics, RefreshesOnTwoThreadsBesideTheWorkerLoseAndDoubleNoRow)
{
    const int before = startTwoPairsMoved();
    constexpr int PerThread = 3 * ticker::RefreshesPerMove / 2;

    // A reader of its own, each count in a snapshot: a move that showed its rows twice or not at all between its
    // copy and its delete would make the count jump.
    fb::Database readerConnection(QStringLiteral("HistoryReader"));
    database().configure(readerConnection);
    readerConnection.connect();
    const QString countSql = S(u"select count(*) from PRICEHISTORY where BIRZA = '%1'").arg(m_exchange);
    std::atomic<bool> refreshing{true};
    std::vector<int> seen;
    std::thread reader([&] {
        while (refreshing.load())
            seen.push_back(testsupport::queryRows(readerConnection, countSql).value(0).toInt());
    });

    HistoryMoveThread mover;
    mover.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < PerThread; ++k)
                ParsingStatValPar({}, m_exchange, 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    mover.stop();
    refreshing = false;
    reader.join();
    readerConnection.disconnect();

    const int after = before + 2 * 2 * PerThread;
    EXPECT_EQ(rowCount(u"PRICEHISTORY"), after);
    EXPECT_EQ(rowCount(u"PRICECHANGEOVERTIME") + rowCount(u"PRICECHANGEOVERTIME_RECENT"), after);
    EXPECT_FALSE(mover.takeMoveTimes().empty()) << "the moves ran on the worker";
    // Each refresh adds its two rows in one commit, its own or the worker's; nothing else changes the count.
    int last = before;
    for (const int count : seen) {
        ASSERT_TRUE(count >= last && count <= after && (count - before) % 2 == 0) << count << " after " << last;
        last = count;
    }
}

// Beside a worker that keeps up, a refresh whose prices moved commits nothing: the readers of the prices have them at
// once, and the first refresh after the worker's next pass writes them with its own in one commit. Until then the rows
// hold the prices of the last commit, which is what a crash would leave.
TEST_F(TickerStatistics, MovedPricesBesideTheWorkerWaitForItsPassAndAreReadAtOnce)
{
    using namespace std::chrono_literals;
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    refreshUntilMoved();
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    const QStringList committed = prices();
    const QString committedSettings = settingsPrices().value(3);
    ASSERT_EQ(committed, (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));

    HistoryMoveThread mover;
    mover.holdBeforeEachPass(true);
    mover.start();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    const auto ltc = [this](const char* buy, const char* sell) {
        m_fake->edit([&](FakeState& state) { state.tickers["LTC/BTC"] = {buy, sell, "0"}; });
    };
    ltc("0.00360000", "0.00361000");
    const std::uint64_t commits = fb::counters().writeCommits;
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(fb::counters().writeCommits, commits) << "the refresh commits nothing";
    EXPECT_EQ(GetCurrentBuyBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00360000"));
    EXPECT_EQ(GetCurrentSellBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00361000"));
    EXPECT_EQ(GetCurrentBuy(S(u"LTC/BTC"), m_exchange), S(u"0.00360000"));
    EXPECT_EQ(GetCurrentBuyBirzaForm(S(u"LTC/BTC"), m_exchange), S(u"0.00360000"));
    EXPECT_EQ(GetTimePrice(S(u"sell"), S(u"0"), S(u"LTC/BTC"), m_exchange), S(u"0.00361000"));
    EXPECT_EQ(GetCurrentBuyBirza(S(u"BTC/USDT"), m_exchange), S(u"50000.10")) << "a price standing still is the row's";
    EXPECT_EQ(prices(), committed) << "what a crash now leaves: the prices of the last commit";
    EXPECT_EQ(settingsPrices().value(3), committedSettings);

    // The price moves back and on before the pass: the rows end with the newest prices, not the waiting ones.
    ltc("0.00350000", "0.00351000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    ltc("0.00370000", "0.00371000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(fb::counters().writeCommits, commits);
    mover.releasePass();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    EXPECT_EQ(prices(), committed) << "the worker writes no price row itself";
    ltc("0.00380000", "0.00381000");
    const std::uint64_t beforeDue = fb::counters().writeCommits;
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(fb::counters().writeCommits, beforeDue + 1) << "the refresh after the pass commits once";
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00380000|0.00381000")}));
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00380000|0.00381000"));
    EXPECT_EQ(GetCurrentBuyBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00380000"));

    // Due once a pass: the next moved price waits again.
    ltc("0.00390000", "0.00391000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    EXPECT_EQ(fb::counters().writeCommits, beforeDue + 1);
    EXPECT_EQ(GetCurrentSellBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00391000"));
    mover.stop();
}

// A worker that falls behind leaves the refresh to write the prices waiting for it, older ones first.
TEST_F(TickerStatistics, ARefreshBesideAWorkerFallenBehindWritesThePricesWaiting)
{
    using namespace std::chrono_literals;
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    refreshUntilMoved();
    HistoryMoveThread mover;
    mover.holdBeforeEachPass(true);
    mover.start();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    m_fake->edit([](FakeState& state) { state.tickers["BTC/USDT"] = {"50100.00", "50101.00", "0"}; });
    ParsingStatValPar({}, m_exchange, 0);
    m_fake->edit([](FakeState& state) { state.tickers["LTC/BTC"] = {"0.00360000", "0.00361000", "0"}; });
    for (int k = 1; k < ticker::PeriodsBehind * ticker::RefreshesPerMove - 1; ++k)
        ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00350000|0.00351000")}));
    ParsingStatValPar({}, m_exchange, 0);
    EXPECT_EQ(prices(), (QStringList{S(u"BTC/USDT|50100.00|50101.00"), S(u"LTC/BTC|0.00360000|0.00361000")}));
    mover.stop();
}

// Once the refreshes stop (Stop, a network loss), the prices that wait for their commit are written by the worker a
// pass after they fell due, and its last pass at the end writes what still waits; the pair window's grid reads them
// meanwhile.
TEST_F(TickerStatistics, PricesLeftWaitingAreWrittenByTheWorkerWhenNoRefreshComesAndAtItsEnd)
{
    using namespace std::chrono_literals;
    startWithPairs(ExchangeDialect::Binance);
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"BTC/USDT")});
    refreshUntilMoved();
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    const QStringList committed = prices();
    const auto ltc = [this](const char* buy, const char* sell) {
        m_fake->edit([&](FakeState& state) { state.tickers["LTC/BTC"] = {buy, sell, "0"}; });
    };
    const auto gridPrices = [this] {
        const auto rows = severalpair::readPairGrid(m_exchange);
        QStringList out;
        for (const PairStrategyRecord& row : rows.value_or(std::vector<PairStrategyRecord>{}))
            if (row[PairColumn::VALPAIR] == S(u"LTC/BTC"))
                out << row[PairColumn::CURRENTBUYCOST].value_or(QString()) + u'|' +
                           row[PairColumn::CURRENTSELLCOST].value_or(QString());
        return out;
    };

    HistoryMoveThread mover;
    mover.holdBeforeEachPass(true);
    mover.start();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    ltc("0.00360000", "0.00361000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    ASSERT_EQ(prices(), committed) << "the price waits for the worker's pass";
    EXPECT_EQ(gridPrices(), QStringList{S(u"0.00360000|0.00361000")}) << "the pair window reads the waiting price";

    mover.releasePass();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    EXPECT_EQ(prices(), committed) << "due now: a refresh would write it";
    mover.releasePass();
    ASSERT_TRUE(mover.waitUntilHeld(10s));
    const QStringList written{S(u"BTC/USDT|50000.10|50001.20"), S(u"LTC/BTC|0.00360000|0.00361000")};
    EXPECT_EQ(prices(), written) << "no refresh came for a whole pass";
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00360000|0.00361000"));

    // A refresh writes its own price while the worker's pass has left it due; the next one waits again, and the
    // worker's end writes it.
    ltc("0.00370000", "0.00371000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    ltc("0.00380000", "0.00381000");
    ParsingStatValPar(S(u"LTC/BTC"), m_exchange, 0);
    ASSERT_EQ(prices().value(1), S(u"LTC/BTC|0.00370000|0.00371000"));
    mover.stop();
    EXPECT_EQ(prices().value(1), S(u"LTC/BTC|0.00380000|0.00381000"));
    EXPECT_EQ(settingsPrices().value(3), S(u"LTC/BTC|0.00380000|0.00381000"));
    EXPECT_EQ(GetCurrentBuyBirza(S(u"LTC/BTC"), m_exchange), S(u"0.00380000"));
}

} // namespace
