#include "services/http/RedactUrl.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstringlist.h>

namespace http {

namespace {

const QString Mask = QStringLiteral("***");

bool isSecretName(const QString& rawName)
{
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(rawName.toUtf8()));
    QString name;
    for (const QChar c : decoded) {
        if (c.isLetterOrNumber())
            name.append(c.toLower());
    }
    static const QStringView Parts[] = {u"key", u"sign", u"secret", u"token",      u"pass",
                                        u"pwd", u"auth", u"hmac",   u"credential", u"session", u"apiid"};
    for (const QStringView part : Parts) {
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

} // namespace http
