#include "services/http/Waits.h"

#include <mutex>
#include <thread>

namespace http {

namespace {
std::mutex waitsMutex;
Waits current;
} // namespace

Waits waits()
{
    std::lock_guard lock(waitsMutex);
    return current;
}

void setWaits(const Waits& values)
{
    std::lock_guard lock(waitsMutex);
    current = values;
}

void pauseFor(std::chrono::milliseconds time)
{
    if (time.count() > 0)
        std::this_thread::sleep_for(time);
}

} // namespace http
