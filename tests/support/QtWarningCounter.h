#pragma once
// Collects the warnings Qt writes while it lives (its own message handler, the previous one restored after), so a
// test can tell that a run printed none. One at a time; any thread may write while it lives.

#include <QtCore/qlogging.h>
#include <QtCore/qstringlist.h>

#include <mutex>

namespace testsupport {

class QtWarningCounter
{
public:
    QtWarningCounter()
    {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&QtWarningCounter::handle);
    }
    ~QtWarningCounter()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    QtWarningCounter(const QtWarningCounter&) = delete;
    QtWarningCounter& operator=(const QtWarningCounter&) = delete;

    QStringList warnings() const
    {
        std::lock_guard lock(mutex());
        return m_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(mutex());
            if (QtWarningCounter* counter = current()) {
                if (type == QtWarningMsg || type == QtCriticalMsg)
                    counter->m_warnings << text;
                previous = counter->m_previous;
            }
        }
        if (previous) // Qt hands back its default handler when none was installed
            previous(type, context, text);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QtWarningCounter*& current()
    {
        static QtWarningCounter* counter = nullptr;
        return counter;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

} // namespace testsupport
