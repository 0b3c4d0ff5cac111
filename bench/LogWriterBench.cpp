// Cost of one main-log line written into a day file that already holds 5,000 lines: while the file is as our last
// write left it, and when someone else changed it since (the writer must read it again). And the plain progress line
// of the short cycle through AddLog into a small file (a few hundred lines), the size that file has in the cycle's
// benchmark. Each of these waits for its line to be in the file (flushLogs), as the writer did before lines were
// gathered.
//
// Then a line's cost as the trading run pays it, in a day of 1, 3, 10 and 50 MB. The batch model: the log thread
// gathers lines for 100 ms after the first one and then writes its whole queue in one rewrite of the day's newest
// part, synced to the disk before the rename (one fsync a batch); a busy run logs about 10 lines in those 100 ms.
// BM_DayLogLineAmortised queues 10 lines and waits for them to be in the file (flushLogs ends the 100 ms wait at
// once, so the writer does exactly one rewrite for them), so the rewrite and its fsync are shared by the 10 lines;
// BM_DayLogLineCaller is what the writing thread itself waits for a line. Each repetition starts from a day file of
// that size and writes 14,000 lines (about 2.5 MB), so the newest part of the day, the one a batch rewrites, passes
// through all its sizes. Median and worst of the repetitions; the goal: 300 us a line. Beside them, the disk's own
// floor: one 8 KiB write and fdatasync in the log's folder (sync_ms) and that sync shared by a batch (sync_floor_us).
//
// Last, the masking of secrets that every outside fragment of a line passes.

#include "Brief.h"
#include "DiskSync.h"
#include "TempDir.h"
#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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

    const std::filesystem::path& folder() const { return m_dir.path(); }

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
            flushLogs();
            written = 0;
            state.ResumeTiming();
        }
        WriteLogHTML(Text, logstyle::Error, Outside);
        flushLogs();
        ++written;
    }
}
BENCHMARK(BM_WriteLogHTMLInto5000Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
        flushLogs();
        ++written;
    }
}
BENCHMARK(BM_WriteLogHTMLInto5000LinesChangedByOthers)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
            flushLogs();
            written = 0;
            state.ResumeTiming();
        }
        AddLog(line);
        flushLogs();
        ++written;
    }
}
BENCHMARK(BM_AddLogCycleLineIntoSmallFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The day's sizes of the figures: 1, 3, 10 and 50 MB (about 6,700 lines a megabyte).
constexpr int LinesPerMegabyte = 6700;
constexpr int BatchLines = 10;
constexpr int LinesPerRepetition = 14000;
constexpr double GoalMicroseconds = 300;

// The worst of the repetitions, beside their median.
double largest(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

void daySizes(benchmark::internal::Benchmark* bench)
{
    for (const int tenthsOfMb : {10, 30, 100, 500})
        bench->Arg(tenthsOfMb);
    bench->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Iterations(korvexbench::iterations(LinesPerRepetition))
        ->Repetitions(korvexbench::repetitions(5))
        ->ComputeStatistics("max", largest);
}

// Lines into a day that holds the benchmark's size when the repetition starts; a batch of `BatchLines` lines is
// waited for when `waitForBatch`.
void dayLogLines(benchmark::State& state, bool waitForBatch)
{
    LogFolder folder;
    folder.refill(static_cast<int>(state.range(0) * LinesPerMegabyte / 10));
    WriteLogHTML(Text, logstyle::Error, Outside); // the writer reads the day file once
    flushLogs();
    int written = 0;
    for (auto _ : state) {
        WriteLogHTML(Text, logstyle::Error, Outside);
        if (++written % BatchLines == 0 && waitForBatch)
            flushLogs();
    }
    flushLogs(); // after the timed loop: the next benchmark starts with an empty queue
    state.counters["day_MB"] = static_cast<double>(state.range(0)) / 10;
    state.counters["goal_us"] = GoalMicroseconds;
    const benchdisk::SyncTime sync = benchdisk::measureSyncWrite(folder.folder() / "log", korvexbench::scaled(20, 2));
    state.counters["sync_ms"] = sync.medianMs;
    state.counters["sync_floor_us"] = sync.medianMs * 1000 / BatchLines;
    state.counters["load"] = benchdisk::loadAverage();
}

void BM_DayLogLineAmortised(benchmark::State& state)
{
    dayLogLines(state, true);
}
BENCHMARK(BM_DayLogLineAmortised)->Apply(daySizes);

void BM_DayLogLineCaller(benchmark::State& state)
{
    dayLogLines(state, false);
}
BENCHMARK(BM_DayLogLineCaller)->Apply(daySizes);

// The masking every outside fragment of a line passes (up to three times a line: style, plain text, file line): an
// error answer quoting its signed address (Arg 0), and a 1 KB answer with nothing to mask (Arg 1).
void BM_RedactSecretsOfAFragment(benchmark::State& state)
{
    BirzaAPIKey.set(QStringLiteral("e2eKeyQ7w9Rt3Zp"));
    BirzaAPISecret.set(QStringLiteral("e2eSecretM4n8Bv2Lx"));
    QString fragment = QStringLiteral(
        "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":6,\"message\":\"The tonce 1613663517000 has already been "
        "used by access key e2eKeyQ7w9Rt3Zp.\"}} Запрос: https://api.kuna.io/api/v2/orders?access_key=e2eKeyQ7w9Rt3Zp"
        "&market=ethbtc&tonce=1613663517000&signature="
        "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    if (state.range(0) == 1) {
        fragment = QStringLiteral("[");
        while (fragment.size() < 1024)
            fragment +=
                QStringLiteral("{\"orderId\":28457,\"price\":\"0.00105000\",\"origQty\":\"12.5\",\"side\":\"BUY\"},");
        fragment += u']';
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(http::redactSecrets(fragment));
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
}
BENCHMARK(BM_RedactSecretsOfAFragment)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(korvexbench::repetitions(10))
    ->ComputeStatistics("max", largest);

} // namespace

BENCHMARK_MAIN();
