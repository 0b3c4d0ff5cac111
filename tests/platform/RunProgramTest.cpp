/*
 * Runs real programs (sh, sleep) through runProgram and startDetached and checks what comes back.
 * A ProgramRun carries the arguments, environment, limits and stop test; the result tells apart a
 * program that exited, never started, ran out of time or was stopped. Several cases run both with
 * and without output capture, since the outcome must not depend on it. The detached start is
 * followed by its process id until the process is gone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/RunProgram.h"

using platform::ProgramRun;

TEST(RunProgram, CapturesOutputAndExitCodeWithTheGivenEnvironment)
{
    ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    ProgramRun run;
    run.arguments = {"sh", "-c", "echo \"$LC_ALL|${LC_MESSAGES:-unset}\"; echo oops >&2; exit 3"};
    run.environment = {"LC_ALL=C"};
    // The prefix clears inherited variables only: LC_MESSAGES goes, while LC_ALL from the list
    // above arrives although it begins with "LC_" too.
    run.unsetPrefixes = {"LC_"};
    run.captureOutput = true;
    const auto result = platform::runProgram(run);
    ::unsetenv("LC_MESSAGES");
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 3);
    // Standard output and standard error land in one string, in the order written.
    EXPECT_EQ(result.output, "C|unset\noops\n");
}

TEST(RunProgram, ReportsAProgramThatCannotStartOrOutlivesItsTime)
{
    ProgramRun missing;
    missing.arguments = {"korvex-no-such-program"};
    const auto notStarted = platform::runProgram(missing);
    EXPECT_FALSE(notStarted.started);
    EXPECT_FALSE(notStarted.exitCode.has_value());
    // With no program to produce output, the text names the one that could not start.
    EXPECT_NE(notStarted.output.find("korvex-no-such-program"), std::string::npos);

    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        ProgramRun slow;
        slow.arguments = {"sleep", "30"};
        slow.timeout = std::chrono::milliseconds(100);
        slow.captureOutput = capture;
        const auto killed = platform::runProgram(slow);
        EXPECT_TRUE(killed.started);
        EXPECT_TRUE(killed.timedOut);
        // A killed program has no exit code, so callers must test for one before using it.
        EXPECT_FALSE(killed.exitCode.has_value());
    }
}

TEST(RunProgram, AStopTestThatFiresKillsTheProgramAndOneThatDoesNotChangesNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        bool capture;
        int firesAtCall; // 0: never
        bool stopped;
    };
    // The long program would outlive the test's own time limit, so a stop that is not asked shows as a failure.
    const Case cases[] = {
        {"long program, stop fires, output read", {"sleep", "600"}, true, 3, true},
        {"long program, stop fires, output discarded", {"sleep", "600"}, false, 3, true},
        {"short program, stop never fires", {"sh", "-c", "echo ok"}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        ProgramRun run;
        run.arguments = c.arguments;
        run.timeout = std::chrono::minutes(10);
        run.captureOutput = c.capture;
        // Calls count from 1, so 0 never matches. With 3, the first two calls let the program run,
        // and the third and later ones ask for the stop.
        run.stop = [&] { return ++calls == c.firesAtCall || (c.firesAtCall > 0 && calls > c.firesAtCall); };
        const auto result = platform::runProgram(run);
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.stopped, c.stopped);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode.has_value(), !c.stopped);
        if (!c.stopped) {
            EXPECT_EQ(result.output, "ok\n");
        }
    }
}

TEST(RunProgram, TheProgramGetsNoDescriptorButItsStandardOnes)
{
    // As the database engine leaves its file: open without close-on-exec.
    const int inherited = ::open("/dev/null", O_RDONLY);
    // Rules out a failed open (-1) as well as 0 to 2, which the program has in any case.
    ASSERT_GT(inherited, 2);
    // The shell exits with 1 if the number is open in its own process, otherwise with 0.
    const std::string check = "[ -e /proc/self/fd/" + std::to_string(inherited) + " ] && exit 1; exit 0";
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        ProgramRun run;
        run.arguments = {"sh", "-c", check};
        run.captureOutput = capture;
        EXPECT_EQ(platform::runProgram(run).exitCode, 0) << "descriptor " << inherited << " went along";
    }
    ::close(inherited);
}

TEST(RunProgram, DetachedStartRunsInASessionOfItsOwnAndIsReaped)
{
    EXPECT_FALSE(platform::startDetached({}).has_value());
    EXPECT_FALSE(platform::startDetached({"korvex-no-such-program"}).has_value());

    const std::optional<int> pid = platform::startDetached({"sleep", "30"});
    ASSERT_TRUE(pid.has_value());
    // A session's id is the process id of its leader, so equality shows that the program leads its
    // own session.
    EXPECT_EQ(::getsid(*pid), *pid);
    EXPECT_NE(::getsid(*pid), ::getsid(0));
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    // Once reaped, the id names no process any more (a zombie would still answer).
    while (::kill(*pid, 0) == 0)
        std::this_thread::yield();
    // The loop ends on any error of kill; only ESRCH means that the process is gone.
    EXPECT_EQ(errno, ESRCH);
}
