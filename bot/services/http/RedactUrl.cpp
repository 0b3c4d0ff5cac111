#include "services/http/RedactUrl.h"

#include "services/Globals.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qstringlist.h>

#include <algorithm>
#include <iterator>

namespace http {

namespace {

const QString Mask = QStringLiteral("***");

// A name is a secret's when, in lower case and without its separators, it holds one of these.
constexpr QStringView SecretParts[] = {u"key",  u"sign", u"secret",     u"token",   u"pass",  u"pwd",
                                       u"auth", u"hmac", u"credential", u"session", u"apiid", u"tonce"};

bool isSecretName(const QString& rawName)
{
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(rawName.toUtf8()));
    QString name;
    for (const QChar c : decoded) {
        if (c.isLetterOrNumber())
            name.append(c.toLower());
    }
    for (const QStringView part : SecretParts) {
        if (name.contains(part))
            return true;
    }
    return false;
}

// "a=1&key=2" -> "a=1&key=***"
QString redactParameters(const QString& text)
{
    QStringList pairs = text.split(u'&');
    for (QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0 && isSecretName(pair.left(equals)))
            pair = pair.left(equals + 1) + Mask;
    }
    return pairs.join(u'&');
}

bool isBotTokenSegment(const QString& segment)
{
    if (!segment.startsWith(QLatin1String("bot")) || segment.size() <= 3)
        return false;
    return segment.indexOf(u':', 3) > 0 || segment.indexOf(QLatin1String("%3a"), 3, Qt::CaseInsensitive) > 0;
}

// Replaces capture 2 of each match whose capture 1 names a secret; a quoted value keeps its quotes.
QString maskNamedValues(const QString& text, const QRegularExpression& pattern)
{
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretName(match.captured(1)))
            continue;
        const QStringView value = match.capturedView(2);
        const bool quoted = value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
        result += QStringView(text).mid(copied, match.capturedStart(2) - copied);
        result += quoted ? u'"' + Mask + u'"' : Mask;
        copied = match.capturedEnd(2);
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString maskAddresses(const QString& text)
{
    thread_local const QRegularExpression Address(QStringLiteral(R"re([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)re"));
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = Address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += redactUrl(match.captured());
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

// Whether a text holds a secret's name at all: most answers hold none, and pass no pattern then.
bool mayNameASecret(const QString& text)
{
    return std::any_of(std::begin(SecretParts), std::end(SecretParts),
                       [&](QStringView part) { return text.contains(part, Qt::CaseInsensitive); });
}

// Where a key or secret this short could stand for ordinary text, it is not looked for.
constexpr qsizetype ShortestMaskedValue = 6;

} // namespace

QString redactUrl(const QString& url)
{
    QString rest = url;
    QString fragment;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    QString query;
    bool hasQuery = false;
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        hasQuery = true;
        query = rest.mid(question + 1);
        rest.truncate(question);
    }

    // Scheme and authority; "user:password@" loses its secret.
    QString head;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const qsizetype authorityBegin = schemeEnd + 3;
        qsizetype authorityEnd = rest.indexOf(u'/', authorityBegin);
        if (authorityEnd < 0)
            authorityEnd = rest.size();
        QString authority = rest.mid(authorityBegin, authorityEnd - authorityBegin);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            const QString userInfo = authority.left(at);
            const qsizetype colon = userInfo.indexOf(u':');
            const QString masked = colon >= 0 ? userInfo.left(colon + 1) + Mask : Mask;
            authority = masked + authority.mid(at);
        }
        head = rest.left(authorityBegin) + authority;
        rest = rest.mid(authorityEnd);
    }

    QStringList segments = rest.split(u'/');
    for (QString& segment : segments) {
        if (isBotTokenSegment(segment))
            segment = QStringLiteral("bot") + Mask;
    }

    QString result = head + segments.join(u'/');
    if (hasQuery)
        result += u'?' + redactParameters(query);
    if (hash >= 0)
        result += u'#' + redactParameters(fragment);
    return result;
}

QString redactSecrets(const QString& text)
{
    // "name=value" in a query string or form body; the value runs to "&", "#", a blank or a quote.
    thread_local const QRegularExpression Parameter(
        QStringLiteral(R"re((?<![A-Za-z0-9_.%\-\[\]])([A-Za-z_][A-Za-z0-9_.%\-\[\]]{0,63})=([^&#\s"'<>]*))re"));
    // A JSON member with a text, number or literal value (an object or array is left to the members in it).
    thread_local const QRegularExpression Member(
        QStringLiteral(R"re("([^"\\]{1,64})"\s*:\s*("(?:[^"\\]|\\.)*"|[^\s,}\]"\[{][^\s,}\]"]*))re"));
    // "Name: value" as in a header block; the value runs to the line's end or a separator.
    thread_local const QRegularExpression Header(
        QStringLiteral(R"re((?<![A-Za-z0-9_\-"])([A-Za-z][A-Za-z0-9_\-]{0,63})[ \t]*:[ \t]*([^\r\n,;&"}]+))re"));

    QString result = text;
    if (result.contains(QLatin1String("://")))
        result = maskAddresses(result);
    if ((result.contains(u'=') || result.contains(u':')) && mayNameASecret(result)) {
        result = maskNamedValues(result, Member);
        result = maskNamedValues(result, Header);
        result = maskNamedValues(result, Parameter);
    }
    for (const QString& value : {BirzaAPIKey.get(), BirzaAPISecret.get()}) {
        if (value.size() >= ShortestMaskedValue)
            result.replace(value, Mask);
    }
    return result;
}

} // namespace http
