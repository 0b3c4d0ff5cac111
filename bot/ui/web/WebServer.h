#pragma once
// The web server of TDM that serves the status page: cpp-httplib on a thread of its own, whose connection threads
// build the pages. The port is its own (no second program may listen on it beside this one); a connection waits
// in the ConnectionGate until its request is whole, so idle or slow connections never hold up a complete request.
// Every request needs basic authentication with [core] WebServerPassword, checked before any body
// is read (bodies over 4 KB are refused with 413); after a wrong password the peer's tries are answered 429 for a
// wait that doubles from 1 s to 60 s until its password is right. Every answer forbids framing and outside sources
// (X-Frame-Options, Content-Security-Policy). The Start/Stop command
// also needs a POST carrying the form field "csrf" of the current activation, and its press runs on the thread that
// made the server (the window thread) before the answer page is built.
// Threads: activate, deactivate and the destructor on the window thread (or any one thread at a time); active(),
// port() from any thread. Deactivating drops a press that has not run yet, so it never waits on itself.

#include <QtCore/qstring.h>

#include <memory>

class WebServer
{
public:
    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Switches the server on at `address` (an IP address; anything else binds 127.0.0.1 and logs a line) and `port`
    // (a whole number 0..65535; 0 lets the system choose). An active server is switched off first. False, with one
    // log line, when the port is no such number or cannot be bound (the line says why): the server stays off. An empty password setting
    // is replaced with 32 random hex characters first.
    bool activate(const QString& address, const QString& port);
    void deactivate();
    bool active() const;
    // The bound port and address while active (0 and empty otherwise).
    int port() const;
    QString address() const;

    // The form value the Start/Stop command must carry in this activation (empty while off).
    QString csrf() const;
    // Start/Stop presses handed to the window thread that have not finished yet.
    int pressesWaiting() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The warning for a server address other than this machine's own (127.0.0.0/8, ::1): the page's password then
// crosses the network in clear. Empty for a loopback address or a text that is no IP address. Logged at activation;
// for the settings window to show beside the address.
QString webServerAddressNote(const QString& address);

// The program's web server, made on first use (on the window thread).
WebServer& HTTPServer();
