#pragma once
// The open sell S1 of LTC/BTC (2 at 1.0) as the grid hands it to the windows that edit a sell order.

#include "TextLiteral.h"
#include "trading/commands/GridCommands.h"

namespace testsupport {

inline gridcommands::EditSellFields sellFields(bool orderShort = false)
{
    gridcommands::EditSellFields fields;
    fields.orderIdSell = S(u"S1");
    fields.dateTimeSell = S(u"15.12.2026 10:00:00");
    fields.pair = S(u"LTC/BTC");
    fields.countSell = S(u"2");
    fields.priceSell = S(u"1.00000000");
    fields.amountSell = S(u"2.00000000");
    fields.numberBD = S(u"1");
    fields.orderShort = orderShort;
    return fields;
}

} // namespace testsupport
