#pragma once
// The check of a host setting before it becomes part of a URL, a proxy or a command line. Plain function; any
// thread.

#include <QtCore/qstringview.h>

namespace http {

// True for a bare host[:port]: a name or IPv4 address of letters, digits, "." and "-", or an IPv6 address in
// brackets, then optionally ":" and a port from 1 to 65535. Nothing else (no scheme, path, query, user, blank).
bool isBareHost(QStringView text);

} // namespace http
