// Cost of one main-log line written into a day file that already holds 5,000 lines: while the file is as our last
// write left it, and when someone else changed it since (the writer must read it again). And the plain progress line
// of the short cycle through AddLog into a small file (a few hundred lines), the size that file has in the cycle's
// benchmark.

#include "TempDir.h"
#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/Log.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int LinesInFile = 5000;
constexpr int RefillEvery = 100;
constexpr int LinesInSmallFile = 200;
constexpr int SmallRefillEvery = 400;

// A program folder whose conf.conf holds the log settings and whose log folder holds today's main log.
class LogFolder
{
public:
    LogFolder()
    {
        std::ofstream conf(m_dir.path() / "conf.conf", std::ios::binary);
        conf << "[core]\r\nLogSize=3\r\nLog=true\r\nLogColorError=262331\r\nLogFontError=Times New Roman\r\n"
                "LogStyleError=0\r\n";
        conf.close();
        const QString folder = QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
        services::setProgramFolderOverride(folder);
        BotPath.set(folder);
        std::filesystem::create_directories(m_dir.path() / "log");
        m_day = (m_dir.path() / "log" / core::formatDateDigits(core::clock::localNow())).string() + ".html";
    }
    ~LogFolder()
    {
        BotPath.set(QString());
        services::clearProgramFolderOverride();
    }

    // Today's file with exactly `lines` lines of a typical length (about 150 bytes).
    void refill(int lines = LinesInFile) const
    {
        const QByteArray line = codec::toCp1251(QString::fromUtf16(
            u"<font color=\"000000\" size=\"3\" face=\"Times New Roman\">07.03.2026 9:05:03 Пара BTC_USDT: текущая "
            u"цена 43125.12345678, цель продажи 43500.00000000</font><br>\r\n"));
        std::ofstream out(m_day, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < lines; ++i)
            out.write(line.constData(), line.size());
    }

    // Another writer touched the file: its time changes, so the writer cannot trust its copy.
    void touch() const { ::utimensat(AT_FDCWD, m_day.c_str(), nullptr, 0); }

private:
    testsupport::TempDir m_dir;
    std::string m_day;
};

const QString Text = QString::fromUtf16(u"ОШИБКА API: ответ биржи %1, пара BTC_USDT, повтор через 5 сек.");
const QStringList Outside = {QStringLiteral("{\"error\":\"Nonce too small\"}")};

void BM_WriteLogHTMLInto5000Lines(benchmark::State& state)
{
    LogFolder folder;
    int written = RefillEvery;
    for (auto _ : state) {
        if (written == RefillEvery) {
            state.PauseTiming();
            folder.refill();
            WriteLogHTML(Text, logstyle::Error, Outside); // the writer reads the refilled file once
            written = 0;
            state.ResumeTiming();
        }
        WriteLogHTML(Text, logstyle::Error, Outside);
        ++written;
    }
}
BENCHMARK(BM_WriteLogHTMLInto5000Lines)->Unit(benchmark::kMicrosecond);

void BM_WriteLogHTMLInto5000LinesChangedByOthers(benchmark::State& state)
{
    LogFolder folder;
    int written = RefillEvery;
    for (auto _ : state) {
        state.PauseTiming();
        if (written == RefillEvery) {
            folder.refill();
            written = 0;
        }
        folder.touch();
        state.ResumeTiming();
        WriteLogHTML(Text, logstyle::Error, Outside);
        ++written;
    }
}
BENCHMARK(BM_WriteLogHTMLInto5000LinesChangedByOthers)->Unit(benchmark::kMicrosecond);

// The file grows from 200 to 600 lines between refills, so it holds about 60 KB on average.
void BM_AddLogCycleLineIntoSmallFile(benchmark::State& state)
{
    LogFolder folder;
    const QString line = QString::fromUtf16(u"Проверка открытых ордеров по позиции short | 100%");
    int written = SmallRefillEvery;
    for (auto _ : state) {
        if (written == SmallRefillEvery) {
            state.PauseTiming();
            folder.refill(LinesInSmallFile);
            AddLog(line);
            written = 0;
            state.ResumeTiming();
        }
        AddLog(line);
        ++written;
    }
}
BENCHMARK(BM_AddLogCycleLineIntoSmallFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
