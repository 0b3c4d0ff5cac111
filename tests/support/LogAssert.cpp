#include "LogAssert.h"

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"

#include <QtCore/qfile.h>
#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <optional>

namespace testsupport {

namespace {

QString folderOfLogs()
{
    QString folder = BotPath.get();
    if (folder.isEmpty())
        folder = services::programFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("log/");
}

QString decodeEntities(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString listText(const QStringList& texts)
{
    QString out;
    for (const QString& text : texts)
        out += QStringLiteral("  [") + text + QStringLiteral("]\n");
    return out.isEmpty() ? QStringLiteral("  (none)\n") : out;
}

} // namespace

QString dayLogPath(DayLog log)
{
    const QString date = QString::fromStdString(core::formatDateDigits(core::clock::localNow()));
    return folderOfLogs() + date + (log == DayLog::Pump ? QStringLiteral("_pump.html") : QStringLiteral(".html"));
}

std::vector<LogLine> dayLogLines(DayLog log)
{
    flushLogs();
    // A long day stands in parts: read as one file would hold it.
    const std::optional<QByteArray> day = logtext::readDayLog(QFile::encodeName(dayLogPath(log)));
    if (!day)
        return {};
    const QString content = codec::fromCp1251(*day);

    // A line may hold CR LF inside its text, so lines are cut at their font tags, not at line breaks.
    static const QRegularExpression line(QStringLiteral("<font color=\"([0-9A-Fa-f]{6})\"[^>]*>(.*?)</font>(?:<br>)?"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression openingTags(QStringLiteral("^(?:<[biu]>)+"));
    static const QRegularExpression closingTags(QStringLiteral("(?:</[biu]>)+$"));
    static const QRegularExpression dateTime(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4} \\d{1,2}:\\d{2}:\\d{2} "));

    std::vector<LogLine> lines;
    for (auto it = line.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString text = match.captured(2);
        text.remove(openingTags);
        text.remove(closingTags);
        text.remove(dateTime);
        lines.push_back({match.captured(1).toUpper(), decodeEntities(text)});
    }
    // The file holds the newest line first.
    std::reverse(lines.begin(), lines.end());
    return lines;
}

QStringList dayLogTexts(DayLog log)
{
    QStringList texts;
    for (const LogLine& line : dayLogLines(log))
        texts.append(line.text);
    return texts;
}

::testing::AssertionResult dayLogIs(DayLog log, const QStringList& expected)
{
    const QStringList actual = dayLogTexts(log);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (log == DayLog::Pump ? "pump" : "main") << " day log differs\nexpected:\n"
                                         << listText(expected).toStdString() << "actual:\n"
                                         << listText(actual).toStdString();
}

void expectFailureLines(const QStringList& actual, const QStringList& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << actual.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const qsizetype bar = expected[i].indexOf(u'|');
        if (bar < 0) {
            EXPECT_EQ(actual[i], expected[i]);
            continue;
        }
        EXPECT_TRUE(actual[i].startsWith(expected[i].left(bar))) << actual[i].toStdString();
        EXPECT_TRUE(actual[i].contains(expected[i].mid(bar + 1) + QStringLiteral("\r\nSQL запрос:\r\n")))
            << actual[i].toStdString();
    }
}

} // namespace testsupport
