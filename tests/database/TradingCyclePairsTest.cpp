// The trading run's start pair and the refresh of the shared pair lists on a real database, including a reader
// that walks the list while another thread refreshes it.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/TradingCyclePairs.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

#include <atomic>
#include <thread>

namespace {

using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

using testsupport::S;

// Fixture for the start pair and the pair lists. Each test fills VALUTNAYAPARA itself, calls the
// accessors, then compares the global lists, the counter and the day log. Those globals outlive a
// test, so they are emptied both before and after it.
class TradingCyclePairs : public DatabaseTest
{
protected:
    TradingCyclePairs()
    {
        // Copies the current waits so that only oneMs changes.
        http::Waits waits = http::waits();
        waits.oneMs = std::chrono::milliseconds(0);
        http::setWaits(waits);
        clearLists();
    }
    ~TradingCyclePairs() override
    {
        // Puts back default-constructed waits, not the values found by the constructor.
        http::setWaits(http::Waits{});
        clearLists();
    }
    static void clearLists()
    {
        // Emptying SLValutnayaParaTradeTime also empties SLValutnayaParaStatus, which is the same
        // object.
        SLValutnayaParaTrade.set({});
        SLValutnayaParaTradeTime.set({});
        ValPairTradeCount.store(0);
    }
    // Inserts one row per name, repeats included. Names go into the SQL text unescaped, so they
    // must hold no single quote.
    void pairs(const QString& exchange, std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* name : names)
            database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('%1', '%2')")
                                   .arg(S(name), exchange));
    }
};

