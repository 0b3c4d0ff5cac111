// Price, limit and count accessors: precision tables, limits by exchange, the completeness count, the protection
// counter, the balance check, the price refresh with its bound and the waiting readers.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Error.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using testsupport::DayLog;
using testsupport::dayLogTexts;
using Q = TDM::Q;

using testsupport::S;

// The limit accessors build their table name from the exchange, so this value leads them to
// BINANCE_LIMITS.
const QString Ex = QStringLiteral("BINANCE");

// The readers under test depend on process-wide state: the bot flag, the manual-sale flag, the
// reread pause, the balance store and the refresh hook. The constructor sets a known start and the
// destructor puts back what would disturb later tests.
class PriceAccessors : public DatabaseTest
{
protected:
    PriceAccessors()
    {
        BotRunning.store(false);
        HomeForm.MarketSellEnabled.store(false);
        // With no pause the waiting readers use up their rereads at once, so the tests for giving
        // up do not really wait.
        accessor::setRereadPause(std::chrono::milliseconds(0));
        ViewBalanceStore.clear();
    }
    ~PriceAccessors() override
    {
        // A test's hook captures that test's local variables by reference. They are gone by now,
        // so the hook must be dropped before another read could call it.
        setParsingStatValParHook({});
        BotRunning.store(false);
        accessor::setRereadPause(std::chrono::milliseconds(250));
        ViewBalanceStore.clear();
    }

    // Buy and sell are pasted as raw SQL, so callers pass the quotes themselves or NULL. Sell
    // defaults to the text '1' for tests that look at the buy price alone.
    void insertPrice(const QString& pair, const QString& birza, const QString& buy, const QString& sell = u"'1'"_qs)
    {
        database().execute(
            QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('%1', '%2', "
                           "%3, %4)")
                .arg(pair, birza, buy, sell));
    }
    // A query object keeps the last statement set on it. The tests read it back to see which
    // object a thread name selected and which column was asked for.
    QString sqlOf(Q q) { return dm().query(q).sqlText(); }
};

