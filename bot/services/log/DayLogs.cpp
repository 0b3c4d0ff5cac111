#include "services/log/DayLogs.h"

#include <QtCore/qfile.h>

#include "core/Clock.h"
#include "core/Core.h"
#include "services/log/LogText.h"

namespace daylogs {

QStringList dayLogNames()
{
    QStringList names;
    for (const std::string& name : core::GetFindFiles((logtext::logFolder() + '*').toStdString(), ".html"))
        names.append(QFile::decodeName(QByteArray::fromStdString(name)));
    // readdir lists in no order: the menu relies on name order.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList menuCaptions(const QStringList& names)
{
    QStringList captions;
    captions.reserve(names.size());
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        captions.append(caption(*it));
    return captions;
}

QString caption(const QString& name)
{
    QString text = name.left(name.indexOf(u'.'));
    // A name too short for a date keeps its dots at its end rather than growing blanks.
    text.insert(std::min<qsizetype>(2, text.size()), u'.');
    text.insert(std::min<qsizetype>(5, text.size()), u'.');
    return text;
}

QString pathOfCaption(const QString& caption)
{
    QString name = caption;
    name.remove(u'&');
    name.remove(u'.');
    return QFile::decodeName(logtext::logFolder()) + name + QStringLiteral(".html");
}

void joinParts(const QString& path)
{
    logtext::joinDayLog(QFile::encodeName(path));
}

QString todayLogPath()
{
    return QFile::decodeName(logtext::mainLogPath(core::clock::localNow()));
}

QString logFolderPath()
{
    QString folder = QFile::decodeName(logtext::logFolder());
    folder.chop(1);
    return folder;
}

} // namespace daylogs
