#pragma once
// Runs an outside program the way every helper-program call of the system does: an argument list, never a shell,
// standard input from /dev/null, a bounded wait after which the program is killed. Any thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProgramRun
{
    std::vector<std::string> arguments;      // arguments[0] is the program, looked up on PATH without a "/"
    std::vector<std::string> environment;    // "NAME=value" entries set or replaced for the program
    std::vector<std::string> unsetPrefixes;  // variables whose names start with one of these are removed
    std::chrono::milliseconds timeout{5000}; // the program is killed when it runs longer
    bool captureOutput = false;              // standard output and error, together; else both go to /dev/null
    // Asked every few milliseconds while the program runs; true kills it, so a stopping thread is not held up.
    std::function<bool()> stop;
};

struct ProgramResult
{
    bool started = false;
    bool timedOut = false;
    bool stopped = false;        // killed because `stop` asked for it
    std::optional<int> exitCode; // none when it did not start, was killed or ended by a signal
    std::string output;          // captured output (at most 64 KiB), or why the program did not start
};

ProgramResult runProgram(const ProgramRun& run);

// Starts a program and leaves it running on its own (the pump recorders): an argument list as above, never a
// shell, in a session of its own, standard input from /dev/null and its output discarded. Its process id, or none
// when it could not start. The program is reaped when it ends; nobody waits for it.
std::optional<int> startDetached(const std::vector<std::string>& arguments);

} // namespace platform
