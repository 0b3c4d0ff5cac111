#pragma once
// Work a window needs from an exchange or the network runs on a thread of its own while the window's thread waits in
// a local event loop: every window keeps painting and its timers fire, and the result (or the work's exception) comes
// back to the caller on the GUI thread. The caller shows that it is busy and keeps the user from starting it twice
// (the Busy guard below). The work runs inside the caller's window command, so its resend loops end as the command's.
// While any such work (or a command that holds a Working) runs, the program does not end: an exit asked meanwhile
// waits for it (afterWork). awaitOffGui, Busy, Working and afterWork: GUI thread; onGuiThread: the work's thread.

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "services/views/WindowCommand.h"

namespace uiwork {

// A window's work in progress, from its start to its booking: while one lives, workRunning() is true. When the last
// one ends, what afterWork queued runs from the event loop (after the command that held it has returned).
class Working
{
public:
    Working();
    ~Working();
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
};

bool workRunning();

// An off-GUI work thread is counted from before its start (offGuiThreadBegins, GUI thread) until its work has ended
// (an OffGuiThreadEnd at the top of the work's thread goes).
void offGuiThreadBegins();
class OffGuiThreadEnd
{
public:
    OffGuiThreadEnd() = default;
    ~OffGuiThreadEnd();
    OffGuiThreadEnd(const OffGuiThreadEnd&) = delete;
    OffGuiThreadEnd& operator=(const OffGuiThreadEnd&) = delete;
};
// Off-GUI work threads of awaitOffGui that have not ended yet (any thread).
int offGuiThreadsRunning();
// The end waits for them, at most `bound`, so that a work books what the exchange answered before the program goes
// (its calls for the window thread are let go meanwhile, its requests fail unsent). True when none runs any more.
bool waitForOffGuiThreads(std::chrono::milliseconds bound);

// Runs `work` on the thread of `context` and waits for it, as a blocking queued call would. Once `letGo` says so (the
// program's end has begun), a call the window thread has not taken up is let go unrun, so that no worker waits for a
// window thread that is ending the program: false. A call taken up is waited for; its exception comes back here.
bool awaitOnGuiThread(QObject* context, const std::function<void()>& work, const std::function<bool()>& letGo);
// The program's end has begun (ExitRequested); defined with the program's windows.
bool programEnding();
// Runs `then` from the event loop once no work runs (at the next turn when none runs now).
void afterWork(std::function<void()> then);

// Runs `work` off the GUI thread and returns its result once it ended; the GUI thread turns its event loop meanwhile.
template <typename Work> auto awaitOffGui(Work&& work) -> std::invoke_result_t<Work&>
{
    using Result = std::invoke_result_t<Work&>;
    // Already off the GUI thread (work nested in work): nothing to wait for in a loop.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    const services::WindowCommandScope* command = services::currentWindowCommand();
    const std::optional<int> offlineChecks = command ? std::optional<int>(command->offlineChecks()) : std::nullopt;
    const Working working;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    offGuiThreadBegins();
    QThread* thread = QThread::create([&] {
        const OffGuiThreadEnd ended;
        std::optional<services::WindowCommandScope> scope;
        if (offlineChecks)
            scope.emplace(*offlineChecks);
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The loop also ends when the program quits; the work is bounded and is waited for either way.
    while (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

// From the off-GUI work: runs `f` on the GUI thread (which waits in awaitOffGui's loop) and returns its result.
// Never under a transaction lock: the GUI thread may be waiting for it.
// Let go by the program's end (awaitOnGuiThread), `f` does not run and the result is Result{} (a "no").
template <typename F> auto onGuiThread(F&& f) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    if constexpr (std::is_void_v<Result>) {
        awaitOnGuiThread(app, [&] { f(); }, programEnding);
    } else {
        std::optional<Result> result;
        if (!awaitOnGuiThread(app, [&] { result.emplace(f()); }, programEnding))
            return Result{};
        return std::move(*result);
    }
}

// A window busy with off-GUI work: its controls greyed and deaf to clicks and keys (no second click, no typing into
// what is being saved), its menu items and shortcuts off, until the guard ends. A dialog is also deaf to Esc and to
// its title bar's close meanwhile; the main window's close is the exit, which waits for the work (afterWork). The
// window itself stays enabled, so that a box it raises meanwhile takes input.
class Busy
{
public:
    explicit Busy(QWidget* window);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
    QList<QPointer<QAction>> m_actions;
    QList<QPointer<QShortcut>> m_shortcuts;
    QPointer<QObject> m_keeper; // the dialog's filter of Esc and close
};

// The usual shape of a window's request: the window busy while `work` runs off its thread.
template <typename Work> auto busyOffGui(QWidget* window, Work&& work) -> std::invoke_result_t<Work&>
{
    const Busy busy(window);
    return awaitOffGui(std::forward<Work>(work));
}

} // namespace uiwork
