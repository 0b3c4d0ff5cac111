// Entry of the benchmarks that use the embedded Firebird engine: its lock folder is set before the first database
// call, and the engine is shut down before the process ends, as in bot's main. Built with KORVEX_BENCH_WINDOWS, it
// gives the benchmarks that drive a window an application, offscreen unless told otherwise. A benchmark with a main
// of its own (KORVEX_BENCH_OWN_MAIN) calls korvexbench::runDatabaseBenchmarks from it.

#include "BenchDatabase.h"
#include "database/fb/Environment.h"

#include <benchmark/benchmark.h>

#ifdef KORVEX_BENCH_WINDOWS
#include <QApplication>

#include <cstdlib>
#endif

int korvexbench::runDatabaseBenchmarks(int argc, char** argv)
{
    fb::prepareEnvironment();
#ifdef KORVEX_BENCH_WINDOWS
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvexbench::releaseKeptDatabase();
    fb::shutdownEngine();
    return 0;
}

#ifndef KORVEX_BENCH_OWN_MAIN
int main(int argc, char** argv)
{
    return korvexbench::runDatabaseBenchmarks(argc, argv);
}
#endif