TEST_F(TradingCyclePairs, StartPairIsStoredAndCleared)
{
    const QString ex = QStringLiteral("BINANCE");
    EXPECT_EQ(GetTradingCycleValutnayaPara(ex), S(u"null"));
    UpdateValutnayaParaTradeCycle(S(u"BNB/BTC"), ex);
    EXPECT_EQ(GetTradingCycleValutnayaPara(ex), S(u"BNB/BTC"));
    // The write touched the BINANCE row only.
    EXPECT_EQ(GetTradingCycleValutnayaPara(S(u"EXMO")), S(u"null"));
    UpdateValutnayaParaTradeCycle({}, ex);
    EXPECT_EQ(GetTradingCycleValutnayaPara(ex), S(u"null"));
    // The empty pair must be stored as a real NULL: an empty string would read back as blank and
    // drop out of this count.
    EXPECT_EQ(database().scalar(S(u"select count(*) from BIRZA where VALUTNAYAPARA_START is NULL")), S(u"5"));
    // An unknown exchange reads the same as a stored NULL, so the result alone cannot tell them
    // apart.
    EXPECT_EQ(GetTradingCycleValutnayaPara(S(u"NOSUCH")), S(u"null")) << "no row";
    EXPECT_FALSE(dm().transaction(Tx::TransactionLocalBDQueryUpdate).active());
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(TradingCyclePairs, RefreshFillsBothListNamesWithDistinctPairs)
{
    // Four rows, inserted out of order, must give two sorted names: three LTC/BTC collapse into
    // one, and BNB/BTC comes first.
    pairs(S(u"BINANCE"), {u"LTC/BTC", u"BNB/BTC", u"LTC/BTC", u"LTC/BTC"});
    pairs(S(u"EXMO"), {u"ETH/BTC"});
    UpdateSLValutnayaParaTrade(S(u"BINANCE"));
    const QStringList expected{S(u"BNB/BTC"), S(u"LTC/BTC")};
    EXPECT_EQ(ValPairTradeCount.load(), 2);
    EXPECT_EQ(SLValutnayaParaTrade.get(), expected);
    EXPECT_EQ(SLValutnayaParaTradeTime.get(), expected);
    EXPECT_EQ(SLValutnayaParaStatus.get(), expected);
    EXPECT_EQ(&SLValutnayaParaStatus, &SLValutnayaParaTradeTime) << "one list under two names";

    // The status rewrite under one name is seen under the other.
    SLValutnayaParaStatus.with([](QStringList& list) { list[0] += S(u" ok"); });
    EXPECT_EQ(SLValutnayaParaTradeTime.get().first(), S(u"BNB/BTC ok"));

    // A successful query without rows empties the lists, unlike a failed one, which leaves them as
    // they were.
    UpdateSLValutnayaParaTrade(S(u"KUNA"));
    EXPECT_EQ(ValPairTradeCount.load(), 0);
    EXPECT_TRUE(SLValutnayaParaTrade.get().isEmpty());
    EXPECT_TRUE(SLValutnayaParaTradeTime.get().isEmpty());
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(TradingCyclePairs, FailedRefreshKeepsTheListsAndCountsNothing)
{
    pairs(S(u"BINANCE"), {u"BNB/BTC"});
    UpdateSLValutnayaParaTrade(S(u"BINANCE"));
    ASSERT_EQ(ValPairTradeCount.load(), 1);
    database().execute(S(u"DROP TABLE VALUTNAYAPARA"));
    UpdateSLValutnayaParaTrade(S(u"BINANCE"));
    // After a failure the counter and the list size disagree: 0 against one kept name.
    EXPECT_EQ(ValPairTradeCount.load(), 0);
    EXPECT_EQ(SLValutnayaParaTrade.get(), QStringList{S(u"BNB/BTC")});
    EXPECT_EQ(SLValutnayaParaTradeTime.get(), QStringList{S(u"BNB/BTC")});
    const QStringList lines = dayLogTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    // The quoted statement is the count query, so the refresh failed there.
    EXPECT_TRUE(lines[1].contains(S(u"процедура: UpdateSLValutnayaParaTrade\r\nSQL запрос:\r\nselect count(")));

    // The start pair's write reports its detail line alone.
    database().execute(S(u"DROP TABLE BIRZA"));
    UpdateValutnayaParaTradeCycle(S(u"BNB/BTC"), S(u"BINANCE"));
    // A failed read gives an empty string, while a missing row gives "null".
    EXPECT_EQ(GetTradingCycleValutnayaPara(S(u"BINANCE")), QString());
    const QStringList more = dayLogTexts();
    // The log accumulates within the test: two lines from the refresh, then one each from the
    // write and the read.
    ASSERT_EQ(more.size(), 4);
    EXPECT_TRUE(more[2].contains(S(u"процедура: UpdateValutnayaParaTradeCycle\r\n")));
    EXPECT_TRUE(more[3].contains(S(u"функция: GetTradingCycleValutnayaPara\r\n")));
}

TEST_F(TradingCyclePairs, ReaderSeesWholeListsWhileAnotherThreadRefreshes)
{
    pairs(S(u"BINANCE"), {u"A/BTC", u"B/BTC", u"C/BTC"});
    pairs(S(u"EXMO"), {u"D/BTC", u"E/BTC"});
    // The two lists differ in length and share no name, so a mixture of them equals neither.
    const QStringList binance{S(u"A/BTC"), S(u"B/BTC"), S(u"C/BTC")};
    const QStringList exmo{S(u"D/BTC"), S(u"E/BTC")};
    // Fills the list before the reader starts; otherwise its first copy could be empty and count
    // as torn.
    UpdateSLValutnayaParaTrade(S(u"BINANCE"));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The walk runs on the reader's own copy, so its size and elements stay consistent
            // during a refresh.
            const QStringList copy = SLValutnayaParaTrade.get();
            QString walked;
            for (qsizetype i = 0; i < copy.size(); ++i)
                walked += copy[i];
            if (copy != binance && copy != exmo)
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // Even steps load EXMO and odd ones BINANCE; the last, i = 999, leaves BINANCE's three pairs
    // for the final checks.
    for (int i = 0; i < 1000; ++i)
        UpdateSLValutnayaParaTrade(i % 2 ? S(u"BINANCE") : S(u"EXMO"));
    // Must precede the join, since the reader loops until it sees the flag.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Without a single read, the zero torn count would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(SLValutnayaParaTrade.get(), binance);
    EXPECT_EQ(ValPairTradeCount.load(), 3);
}

} // namespace
