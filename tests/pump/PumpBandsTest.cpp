// The band table and the status model: the bands cover every monitored position once, each band has its own
// query pair, files named after its thread name, and a name that is no band's reaches no state and no cell.

#include <gtest/gtest.h>

#include <set>

#include "TextLiteral.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

using testsupport::S;

// Checks the band table, the status cells and the order record kept per band through the public
// lookups by thread name. The first test walks the table and compares addresses, so a lookup must
// hand back the table's own element and state, not an equal copy. The others write through a name
// and read back, for names of bands and for names of none. Status cells and band states are shared
// by the whole process, so the tests that fill them empty them again at their end.
TEST(PumpBands, CoverThePositionsOnceWithTheirOwnPairsAndFiles)
{
    // Holds the position at which the coming band must begin, so a gap or an overlap between
    // neighbours fails at the first band it touches.
    int next = 0;
    std::set<TDM::Q> pairs;
    for (const pump::Band& band : pump::bands()) {
        SCOPED_TRACE(band.threadName.toString().toStdString());
        EXPECT_EQ(band.firstPosition, next);
        next = band.lastPosition + 1;
        EXPECT_TRUE(pairs.insert(band.pair).second);
        EXPECT_EQ(band.fileStem, band.threadName.toString().toLower());
        EXPECT_EQ(pump::bandOf(band.threadName), &band);
        EXPECT_EQ(pump::bandState(band.threadName), &pump::bandState(band));
    }
    // One past the last position covered: the table runs from 0 to 1000 inclusive.
    EXPECT_EQ(next, 1001);
    EXPECT_EQ(pump::bands()[2].pair, TDM::Q::QueryPumpPotok200_300);
}

TEST(PumpBands, OtherNamesReachNoStateAndNoCell)
{
    // Near misses on purpose: an empty name, a band's name in lower case, a wrong upper bound and
    // a well-formed range that the table does not hold.
    for (const QString& name : {S(u""), S(u"pump0_100"), S(u"Pump0_1000"), S(u"Pump500_600")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(pump::bandOf(name), nullptr);
        EXPECT_EQ(pump::bandState(name), nullptr);
        // A copy of the whole table, since a write under a wrong name could land in some other
        // band's cell.
        const auto before = pump::pumpStatus().get();
        pump::setStatusCaption(name, pump::StatusCell::ValPair, S(u"x"));
        pump::setStatusColour(name, pump::StatusCell::ValPair, 5);
        pump::resetStatusLabels(name);
        EXPECT_EQ(pump::statusLabel(name, pump::StatusCell::ValPair).caption, QString());
        const auto after = pump::pumpStatus().get();
        for (std::size_t b = 0; b < after.size(); ++b) {
            for (std::size_t c = 0; c < after[b].size(); ++c) {
                EXPECT_EQ(after[b][c].caption, before[b][c].caption);
                EXPECT_EQ(after[b][c].colour, before[b][c].colour);
            }
        }
    }
    EXPECT_EQ(pump::statusLabelName(u"Pump100_200", pump::StatusCell::LastUpdate), S(u"Pump100_200_LastUpdate"));
    pump::setStatusColour(u"Pump100_200", pump::StatusCell::CurrentPrice, 255);
    EXPECT_EQ(pump::statusLabel(u"Pump100_200", pump::StatusCell::CurrentPrice).colour, 255);
    // Removes the colour set above, which would otherwise stay for later tests in the process.
    pump::pumpStatus().set({});
}

TEST(PumpBands, TheOpenOrderParseReachesTheBandStateByDefault)
{
    setOpenOrdersHooks({});
    const OpenOrdersHooks hooks = openOrdersHooks();
    EXPECT_FALSE(hooks.pumpSellRecord); // nothing installed: the parse calls the bands' own routines

    pump::setPumpSellRecord(S(u"Pump300_400"), {S(u"42"), S(u"XRP/USDT"), S(u"7")});
    pump::BandState& state = *pump::bandState(u"Pump300_400");
    EXPECT_EQ(state.PumpTradeOrderIDSell.get(), S(u"42"));
    EXPECT_EQ(state.PumpTradeValPair.get(), S(u"XRP/USDT"));
    EXPECT_EQ(state.PumpTradeQuantity.get(), S(u"7"));
    const PumpSellRecord back = pump::pumpSellRecord(S(u"Pump300_400"));
    EXPECT_EQ(back.orderIdSell + back.pair + back.quantity, S(u"42XRP/USDT7"));
    EXPECT_TRUE(pump::pumpSellRecord(S(u"Pump0_100")).orderIdSell.isEmpty());
    pump::setPumpSellRecord(S(u"Pump9"), {S(u"1"), S(u"2"), S(u"3")}); // no band: nothing
    EXPECT_TRUE(pump::pumpSellRecord(S(u"Pump9")).pair.isEmpty());

    // The band state outlives the test, so its three fields are emptied by hand.
    state.PumpTradeOrderIDSell.set({});
    state.PumpTradeValPair.set({});
    state.PumpTradeQuantity.set({});
}
