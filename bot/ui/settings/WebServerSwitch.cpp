/*
 * Forwards the switch's calls to the one HTTPServer() and looks up the machine's own IPv4 address
 * through Qt's list of network interfaces.
 */
#include "ui/settings/WebServerSwitch.h"

#include <QNetworkInterface>

#include "ui/web/WebServer.h"

WebServerSwitch::~WebServerSwitch() = default;

namespace {

class ProgramWebServer final : public WebServerSwitch
{
public:
    bool active() const override { return HTTPServer().active(); }
    bool activate(const QString& address, const QString& port) override { return HTTPServer().activate(address, port); }
    void deactivate() override { HTTPServer().deactivate(); }
    QString address() const override { return HTTPServer().address(); }
    int port() const override { return HTTPServer().port(); }
};

} // namespace

WebServerSwitch& programWebServer()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the server's state stays in HTTPServer().
    static ProgramWebServer server;
    return server;
}

QString GetLocalIP()
{
    // Qt's order decides: with two adapters up, the first listed that has a usable IPv4 address
    // wins.
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}
