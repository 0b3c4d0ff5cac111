#pragma once
// Every statement run through Query, counted with the time spent in the engine: the run and its fetches, the starts,
// commits and rollbacks of transactions. Always on; any thread.

#include <chrono>
#include <cstdint>

namespace fb {

struct Counters
{
    std::uint64_t statements = 0;
    std::chrono::nanoseconds databaseTime{0};
    std::uint64_t transactions = 0; // transactions started
};

Counters counters();
void resetCounters();

// Goes up after every statement that may change data (anything but a plain select) and after every end of a
// transaction that ran one: a value read while it stayed the same is still what the database holds. Any thread.
std::uint64_t writeGeneration();

} // namespace fb
