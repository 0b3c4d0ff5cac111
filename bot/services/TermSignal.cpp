#include "services/TermSignal.h"

#include <QtCore/qsocketnotifier.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "services/Globals.h"
#include "services/HardStop.h"

namespace services {

namespace {

int g_wakeRead = -1;
int g_wakeWrite = -1;
int g_watchRead = -1;
int g_watchWrite = -1;
volatile sig_atomic_t g_exitStatus = 143;
volatile sig_atomic_t g_signalled = 0;
// The window thread takes the signal at its next event, within milliseconds even under load; a start-up step may
// keep it longer. The end itself takes a few hundred milliseconds, so that both fit in two seconds.
constexpr auto WindowGrace = std::chrono::seconds(1);
// Beyond the end's own bound for the threads (10 s) and its stops of outside processes.
std::atomic<std::int64_t> g_hardBoundMs{30000};
// Should the hard bound's own stops hang too, the alarm ends the process this much later.
constexpr unsigned LastResortSeconds = 5;
// Whoever takes the signal first ends the program: the window thread or the watch thread.
std::atomic<bool> g_taken{false};
// Read by any thread; lock-free, so the handler may set it.
std::atomic<bool> g_arrived{false};

void wake(int fd)
{
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

// Only async-signal-safe work: lock-free stores, writes to the pipes and the alarm.
void onTermSignal(int)
{
    const int savedErrno = errno;
    ExitRequested.store(true);
    g_arrived.store(true);
    if (!g_signalled) {
        g_signalled = 1;
        ::alarm(unsigned((g_hardBoundMs.load() + 999) / 1000) + LastResortSeconds);
    }
    wake(g_wakeWrite);
    wake(g_watchWrite);
    errno = savedErrno;
}

void onHardBound(int)
{
    ::_exit(g_exitStatus);
}

// Waits for the signal, then gives the window thread its grace.
void watch()
{
    pollfd fd{g_watchRead, POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    // The hard bound ends the folder's own processes before the process goes, as the end would have.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_hardBoundMs.load());
    try {
        std::thread([bound] {
            std::this_thread::sleep_until(bound);
            endAtHardBound(g_exitStatus);
        }).detach();
    } catch (const std::system_error&) {
        // No bound thread: the alarm still ends the program.
    }
    std::this_thread::sleep_for(WindowGrace);
    if (!g_taken.exchange(true))
        TerminateBot(g_exitStatus);
}

} // namespace

#ifdef KORVEX_TEST_HOOKS
void setHardBound(std::chrono::milliseconds bound)
{
    g_hardBoundMs = bound.count();
}
#endif

int termSignalExitStatus()
{
    return g_arrived.load() ? int(g_exitStatus) : -1;
}

void catchTermSignal(QObject* context, std::function<void()> onSignal, int exitStatus)
{
    if (g_wakeRead >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    g_exitStatus = exitStatus;
    auto* notifier = new QSocketNotifier(qintptr(g_wakeRead), QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onSignal = std::move(onSignal)] {
        notifier->setEnabled(false);
        if (!g_taken.exchange(true))
            onSignal();
    });
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_watchRead = ends[0];
        g_watchWrite = ends[1];
        try {
            std::thread(watch).detach();
        } catch (const std::system_error&) {
            // No watch: the hard bound still ends the program.
        }
    }

    struct sigaction action = {};
    action.sa_handler = onTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    // Ctrl+C in the terminal that started the program ends it the same way.
    ::sigaction(SIGINT, &action, nullptr);
    struct sigaction hard = {};
    hard.sa_handler = onHardBound;
    sigemptyset(&hard.sa_mask);
    ::sigaction(SIGALRM, &hard, nullptr);
}

} // namespace services
