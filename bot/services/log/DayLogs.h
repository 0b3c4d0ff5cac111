#pragma once
// The day logs of the log folder as the main window's log menu offers them: the captions of the listed files
// ("12052021.html" is "12.05.2021", its pump log "12.05.2021_pump"), the file of a caption, today's log and the
// folder. Reads BotPath and the clock: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace daylogs {

// The names of the ".html" files in the log folder, in name order (which the menu reverses).
QStringList dayLogNames();
// The entries of the menu for `names`, the last listed first.
QStringList menuCaptions(const QStringList& names);
// A name cut at its first "." with "." inserted after its 2nd and 4th character.
QString caption(const QString& name);
// The day log an entry opens: its caption without "&" (the menu's accelerator marks) and ".", in the log folder.
QString pathOfCaption(const QString& caption);
// A long day is kept in parts while it is written: made one file again here before a viewer outside opens it.
void joinParts(const QString& path);
// Today's main log by the clock, and the log folder.
QString todayLogPath();
QString logFolderPath();

} // namespace daylogs
