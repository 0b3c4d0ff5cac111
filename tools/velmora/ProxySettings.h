#pragma once
// The proxy settings the tool edits: [proxy] of conf.conf, read and written through the program's own settings
// functions (the same lock and rename as bot), and proxy.list written through the request layer's one writer.
// The password is kept sealed in conf.conf and in clear only in memory. Main thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace velmora {

struct ProxyForm
{
    QString server;
    QString port;
    bool socks4 = true;
    bool auth = false;
    QString login;
    QString password;
    bool useList = false; // "Использовать прокси-лист"
};

struct ProxyOpening
{
    ProxyForm form;
    // The lines of proxy.list when the list is switched on and the file exists; -1 otherwise.
    int listLines = -1;
};

// The fields as the window opens. A sealed password this machine cannot open comes back empty.
ProxyOpening loadProxyForm();

enum class SaveOutcome {
    Saved,
    LoginMissing, // "Авторизация" ticked with an empty login or password; Server, Port, Socks are written
    SealFailed,   // the password could not be sealed; nothing after Server, Port, Socks is written
    WriteFailed,  // conf.conf or proxy.list could not be written
};

// Saves in the tool's order: Server, Port, Socks; the login; the list. `harvested` are the proxies found since the
// tool started, in proxy.list line form; with the list switched on and none found, proxy.list and ProxyList stay.
SaveOutcome saveProxyForm(const ProxyForm& form, const QStringList& harvested);

// " Прокси-лист (N)" as the window opens with a list, " Прокси-лист " without.
QString openingListCaption(int listLines);

// The port field keeps only digits.
QString digitsOnly(const QString& text);

} // namespace velmora
