#pragma once
// How the settings window reaches the program's web server (HTTPServer()), so that tests can put a recording one in
// its place, and the machine's own address for the server's shown address. GUI thread only.

#include <QtCore/qstring.h>

class WebServerSwitch
{
public:
    virtual ~WebServerSwitch();
    virtual bool active() const = 0;
    // False when the port is no whole number 0..65535 or cannot be bound (one log line); the server is off then.
    virtual bool activate(const QString& address, const QString& port) = 0;
    virtual void deactivate() = 0;
    // The bound address while active.
    virtual QString address() const = 0;
    // The bound port while active (0 otherwise).
    virtual int port() const { return 0; }
};

// The program's web server behind the switch.
WebServerSwitch& programWebServer();

// The first IPv4 address of a network interface that is up and not the loopback; "127.0.0.1" when there is none.
QString GetLocalIP();
