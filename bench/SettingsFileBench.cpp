// Cost of one conf.conf read and write on a file the size of a configured program's, and of the codec on a log line.

#include "Brief.h"
#include "TempDir.h"
#include "platform/Cp1251.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

constexpr int Sections = 10;
constexpr int KeysPerSection = 30;

// A program folder whose conf.conf holds 300 keys over 10 sections.
class ConfFolder
{
public:
    ConfFolder()
    {
        const char* names[Sections] = {"core",
                                       "log",
                                       "proxy",
                                       "backup",
                                       "HouseKeeping",
                                       "FreeSpaceDrive",
                                       "monitoring",
                                       "telegram_notification",
                                       "audio_notification",
                                       "info"};
        std::ofstream out(m_dir.path() / "conf.conf", std::ios::binary);
        for (const char* name : names) {
            out << '[' << name << "]\r\n";
            for (int key = 0; key < KeysPerSection; ++key)
                out << "Setting" << key << '=' << 10814861 + key << "\r\n";
        }
        services::setProgramFolderOverride(QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())));
    }
    ~ConfFolder() { services::clearProgramFolderOverride(); }

private:
    testsupport::TempDir m_dir;
};

void ensureConfFolder()
{
    static ConfFolder folder;
}

void BM_GetConfValueNearTheEnd(benchmark::State& state)
{
    ensureConfFolder();
    const QString section = QStringLiteral("info");
    const QString key = QStringLiteral("Setting28");
    const QString def = QStringLiteral("0");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetConfValue(section, key, def));
}
BENCHMARK(BM_GetConfValueNearTheEnd)->Repetitions(korvexbench::repetitions(10))->ReportAggregatesOnly(true);

void BM_GetConfValueMissingKey(benchmark::State& state)
{
    ensureConfFolder();
    const QString section = QStringLiteral("info");
    const QString key = QStringLiteral("NoSuchKey");
    const QString def = QStringLiteral("0");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetConfValue(section, key, def));
}
BENCHMARK(BM_GetConfValueMissingKey)->Repetitions(korvexbench::repetitions(10))->ReportAggregatesOnly(true);

void BM_SetConfValue(benchmark::State& state)
{
    ensureConfFolder();
    const QString section = QStringLiteral("monitoring");
    const QString key = QStringLiteral("Setting15");
    const QString values[2] = {QStringLiteral("27.05.2024 10:00:00"), QStringLiteral("27.05.2024 10:00:01")};
    int turn = 0;
    for (auto _ : state)
        SetConfValue(section, key, values[turn++ & 1]); // the value changes every time, so the file is rewritten
}
BENCHMARK(BM_SetConfValue)->Repetitions(korvexbench::repetitions(10))->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_ToCp1251LogLine(benchmark::State& state)
{
    const QString line = QStringLiteral("27.05.2024 10:00:01 Ордер на покупку BTCUSDT выставлен: цена 67123.45, "
                                        "количество 0.00150000, сумма 100.68 USDT");
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::toCp1251(line));
}
BENCHMARK(BM_ToCp1251LogLine)->Repetitions(korvexbench::repetitions(10))->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
