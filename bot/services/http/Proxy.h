#pragma once
// The SOCKS proxy that the requests of the program go through: section [proxy] of conf.conf, or the first line of
// proxy.list in the program folder ("host;port;Socks4|Socks5", written by the proxy tool).
// Any thread. Settings and the list are read anew on every call; proxy.list is rewritten under a process mutex
// and an flock on "proxy.list.lock", by a temp file and a rename, so readers see the old or the new list whole.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>
#include <stdexcept>

#include "services/http/Client.h"

// True when a proxy is configured: [proxy] Server and Port both set, or else [proxy] ProxyList is "true".
bool GetProxyEnabled();

// A field of the first line of proxy.list: "host" the text before the first ";", "port" the text between the
// first and the second ";", "socks" the text after the second ";"; any other Field the whole line. Fields are not
// trimmed; a trailing CR goes. A line without ";" gives the whole line for every field. A missing file or an empty
// list gives "".
QString GetProxyListValue(const QString& Field);

// Removes the first line of proxy.list whose host field is Host (an empty Host matches no line); the other lines
// stay byte for byte. When the list is missing or holds no line with text: logs "ОШИБКА! Прокси-лист пуст.
// Отключение прокси", clears [proxy] Server and Port, sets [proxy] ProxyList to "false" and deletes proxy.list.
// A list that cannot be read or written, or whose lock another writer keeps past its wait, stays as it is.
void DelProxyFromList(const QString& Host);

// Replaces proxy.list with these lines (windows-1251, each ended by CR LF) through the same lock, temp file and
// rename as DelProxyFromList, so the request layer reads the old list or the new one, never a mix. The proxy tool's
// save and editor write the list only through here. False when the lock or the write failed (the old list stays).
bool writeProxyList(const QStringList& lines);

namespace http {

// A setting that should be a number is not one; the request is not sent.
class SettingError : public std::runtime_error
{
public:
    explicit SettingError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Which requests want the proxy: the exchange and service requests only when [proxy] TypeProxy is "везде" or
// "биржа"; the Telegram sender whenever a proxy is configured; Never: requests that always go direct.
enum class ProxyUse { Exchange, Always, Never };

struct ChosenProxy
{
    ProxySettings settings;
    bool fromList = false; // taken from proxy.list (no login then)
    QString portText;      // the port as written, for log lines
};

// The proxy for one request by the settings, or none. A list that is switched on but holds no line with text is
// switched off here (DelProxyFromList), so the first request that finds it empty ends its use.
// Throws SettingError when the port is not a number from 1 to 65535.
std::optional<ChosenProxy> chooseProxy(ProxyUse use);

struct ProxyListLine
{
    QString host;
    QString port;
    QString socks;
};

// The fields of one proxy.list line as GetProxyListValue gives them.
ProxyListLine parseProxyListLine(const QString& line);

// Reads a port text: digits with blanks around them, 1 to 65535. Throws SettingError naming `what`.
quint16 parsePort(const QString& text, QStringView what);

} // namespace http
