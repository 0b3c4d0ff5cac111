// The price-protection counter of PRICEALLVALUTNAYAPARA: one pair's row, or every row of an exchange.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "database/accessors/PriceRows.h"

namespace {

using testsupport::dayLogTexts;

// Turns a view of a literal into a QString that owns its text, the type the database helpers are
// given here.
QString S(QStringView text)
{
    return text.toString();
}

// The fixture works on three rows chosen to overlap: LTC/BTC exists on two exchanges, and EXMO has
// two pairs. An update that lost its pair or its exchange condition would change a neighbour's
// counter, and counters() would show it.
class PriceRows : public DatabaseTest
{
protected:
    PriceRows()
    {
        // The table is created just when Firebird's system table RDB$RELATIONS does not list it,
        // since creating it twice would fail. The scalar comes back as text, hence the comparison
        // with "0".
        if (database().scalar(S(u"select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = "
                                "'PRICEALLVALUTNAYAPARA'")) == u"0")
            database().execute(S(u"CREATE TABLE PRICEALLVALUTNAYAPARA (VALUTNAYAPARA VARCHAR(20), BUY VARCHAR(30), "
                                 "SELL VARCHAR(30), BIRZA VARCHAR(20), MIN_QUANTITY VARCHAR(30), "
                                 "MAX_QUANTITY VARCHAR(30), MIN_PRICE VARCHAR(30), MAX_PRICE VARCHAR(30), "
                                 "MIN_AMOUNT VARCHAR(30), MAX_AMOUNT VARCHAR(30), ZASHITACENICOUNT INTEGER)"));
        for (const char* row : {"('LTC/BTC', 'EXMO', 4)", "('ETH/BTC', 'EXMO', 5)", "('LTC/BTC', 'BINANCE', 6)"})
            database().execute(
                QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, ZASHITACENICOUNT) values ") +
                QString::fromLatin1(row));
    }

    // Every row's counter, "null" for Null, in a fixed order.
    QString counters()
    {
        // Joining a Null to text gives Null in SQL, and list() skips Nulls, so without coalesce a
        // cleared row would vanish from the result. The inner order by fixes the order that the
        // expected texts rely on.
        return database().scalar(S(u"select list(VALUTNAYAPARA || '@' || BIRZA || '=' || "
                                   "coalesce(cast(ZASHITACENICOUNT as varchar(10)), 'null'), ' ') from "
                                   "(select * from PRICEALLVALUTNAYAPARA order by BIRZA, VALUTNAYAPARA)"));
    }
};

TEST_F(PriceRows, UpdateStoresTheCountInThePairsRowOnly)
{
    // A count of 0 is stored as the number 0. It must not be mistaken for the Null that stands for
    // a cleared counter.
    ZashitaCeniValPair(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"), QStringLiteral("update"), 0);
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=6 ETH/BTC@EXMO=5 LTC/BTC@EXMO=0");
    // 65535, the top of the unsigned 16-bit range, must be stored without turning negative.
    ZashitaCeniValPair(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"), QStringLiteral("update"), 65535);
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=6 ETH/BTC@EXMO=5 LTC/BTC@EXMO=65535");
    ZashitaCeniValPair(QStringLiteral("XRP/BTC"), QStringLiteral("EXMO"), QStringLiteral("update"), 3);
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=6 ETH/BTC@EXMO=5 LTC/BTC@EXMO=65535") << "no row, nothing written";
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(PriceRows, DeleteAndAnyOtherModeStoreNull)
{
    // The count 9 is ignored in this mode: the row ends up Null.
    ZashitaCeniValPair(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"), QStringLiteral("delete"), 9);
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=6 ETH/BTC@EXMO=5 LTC/BTC@EXMO=null");
    // The mode is compared with its letter case, so "Update" is not "update" and clears the
    // counter where a reader might expect 9.
    ZashitaCeniValPair(QStringLiteral("LTC/BTC"), QStringLiteral("BINANCE"), QStringLiteral("Update"), 9);
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=null ETH/BTC@EXMO=5 LTC/BTC@EXMO=null");
}

TEST_F(PriceRows, AllClearsEveryRowOfTheExchange)
{
    ZashitaCeniValPairAll(QStringLiteral("EXMO"));
    EXPECT_EQ(counters(), u"LTC/BTC@BINANCE=6 ETH/BTC@EXMO=null LTC/BTC@EXMO=null");
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryUpdate).active()) << "committed";
}

TEST_F(PriceRows, FailureTakesTheErrorPathWithTheRoutinesTag)
{
    // Without the table both updates fail. Neither call throws to its caller; the failure shows in
    // the log alone.
    database().execute(S(u"DROP TABLE PRICEALLVALUTNAYAPARA"));
    ZashitaCeniValPair(QStringLiteral("LTC/BTC"), QStringLiteral("EXMO"), QStringLiteral("update"), 1);
    ZashitaCeniValPairAll(QStringLiteral("EXMO"));

    // The statement's line breaks reach the file as blanks.
    const QStringList log = dayLogTexts();
    // Each failed call writes two lines, a general one and then the details, so the details are at
    // index 1 and 3.
    ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
    // The two blanks before set and before where stand for a carriage return and a line feed. The
    // breaks around the heading of the statement are kept.
    EXPECT_TRUE(log[1].contains(u"процедура: ZashitaCeniValPair\r\nSQL запрос:\r\nupdate PRICEALLVALUTNAYAPARA  "
                                u"set ZASHITACENICOUNT=:count  where VALUTNAYAPARA=:valpair AND BIRZA=:birza"))
        << log[1].toStdString();
    EXPECT_TRUE(log[3].contains(u"процедура: ZashitaCeniValPairAll\r\nSQL запрос:\r\nupdate PRICEALLVALUTNAYAPARA  "
                                u"set ZASHITACENICOUNT=:count  where BIRZA=:birza"))
        << log[3].toStdString();
}

} // namespace