TEST_F(PriceAccessors, PrecisionOfStepAndTickSize)
{
    for (const char* row : {"('P3', '0.00100000', '0.00100000')", "('P0', '1.00000000', '1.00000000')",
                            "('SHORT', '0.001', '0.001')", "('P8', '0.00000001', '0.00000001')", "('NUL', NULL, NULL)"})
        database().execute(QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values ") +
                           QString::fromLatin1(row));
    // The precision follows from the stored text and not from its numeric value: '0.00100000'
    // gives 3, while '0.001', the same number, gives 0. Null and a missing row also give 0. Step
    // and tick size are equal in each row, so one expected number serves all four calls.
    const struct
    {
        const char16_t* pair;
        int expected;
    } cases[] = {{u"P3", 3}, {u"P0", 0}, {u"SHORT", 0}, {u"P8", 8}, {u"NUL", 0}, {u"NOROW", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.pair).toStdString());
        EXPECT_EQ(GetLimitsStepSize(S(c.pair), Ex), c.expected);
        EXPECT_EQ(GetLimitsStepSize(S(c.pair), Ex, S(u"Pump200_300")), c.expected);
        EXPECT_EQ(GetLimitsTickSize(S(c.pair), Ex), c.expected);
        EXPECT_EQ(GetLimitsTickSizeFreezORFreezOFF(S(c.pair), Ex), c.expected);
    }
    // The object named for the step size holds the TICKSIZE select because GetLimitsTickSize ran
    // on it after GetLimitsStepSize. A reader without a thread name replaces whatever statement
    // was there.
    EXPECT_EQ(sqlOf(Q::QueryLimitsStepSize), S(u"select TICKSIZE from BINANCE_LIMITS\r\nwhere VALUTNAYAPARA=:valpair"));
    EXPECT_EQ(sqlOf(Q::QueryPumpPotok200_300),
              S(u"select STEPSIZE from BINANCE_LIMITS\r\nwhere VALUTNAYAPARA=:valpair"));
    EXPECT_TRUE(sqlOf(Q::QueryTheadFreezEnableDisable).startsWith(S(u"select TICKSIZE from BINANCE_LIMITS")));
    // Clears the statement left by the loop. If the text is still empty after the next call, the
    // unknown name Pump600 ran nothing here and its 0 did not come from the table.
    dm().query(Q::QueryLimitsStepSize).clearSql();
    EXPECT_EQ(GetLimitsStepSize(S(u"P3"), Ex, S(u"Pump600")), 0);
    EXPECT_TRUE(sqlOf(Q::QueryLimitsStepSize).isEmpty());
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(PriceAccessors, LimitsAsNumbersByExchange)
{
    // A/B gets whole numbers under the empty exchange name and tenths under EXMO. A read that
    // ignored the exchange would return a value from the wrong set.
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, MIN_QUANTITY, MAX_QUANTITY, "
                         u"MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('A/B', '', '1', '2', '3', '4', '5', "
                         u"'6')"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, MIN_QUANTITY, MAX_QUANTITY, "
                         u"MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('A/B', 'EXMO', '0.1', '0,2', '0.3', "
                         u"'0.4', '0.5', '0.6')"));
    EXPECT_EQ(GetLimitsMinQuantity(S(u"A/B"), S(u"EXMO")), 0.1);
    EXPECT_EQ(GetLimitsMaxQuantity(S(u"A/B"), S(u"EXMO")), 0.2);
    EXPECT_EQ(GetLimitsMinPrice(S(u"A/B"), S(u"EXMO")), 0.3);
    EXPECT_EQ(GetLimitsMaxPrice(S(u"A/B"), S(u"EXMO")), 0.4);
    EXPECT_EQ(GetLimitsMinAmount(S(u"A/B"), S(u"EXMO")), 0.5);
    EXPECT_EQ(GetLimitsMaxAmount(S(u"A/B"), S(u"EXMO")), 0.6);
    // The minimum notional comes from the MIN_AMOUNT column, so it equals GetLimitsMinAmount for
    // the same row.
    EXPECT_EQ(GetMinNotional(S(u"A/B"), S(u"EXMO")), 0.5);
    EXPECT_EQ(sqlOf(Q::QueryFormSelect),
              S(u"select MIN_AMOUNT from PRICEALLVALUTNAYAPARA\r\nwhere VALUTNAYAPARA=:valpair and BIRZA=:birza"));

    // The empty exchange name is none of the five: those three give 0 even for a row with an empty BIRZA.
    EXPECT_EQ(GetLimitsMinQuantity(S(u"A/B"), {}), 0.0);
    EXPECT_EQ(GetLimitsMinPrice(S(u"A/B"), {}), 0.0);
    EXPECT_EQ(GetLimitsMaxPrice(S(u"A/B"), {}), 0.0);
    // Unlike the three calls above, this one does look up the empty name and finds the row stored
    // with an empty BIRZA.
    EXPECT_EQ(GetLimitsMaxQuantity(S(u"A/B"), {}), 2.0);
    EXPECT_EQ(GetMinNotional(S(u"A/B"), S(u"KUNA")), 0.0) << "a row of another exchange only";
}

