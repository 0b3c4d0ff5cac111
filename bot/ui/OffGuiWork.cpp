/*
 * Counts running window work and worker threads, carries calls from a worker to the window's
 * thread, and greys a window for the time of its work. Functions given to afterWork wait in a list
 * until the work count is back at zero, then run from the event loop. A cross-thread call shares
 * one mutex-guarded state between the waiter and the queued function, which settles whether the
 * call runs or is let go.
 */
#include "ui/OffGuiWork.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


namespace uiwork {

namespace {

// GUI thread only.
int g_working = 0;
std::vector<std::function<void()>> g_afterWork;

void runQueued()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (g_working > 0)
            return; // a new work began meanwhile; its end runs them
        std::vector<std::function<void()>> queued;
        // Swapped out first: a function that queues another one adds to the emptied list, not to
        // the vector being walked.
        queued.swap(g_afterWork);
        for (const std::function<void()>& then : queued)
            then();
    });
}

// Eats what would close a busy dialog: Esc (QDialog rejects on it without a close event) and the close request.
class CloseKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        // Qt sends ShortcutOverride ahead of the key press; accepting it keeps Esc from firing a
        // shortcut, and the press that follows is eaten here too.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

Working::Working()
{
    ++g_working;
}

Working::~Working()
{
    if (--g_working == 0 && !g_afterWork.empty())
        runQueued();
}

bool workRunning()
{
    return g_working > 0;
}

namespace {
std::atomic<int> g_offGuiThreads{0};
constexpr auto EndLook = std::chrono::milliseconds(20);
} // namespace

void offGuiThreadBegins()
{
    // Counted before the thread starts, or a wait could see zero while a started thread has not
    // reached its first line.
    ++g_offGuiThreads;
}

OffGuiThreadEnd::~OffGuiThreadEnd()
{
    --g_offGuiThreads;
}

int offGuiThreadsRunning()
{
    return g_offGuiThreads.load();
}

bool waitForOffGuiThreads(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (g_offGuiThreads.load() > 0) {
        // The count is looked at before the time: a bound of 50 ms gives looks at about 0, 20, 40
        // and 60 ms, the last one giving up.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(EndLook);
    }
    return true;
}

bool awaitOnGuiThread(QObject* context, const std::function<void()>& work, const std::function<bool()>& letGo)
{
    struct Call
    {
        std::mutex mutex;
        std::condition_variable done;
        // At most one of taken and abandoned becomes true, as each is set under the mutex after a
        // test of the other. So the caller's work is not touched once the waiter has left.
        bool taken = false;
        bool finished = false; // ran, or its event was dropped unrun (the context went)
        bool abandoned = false;
        std::exception_ptr failure;
    };
    // Goes with the last copy of the queued function: when the event is dropped unrun, the waiter is told.
    struct DropWatch
    {
        explicit DropWatch(std::shared_ptr<Call> watched) : call(std::move(watched)) {}
        DropWatch(const DropWatch&) = delete;
        DropWatch& operator=(const DropWatch&) = delete;
        std::shared_ptr<Call> call;
        ~DropWatch()
        {
            {
                std::lock_guard lock(call->mutex);
                call->finished = true;
            }
            call->done.notify_all();
        }
    };
    // A queued call to the own thread would wait for itself.
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    auto watch = std::make_shared<DropWatch>(call);
    const std::function<void()>* job = &work; // the caller's, valid until it is let go
    QMetaObject::invokeMethod(
        context,
        [call, watch, job] {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
                call->taken = true;
            }
            // An exception must not escape into the event loop; it is kept for the waiter to
            // rethrow.
            try {
                (*job)();
            } catch (...) {
                std::lock_guard lock(call->mutex);
                call->failure = std::current_exception();
            }
        },
        Qt::QueuedConnection);
    // The queued function must hold the last reference, or the watch would outlive it here and
    // finished would stay false.
    watch.reset();
    std::unique_lock lock(call->mutex);
    while (!call->finished) {
        if (!call->taken && letGo()) {
            call->abandoned = true;
            return false;
        }
        // A timed wait, because nothing notifies when letGo changes its answer; it is asked again
        // after each 20 ms.
        call->done.wait_for(lock, EndLook);
    }
    if (call->failure)
        std::rethrow_exception(call->failure);
    return call->taken;
}

void afterWork(std::function<void()> then)
{
    g_afterWork.push_back(std::move(then));
    if (g_working == 0)
        runQueued();
}

Busy::Busy(QWidget* window)
{
    if (!window)
        return;
    // Direct children are enough, since a disabled widget disables its descendants. What is
    // already disabled is not listed: a second guard on the same window finds nothing to grey and
    // re-enables nothing when it ends.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            m_disabled.append(child);
        }
    // The menu items and shortcuts reach the commands without the greyed controls.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled()) {
            action->setEnabled(false);
            m_actions.append(action);
        }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->isEnabled()) {
            shortcut->setEnabled(false);
            m_shortcuts.append(shortcut);
        }
    if (qobject_cast<QDialog*>(window)) {
        auto* keeper = new CloseKeeper(window);
        window->installEventFilter(keeper);
        m_keeper = keeper;
    }
}

Busy::~Busy()
{
    delete m_keeper.data();
    // The event loop turned meanwhile, so a listed object may be deleted by now; its QPointer is
    // then null.
    for (const QPointer<QShortcut>& shortcut : m_shortcuts)
        if (shortcut)
            shortcut->setEnabled(true);
    for (const QPointer<QAction>& action : m_actions)
        if (action)
            action->setEnabled(true);
    for (const QPointer<QWidget>& child : m_disabled)
        if (child)
            child->setEnabled(true);
}

} // namespace uiwork
