#pragma once
// Colours as the settings file stores them (decimal 0x00BBGGRR, negative for a system colour) and the buy/sell
// colour defaults by exchange. Shared by the log, the price board, the open-orders grid and the status page.
// Pure functions: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringview.h>

#include "services/SettingsKeys.h"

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

// The eight codes in the order of the style buttons (index 0..7), and the code of a style (every combination has
// one).
inline constexpr QStringView FontStyleCodes[] = {u"0", u"ж", u"к", u"ч", u"ж,к", u"ж,ч", u"ж,к,ч", u"к,ч"};
QStringView codeOfFontStyle(const FontStyle& style);

} // namespace colours

namespace colours {

// The kinds of log lines with their own colour, font and style settings in [core]. The buy and sell colours are
// per exchange (the key is followed by the exchange name, the default is exchangeColourDefault); every other kind
// has one colour key with its default here. The font default is "Times New Roman", the style default "0".
enum class LogKind { Buy, Sell, Hight, Error, Freez, StopLoss, TrailingStop, TrailingStopPlus, OrderSellShort };

struct LogKindSettings
{
    LogKind kind;
    QStringView name; // as in the settings window's control names: lbl<name>Color, combox<name>ColorFont
    QStringView colourKey;
    QStringView colourDefault; // empty for the per-exchange buy and sell colours
    QStringView fontKey;
    QStringView styleKey;
};

inline constexpr QStringView LogFontDefault = u"Times New Roman";
inline constexpr QStringView LogStyleDefault = u"0";

inline constexpr LogKindSettings LogKinds[] = {
    {LogKind::Buy, u"Buy", conf::key::LogColorBuy, {}, conf::key::LogFontBuy, conf::key::LogStyleBuy},
    {LogKind::Sell, u"Sell", conf::key::LogColorSell, {}, conf::key::LogFontSell, conf::key::LogStyleSell},
    {LogKind::Hight, u"Hight", conf::key::LogColorBuyHight, u"10814861", conf::key::LogFontBuyHight,
     conf::key::LogStyleHight},
    {LogKind::Error, u"Error", conf::key::LogColorError, u"262331", conf::key::LogFontError, conf::key::LogStyleError},
    {LogKind::Freez, u"Freez", conf::key::LogColorFreez, u"13669470", conf::key::LogFontFreez,
     conf::key::LogStyleFreez},
    {LogKind::StopLoss, u"StopLoss", conf::key::LogColorStopLoss, u"238364", conf::key::LogFontStopLoss,
     conf::key::LogStyleStopLoss},
    {LogKind::TrailingStop, u"TrailingStop", conf::key::LogColorTrailingStop, u"6640933",
     conf::key::LogFontTrailingStop, conf::key::LogStyleTrailingStop},
    {LogKind::TrailingStopPlus, u"TrailingStopPlus", conf::key::LogColorTrailingStopPlus, u"2601756",
     conf::key::LogFontTrailingStopPlus, conf::key::LogStyleTrailingStopPlus},
    {LogKind::OrderSellShort, u"OrderSellShort", conf::key::LogColorOrderSellShort, u"622839",
     conf::key::LogFontOrderSellShort, conf::key::LogStyleOrderSellShort},
};

constexpr const LogKindSettings& logKind(LogKind kind)
{
    return LogKinds[static_cast<int>(kind)];
}

// A stored colour setting of [core] as its decimal value (0x00BBGGRR, negative for a system colour). A text that
// is no whole number gives `defaultValue`, with one log line per key and run: a window must still paint and load.
// Any thread.
qint64 colourSetting(const QString& key, QStringView defaultValue);

} // namespace colours
