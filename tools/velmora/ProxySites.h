#pragma once
// The public proxy-list sites the tool reads and opens, and the readers of their pages. The hosts are settings of
// the tool ([Velmora], bare host[:port] only, over https with the peer verified); the paths are fixed.
// Main thread.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace velmora {

enum class SitePage {
    BrowserList,      // opened by the first link label
    BrowserSocksList, // opened by the second link label
    HarvestList,      // the SOCKS list that "Создать прокси-лист" harvests
};

// The https address of a page; empty when its host setting is not a bare host[:port].
QString siteAddress(SitePage page);
// The server list's page 1 or 2; empty when no host is set or it is not a bare host[:port].
QString serverListAddress(int page);

// One HTTPS GET without a proxy: the body when the answer is HTTP 200, nothing otherwise.
std::optional<QString> GetProxySitePage(const QString& address);

struct Harvest
{
    QStringList lines; // "ip;port;Socks4|Socks5"
    int dropped = 0;   // records refused: not an IPv4 address, no port of 1 to 65535, or not a SOCKS proxy
};

// The proxies of a listing page: per "Base64.decode(\"…\")" record the decoded address, the "fport" port and the
// SOCKS type of that record. Whatever else a record holds never reaches a line.
Harvest harvestProxies(const QString& page);

// True for a dotted IPv4 address of four numbers 0 to 255.
bool isIpv4Address(QStringView text);

// The editor's check of every line: a ";" followed later by another ";". False for an empty text; `lines` gets
// the lines to write.
bool checkProxyListText(const QString& text, QStringList* lines);

struct ServerRow
{
    QString ip;
    QString port;
    QString country;
    QString speed; // "123 мс"
    QString type;  // "socks4", "socks5"
};

// The records ("object(stdClass)" …) of one server-list page that hold an address.
QList<ServerRow> parseServerPage(const QString& page);

} // namespace velmora
