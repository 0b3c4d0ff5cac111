// The trailing step without a move of the sell order: activation at its price (also where doubles miss the
// boundary), the raise behind the price, the raise's message and notification, and the pump variant on the band.

#include "StopLossFixture.h"

#include <gtest/gtest.h>

#include "positions/Announcement.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::S;
using namespace positions;

// Replaces both notification senders with recorders into m_sent, prefixed by channel, so a test
// can check what was sent and in which order.
class TrailingStep : public StopLossFixture
{
protected:
    TrailingStep()
    {
        setAnnouncementSenders({[this](const QString& text) {
                                    m_sent << S(u"vk|") + text;
                                    return S(u"ok");
                                },
                                [this](const QString& text) {
                                    m_sent << S(u"tg|") + text;
                                    return S(u"ok");
                                }});
    }
    ~TrailingStep() override
    {
        // The senders captured this, so they must be gone before m_sent is destroyed. The board
        // and the band state also outlive the fixture object and would carry over into the next
        // test.
        setAnnouncementSenders({});
        priceBoard().clear();
        pump::BandState* band = pump::bandState(u"Pump0_100");
        band->PumpTradeOrderIDSell.set(QString());
        band->PumpTradeQuantity.set(QString());
    }
    QStringList m_sent;
};

TEST_F(TrailingStep, ActivationAndRaise)
{
    // With buy price 100 the activation price is 100 + 1 % step + 0.2 % = 101.2. Activation stores
    // that level, not the market price, as the trailing price and moves the stop loss to 100.4.
    // Once active, the threshold is 100.4 * 1.01 = 101.404, so 101.4 changes nothing, while 102
    // raises the stop to 102 * 0.99 = 100.98 and keeps the trailing price.
    const struct Case
    {
        const char* what;
        const char16_t* row; // assignments on the row before the step
        const char16_t* price;
        const char16_t* stopLoss;
        const char16_t* trailing;
    } cases[] = {
        {"below the activation price", u"PRICE='100', STOPLOSS='98', TRAILINGPRICE='0'", u"101.19", u"98", u"0"},
        {"activated", u"PRICE='100', STOPLOSS='98', TRAILINGPRICE='0'", u"101.21", u"100.40000000", u"101.20000000"},
        {"activated on the boundary of a small price", u"PRICE='0.1', STOPLOSS='0.098', TRAILINGPRICE=''", u"0.1012",
         u"0.10040000", u"0.10120000"},
        {"active, not above the raise threshold", u"PRICE='100', STOPLOSS='100.4', TRAILINGPRICE='101.2'", u"101.4",
         u"100.4", u"101.2"},
        {"active, raised behind the price", u"PRICE='100', STOPLOSS='100.4', TRAILINGPRICE='101.2'", u"102",
         u"100.98000000", u"101.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites all three columns, so none depends on the one before. An empty
        // trailing price counts as not active just like 0, and reaching the level exactly, 0.1 *
        // 1.012 = 0.1012, activates.
        rowSet(QString::fromUtf16(c.row));
        // Only BUY carries the test price. In the cases around 100, SELL stays below the
        // thresholds, so a step reading the wrong column would show up.
        prices(QString::fromUtf16(c.price), S(u"100"));
        TrailingStopCheckOrder(S(u"S1"), Pair, m_birza, false, {}, {});
        EXPECT_EQ(rowValue(S(u"STOPLOSS")), QString::fromUtf16(c.stopLoss));
        EXPECT_EQ(rowValue(S(u"TRAILINGPRICE")), QString::fromUtf16(c.trailing));
    }
    // The common break-even percent replaces the pair's.
    ProcentFirstTrailingStopValue = 0.5;
    rowSet(S(u"STOPLOSS='98', TRAILINGPRICE='0'"));
    prices(S(u"102"), S(u"100"));
    TrailingStopCheckOrder(S(u"S1"), Pair, m_birza, false, {}, {});
    EXPECT_EQ(rowValue(S(u"STOPLOSS")), S(u"100.70000000"));
}

TEST_F(TrailingStep, RaiseMessageNotificationAndBoard)
{
    pairSet(S(u"VKTRAILINGSTOP='да', TELTRAILINGSTOP='да'"));
    priceBoard().addRow(Pair);
    priceBoard().addCell(PriceBoard::rowName(Pair) + S(u"trailingstop"));
    // On EXMO the decimals are cut, not rounded: 100.98 would round to 101, but 100 is expected on
    // both sides.
    const struct Case
    {
        const char* what;
        const char16_t* birza;
        const char16_t* shown; // old and new as shown
    } cases[] = {
        {"YOBIT shows the full texts", u"YOBIT", u" c 100.40000000 BTC до 100.98000000 BTC"},
        {"EXMO with price precision 0 shows the integer parts", u"EXMO", u" c 100 BTC до 100 BTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setExchange(QString::fromUtf16(c.birza));
        m_sent.clear();
        rowSet(S(u"STOPLOSS='100.4', TRAILINGPRICE='101.2'"));
        prices(S(u"102"), S(u"100"));
        TrailingStopCheckOrder(S(u"S1"), Pair, m_birza, false, {}, {});
        const QString head =
            S(u"TRAILING STOP! Поднятие StopLoss цены по ордеру S1") + figures() + QString::fromUtf16(c.shown);
        // Profit at the new stop: 1 coin less 0.1 % is 0.999, times 100.98 is 100.87902, less the
        // 100 spent is 0.87902, shown as 0.88 %.
        const QString profit = S(u"Профит (примерный) 0.87902000 BTC | 0.88 %");
        EXPECT_TRUE(mainLines().contains(head + S(u". ") + profit)) << mainLines().join(u'\n').toStdString();
        // The log joins headline and profit with a full stop, the messages with a blank line; vk
        // comes before tg.
        EXPECT_EQ(m_sent,
                  (QStringList{S(u"vk|") + head + S(u"\n\n") + profit, S(u"tg|") + head + S(u"\n\n") + profit}));
        EXPECT_EQ(priceBoard().colour(PriceBoard::rowName(Pair)), 2601756);
        // No open order is marked yet: the trailing column says so.
        EXPECT_EQ(priceBoard().caption(PriceBoard::rowName(Pair) + S(u"trailingstop")), S(u"---"));
    }
}

TEST_F(TrailingStep, PumpRaiseOnTheBandsPairAndLog)
{
    const QString thread = S(u"Pump0_100");
    sql(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('LTC/BTC', '0.01', 'EXMO')"));
    sql(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, STOPLOSS, TRAILINGSTOP, BIRZA) values ('0.01', '2', '1', "
          u"'EXMO')"));
    sql(S(u"insert into PUMP_NOTIFICATION (VK_TRAILINGSTOP, TEL_TRAILINGSTOP, BIRZA) values ('да', 'нет', 'EXMO')"));
    // The band's sell order is open (its row unsold); in emulation its state is read from the virtual book.
    rowSet(S(u"STOPLOSS='100.4', TRAILINGPRICE='101.2', PUMP='Да', TYPEPUMP='Pump0_100', SELLYES='Нет'"));
    // This flag is global and neither this class's destructor nor StopLossFixture's resets it, so
    // it is switched off right after the call, before the checks.
    PumpEmulationMode = true;
    pump::BandState* band = pump::bandState(thread);
    band->PumpTradeOrderIDSell.set(S(u"S1"));
    band->PumpTradeQuantity.set(S(u"1"));

    // The price comes in as the last argument: the price table still holds 100, which would not
    // raise the stop.
    TrailingStopCheckOrder(S(u"S1"), Pair, m_birza, true, thread, S(u"102"));
    PumpEmulationMode = false;

    EXPECT_EQ(rowValue(S(u"STOPLOSS")), S(u"100.98000000"));
    const QString head = S(u"TRAILING STOP! Поднятие StopLoss цены по ордеру S1") + figures(S(u"S1"), thread) +
                         S(u" c 100 BTC до 100 BTC");
    const QString profit = S(u"Профит (примерный) 0.87902000 BTC | 0.88 %");
    EXPECT_TRUE(pumpLines().contains(S(u"Pump0_100. ") + head + S(u". ") + profit))
        << pumpLines().join(u'\n').toStdString();
    EXPECT_FALSE(mainLines().join(u'\n').contains(u"TRAILING STOP!"));
    // PUMP_NOTIFICATION turns vk on and tg off, so one message is expected, with the band name in
    // front.
    EXPECT_EQ(m_sent, QStringList{S(u"vk|Pump0_100. ") + head + S(u"\n\n") + profit});
    // A sale at 100.98 of 1 coin bought for 100: a gain, shown with the up arrow.
    EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::StopLoss).caption, S(u"100(↑0.98000000)"));
    EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::StopLoss).colour, 2601756);
    // The next raise level, counted from the new stop: 100.98 * 1.01 = 101.9898.
    EXPECT_EQ(pump::statusLabel(thread, pump::StatusCell::TrailingStop).caption, S(u"101.98980000"));
}

} // namespace
