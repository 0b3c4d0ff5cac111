#pragma once
// Which page of the web status page a request path asks for, and whether it is the Start/Stop command. Paths are
// searched for case-sensitive substrings, so "/history/log" is the history page. Pure: any thread.

#include <QtCore/qstringview.h>

namespace web {

struct Route
{
    int page = 0;
    bool startStop = false; // the path holds "/botstopstart"
};

Route routeOf(QStringView path);

} // namespace web
