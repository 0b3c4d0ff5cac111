/*
 * Moves the proxy fields between the window and the settings, with the proxy list in a file of its
 * own. loadProxyForm fills a ProxyForm and counts the list's lines for openingListCaption;
 * saveProxyForm writes the values back one by one. There is no rollback: a save that stops early
 * leaves the values written before that point in place.
 */
#include "ProxySettings.h"

#include <QtCore/qfile.h>

#include "platform/Seal.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Proxy.h"

namespace velmora {

namespace {

constexpr QStringView True = u"true";
constexpr QStringView False = u"false";

QString proxyValue(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::proxy, key, defaultValue);
}

void setProxyValue(QStringView key, QStringView value)
{
    SetConfValue(conf::section::proxy, key, value);
}

QString listPath()
{
    return services::programFolder() + QStringLiteral("proxy.list");
}

// Lines as a string list of the file would count them: a last line without its line end counts, a final line end
// adds none.
int countLines(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    // "a\nb" has one line end and counts as 2 lines; "a\nb\n" has two and also counts as 2.
    const int ends = int(bytes.count('\n'));
    return bytes.endsWith('\n') ? ends : ends + 1;
}

} // namespace

ProxyOpening loadProxyForm()
{
    ProxyOpening opening;
    ProxyForm& form = opening.form;
    form.server = proxyValue(conf::key::Server, u"");
    form.port = proxyValue(conf::key::Port, u"");
    // Any stored value other than "Socks4" selects SOCKS5, while the default for an absent one is
    // SOCKS4.
    form.socks4 = proxyValue(conf::key::Socks, u"Socks4") == u"Socks4";
    form.auth = proxyValue(conf::key::Auth, False) == True;
    if (form.auth) {
        form.login = proxyValue(conf::key::AuthLogin, u"");
        // If opening fails the login is still shown, but a save with the login switched on ends in
        // LoginMissing until the password is typed again.
        const platform::SealResult opened = platform::open(proxyValue(conf::key::AuthPwd, u""));
        if (opened.status == platform::SealStatus::Ok)
            form.password = opened.text;
    }
    if (proxyValue(conf::key::ProxyList, False) == True && QFile::exists(listPath())) {
        form.useList = true;
        QFile file(listPath());
        // A file that exists but cannot be opened gives 0, not -1, so the caption still shows a
        // count.
        opening.listLines = file.open(QIODevice::ReadOnly) ? countLines(file.readAll()) : 0;
    }
    return opening;
}

SaveOutcome saveProxyForm(const ProxyForm& form, const QStringList& harvested)
{
    try {
        setProxyValue(conf::key::Server, form.server);
        setProxyValue(conf::key::Port, form.port);
        setProxyValue(conf::key::Socks, form.socks4 ? u"Socks4" : u"Socks5");
        if (form.auth) {
            if (form.login.isEmpty() || form.password.isEmpty())
                return SaveOutcome::LoginMissing;
            // Sealing comes before the first write of the login keys, so a failure leaves the
            // stored Auth, AuthLogin and AuthPwd as they were.
            const platform::SealResult sealed = platform::seal(form.password);
            if (sealed.status != platform::SealStatus::Ok)
                return SaveOutcome::SealFailed;
            setProxyValue(conf::key::Auth, True);
            setProxyValue(conf::key::AuthLogin, form.login);
            setProxyValue(conf::key::AuthPwd, sealed.text);
        } else {
            setProxyValue(conf::key::Auth, False);
            // Empty values replace the old login and sealed password, so neither stays behind in
            // the settings once the login is switched off.
            setProxyValue(conf::key::AuthLogin, u"");
            setProxyValue(conf::key::AuthPwd, u"");
        }
        if (!form.useList) {
            setProxyValue(conf::key::ProxyList, False);
        } else if (!harvested.isEmpty()) {
            // The file is written before the switch: if writing fails, ProxyList is not turned on
            // for a list that was not stored.
            if (!writeProxyList(harvested))
                return SaveOutcome::WriteFailed;
            setProxyValue(conf::key::ProxyList, True);
        }
    } catch (const SettingsWriteError&) {
        return SaveOutcome::WriteFailed;
    }
    return SaveOutcome::Saved;
}

QString openingListCaption(int listLines)
{
    if (listLines < 0)
        return QStringLiteral(" Прокси-лист ");
    return QStringLiteral(" Прокси-лист (") + QString::number(listLines) + QStringLiteral(")");
}

QString digitsOnly(const QString& text)
{
    // The comparison covers just 0 to 9, so digits of other scripts are dropped too: "80 80"
    // becomes "8080".
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace velmora
