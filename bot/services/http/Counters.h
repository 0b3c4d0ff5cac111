#pragma once
// Every request of every Client, counted with its round trip (from the send to the answer read, failures included).
// Always on; any thread.

#include <chrono>
#include <cstdint>

namespace http {

struct Counters
{
    std::uint64_t requests = 0;
    std::chrono::nanoseconds roundTrips{0};
};

Counters counters();
void resetCounters();

} // namespace http
