#pragma once
// A brief run, asked for with KORVEX_BENCH_BRIEF in the environment (the test that runs every benchmark sets it):
// each benchmark makes one iteration of one repetition, so that it is only seen to run to its end. The figures of
// such a run mean nothing.

#include <cstdint>
#include <cstdlib>

namespace korvexbench {

inline bool brief()
{
    static const bool on = std::getenv("KORVEX_BENCH_BRIEF") != nullptr;
    return on;
}

// Counts as benchmark::IterationCount holds them; the header stays free of the library for the start-up benchmark.
inline std::int64_t iterations(std::int64_t count)
{
    return brief() ? 1 : count;
}

inline int repetitions(int count)
{
    return brief() ? 1 : count;
}

// A size of the data a benchmark sets up: `full` when it measures, `small` in a brief run, which has only to reach
// the end of every step.
inline int scaled(int full, int small)
{
    return brief() ? small : full;
}

inline double minTime(double seconds)
{
    return brief() ? 1e-9 : seconds;
}

} // namespace korvexbench
