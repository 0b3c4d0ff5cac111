/*
 * Accepts a host setting only when every character fits a plain host with an optional port.
 * Bracketed text and names take separate paths that share the port check; nothing is resolved or
 * looked up.
 */
#include "services/http/BareHost.h"

// QStringView::toInt is defined inline there.
#include <QtCore/qstring.h>

namespace http {

namespace {

bool isHostName(QStringView host)
{
    // A leading "-" could be read as an option on a command line.
    if (host.isEmpty() || host.startsWith(u'.') || host.startsWith(u'-'))
        return false;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

bool isIpv6Literal(QStringView inside)
{
    // The colon is required, so "[abc]" is refused although its characters are hex digits.
    if (inside.isEmpty() || !inside.contains(u':'))
        return false;
    for (const QChar c : inside) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || (u >= u'0' && u <= u'9') || u == u':' || u == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

bool isPort(QStringView text)
{
    // Five digits at most keep the value within an int.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

} // namespace

bool isBareHost(QStringView text)
{
    QStringView host = text;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0 || !isIpv6Literal(text.mid(1, close - 1)))
            return false;
        // For "[a::b]:80" the rest is ":80"; any other text after the bracket is refused.
        const QStringView rest = text.mid(close + 1);
        return rest.isEmpty() || (rest.startsWith(u':') && isPort(rest.mid(1)));
    }
    // The first colon splits, so an IPv6 address without brackets fails the port check.
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        if (!isPort(text.mid(colon + 1)))
            return false;
        host = text.left(colon);
    }
    return isHostName(host);
}

} // namespace http
