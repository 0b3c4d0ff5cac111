#pragma once
// The HTML text of the web status page: page number in, the whole page out, built from the models the windows show
// (MainStatus, the current-price board, the balance store), the settings and the local database read through
// QueryWebServer. Never touches a widget, so the server's threads may build pages at the same time; the pair's lock
// serialises their reads.

#include <QtCore/qstring.h>

// Pages: 0 status only, 1 today's log, 2 the Start/Stop form, 3 open orders, 4 history, 5 current prices,
// 6 balances. `csrf` goes into both Start/Stop forms as the hidden field "csrf" that the command requires.
QString GetWebServerGenerate(int page, const QString& csrf);
