#pragma once
// Waiting on a state in tests: polls the condition until it holds or the bound runs out. The bound only tells a hang
// from an end; a test asserts the state, never the time it took.

#include <chrono>
#include <thread>

namespace testsupport {

template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
