// Entry of the benchmarks that use the embedded Firebird engine: its lock folder is set before the first database
// call, and the engine is shut down before the process ends, as in bot's main.

#include "database/fb/Environment.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    fb::prepareEnvironment();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fb::shutdownEngine();
    return 0;
}
