#pragma once
// The pauses of the request layer and the Internet check, in one place so tests can shorten them.
// Any thread; one mutex guards the values.

#include <chrono>

namespace http {

struct Waits
{
    std::chrono::milliseconds resend{5000};     // before the one resend of a failed GET
    std::chrono::milliseconds offline{10000};   // before the Internet check looks again while running offline
    std::chrono::milliseconds echoError{10000}; // after an echo that failed with an error
};

Waits waits();
void setWaits(const Waits& values);

// Sleeps for the time; zero or less returns at once.
void pauseFor(std::chrono::milliseconds time);

} // namespace http
