// The worker-thread frame: the failure line of a pass that throws (the loop goes on), the test hook that holds and
// ends the loop, and stop() cutting a long pause short and joining.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TextLiteral.h"
#include "ThreadChecks.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/log/StorageFailure.h"
#include "services/http/Waits.h"
#include "trading/threads/WorkerThread.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace workertest {

struct Fault
{
};

class ScriptedWorker final : public WorkerThread
{
public:
    explicit ScriptedWorker(std::function<void(ScriptedWorker&)> body) : WorkerThread(QStringLiteral("TestWorker")),
        m_body(std::move(body))
    {
    }
    ~ScriptedWorker() override { stop(); }

    bool longPause() { return pause(http::Wait::FiveMinutes); }

private:
    void pass() override { m_body(*this); }

    std::function<void(ScriptedWorker&)> m_body;
};

} // namespace workertest

namespace {

using testsupport::S;
using namespace std::chrono_literals;

using testsupport::threadNames;

class WorkerThreadFrame : public ProgramFolderTest
{
protected:
    WorkerThreadFrame() { http::setInstantWaits(true); }
    ~WorkerThreadFrame() override { http::setInstantWaits(false); }
};

TEST_F(WorkerThreadFrame, AFailedPassIsLoggedWithItsClassAndTheLoopGoesOn)
{
    int calls = 0;
    workertest::ScriptedWorker worker([&calls](workertest::ScriptedWorker&) {
        ++calls;
        if (calls == 1)
            throw std::runtime_error("boom");
        if (calls == 2)
            throw workertest::Fault{};
        if (calls == 3)
            throw 7;
    });
    worker.endAfterPasses(4);
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(worker.passesDone(), 4);
    const QString tail = S(u". Поток TestWorker остановлен, попытка восстановить поток");
    EXPECT_TRUE(testsupport::dayLogIs(testsupport::DayLog::Main,
                                      {S(u"ВНУТРЕННЯЯ ОШИБКА! std::runtime_error boom") + tail,
                                       S(u"ВНУТРЕННЯЯ ОШИБКА! workertest::Fault ") + tail,
                                       S(u"ВНУТРЕННЯЯ ОШИБКА! int ") + tail}));
    EXPECT_FALSE(LogErrorWriting.load());
}

// A settings write the disk refuses inside a pass is the storage failure it is: trading stops and the user is told
// once, and the loop goes on without a line about a fault of the thread.
TEST_F(WorkerThreadFrame, ASettingsWriteTheDiskRefusesStopsTradingAsAStorageFailure)
{
    RecordingUiBridge ui;
    services::resetStorageFailureForTest();
    BotRunning = true;
    workertest::ScriptedWorker worker([](workertest::ScriptedWorker&) {
        throw SettingsWriteError(S(u"Unable to write to conf.conf"), ENOSPC);
    });
    worker.endAfterPasses(2);
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    const bool running = BotRunning.exchange(false);
    services::resetStorageFailureForTest();

    EXPECT_EQ(worker.passesDone(), 2);
    EXPECT_FALSE(running);
    EXPECT_EQ(ui.calls().filter(S(u"stopOnWriteFailure")),
              QStringList{S(u"stopOnWriteFailure|1|Ошибка записи|Не удается записать настройки, работа бота "
                            u"остановлена\r\rПричина: на диске нет свободного места\rПапка: ") +
                          folder()});
    EXPECT_TRUE(testsupport::dayLogTexts().filter(S(u"ВНУТРЕННЯЯ ОШИБКА")).isEmpty());
}

TEST(WorkerThreadClass, UnknownWithoutAnExceptionInFlight)
{
    EXPECT_EQ(WorkerThread::currentExceptionClass(), S(u"unknown"));
}

TEST_F(WorkerThreadFrame, TheHookHoldsEachPassUntilReleased)
{
    workertest::ScriptedWorker worker([](workertest::ScriptedWorker&) {});
    worker.holdBeforeEachPass(true);
    worker.start();
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(worker.waitUntilHeld(5s));
        EXPECT_EQ(worker.passesDone(), pass - 1);
        worker.releasePass();
    }
    ASSERT_TRUE(worker.waitUntilHeld(5s));
    EXPECT_EQ(worker.passesDone(), 3);
    worker.stop();
    EXPECT_TRUE(worker.isFinished());
    EXPECT_EQ(worker.passesDone(), 3);
}

TEST(WorkerThreadStop, EndsALongPauseAndJoinsWithNoThreadLeft)
{
    http::setInstantWaits(false);
    std::atomic<bool> paused{false};
    std::atomic<bool> cutShort{false};
    {
        workertest::ScriptedWorker worker([&](workertest::ScriptedWorker& self) {
            paused = true;
            cutShort = !self.longPause();
        });
        worker.start();
        ASSERT_TRUE(testsupport::waitFor([&] { return paused.load(); }, 60s));
        EXPECT_TRUE(threadNames().contains(S(u"TestWorker")));
        // The pause is five minutes: a stop that did not cut it would hang past the bound.
        EXPECT_TRUE(testsupport::returnsWithin([&] { worker.stop(); }, 60s));
        EXPECT_TRUE(cutShort);
        EXPECT_TRUE(worker.isFinished());
        worker.start(); // a stopped thread stays stopped
        EXPECT_FALSE(worker.isRunning());
    }
    // A joined thread leaves the system's list a moment after its loop has ended.
    EXPECT_TRUE(testsupport::waitFor([] { return !threadNames().contains(S(u"TestWorker")); }, 60s))
        << threadNames().join(u',').toStdString();
}

TEST(WorkerThreadStop, AThreadNeverStartedStopsAtOnce)
{
    workertest::ScriptedWorker worker([](workertest::ScriptedWorker&) {});
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
}

} // namespace
