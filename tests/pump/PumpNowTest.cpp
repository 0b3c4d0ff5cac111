// The start of the pump status window: its height by the number of bands, every value cell "---" and the price
// cell in the exchange's buy colour, and the one call that shows the window.

#include <gtest/gtest.h>

#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TextLiteral.h"
#include "pump/PumpNow.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/views/UiBridge.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::S;

// The bridge, the status labels and the active exchange outlive a test, so the destructor puts
// each back to empty. The bridge is a pointer to a member, and it is taken back in the
// destructor's body, before m_ui itself is destroyed.
class PumpNow : public ProgramFolderTest
{
protected:
    PumpNow() { setUiBridge(&m_ui); }
    ~PumpNow() override
    {
        setUiBridge(nullptr);
        pump::pumpStatus().set({});
        ActiveBirzaName.set({});
    }
    RecordingUiBridge m_ui;
};

TEST_F(PumpNow, TheWindowTakesTwentyPixelsPerBandAndKeepsItsHeightOtherwise)
{
    // Counts 1, 3 and 5 give 50 + 20 * count: 70, 110 and 150. The counts outside that range, 0, 6
    // and -1, must pass height 0, but the window is still shown.
    const std::pair<int, int> cases[] = {{1, 70}, {3, 110}, {5, 150}, {0, 0}, {6, 0}, {-1, 0}};
    for (const auto& [count, height] : cases) {
        SCOPED_TRACE(count);
        m_ui.clear();
        InitFormPumpNow(count);
        EXPECT_EQ(m_ui.calls(), QStringList{S(u"showPumpNowWindow|") + QString::number(height)});
    }
}

TEST_F(PumpNow, EveryValueReadsDashesAndThePriceTakesTheExchangesBuyColour)
{
    const std::pair<const char16_t*, qint64> cases[] = {
        {u"EXMO", 6994790}, {u"BINANCE", 43122}, {u"YOBIT", 4175162}, {u"HITBTC", 6994790}, {u"KUNA", 15757614}};
    for (const auto& [exchange, colour] : cases) {
        SCOPED_TRACE(QString::fromUtf16(exchange).toStdString());
        ActiveBirzaName.set(QString::fromUtf16(exchange));
        // Every cell is filled with "old" first, so one that InitFormPumpNow skipped would not
        // pass for a reset one.
        for (const pump::Band& band : pump::bands())
            for (int cell = 0; cell < pump::StatusCellCount; ++cell)
                pump::setStatusCaption(band.threadName, pump::StatusCell(cell), S(u"old"));
        InitFormPumpNow(3);
        // The call was made with a count of 3, yet the cells of all bands are checked: the count
        // sets the height, not which labels are reset.
        for (const pump::Band& band : pump::bands()) {
            for (int cell = 0; cell < pump::StatusCellCount; ++cell)
                EXPECT_EQ(pump::statusLabel(band.threadName, pump::StatusCell(cell)).caption, S(u"---"));
            EXPECT_EQ(pump::statusLabel(band.threadName, pump::StatusCell::CurrentPrice).colour, colour);
        }
    }
    // A colour of the user's own.
    SetConfValue(u"core", u"LogColorBuyKUNA", u"255");
    // KUNA, the last exchange of the table, is still the active one here, so its setting applies
    // and 255 replaces 15757614.
    InitFormPumpNow(1);
    EXPECT_EQ(pump::statusLabel(u"Pump400_500", pump::StatusCell::CurrentPrice).colour, 255);
}

} // namespace
