/*
 * Turns a style name into the look of a log line: its colour, font face and text tags. A name is
 * first looked up with styleSpec in the main or pump table, and lineLook then resolves the entry
 * found, reading the user's settings when the entry has a colour kind. The tables are constant,
 * and the settings are read again for each line, so a changed setting shows from the next line on.
 */
#include "services/log/LogLine.h"

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"

namespace logline {

namespace {

using namespace Qt::StringLiterals;

namespace kinds = ::colours;

// Without a kind, lineLook takes fixed values and reads no settings.
constexpr StyleDef PlainSpec{logstyle::Plain, std::nullopt};

// The plain entry must stay first, since styleSpec falls back to the front of the table.
constexpr StyleDef MainStyles[] = {
    PlainSpec,
    {logstyle::Buy, kinds::LogKind::Buy},
    {logstyle::Sell, kinds::LogKind::Sell},
    {logstyle::BuyLimit, kinds::LogKind::Hight},
    {logstyle::Error, kinds::LogKind::Error},
    {logstyle::Freeze, kinds::LogKind::Freez},
    {logstyle::StopLoss, kinds::LogKind::StopLoss},
    {logstyle::TrailingStop, kinds::LogKind::TrailingStop},
};

constexpr StyleDef PumpStyles[] = {
    PlainSpec,
    {logstyle::Buy, kinds::LogKind::Buy},
    {logstyle::Error, kinds::LogKind::Error},
    {logstyle::StopLoss, kinds::LogKind::StopLoss},
    {logstyle::TrailingStop, kinds::LogKind::TrailingStop},
    {logstyle::Sell, kinds::LogKind::Sell},
    // A pair the pump strategy skipped is drawn like a frozen one.
    {logstyle::PairSkipped, kinds::LogKind::Freez},
};

// The HTML tags of a font style, by bold * 4 + italic * 2 + underline.
constexpr TextStyle StyleTags[] = {
    {u"", u""},        {u"<u>", u"</u>"},        {u"<i>", u"</i>"},        {u"<i><u>", u"</u></i>"},
    {u"<b>", u"</b>"}, {u"<b><u>", u"</u></b>"}, {u"<b><i>", u"</i></b>"}, {u"<b><i><u>", u"</u></i></b>"},
};

const TextStyle& tagsOf(const colours::FontStyle& style)
{
    // Bold with underline gives 4 + 1 = 5, the entry that opens <b><u> and closes in reverse
    // order.
    return StyleTags[(style.bold ? 4 : 0) + (style.italic ? 2 : 0) + (style.underline ? 1 : 0)];
}

// A code outside the style codes is written plain.
const TextStyle& textStyle(QStringView code)
{
    return tagsOf(colours::fontStyleOfCode(code).value_or(colours::FontStyle{}));
}

} // namespace

std::span<const StyleDef> mainStyles()
{
    return MainStyles;
}

std::span<const StyleDef> pumpStyles()
{
    return PumpStyles;
}

const StyleDef& styleSpec(std::span<const StyleDef> table, QStringView name)
{
    for (const StyleDef& def : table) {
        if (def.name == name)
            return def;
    }
    // An unknown name gets the first entry, so the table must not be empty.
    return table.front();
}

LineLook lineLook(const StyleDef& def, bool manualRefresh)
{
    // A manual refresh makes only these plain lines bold; lines with a kind keep their configured
    // style.
    if (!def.kind)
        return {u"000000"_s, colours::LogFontDefault.toString(), tagsOf({.bold = manualRefresh})};

    const colours::LogKindSettings& kind = colours::logKind(*def.kind);
    QString colourKey = kind.colourKey.toString();
    QStringView colourDefault = kind.colourDefault;
    // Buy and sell colours are kept per exchange: the active exchange's name is appended to the
    // settings key, and the default is chosen by exchange and side.
    if (*def.kind == kinds::LogKind::Buy || *def.kind == kinds::LogKind::Sell) {
        const QString exchange = ActiveBirzaName.get();
        colourKey += exchange;
        colourDefault = colours::exchangeColourDefault(
            exchange, *def.kind == kinds::LogKind::Buy ? colours::Side::Buy : colours::Side::Sell);
    }
    LineLook look;
    try {
        look.colour = colours::colourHex(GetConfValue(conf::section::core, colourKey, colourDefault));
    } catch (const numbers::NumberFormatError&) {
        // A stored colour that does not convert falls back to the default, so a bad setting does
        // not cost the line.
        look.colour = colours::colourHex(colourDefault);
    }
    look.face = GetConfValue(conf::section::core, kind.fontKey, colours::LogFontDefault);
    // The tags come from the static table, not from the temporary settings text.
    look.tags = textStyle(GetConfValue(conf::section::core, kind.styleKey, colours::LogStyleDefault));
    return look;
}

QString fontTag(const QString& colour, const QString& size, const QString& face)
{
    return u"<font color=\""_s + colour + u"\" size=\""_s + size + u"\" face=\""_s + face + u"\">"_s;
}

} // namespace logline
