#pragma once
// The look of a day log's line: its style's colour, face and text style as the settings give them, and the HTML
// tags that carry them. Any thread (the settings are read under their own lock).

#include "services/views/Colours.h"

#include <QtCore/qstring.h>

#include <optional>
#include <span>

namespace logline {

// A style of the log: its name and the kind whose colour, font and text style settings it takes (none: plain).
struct StyleDef
{
    QStringView name;
    std::optional<colours::LogKind> kind;
};

struct TextStyle
{
    QStringView open;
    QStringView close;
};

struct LineLook
{
    QString colour;
    QString face;
    TextStyle tags;
};

// The styles of the main log and of the pump log.
std::span<const StyleDef> mainStyles();
std::span<const StyleDef> pumpStyles();

// A style name the log does not know is written as a plain line.
const StyleDef& styleSpec(std::span<const StyleDef> table, QStringView name);

// Reads the colour, face and text style of a line from the settings. A colour key that holds no number (a file
// edited by hand) gives the kind's default colour: the line is still written.
LineLook lineLook(const StyleDef& def, bool manualRefresh);

QString fontTag(const QString& colour, const QString& size, const QString& face);

} // namespace logline
