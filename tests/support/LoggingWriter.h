#pragma once
// A thread that inserts LOGGING rows one committed transaction after another through the installed data module,
// TYPELOG numbered 1, 2, ... and LOG given as an SQL expression, until the object goes: a database that another
// thread writes while a copy is taken. Threads: its own writes; the counters are atomics.

#include <QtCore/qstring.h>

#include <atomic>
#include <thread>

#include "database/Accessor.h"

namespace testsupport {

class LoggingWriter
{
public:
    explicit LoggingWriter(const QString& logExpression = QStringLiteral("'x'"))
        : m_thread([this, logExpression] { run(logExpression); })
    {
    }
    ~LoggingWriter() { finish(); }
    LoggingWriter(const LoggingWriter&) = delete;
    LoggingWriter& operator=(const LoggingWriter&) = delete;

    // The rows committed so far.
    int committed() const { return m_committed.load(); }
    bool failed() const { return m_failed.load(); }
    // Waits until `rows` rows are committed or a write failed.
    void waitFor(int rows) const
    {
        while (committed() < rows && !failed())
            std::this_thread::yield();
    }
    // Stops and joins the writer.
    void finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run(const QString& logExpression)
    {
        const QString sql = QStringLiteral("insert into LOGGING (DATETIMELOCAL, TYPELOG, LOG) values "
                                           "('12.12.2026 13:45:30', :n, ") +
                            logExpression + QStringLiteral(")");
        for (int n = 1; !m_stop.load(); ++n) {
            const bool ok =
                accessor::runStatement(TDM::Q::QueryADD, {.tag = QStringLiteral("процедура: writer")}, {sql},
                                       [&](fb::Query& q) { q.setParam(u"n", QString::number(n)); });
            if (!ok) {
                m_failed = true;
                return;
            }
            m_committed = n;
        }
    }

    std::atomic<int> m_committed{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

} // namespace testsupport
