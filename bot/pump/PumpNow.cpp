/*
 * Puts the pump status window into its starting state: the caption of each band's cells becomes a
 * placeholder, the price cell gets its colour, and only then is the window shown.
 */
#include "pump/PumpNow.h"

#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

void InitFormPumpNow(int count)
{
    constexpr int FixedHeight = 50;
    constexpr int RowHeight = 20;
    // Three bands give 50 + 20 x 3 = 110 pixels; a count of 0 or above BandCount passes 0.
    const int height = count >= 1 && count <= pump::BandCount ? FixedHeight + RowHeight * count : 0;

    const QString exchange = ActiveBirzaName.get();
    const qint64 priceColour = colours::colourSetting(conf::key::LogColorBuy.toString() + exchange,
                                                      colours::exchangeColourDefault(exchange, colours::Side::Buy));
    pump::pumpStatus().write([&](pump::PumpStatusRows& rows) {
        for (pump::BandStatus& row : rows) {
            for (pump::StatusLabel& label : row)
                label.caption = QStringLiteral("---");
            row[std::size_t(pump::StatusCell::CurrentPrice)].colour = priceColour;
        }
    });
    uiBridge().showPumpNowWindow(height);
}
