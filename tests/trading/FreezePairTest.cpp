// Freezing a pair: the pair's row, its board colour, the log line, the hide-frozen choice applied after the commit,
// and a failed update that leaves the pair as it was.

#include <gtest/gtest.h>

#include "FailureLines.h"
#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/SettingsFile.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FreezePair.h"
#include "trading/booking/OrderBookingHooks.h"

#include <optional>
#include <vector>

namespace {

using testsupport::S;

const QString FrozenLine = QStringLiteral("Валютная пара %1 переходит в состояние \"заморожена\"");

class FreezePair : public DatabaseTest
{
protected:
    // Both pairs get a database row, but only LTC/BTC gets a board row, so ETH/BTC covers freezing
    // a pair the board does not show.
    FreezePair()
    {
        priceBoard().addRow(S(u"LTC/BTC"));
        for (const char16_t* pair : {u"LTC/BTC", u"ETH/BTC"})
            database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, TYPERECORDS) "
                                 u"values ('%1', 'EXMO', 'нет', 'вручную')")
                                   .arg(S(pair)));
        // Stands in for the window's show or hide action and records what it was told. The lambda
        // holds the fixture's address, so the destructor has to remove it.
        pairfreeze::setCurrentPriceValPairVisibleFreez([this](bool showFrozen) { m_applied.push_back(showFrozen); });
    }
    ~FreezePair() override
    {
        pairfreeze::setCurrentPriceValPairVisibleFreez({});
        setOrderBookingHooks({});
        priceBoard().clear();
    }

    // Reads one cell of the pair's EXMO row straight from the database, so the tests see what was
    // stored and not a cached value.
    QString column(const QString& pair, const char16_t* name)
    {
        return database().scalar(
            S(u"select %1 from VALUTNAYAPARA where VALPAIR='%2' and BIRZA='EXMO'").arg(S(name), pair));
    }

    // One entry for each time the choice was applied; an empty list means the freeze ended before
    // that step.
    std::vector<bool> m_applied;
};

TEST_F(FreezePair, FreezesEvenWithoutABoardRowAndAFrozenPairIsFrozenAgain)
{
    for (const QString& pair : {S(u"LTC/BTC"), S(u"ETH/BTC")}) {
        SCOPED_TRACE(pair.toStdString());
        // An old fixed time makes the new stamp differ for certain. Comparing two real stamps
        // could fail when both fall within the same second.
        database().execute(
            S(u"update VALUTNAYAPARA set FREEZPAIRTIME='01.01.2020 00:00:00' where VALPAIR='%1'").arg(pair));
        // The second round freezes a pair that is already frozen: it must write its time again and
        // log again, not return early.
        for (int round = 0; round < 2; ++round) {
            const QString before = column(pair, u"FREEZPAIRTIME");
            FreezingValutnayaPara(pair, S(u"EXMO")); // through the booking's hook, as its callers reach it
            EXPECT_EQ(column(pair, u"NOTBUY"), S(u"да"));
            EXPECT_EQ(column(pair, u"TYPERECORDS"), S(u"ботом"));
            EXPECT_NE(column(pair, u"FREEZPAIRTIME"), before);
            // Put back to the old time, so the second round can again tell a fresh stamp from the
            // stored one.
            database().execute(
                S(u"update VALUTNAYAPARA set FREEZPAIRTIME='01.01.2020 00:00:00' where VALPAIR='%1'").arg(pair));
        }
    }
    // Two lines for each pair in the order of the calls, with no other line between them.
    EXPECT_TRUE(testsupport::dayLogIs(testsupport::DayLog::Main,
                                      {FrozenLine.arg(S(u"LTC/BTC")), FrozenLine.arg(S(u"LTC/BTC")),
                                       FrozenLine.arg(S(u"ETH/BTC")), FrozenLine.arg(S(u"ETH/BTC"))}));
    // The colour used while LogColorFreez has not been set by the test.
    EXPECT_EQ(priceBoard().colour(S(u"lblLTC_BTC")), 13669470);
    // Colouring must not create a board row for a pair that had none.
    EXPECT_FALSE(priceBoard().contains(S(u"lblETH_BTC")));
    // The colour setting is read at each freeze, so a change takes effect on the next call without
    // a restart.
    SetConfValue(S(u"core"), S(u"LogColorFreez"), S(u"255"));
    FreezingValutnayaPara(S(u"LTC/BTC"), S(u"EXMO"));
    EXPECT_EQ(priceBoard().colour(S(u"lblLTC_BTC")), 255);
}

TEST_F(FreezePair, TheToggleCaptionDecidesWhetherFrozenRowsStayOnView)
{
    struct Case
    {
        std::optional<QString> caption; // none: the toggle as a cleared board starts it
        bool showFrozen;
    };
    // The caption names what a click would do, not the current state. "Hide the frozen" therefore
    // means that frozen rows are on view now, giving true, and "show the frozen" gives false.
    const Case cases[] = {
        {S(u"скрыть замороженные"), true},
        {S(u"отобразить замороженные"), false},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.value_or(S(u"<start caption>")).toStdString());
        // Removes the caption left by the previous case, which the last case depends on. The
        // LTC/BTC row goes too, and freezing works without it.
        priceBoard().clear();
        if (c.caption)
            priceBoard().setCaption(S(u"lblVisibleFreeazValPair"), *c.caption);
        m_applied.clear();
        FreezingValutnayaPara(S(u"LTC/BTC"), S(u"EXMO"));
        // Comparing the whole list also proves that one freeze applies the choice exactly once.
        EXPECT_EQ(m_applied, std::vector<bool>{c.showFrozen});
    }
}

TEST_F(FreezePair, ABrokenUpdateIsLoggedAndLeavesThePairUnfrozen)
{
    // The freeze writes this column, so dropping it makes the update fail inside the database.
    database().execute(S(u"alter table VALUTNAYAPARA drop TYPERECORDS"));
    FreezingValutnayaPara(S(u"LTC/BTC"), S(u"EXMO"));
    // NOTBUY belongs to the same freeze, so its old value shows that nothing was stored in part.
    EXPECT_EQ(column(S(u"LTC/BTC"), u"NOTBUY"), S(u"нет"));
    // The choice is applied and the row coloured only after a successful update, so here the list
    // stays empty and the colour stays 0.
    EXPECT_TRUE(m_applied.empty());
    EXPECT_EQ(priceBoard().colour(S(u"lblLTC_BTC")), 0);
    const QStringList lines = testsupport::dayLogTexts();
    // The pair's own error line comes first and the general failure lines follow it, so its
    // position marks where the comparison below begins.
    const qsizetype own = lines.indexOf(S(u"ОШИБКА! Не удалось обновить запись о валютной паре LTC/BTC"));
    ASSERT_GE(own, 0) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(FrozenLine.arg(S(u"LTC/BTC"))));
    testsupport::expectFailureLines(
        lines.mid(own + 1),
        {tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"процедура: FreezingValutnayaPara"))});
}

} // namespace
