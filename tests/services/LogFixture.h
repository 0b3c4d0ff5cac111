#pragma once
// A program folder of its own for log tests: BotPath points at it, the clock stands at 07.03.2026 9:05:03, the
// log globals start as before the first Start, and a recording bridge stands in for the windows.

#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"

#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

#include <QtCore/qfile.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

// Readable failure messages for texts and bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    PrintTo(codec::fromCp1251(bytes), out);
}

class LogFixture : public ProgramFolderTest
{
public:
    static qsizetype lineCount(const std::string& path) { return exists(path) ? lines(path).size() : 0; }

    // Each reader and writer of a day file here first lets the log thread write what was logged so far.
    static bool exists(const std::string& path)
    {
        flushLogs();
        return std::filesystem::exists(path);
    }

    static QByteArray bytes(const std::string& path)
    {
        flushLogs();
        std::ifstream in(path, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return QByteArray::fromStdString(data);
    }

    static void writeBytes(const std::string& path, const QByteArray& data)
    {
        flushLogs();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.constData(), data.size());
    }

    // The file's lines, newest first; every line must end with CR LF.
    static QStringList lines(const std::string& path)
    {
        const QByteArray data = bytes(path);
        QStringList result = codec::fromCp1251(data).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(result.last().isEmpty()) << "the last line has no CR LF";
        result.removeLast();
        return result;
    }

protected:
    static constexpr core::DateTime Morning{2026, 3, 7, 9, 5, 3, 0};

    void SetUp() override
    {
        resetLogState();
        BotPath.set(folder());
        core::clock::setLocalForTest(Morning);
    }

    void TearDown() override
    {
        core::clock::resetForTest();
        BotPath.set(QString());
        resetLogState();
    }

    static void resetLogState()
    {
        ActiveBirzaName.set(QString());
        BotRunning = false;
        LogViewOn = false;
        LogPumpViewOn = false;
        LogViewLines.set(std::nullopt);
        LogPumpViewLines.set(std::nullopt);
        HomeForm.LastLogValue.set(QString());
    }

    static void setCore(QStringView key, const QString& value) { SetConfValue(conf::section::core, key, value); }

    std::string mainPath() const { return (m_dir.path() / "log" / "07032026.html").string(); }
    std::string pumpPath() const { return (m_dir.path() / "log" / "07032026_pump.html").string(); }

    // A dated line as the writers build it at Morning.
    static QString dated(const QString& colour, const QString& body, const QString& open = QString(),
                         const QString& close = QString(), const QString& size = QStringLiteral("3"),
                         const QString& face = QStringLiteral("Times New Roman"))
    {
        return QStringLiteral("<font color=\"") + colour + QStringLiteral("\" size=\"") + size +
               QStringLiteral("\" face=\"") + face + QStringLiteral("\">") + open +
               QStringLiteral("07.03.2026 9:05:03 ") + body + close + QStringLiteral("</font><br>");
    }

    RecordingUiBridge m_bridge;
};
