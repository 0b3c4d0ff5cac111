#pragma once
// Short forms for the texts and line lists the pair-settings tests compare.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <initializer_list>
#include <string>

namespace settingstest {

inline QString S(QStringView text)
{
    return text.toString();
}

inline QStringList list(std::initializer_list<QStringView> items)
{
    QStringList result;
    for (const QStringView item : items)
        result << item.toString();
    return result;
}

// Lines one a line, for failure messages.
inline std::string str(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

} // namespace settingstest
