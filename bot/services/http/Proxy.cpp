#include "services/http/Proxy.h"

#include <algorithm>

#include <QtCore/qfile.h>
#include <QtCore/qsavefile.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Cp1251.h"
#include "platform/Files.h"
#include "platform/Seal.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

namespace {

constexpr QStringView True = u"true";

QString proxySetting(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::proxy, key, defaultValue);
}

// [proxy] AuthPwd is stored sealed by the proxy tool; a plain value written by hand is taken as it is. A sealed
// value this machine cannot open (a conf.conf brought from another machine) stops the request instead of sending
// a wrong password; the message never holds the value.
QString proxyPassword()
{
    const platform::SealResult opened = platform::open(proxySetting(conf::key::AuthPwd, u""));
    if (opened.status != platform::SealStatus::Ok)
        throw http::SettingError(QStringLiteral("[proxy] AuthPwd cannot be opened on this machine (%1): enter the "
                                                "password again in Velmora")
                                     .arg(opened.problem));
    return opened.text;
}

QString listPath()
{
    return services::programFolder() + QStringLiteral("proxy.list");
}

// One line of the file: where its bytes are and its text without the line end.
struct ListLine
{
    qsizetype begin = 0;
    qsizetype next = 0; // after its "\n"
    QString text;
};

std::vector<ListLine> splitLines(const QByteArray& bytes)
{
    std::vector<ListLine> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', pos);
        const qsizetype next = newline < 0 ? bytes.size() : newline + 1;
        qsizetype end = newline < 0 ? bytes.size() : newline;
        if (end > pos && bytes.at(end - 1) == '\r')
            --end;
        lines.push_back({pos, next, codec::fromCp1251(QByteArrayView(bytes).sliced(pos, end - pos))});
        pos = next;
    }
    return lines;
}

bool hasText(const std::vector<ListLine>& lines)
{
    for (const ListLine& line : lines) {
        if (!line.text.trimmed().isEmpty())
            return true;
    }
    return false;
}

