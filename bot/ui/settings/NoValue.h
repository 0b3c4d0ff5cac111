#pragma once
// What a result label shows for a value that is not there ("null" inside the program): "---", as the grids show a
// missing price.

#include <QtCore/qstring.h>

namespace settingskit {

inline constexpr QStringView NoValue = u"---";

inline QString shownValue(const QString& value)
{
    return value == u"null" ? NoValue.toString() : value;
}

} // namespace settingskit
