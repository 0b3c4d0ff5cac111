/*
 * Builds the addresses of the proxy-list sites, fetches their pages and takes proxies and servers
 * out of the text. An address begins with siteHost, which checks the configured host, and passes
 * through https; a refused host gives an empty address, which GetProxySitePage turns down without
 * a request. The page readers search for plain text markers and cut the page into records at them,
 * without an HTML parser, so a changed page layout yields fewer or no results rather than an
 * error. checkProxyListText serves the list editor and works without the network.
 */
#include "ProxySites.h"

#include <cmath>

#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"
#include "services/http/Client.h"

namespace velmora {

namespace {

constexpr std::chrono::seconds ConnectTimeout{30};
constexpr std::chrono::seconds ReadTimeout{30};

QString siteHost(QStringView key, QStringView defaultHost)
{
    const QString host = GetConfValue(conf::section::Velmora, key, defaultHost);
    return http::isBareHost(host) ? host : QString();
}

QString https(const QString& host, QStringView path)
{
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + path.toString();
}

// The text from `from` up to the next `end` (all the rest when there is none).
QString textUpTo(const QString& text, qsizetype from, QChar end)
{
    const qsizetype stop = text.indexOf(end, from);
    return stop < 0 ? text.mid(from) : text.mid(from, stop - from);
}

// The value of a dumped field: the text between the first pair of double quotes after its marker.
QString dumpedField(const QString& record, QStringView marker)
{
    // The search for the opening quote starts behind the marker, because the marker has quotes
    // itself. In ["speed"]=>string(5) "0.5 c" the result is 0.5 c.
    const qsizetype at = record.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype open = record.indexOf(u'"', at + marker.size());
    if (open < 0)
        return {};
    const qsizetype close = record.indexOf(u'"', open + 1);
    return close < 0 ? QString() : record.mid(open + 1, close - open - 1);
}

// A port of 1 to 65535 in digits, by the endpoint table's host rule.
bool isPortText(const QString& text)
{
    // The port is judged as part of a made-up host, so the rule for ports stays in isBareHost. The
    // colon test keeps the text from bringing in a second separator.
    return !text.isEmpty() && !text.contains(u':') && http::isBareHost(QStringLiteral("host:") + text);
}

} // namespace

QString siteAddress(SitePage page)
{
    switch (page) {
    case SitePage::BrowserList:
        return https(siteHost(conf::key::ProxyListPageHost, conf::key::ProxyListPageHostDefault),
                     u"/ru/proxy-list/?country=RUUAKZBY&maxtime=300&type=45");
    case SitePage::BrowserSocksList:
        return https(siteHost(conf::key::ProxySiteHost, conf::key::ProxySiteHostDefault),
                     u"/ru/proxylist/country/all/socks/ping/level1");
    case SitePage::HarvestList:
        return https(siteHost(conf::key::ProxySiteHost, conf::key::ProxySiteHostDefault),
                     u"/ru/proxylist/country/UA/socks/ping/all");
    }
    return {};
}

QString serverListAddress(int page)
{
    return https(
        siteHost(conf::key::ServerListHost, u""),
        QStringLiteral("/?pg=%1&port%5B0%5D=socks4&port%5B1%5D=socks5&type%5B0%5D=an&type%5B1%5D=el&type%5B2%5D=pr")
            .arg(page));
}

std::optional<QString> GetProxySitePage(const QString& address)
{
    if (!address.startsWith(u"https://"))
        return std::nullopt;
    http::Client client;
    client.setConnectTimeout(ConnectTimeout);
    client.setReadTimeout(ReadTimeout);
    const http::Response response = client.get(address);
    if (!response.ok() || response.status != 200)
        return std::nullopt;
    return QString::fromUtf8(response.body);
}

bool isIpv4Address(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        // At most three digits reach toInt, so it cannot overflow. "255" passes, "256" and "1000"
        // do not, and leading zeros as in "010" are accepted.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

Harvest harvestProxies(const QString& page)
{
    static const QString Decode = QStringLiteral("Base64.decode");
    static const QString PortMarker = QStringLiteral("<span class=\"fport\" style=");
    static const QString Socks = QStringLiteral("SOCKS");
    Harvest harvest;
    qsizetype at = page.indexOf(Decode);
    while (at >= 0) {
        const qsizetype next = page.indexOf(Decode, at + Decode.size());
        // A record ends where the next begins, so a field it lacks is never taken from its neighbour.
        const QString record = page.mid(at, next < 0 ? -1 : next - at);
        // The position moves on before the record is examined; otherwise the "continue" of a
        // refused record would read the same one forever.
        at = next;

        // The 2 skips the opening bracket and quote that follow the marker, so the text starts at
        // the first encoded character and ends before the closing quote.
        const QString encoded = textUpTo(record, Decode.size() + 2, u'"');
        // Strict decoding gives no result for a broken text instead of skipping its bad
        // characters. The address is then empty and the record counts as dropped.
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QString ip = decoded ? QString::fromLatin1(*decoded) : QString();
        const qsizetype portAt = record.indexOf(PortMarker);
        // The 3 steps over the characters between the marker and the number, such as two quotes
        // and a ">"; the port then runs to the next "<".
        const QString port = portAt < 0 ? QString() : textUpTo(record, portAt + PortMarker.size() + 3, u'<');
        const qsizetype socksAt = record.indexOf(Socks);
        if (!isIpv4Address(ip) || !isPortText(port) || socksAt < 0) {
            ++harvest.dropped;
            continue;
        }
        // Only the text from "SOCKS" to the next "<" decides the type. "SOCKS4" there gives
        // Socks4; anything else, a plain "SOCKS" included, gives Socks5.
        const QString type =
            textUpTo(record, socksAt, u'<').contains(u"SOCKS4") ? QStringLiteral("Socks4") : QStringLiteral("Socks5");
        harvest.lines.append(ip + u';' + port + u';' + type);
    }
    return harvest;
}

bool checkProxyListText(const QString& text, QStringList* lines)
{
    QStringList all = text.split(u'\n');
    // An empty text splits into one empty part, which is removed here, so it ends in the "false"
    // below.
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast(); // a final line end starts no line
    if (all.isEmpty())
        return false;
    for (QString& line : all) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype first = line.indexOf(u';');
        // One line with fewer than two semicolons, an empty line in the middle included, refuses
        // the whole text, and `lines` is then left untouched. What stands between the semicolons
        // is not examined.
        if (first < 0 || line.indexOf(u';', first + 1) < 0)
            return false;
    }
    if (lines)
        *lines = all;
    return true;
}

QList<ServerRow> parseServerPage(const QString& page)
{
    static const QString RecordMark = QStringLiteral("object(stdClass)");
    QList<ServerRow> rows;
    qsizetype at = page.indexOf(RecordMark);
    while (at >= 0) {
        const qsizetype next = page.indexOf(RecordMark, at + RecordMark.size());
        const QString record = page.mid(at, next < 0 ? -1 : next - at);
        at = next;

        const QString address = dumpedField(record, u"[\"ip\"]=>");
        const qsizetype colon = address.indexOf(u':');
        ServerRow row;
        // The dumped address may carry its port after a colon. Without a colon the whole text is
        // the address and the port stays empty.
        row.ip = colon < 0 ? address : address.left(colon);
        if (row.ip.isEmpty())
            continue;
        row.port = colon < 0 ? QString() : address.mid(colon + 1);
        row.country = dumpedField(record, u"[\"country\"]=>");
        QString seconds = dumpedField(record, u"[\"speed\"]=>");
        if (seconds.endsWith(u" c"))
            seconds.chop(2);
        bool ok = false;
        const double value = seconds.toDouble(&ok);
        // Seconds become milliseconds rounded to three decimals: 0.1234567 gives 123456.7, rounded
        // to 123457, then 123.457. A text that is no number leaves the speed empty but keeps the
        // row.
        if (ok)
            row.speed = QString::number(std::round(value * 1000 * 1000) / 1000, 'g', 15) + QStringLiteral(" мс");
        // The page's "port" field holds the kind of proxy, not a number; the port number was taken
        // from the address above.
        row.type = dumpedField(record, u"[\"port\"]=>");
        rows.append(row);
    }
    return rows;
}

} // namespace velmora
