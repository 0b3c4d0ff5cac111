#include "services/TermSignal.h"

#include <QtCore/qsocketnotifier.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "services/Globals.h"

namespace services {

namespace {

int g_wakeRead = -1;
int g_wakeWrite = -1;

// Only async-signal-safe work: a lock-free store and a write to the pipe.
void onTermSignal(int)
{
    const int savedErrno = errno;
    ExitRequested.store(true);
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void catchTermSignal(QObject* context, std::function<void()> onSignal)
{
    if (g_wakeRead >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    auto* notifier = new QSocketNotifier(qintptr(g_wakeRead), QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onSignal = std::move(onSignal)] {
        notifier->setEnabled(false);
        onSignal();
    });

    struct sigaction action = {};
    action.sa_handler = onTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    // Ctrl+C in the terminal that started the program ends it the same way.
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace services
