#pragma once
// Work a window needs from an exchange or the network runs on a thread of its own while the window's thread waits in
// a local event loop: every window keeps painting and its timers fire, and the result (or the work's exception) comes
// back to the caller on the GUI thread. The caller shows that it is busy and keeps the user from starting it twice
// (the Busy guard below). The work runs inside the caller's window command, so its resend loops end as the command's.
// awaitOffGui and Busy: GUI thread; onGuiThread: the work's thread.

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "services/views/WindowCommand.h"

namespace uiwork {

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
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    QThread* thread = QThread::create([&] {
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
template <typename F> auto onGuiThread(F&& f) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(app, [&] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(app, [&] { result.emplace(f()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

// A window busy with off-GUI work: its controls greyed and deaf to clicks and keys (no second click, no typing into
// what is being saved) until the guard ends. The window itself stays enabled, so that a box it raises meanwhile
// takes input.
class Busy
{
public:
    explicit Busy(QWidget* window)
    {
        if (!window)
            return;
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                m_disabled.append(child);
            }
    }
    ~Busy()
    {
        for (const QPointer<QWidget>& child : m_disabled)
            if (child)
                child->setEnabled(true);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
};

// The usual shape of a window's request: the window busy while `work` runs off its thread.
template <typename Work> auto busyOffGui(QWidget* window, Work&& work) -> std::invoke_result_t<Work&>
{
    const Busy busy(window);
    return awaitOffGui(std::forward<Work>(work));
}

} // namespace uiwork
