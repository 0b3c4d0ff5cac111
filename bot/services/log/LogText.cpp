// The pieces the log writers, the log entry points and the log views share (LogText.h).

#include "services/log/LogText.h"

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/ProgramFolder.h"
#include "services/http/RedactUrl.h"

#include <QtCore/qfile.h>

#include <cstdint>

namespace logtext {

QString withOutside(const QString& text, const QStringList& outside, bool forHtml)
{
    if (outside.isEmpty() || !text.contains(u'%'))
        return text;
    QString result;
    result.reserve(text.size() + 64);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 1 < size) {
            const char16_t digit = text.at(i + 1).unicode();
            const qsizetype index = digit >= u'1' && digit <= u'9' ? qsizetype(digit - u'1') : -1;
            if (index >= 0 && index < outside.size()) {
                // Answers, bodies and addresses quote the account's key or a signature now and then.
                const QString fragment = http::redactSecrets(outside.at(index));
                if (!forHtml) {
                    result += fragment;
                } else {
                    for (const QChar f : fragment) {
                        switch (f.unicode()) {
                        case u'&':
                            result += u"&amp;";
                            break;
                        case u'<':
                            result += u"&lt;";
                            break;
                        case u'>':
                            result += u"&gt;";
                            break;
                        case u'"':
                            result += u"&quot;";
                            break;
                        case u'\'':
                            result += u"&#39;";
                            break;
                        case u'\r':
                        case u'\n':
                            result += u' ';
                            break;
                        default:
                            result += f;
                        }
                    }
                }
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

int parseInteger(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && (trimmed.at(pos) == u'-' || trimmed.at(pos) == u'+')) {
        negative = trimmed.at(pos) == u'-';
        ++pos;
    }
    if (pos == trimmed.size())
        throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
    std::int64_t value = 0;
    for (; pos < trimmed.size(); ++pos) {
        const char16_t c = trimmed.at(pos).unicode();
        if (c < u'0' || c > u'9' || value > 2147483648LL)
            throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
        value = value * 10 + (c - u'0');
    }
    if (negative)
        value = -value;
    if (value < -2147483648LL || value > 2147483647LL)
        throw numbers::NumberFormatError("'" + text.toString().toStdString() + "' is not a valid integer value");
    return static_cast<int>(value);
}

QByteArray logFolder()
{
    const QString botPath = BotPath.get();
    QByteArray folder = botPath.isEmpty() ? services::nativeProgramFolder() : QFile::encodeName(botPath);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + "log/";
}

QByteArray mainLogPath(const core::DateTime& day)
{
    return logFolder() + QByteArray::fromStdString(core::formatDateDigits(day)) + ".html";
}

QByteArray dayLogPartPath(const QByteArray& path, int part)
{
    return path + '.' + QByteArray::number(part);
}

} // namespace logtext
