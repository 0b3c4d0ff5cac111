/*
 * Tests an entered proxy by fetching one public page of an exchange through it. CheckProxyBirza
 * gets the address from proxyCheckUrl, which for EXMO builds on exmoBase and for the other
 * exchanges takes an endpoint table entry. An empty address means that no test can be made, and
 * the check then ends as false before any client is set up.
 */
#include "ProxyCheck.h"

#include "core/Clock.h"
#include "exchanges/Endpoints.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"
#include "services/http/Client.h"

namespace velmora {

namespace {

constexpr std::chrono::seconds ConnectTimeout{30};
constexpr std::chrono::seconds ReadTimeout{10};

QString exmoBase()
{
    const QString built = EP_EXMO_v1.get();
    if (exchanges::apiHost(u"EXMO") != exchanges::ExmoApiHost)
        return built; // a host of the settings is used as it is
    const QString label = GetConfValue(conf::section::core, conf::key::API, u"me");
    // The text up to and including the last dot stays and the label follows it: a default host
    // a.b.c with the label "me" becomes a.b.me.
    const QString host = exchanges::ExmoApiHost.left(exchanges::ExmoApiHost.lastIndexOf(u'.') + 1).toString() + label;
    // A label with a dot would change more than the last part of the host, so it is refused like
    // an empty one.
    if (label.isEmpty() || label.contains(u'.') || !http::isBareHost(host))
        return {};
    return QStringLiteral("https://") + host + QStringLiteral("/v1");
}

} // namespace

QString proxyCheckUrl(QStringView exchange)
{
    if (exchange == u"EXMO") {
        const QString base = exmoBase();
        if (base.isEmpty())
            return {};
        const core::DateTime t = core::clock::localNow();
        // Fixed widths with leading zeros always put the same part of the time at the same place:
        // 5 milliseconds are written 005, and the whole nonce has 17 digits.
        const QString nonce = QStringLiteral("%1%2%3%4%5%6%7")
                                  .arg(t.year, 4, 10, QChar(u'0'))
                                  .arg(t.month, 2, 10, QChar(u'0'))
                                  .arg(t.day, 2, 10, QChar(u'0'))
                                  .arg(t.hour, 2, 10, QChar(u'0'))
                                  .arg(t.minute, 2, 10, QChar(u'0'))
                                  .arg(t.second, 2, 10, QChar(u'0'))
                                  .arg(t.msec, 3, 10, QChar(u'0'));
        return base + QStringLiteral("/ticker/?nonce=") + nonce;
    }
    if (exchange == u"BINANCE")
        return EP_BINANCE_time.get();
    if (exchange == u"YOBIT")
        return EP_YOBIT_info.get();
    if (exchange == u"HITBTC")
        return EP_HITBTC_currency.get();
    return {};
}

bool CheckProxyBirza(const http::ProxySettings& proxy, QStringView exchange)
{
    const QString url = proxyCheckUrl(exchange);
    if (url.isEmpty() || proxy.host.isEmpty() || proxy.port == 0)
        return false;
    http::Client client;
    client.setProxy(proxy);
    client.setHeaders({QStringLiteral("Connection:Keep-alive"),
                       QStringLiteral("Content-Type:application/x-www-form-urlencoded"),
                       QStringLiteral("Accept-Charset:utf-8"),
                       QStringLiteral("Accept:application/json, text/javascript, */*; q=0.01")});
    client.setUserAgent(QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64; rv:56.0) Gecko/20100101 Firefox/56.0"));
    client.setConnectTimeout(ConnectTimeout);
    client.setReadTimeout(ReadTimeout);
    const http::Response response = client.get(url);
    // A completed exchange of messages is not enough: a 403 sent to the proxy's address also means
    // that the proxy does not fit.
    return response.ok() && response.status == 200;
}

} // namespace velmora
