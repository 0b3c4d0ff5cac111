/*
 * Turns stored colour and font-style settings into values for display. colourRgb() does the
 * decoding, by swapping red and blue or by looking up a system colour, and colourHex() prints its
 * result. Exchange defaults come back as the same decimal text a setting holds, so they need that
 * decoding too.
 */
#include "services/Colours.h"

#include "services/LogText.h"

#include <array>
#include <cstdint>

namespace colours {

namespace {

// The usual values of the system colours, as RRGGBB, by the index in the low byte of a system colour
// (a negative setting, such as clWindowText = 0x80000008). Indexes past the table resolve to black.
constexpr std::array<std::uint32_t, 31> SystemColours = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

struct ExchangeDefaults
{
    QStringView exchange;
    QStringView buy;
    QStringView sell;
};

// The empty name (no exchange chosen yet) has its own slot.
constexpr ExchangeDefaults ExchangeColourDefaults[] = {
    {u"EXMO", u"6994790", u"8286463"},  {u"BINANCE", u"43122", u"7340266"},  {u"", u"6005760", u"3495415"},
    {u"YOBIT", u"4175162", u"1776639"}, {u"HITBTC", u"6994790", u"7566309"}, {u"KUNA", u"15757614", u"4664061"},
};
// Must stay the index of the u"" row, the fallback of exchangeColourDefault(), when rows are added
// or moved.
constexpr std::size_t EmptyExchangeSlot = 2;

} // namespace

unsigned colourRgb(QStringView setting)
{
    const int value = logtext::parseInteger(setting);
    const auto bits = static_cast<std::uint32_t>(value);
    // "-2147483643" is 0x80000005, so index 5 and FFFFFF; "-1" gives index 255, past the table, so
    // black.
    if (value < 0) {
        const std::uint32_t index = bits & 0xFFu;
        return index < SystemColours.size() ? SystemColours[index] : 0;
    }
    // "6994790" is 0x6ABB66 and becomes 0x66BB6A; bits above the low 24 are dropped.
    return ((bits & 0xFFu) << 16) | (bits & 0xFF00u) | ((bits >> 16) & 0xFFu);
}

QString colourHex(QStringView setting)
{
    // Without the padding, pure blue ("16711680") would print as "FF" instead of "0000FF".
    return QString::number(colourRgb(setting), 16).toUpper().rightJustified(6, u'0');
}

QStringView exchangeColourDefault(QStringView exchange, Side side)
{
    const ExchangeDefaults* defaults = &ExchangeColourDefaults[EmptyExchangeSlot];
    for (const ExchangeDefaults& entry : ExchangeColourDefaults) {
        // The comparison is case-sensitive: "exmo" keeps the empty slot's colours.
        if (entry.exchange == exchange)
            defaults = &entry;
    }
    return side == Side::Buy ? defaults->buy : defaults->sell;
}

std::optional<FontStyle> fontStyleOfCode(QStringView code)
{
    struct Entry
    {
        QStringView code;
        FontStyle style;
    };
    static constexpr Entry Codes[] = {
        {u"0", {}},
        {u"ж", {.bold = true}},
        {u"к", {.italic = true}},
        {u"ч", {.underline = true}},
        {u"ж,к", {.bold = true, .italic = true}},
        {u"ж,ч", {.bold = true, .underline = true}},
        {u"ж,к,ч", {.bold = true, .italic = true, .underline = true}},
        {u"к,ч", {.italic = true, .underline = true}},
    };
    for (const Entry& entry : Codes) {
        // The whole text must match, order included: "к,ж" finds nothing, while "0" returns a real
        // style with all three flags off.
        if (entry.code == code)
            return entry.style;
    }
    return std::nullopt;
}

} // namespace colours