TEST_F(PriceAccessors, CountOfPricesIsZeroUntilEveryLimitIsFilled)
{
    // Fills all six limits, so the row counts as complete until a test sets one of them to Null.
    auto insertFull = [this](const QString& pair, const QString& birza) {
        database().execute(QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, MIN_QUANTITY, "
                                          "MAX_QUANTITY, MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('%1', "
                                          "'%2', '1', '2', '3', '4', '5', '6')")
                               .arg(pair, birza));
    };
    for (const char* pair : {"A/B", "C/D", "E/F"})
        insertFull(QString::fromLatin1(pair), S(u"EXMO"));
    EXPECT_EQ(GetCountAllPriceValPair(S(u"EXMO")), 3);
    EXPECT_EQ(GetCountAllPriceValPair(S(u"YOBIT")), 0);
    for (const char16_t* column : {u"MIN_QUANTITY", u"MAX_AMOUNT", u"MIN_PRICE"}) {
        SCOPED_TRACE(S(column).toStdString());
        insertFull(S(u"G/H"), S(u"KUNA"));
        insertFull(S(u"I/J"), S(u"KUNA"));
        // One Null in one of the two KUNA rows is enough: the count becomes 0 and not 1, so a
        // half-filled exchange reads as having no prices.
        database().execute(S(u"update PRICEALLVALUTNAYAPARA set %1=NULL where VALUTNAYAPARA='I/J'").arg(S(column)));
        EXPECT_EQ(GetCountAllPriceValPair(S(u"KUNA")), 0);
        // The zero answer must also end the read transaction, not just the path that returns a
        // count.
        EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQuerySelect).active());
        // Without this, the Null left in I/J would force the next round to 0 whatever its own
        // column did.
        database().execute(S(u"delete from PRICEALLVALUTNAYAPARA where BIRZA='KUNA'"));
    }
    EXPECT_EQ(GetCountAllPriceValPair(S(u"EXMO")), 3);

    database().execute(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('A/B')"));
    database().execute(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('C/D')"));
    database().execute(S(u"insert into EXMO_TYPECRIPTOVALUTA (CRIPTOVALUTA) values ('BTC')"));
    EXPECT_EQ(GetCountValutnayaPara(S(u"EXMO")), 2);
    EXPECT_EQ(GetCountCriptoValuta(S(u"EXMO")), 1);
    // The table name is built from the exchange, here KUNA_TYPEVALUTNAYAPARA, which exists but has
    // no rows.
    EXPECT_EQ(GetCountValutnayaPara(S(u"KUNA")), 0);
    EXPECT_EQ(sqlOf(Q::QuerySelect), S(u"select count(VALUTNAYAPARA) from KUNA_TYPEVALUTNAYAPARA"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(PriceAccessors, ProtectionCounterByMode)
{
    // The counter exists in two tables. The settings row holds 2 and the price row 5, so the
    // result shows that mode 0 reads the first and mode 1 the second.
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, ZASHITACENICOUNT) values ('A/B', 'EXMO', 2)"));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('N/N', 'EXMO')"));
    insertPrice(S(u"A/B"), S(u"EXMO"), S(u"'1'"));
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set ZASHITACENICOUNT=5"));
    EXPECT_EQ(GetZashitaCeniCount(S(u"A/B"), S(u"EXMO"), 0), 2);
    EXPECT_EQ(GetZashitaCeniCount(S(u"A/B"), S(u"EXMO"), 1), 5);
    EXPECT_EQ(GetZashitaCeniCount(S(u"N/N"), S(u"EXMO"), 0), 0);
    EXPECT_EQ(GetZashitaCeniCount(S(u"N/N"), S(u"EXMO"), 1), 0) << "no price row";
    // A mode other than 0 and 1 gives 0, even though both tables have a counter for this pair.
    EXPECT_EQ(GetZashitaCeniCount(S(u"A/B"), S(u"EXMO"), 2), 0);
    // 70000 lies above 65535, the largest unsigned 16-bit value. The accessor must fail and not
    // wrap the number, which would give 70000 - 65536 = 4464.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set ZASHITACENICOUNT=70000"));
    EXPECT_THROW(GetZashitaCeniCount(S(u"A/B"), S(u"EXMO"), 1), fb::ConversionError);
}

TEST_F(PriceAccessors, BalanceCheckBeforeASale)
{
    const QString shortOf = S(u"ОШИБКА! По валютной паре BNB/BTC недостаточно средств для выставления ордера на "
                              u"продажу. Не хватает ");
    // The answer is OK or the message with the shortfall and the coin before the slash. For 0.5
    // against 0.7 it must read 0.2, although subtracting binary doubles leaves slightly less than
    // 0.2. An equal balance is enough. A coin absent from the store reports the quantity text as
    // entered, so 0.70 keeps its last zero.
    const struct
    {
        const char16_t* balance; // nullptr: the store lacks the coin
        const char16_t* quantity;
        QString expected;
    } cases[] = {
        {u"0.5", u"0.7", shortOf + S(u"0.2 BNB")},
        {u"0", u"0.7", shortOf + S(u"0.7 BNB")},
        {u"0.7", u"0.7", S(u"OK")},
        {u"1,5", u"0.7", S(u"OK")},
        {nullptr, u"0.70", shortOf + S(u"0.70 BNB")},
        {u"0.00000001", u"0.1", shortOf + S(u"0.09999999 BNB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.quantity).toStdString());
        // Emptied each round, so that the nullptr case really has no BNB entry left over from the
        // case before.
        ViewBalanceStore.clear();
        if (c.balance)
            ViewBalanceStore.set(S(u"BNB"), S(c.balance), S(u"0"));
        EXPECT_EQ(GetCheckBalanceOrderSell(S(c.quantity), S(u"BNB/BTC"), Ex), c.expected);
    }
    // An entry with an empty balance is not the same as no entry: it raises a number error, where
    // a missing coin counts as nothing held.
    ViewBalanceStore.set(S(u"BNB"), QString(), QString());
    EXPECT_THROW(GetCheckBalanceOrderSell(S(u"0.7"), S(u"BNB/BTC"), Ex), numbers::NumberFormatError);
    // Puts back a readable balance, so the error on the next line can come from the quantity
    // alone.
    ViewBalanceStore.set(S(u"BNB"), S(u"0.5"), S(u"0"));
    EXPECT_THROW(GetCheckBalanceOrderSell(S(u"x"), S(u"BNB/BTC"), Ex), numbers::NumberFormatError);
}

TEST_F(PriceAccessors, PricesByPairAndThreadName)
{
    // Three states of a price: known, a text asking for a refresh in place of a number, and Null.
    insertPrice(S(u"A/B"), Ex, S(u"'0.5'"), S(u"'0.6'"));
    insertPrice(S(u"S/T"), Ex, S(u"'обновите статистику'"), S(u"'обновите статистику'"));
    insertPrice(S(u"N/N"), Ex, S(u"NULL"), S(u"NULL"));

    EXPECT_EQ(GetCurrentBuyBirza(S(u"A/B"), Ex), S(u"0.5"));
    EXPECT_EQ(GetCurrentSellBirza(S(u"A/B"), Ex), S(u"0.6"));
    EXPECT_EQ(GetCurrentBuyBirzaForm(S(u"A/B"), Ex), S(u"0.5"));
    EXPECT_EQ(GetCurrentSellBirzaForm(S(u"A/B"), Ex), S(u"0.6"));
    EXPECT_EQ(GetCurrentBuyFromBalance(S(u"A/B"), Ex), S(u"0.5"));
    EXPECT_EQ(GetCurrentBuyBirzaThreadFreezEnableDisable(S(u"A/B"), Ex), S(u"0.5"));
    for (const char16_t* pair : {u"N/N", u"NO/ROW"}) {
        EXPECT_EQ(GetCurrentBuyBirza(S(pair), Ex), S(u"0"));
        EXPECT_EQ(GetCurrentSellBirza(S(pair), Ex, S(u"Pump0_100")), S(u"0"));
        EXPECT_EQ(GetCurrentBuyFromBalance(S(pair), Ex), S(u"0"));
    }

    // Band pairs: the buy text as read, the sell text "0" while the price is not known.
    EXPECT_EQ(GetCurrentBuyBirza(S(u"S/T"), Ex, S(u"Pump100_200")), S(u"обновите статистику"));
    // This has to be checked before the sell read below, which uses the same thread name.
    EXPECT_TRUE(sqlOf(Q::QueryPumpPotok100_200).startsWith(S(u"select BUY from PRICEALLVALUTNAYAPARA")));
    EXPECT_EQ(GetCurrentSellBirza(S(u"S/T"), Ex, S(u"Pump100_200")), S(u"0"));
    // Without a thread name the sell reader passes the stored text on, so its callers must be
    // ready for something that is not a number.
    EXPECT_EQ(GetCurrentSellBirza(S(u"S/T"), Ex), S(u"обновите статистику"));
    // A name that matches no band gives an empty text, which differs from the "0" of a missing
    // price.
    EXPECT_EQ(GetCurrentBuyBirza(S(u"A/B"), Ex, S(u"Pump")), QString());
    EXPECT_EQ(sqlOf(Q::QuerySelect3),
              S(u"select SELL from PRICEALLVALUTNAYAPARA\r\nwhere VALUTNAYAPARA=:valpair AND BIRZA=:birza"));
}

TEST_F(PriceAccessors, RefreshStoresAPriceOrGivesUpAfterThreeRounds)
{
    insertPrice(S(u"S/T"), Ex, S(u"'обновите статистику'"));
    std::atomic<int> calls{0};
    // Switches the hook between a refresh that writes a price and one that changes nothing.
    bool store = true;
    QString nested;
    // Stands in for the real refresh. It counts its calls, checks its arguments and reads the
    // price again from inside, which must not start another refresh or the two would call each
    // other without end.
    setParsingStatValParHook([&](const QString& pair, const QString& exchange, int list) {
        ++calls;
        EXPECT_EQ(pair, S(u"S/T"));
        EXPECT_EQ(exchange, Ex);
        EXPECT_EQ(list, 0);
        // The refresh asks the stored price again, as the price protection does.
        nested = GetCurrentBuyBirza(pair, exchange);
        if (store)
            database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY='123.4'"));
    });
    // The reader finds the refresh text, calls the hook once and then reads the row again, which
    // by now holds 123.4.
    EXPECT_EQ(GetCurrentBuyBirza(S(u"S/T"), Ex), S(u"123.4"));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(nested, S(u"0")) << "no refresh inside a refresh";
    EXPECT_TRUE(dayLogTexts().isEmpty());

    // The freeze thread's reader refreshes too.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY='обновите статистику'"));
    calls = 0;
    EXPECT_EQ(GetCurrentBuyBirzaThreadFreezEnableDisable(S(u"S/T"), Ex), S(u"123.4"));
    EXPECT_EQ(calls.load(), 1);

    // A refresh that stores nothing: three rounds, then "0" and one line.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set BUY='обновите статистику'"));
    store = false;
    calls = 0;
    EXPECT_EQ(GetCurrentBuyBirza(S(u"S/T"), Ex), S(u"0"));
    EXPECT_EQ(calls.load(), 3);
    const QStringList lines = dayLogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(S(u"S/T")));
    EXPECT_FALSE(lines[0].contains(S(u"ОШИБКА API")));

    // Without a refresh installed the reader gives up the same way.
    setParsingStatValParHook({});
    // The line count rises from one to two: a missing hook leads to the same "0" and one more
    // line, not to a crash or an endless wait.
    EXPECT_EQ(GetCurrentBuyBirza(S(u"S/T"), Ex), S(u"0"));
    EXPECT_EQ(dayLogTexts().size(), 2);
}

TEST_F(PriceAccessors, WaitingReaderEndsWithTheBotOrGivesUp)
{
    insertPrice(S(u"A/B"), Ex, S(u"'0.5'"), S(u"'0.6'"));
    insertPrice(S(u"S/T"), Ex, S(u"'нет статистики'"), S(u"'нет статистики'"));
    insertPrice(S(u"N/N"), Ex, S(u"NULL"), S(u"NULL"));

    // A Null price answers "0" at once, even with the bot stopped. Waiting applies to the text
    // that says there are no statistics yet.
    EXPECT_EQ(GetCurrentBuy(S(u"N/N"), Ex), S(u"0"));
    EXPECT_EQ(GetCurrentBuy(S(u"S/T"), Ex), QString()) << "the bot is stopped";
    BotRunning.store(true);
    EXPECT_EQ(GetCurrentBuy(S(u"A/B"), Ex), S(u"0.5"));
    EXPECT_EQ(GetCurrentSell(S(u"A/B"), Ex), S(u"0.6"));
    // The flag ends the sell reader's wait while the bot is still running, and it does so without
    // a log line.
    HomeForm.MarketSellEnabled.store(true);
    EXPECT_EQ(GetCurrentSell(S(u"S/T"), Ex), QString()) << "a manual sale holds the trading thread";
    HomeForm.MarketSellEnabled.store(false);
    EXPECT_TRUE(dayLogTexts().isEmpty());

    // Gives up after its reads with one line.
    EXPECT_EQ(GetCurrentSell(S(u"S/T"), Ex), QString());
    const QStringList lines = dayLogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! ")));

    // Ends when the bot stops while it waits.
    accessor::setRereadPause(std::chrono::milliseconds(50));
    // Starts with a text that differs from the expected empty one, so a reader that assigned
    // nothing would be noticed.
    QString result = S(u"unset");
    // The main thread touches result again only after join(), so the two threads do not use it at
    // the same time. Should the stop come before the first read, the outcome is the same empty
    // text, as the stopped case above shows.
    std::thread reader([&] { result = GetCurrentBuy(S(u"S/T"), Ex); });
    BotRunning.store(false);
    reader.join();
    EXPECT_EQ(result, QString());
    // The one line is still that of the reader that gave up earlier.
    EXPECT_EQ(dayLogTexts().size(), 1) << "no line when the wait ends";
}

} // namespace
