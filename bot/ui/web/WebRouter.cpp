/*
 * Turns a request path into a page number and a Start/Stop flag by searching it for fixed words.
 */
#include "ui/web/WebRouter.h"

namespace web {

Route routeOf(QStringView path)
{
    Route route;
    if (path.contains(u"/log"))
        route.page = 1;
    // The page may still change below, but startStop stays set.
    if (path.contains(u"/botstopstart")) {
        route.startStop = true;
        route.page = 0;
    }
    // These outrank the two above, in this order.
    if (path.contains(u"/balance"))
        route.page = 6;
    else if (path.contains(u"/trade"))
        route.page = 5;
    else if (path.contains(u"/history"))
        route.page = 4;
    else if (path.contains(u"/openorders"))
        route.page = 3;
    return route;
}

} // namespace web
