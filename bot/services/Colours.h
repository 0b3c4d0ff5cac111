#pragma once
// Colours as the settings file stores them (decimal 0x00BBGGRR, negative for a system colour) and the buy/sell
// colour defaults by exchange. Shared by the log, the price board, the open-orders grid and the status page.
// Pure functions: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringview.h>

#include <optional>

namespace colours {

// A stored colour as RRGGBB in upper-case hex; a system colour resolves to its usual default value.
// Throws numbers::NumberFormatError for a setting that is not a whole number.
QString colourHex(QStringView setting);

// The same colour as 0xRRGGBB.
unsigned colourRgb(QStringView setting);

enum class Side { Buy, Sell };

// The stored default of the buy or sell colour of `exchange`; an unknown or empty name takes the empty slot's.
QStringView exchangeColourDefault(QStringView exchange, Side side);

} // namespace colours

namespace colours {

// A font style code of the style settings: "0" none, "ж" bold, "к" italic, "ч" underline and their combinations
// "ж,к", "ж,ч", "ж,к,ч", "к,ч". Any other code leaves the style as it was (none).
struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;

    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};
std::optional<FontStyle> fontStyleOfCode(QStringView code);

} // namespace colours
