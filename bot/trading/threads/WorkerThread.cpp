#include "trading/threads/WorkerThread.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "database/DatabaseError.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/log/Log.h"
#include "services/log/StorageFailure.h"

namespace {

QString demangled(const std::type_info* type)
{
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                           &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

} // namespace

WorkerThread::WorkerThread(const QString& threadName) : m_threadName(threadName)
{
    setObjectName(threadName);
}

WorkerThread::~WorkerThread()
{
    stop();
    withdrawFromEnd(*this);
}

void WorkerThread::start(Priority priority)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_ended = false;
    }
    enrolForEnd(*this, parksBeforeEnd());
    QThread::start(priority);
}

void WorkerThread::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    stopRequestedHook();
}

void WorkerThread::stop()
{
    stop(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool WorkerThread::stop(QDeadlineTimer deadline)
{
    requestStop();
    if (QThread::currentThread() == this)
        return true;
    if (!wait(deadline))
        return false;
    if (!joinedHook(deadline))
        return false;
    withdrawFromEnd(*this);
    return true;
}

bool WorkerThread::waitEnded(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return wait(QDeadlineTimer(std::max(left.count(), std::chrono::milliseconds::rep(0))));
}

void WorkerThread::holdBeforeEachPass(bool hold)
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
    }
    m_changed.notify_all();
}

void WorkerThread::releasePass()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_changed.notify_all();
}

bool WorkerThread::waitUntilHeld(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return (m_held && m_releases == 0) || m_ended; });
}

void WorkerThread::endAfterPasses(int passes)
{
    std::lock_guard lock(m_mutex);
    m_passLimit = m_passes.load() + passes;
}

QString WorkerThread::failureText(const QString& threadName)
{
    return QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! %1 %2. Поток ") + threadName +
           QStringLiteral(" остановлен, попытка восстановить поток");
}

QString WorkerThread::currentExceptionClass()
{
    return demangled(abi::__cxa_current_exception_type());
}

bool WorkerThread::logsFailure(const QString& message) const
{
    (void)message;
    return true;
}

bool WorkerThread::pause(http::Wait kind, const http::StopTest& alsoStop) const
{
    return pause(kind, 1, alsoStop);
}

bool WorkerThread::pause(http::Wait kind, int count, const http::StopTest& alsoStop) const
{
    return http::pauseFor(kind, count, [this, &alsoStop] { return m_stop.load() || (alsoStop && alsoStop()); });
}

bool WorkerThread::waitAtHold()
{
    std::unique_lock lock(m_mutex);
    if (m_passLimit >= 0 && m_passes.load() >= m_passLimit)
        return false;
    if (!m_hold)
        return !m_stop;
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_stop || !m_hold || m_releases > 0; });
    m_held = false;
    if (m_releases > 0)
        --m_releases;
    return !m_stop;
}

void WorkerThread::logFailure(const QString& className, const QString& message)
{
    messclass = className;
    mess = message;
    if (!logsFailure(message))
        return;
    PotokLoggingMessage = failureText(m_threadName);
    LogErrorWriting = true;
    AddLog(PotokLoggingMessage, {messclass, mess});
    LogErrorWriting = false;
}

void WorkerThread::run()
{
    bool begun = false;
    while (!m_stop && keepLooping() && waitAtHold()) {
        try {
            if (!begun) {
                begun = true;
                beforeLoop();
                if (m_stop || !keepLooping())
                    break;
            }
            pass();
        } catch (const SettingsWriteError& error) {
            // The disk refused conf.conf: the storage failure it is (trading stops, the user is told), not a fault
            // of this thread's code.
            services::settingsWriteFailed(error);
        } catch (const std::exception& error) {
            logFailure(currentExceptionClass(), databaseErrorText(error));
        } catch (...) {
            logFailure(currentExceptionClass(), QString());
        }
        ++m_passes;
        if (m_stop)
            break;
        afterPass();
    }
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_ended = true;
    m_changed.notify_all();
}
