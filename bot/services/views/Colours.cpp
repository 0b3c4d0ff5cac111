#include "services/views/Colours.h"

#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"

#include <QtCore/qset.h>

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
constexpr std::size_t EmptyExchangeSlot = 2;

} // namespace

unsigned colourRgb(QStringView setting)
{
    const int value = logtext::parseInteger(setting);
    const auto bits = static_cast<std::uint32_t>(value);
    if (value < 0) {
        const std::uint32_t index = bits & 0xFFu;
        return index < SystemColours.size() ? SystemColours[index] : 0;
    }
    return ((bits & 0xFFu) << 16) | (bits & 0xFF00u) | ((bits >> 16) & 0xFFu);
}

QString colourHex(QStringView setting)
{
    return QString::number(colourRgb(setting), 16).toUpper().rightJustified(6, u'0');
}

QStringView exchangeColourDefault(QStringView exchange, Side side)
{
    const ExchangeDefaults* defaults = &ExchangeColourDefaults[EmptyExchangeSlot];
    for (const ExchangeDefaults& entry : ExchangeColourDefaults) {
        if (entry.exchange == exchange)
            defaults = &entry;
    }
    return side == Side::Buy ? defaults->buy : defaults->sell;
}

namespace {

// The styles of FontStyleCodes, index by index.
constexpr FontStyle CodeStyles[] = {
    {},
    {.bold = true},
    {.italic = true},
    {.underline = true},
    {.bold = true, .italic = true},
    {.bold = true, .underline = true},
    {.bold = true, .italic = true, .underline = true},
    {.italic = true, .underline = true},
};
static_assert(std::size(CodeStyles) == std::size(FontStyleCodes));

constexpr bool logKindsInOrder()
{
    for (std::size_t i = 0; i < std::size(LogKinds); ++i)
        if (static_cast<std::size_t>(LogKinds[i].kind) != i)
            return false;
    return true;
}
static_assert(logKindsInOrder(), "logKind() indexes LogKinds by the kind");

// Keys whose bad colour text was logged in this run.
Guarded<QSet<QString>> g_badColourKeys;

} // namespace

std::optional<FontStyle> fontStyleOfCode(QStringView code)
{
    for (std::size_t i = 0; i < std::size(FontStyleCodes); ++i) {
        if (FontStyleCodes[i] == code)
            return CodeStyles[i];
    }
    return std::nullopt;
}

QStringView codeOfFontStyle(const FontStyle& style)
{
    for (std::size_t i = 0; i < std::size(CodeStyles); ++i) {
        if (CodeStyles[i] == style)
            return FontStyleCodes[i];
    }
    return FontStyleCodes[0]; // unreachable: the table holds all eight combinations
}

qint64 colourSetting(const QString& key, QStringView defaultValue)
{
    const QString text = GetConfValue(conf::section::core, key, defaultValue);
    try {
        return logtext::parseInteger(text);
    } catch (const numbers::NumberFormatError&) {
    }
    bool firstTime = false;
    g_badColourKeys.with([&](QSet<QString>& keys) {
        const QString name = key.toLower(); // the file matches names without regard to case
        firstTime = !keys.contains(name);
        keys.insert(name);
    });
    if (firstTime)
        AddLog(QStringLiteral("ОШИБКА! Значение [core] %1 не является цветом, используется значение по умолчанию %2"),
               {key + QStringLiteral(" = ") + text, defaultValue.toString()});
    try {
        return logtext::parseInteger(defaultValue);
    } catch (const numbers::NumberFormatError&) {
        return 0;
    }
}

} // namespace colours