// The whole list, or nothing when the file is missing or cannot be read.
std::optional<QByteArray> readList()
{
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Serialises the rewrites of proxy.list in this process and with the proxy tool. Without the lock file's lock
// the list is not touched: a rewrite could bring back a line the tool had just removed, or drop one it added.
class ListLock
{
public:
    ListLock()
        : m_guard(mutex()), m_file((services::nativeProgramFolder() + "proxy.list.lock").constData(),
                                   platform::FileLock::Target::LockFile)
    {
    }
    bool held() const { return m_file.locked(); }

private:
    static std::mutex& mutex()
    {
        static std::mutex listMutex;
        return listMutex;
    }
    std::lock_guard<std::mutex> m_guard;
    platform::FileLock m_file;
};

// Replaces the list by a temp file and a rename; the caller holds the ListLock.
bool replaceList(const QByteArray& bytes)
{
    QSaveFile file(listPath());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void switchListOff()
{
    AddLog(QStringLiteral("ОШИБКА! Прокси-лист пуст. Отключение прокси"));
    try {
        SetConfValue(conf::section::proxy, conf::key::Server, u"");
        SetConfValue(conf::section::proxy, conf::key::Port, u"");
        SetConfValue(conf::section::proxy, conf::key::ProxyList, u"false");
    } catch (const SettingsWriteError&) {
        // The settings stay; the next request that finds the list empty tries again.
    }
    QFile::remove(listPath());
}

} // namespace

bool GetProxyEnabled()
{
    if (!proxySetting(conf::key::Server, u"").isEmpty() && !proxySetting(conf::key::Port, u"").isEmpty())
        return true;
    return proxySetting(conf::key::ProxyList, u"false") == True;
}

QString GetProxyListValue(const QString& Field)
{
    const std::optional<QByteArray> bytes = readList();
    if (!bytes)
        return {};
    const std::vector<ListLine> lines = splitLines(*bytes);
    if (lines.empty())
        return {};
    const QString& line = lines.front().text;
    const http::ProxyListLine fields = http::parseProxyListLine(line);
    if (Field == u"host")
        return fields.host;
    if (Field == u"port")
        return fields.port;
    if (Field == u"socks")
        return fields.socks;
    return line;
}

void DelProxyFromList(const QString& Host)
{
    ListLock lock;
    if (!lock.held())
        return; // the next request that finds the proxy failing tries again
    const bool exists = QFile::exists(listPath());
    std::optional<QByteArray> bytes;
    if (exists) {
        bytes = readList();
        if (!bytes)
            return; // unreadable: leave it to the user
    }
    const std::vector<ListLine> lines = bytes ? splitLines(*bytes) : std::vector<ListLine>{};
    if (!hasText(lines)) {
        switchListOff();
        return;
    }
    if (Host.isEmpty())
        return;
    for (const ListLine& line : lines) {
        if (http::parseProxyListLine(line.text).host != Host)
            continue;
        QByteArray rest = *bytes;
        rest.remove(line.begin, line.next - line.begin);
        replaceList(rest);
        return;
    }
}

bool writeProxyList(const QStringList& lines)
{
    ListLock lock;
    if (!lock.held())
        return false;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += codec::toCp1251(line) + "\r\n";
    return replaceList(bytes);
}

namespace http {

SettingError::SettingError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

ProxyListLine parseProxyListLine(const QString& line)
{
    const qsizetype first = line.indexOf(u';');
    if (first < 0)
        return {line, line, line};
    ProxyListLine fields;
    fields.host = line.left(first);
    const qsizetype second = line.indexOf(u';', first + 1);
    if (second < 0) {
        fields.port = line.mid(first + 1);
        return fields;
    }
    fields.port = line.mid(first + 1, second - first - 1);
    fields.socks = line.mid(second + 1);
    return fields;
}

quint16 parsePort(const QString& text, QStringView what)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const uint value = trimmed.toUInt(&ok);
    bool digitsOnly = !trimmed.isEmpty();
    for (const QChar c : trimmed)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (!ok || !digitsOnly || value < 1 || value > 65535)
        throw SettingError(QStringLiteral("'%1' is not a valid port number (%2)").arg(text, what));
    return quint16(value);
}

std::optional<ChosenProxy> chooseProxy(ProxyUse use)
{
    if (use == ProxyUse::Never)
        return std::nullopt;
    // The switches are read once, so a change in between cannot pair the list switch with the other branch.
    const QString server = proxySetting(conf::key::Server, u"");
    const QString port = proxySetting(conf::key::Port, u"");
    const bool useList = proxySetting(conf::key::ProxyList, u"false") == True;
    if ((server.isEmpty() || port.isEmpty()) && !useList)
        return std::nullopt;
    if (use == ProxyUse::Exchange) {
        const QString type = proxySetting(conf::key::TypeProxy, u"");
        if (type != u"везде" && type != u"биржа")
            return std::nullopt;
    }

    ChosenProxy chosen;
    if (!useList) {
        chosen.settings.host = server;
        chosen.portText = port;
        chosen.settings.port = parsePort(chosen.portText, u"[proxy] Port");
        chosen.settings.version =
            proxySetting(conf::key::Socks, u"Socks4") == u"Socks4" ? SocksVersion::Socks4 : SocksVersion::Socks5;
        if (proxySetting(conf::key::Auth, u"false") == True) {
            chosen.settings.login = proxySetting(conf::key::AuthLogin, u"");
            chosen.settings.password = proxyPassword();
        }
        return chosen;
    }

    // The first line is read once, so its fields belong together even while another thread prunes the list.
    const std::optional<QByteArray> bytes = readList();
    const std::vector<ListLine> lines = bytes ? splitLines(*bytes) : std::vector<ListLine>{};
    if (!hasText(lines)) {
        DelProxyFromList(QString());
        return std::nullopt;
    }
    // A blank line must not stand for "no proxy": the list is on, so the first line with text is used.
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const ListLine& line) { return !line.text.trimmed().isEmpty(); });
    const ProxyListLine fields = parseProxyListLine(first->text);
    if (fields.host.isEmpty())
        throw SettingError(QStringLiteral("proxy.list line without a host: '%1'").arg(first->text));
    chosen.fromList = true;
    chosen.settings.host = fields.host;
    chosen.portText = fields.port;
    chosen.settings.port = parsePort(fields.port, u"proxy.list");
    chosen.settings.version = fields.socks == u"Socks4" ? SocksVersion::Socks4 : SocksVersion::Socks5;
    return chosen;
}

} // namespace http
