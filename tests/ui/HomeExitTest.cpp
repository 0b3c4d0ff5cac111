/*
 * Checks how the main window's closing is decided and how the process then ends. Most tests call
 * homeexit::FormCloseDecision on a real window and compare its Decision, with the exit question
 * answered from a queue and the waits for trading and worker threads shortened. CopyingWorker and
 * CopyingFactory supply a thread whose work is still going on when the exit begins, so a test can
 * tell whether the exit waited for it. The death tests run the end itself in a child process and
 * judge it by its exit status and what it wrote to stderr. The flags and waits are process-wide,
 * so the fixture restores them after each test.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/fb/Environment.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/TermSignal.h"
#include "trading/threads/WorkerThread.h"
#include "trading/threads/WorkerThreads.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/OffGuiWork.h"

namespace {

using namespace std::chrono_literals;
using testsupport::dayLogTexts;
using testsupport::S;
using homeexit::Decision;

// A worker whose pass is a copy: once begun, it goes on to its end whatever a stop says, and it ends only when
// let (or, with `finishOnStop`, once a stop is asked). `copy` is its work at the end.
class CopyingWorker final : public WorkerThread
{
public:
    // With finishOnStop false a stop alone does not release the pass; someone has to call
    // letFinish.
    explicit CopyingWorker(bool finishOnStop = false, std::function<void()> copy = {})
        : WorkerThread(QStringLiteral("CopyingWorker")), m_finishOnStop(finishOnStop), m_copy(std::move(copy))
    {
    }
    // A pass held at its wait would not return by itself, so it is let go before the stop. Both
    // happen here because pass uses the mutex and the condition of this class, which are gone once
    // this destructor is done.
    ~CopyingWorker() override
    {
        letFinish();
        stop();
    }
    void letFinish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_mayFinish = true;
        }
        m_changed.notify_all();
    }
    // Gives false after 10 seconds instead of hanging the test. The flag is checked under the
    // lock, so a copy that began before the call is seen too.
    bool waitUntilCopying()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_copying; });
    }
    bool waitUntilAskedToStop()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_asked; });
    }
    // Set as the last step of the pass, after the copy's work, so true means the work is complete.
    // The test reads it from another thread, hence the atomic.
    std::atomic<bool> copied{false};

protected:
    void pass() override
    {
        // The copy is done once; later passes pause, so the worker does not spin until it is
        // stopped.
        if (copied) {
            pause(http::Wait::OneSecond);
            return;
        }
        std::unique_lock lock(m_mutex);
        m_copying = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_mayFinish; });
        // The lock is released before the work, so that letFinish and stopRequestedHook do not
        // block while the copy runs.
        lock.unlock();
        if (m_copy)
            m_copy();
        copied = true;
    }
    // Notes the stop for waitUntilAskedToStop and, with finishOnStop, releases the held pass.
    void stopRequestedHook() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked = true;
            // The "or" keeps an earlier letFinish in force: a stop can grant the end but not take
            // it back.
            m_mayFinish = m_mayFinish || m_finishOnStop;
        }
        m_changed.notify_all();
    }

private:
    const bool m_finishOnStop;
    const std::function<void()> m_copy;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_copying = false;
    bool m_asked = false;
    bool m_mayFinish = false;
};

// The balance thread of Start is the copying one; the others idle until stopped.
class CopyingFactory final : public WorkerThreadFactory
{
public:
    // copier refers to the caller's pointer, which create fills in, so that variable has to live
    // at least until the threads are made.
    CopyingFactory(CopyingWorker*& copier, bool finishOnStop, std::function<void()> copy = {})
        : m_copier(copier), m_finishOnStop(finishOnStop), m_copy(std::move(copy))
    {
    }
    std::unique_ptr<WorkerThread> create(ThreadRole role) override
    {
        // The other roles get finishOnStop true: they hold their pass until the stop and then end
        // at once, so the copying worker is the one an exit may have to wait for.
        if (role != ThreadRole::UpdateBalance)
            return std::make_unique<CopyingWorker>(true);
        auto copier = std::make_unique<CopyingWorker>(m_finishOnStop, m_copy);
        // The caller gets a plain pointer to watch the worker, while ownership goes out with the
        // return value. The pointer is good as long as the new owner keeps the thread.
        m_copier = copier.get();
        return copier;
    }

private:
    CopyingWorker*& m_copier;
    const bool m_finishOnStop;
    const std::function<void()> m_copy;
};

// A temporary database, a main window and a scripted exit question. The answers are taken from the
// front of the queue, and asked counts the questions put, also when no answer was queued.
class HomeExitTest : public DatabaseTest
{
protected:
    HomeExitTest()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        homeexit::setExitQuestion([this] {
            ++asked;
            // An empty queue gives the default answer, so a question that a test did not expect
            // shows in asked rather than blocking on a real box.
            UiBridge::CheckedAnswer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        });
    }
    ~HomeExitTest() override
    {
        // The question's lambda captures this, so it is removed while the fixture still exists.
        homeexit::setExitQuestion({});
        // Tests cut these waits to as little as nothing; 30 seconds is put back for whatever runs
        // next.
        homeexit::setParkWait(std::chrono::seconds(30));
        homeexit::setThreadStopWait(std::chrono::seconds(30));
        // These flags outlive the window. Left up, they would make the next test's window look as
        // if it were already ending or trading.
        ExitRequested = false;
        BalanceThreadRunning = false;
        HousekeepingThreadRunning = false;
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        HomeForm.OpenOrdersSort.set({});
        ActiveBirzaName.set({});
    }

    THomeForm home;
    int asked = 0;
    std::deque<UiBridge::CheckedAnswer> answers;
};

TEST_F(HomeExitTest, NoKeepsTheWindowOpenWithItsStayOnTopStyle)
{
    for (bool overAll : {true, false}) {
        SCOPED_TRACE(overAll);
        SetConfValue(u"core", u"OverAllWindows", overAll ? u"true" : u"false");
        home.setWindowFlag(Qt::WindowStaysOnTopHint, overAll);
        home.show();
        // The box is ticked together with No, to show that the tick alone changes no setting.
        answers.push_back({UiBridge::Answer::No, true});
        EXPECT_FALSE(home.close()) << "closing is cancelled";
        answers.push_back({UiBridge::Answer::No, true});
        QTest::keyClick(&home, Qt::Key_Escape);
        // Each round asks twice, once for close() and once for Esc, and the counter runs on: 2
        // after the first round, 4 after the second.
        EXPECT_EQ(asked, overAll ? 2 : 4) << "Esc asks as the close button does";
        EXPECT_TRUE(home.isVisible());
        // The style is checked after the refusals, since a question over a window that stays on
        // top may touch that flag.
        EXPECT_EQ(home.windowFlags().testFlag(Qt::WindowStaysOnTopHint), overAll);
        EXPECT_EQ(GetConfValue(u"core", u"ConfirmExit", u"true"), S(u"true")) << "the box counts only with Yes";
    }
}

TEST_F(HomeExitTest, TheTickedBoxWithYesStopsTheQuestion)
{
    answers.push_back({UiBridge::Answer::Yes, true});
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    EXPECT_EQ(GetConfValue(u"core", u"ConfirmExit", u""), S(u"false"));
    // No answer is queued for this second call. It ends without a question because the first wrote
    // ConfirmExit as false, so asked stays at 1.
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    EXPECT_EQ(asked, 1);

    SetConfValue(u"core", u"ConfirmExit", u"true");
    // Yes without the tick also ends, but the setting keeps its "true" and the next exit would ask
    // again.
    answers.push_back({UiBridge::Answer::Yes, false});
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    EXPECT_EQ(GetConfValue(u"core", u"ConfirmExit", u""), S(u"true"));
}

TEST_F(HomeExitTest, SavesTheSizeAndTheSortWithDatetimeForAnEmptyOne)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    // The checks below compare with home.width() and home.height() rather than 900 and 600, as the
    // window's minimum size may hold it larger.
    home.resize(900, 600);
    const struct
    {
        const char16_t* save;
        const char16_t* sort;
        const char16_t* stored; // nullptr: nothing written
    } cases[] = {{u"true", u"", u"DATETIME"}, {u"true", u"PRICE", u"PRICE"}, {u"false", u"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.save).toStdString() + " " + S(c.sort).toStdString());
        // The "-" stands in the settings before each case, so a value that was not written can be
        // told from one that was.
        SetConfValue(u"core", u"HomeFormTypeSortOpenOrders", u"-");
        SetConfValue(u"core", u"HomeFormWidth", u"-");
        SetConfValue(u"core", u"HomeFormSaveRazmer", QStringView(c.save));
        HomeForm.OpenOrdersSort.set(S(c.sort));
        EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
        // An empty sort is stored as DATETIME and PRICE as itself. With HomeFormSaveRazmer "false"
        // the "-" stays, for the sort and for the width alike.
        EXPECT_EQ(GetConfValue(u"core", u"HomeFormTypeSortOpenOrders", u""), c.stored ? S(c.stored) : S(u"-"));
        EXPECT_EQ(GetConfValue(u"core", u"HomeFormWidth", u""), c.stored ? QString::number(home.width()) : S(u"-"));
    }
    // The height is not set to "-" between the cases, so the value read here was written by the
    // cases that save and left alone by the last one.
    EXPECT_EQ(GetConfValue(u"core", u"HomeFormHeight", u""), QString::number(home.height()));
}

TEST_F(HomeExitTest, WhileRunningWithoutOpenBuysTheAutoCancelEndsWithoutAQuestion)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    SetConfValue(u"core", u"AutoCancelOrderBuyLong", u"true");
    // No trading thread runs here to answer the exit, so the wait for its park is cut to nothing.
    homeexit::setParkWait(std::chrono::milliseconds(0));
    BotRunning = true;
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    // The database holds no open buy in this test, so there is nothing the auto-cancel would leave
    // behind and nothing to ask about.
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 0);
}

TEST_F(HomeExitTest, WhileRunningWithAnOpenBuyTheAnswerDecides)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    SetConfValue(u"core", u"AutoCancelOrderBuyLong", u"true");
    homeexit::setParkWait(std::chrono::milliseconds(0));
    // An open long buy placed by the bot, under the exchange name the fixture made active. This
    // row is what turns the silent exit of the previous test into a question.
    database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, SELL, TYPEORDER, TYPERECORDS, TYPEPOSITION, "
                         u"BIRZA) values ('30', 'LTC/BTC', 'Нет', 'buy', 'ботом', 'long', 'EXMO')"));
    BotRunning = true;
    const QString question = S(u"askYesNo|Уточнение|При запущенной торговле функция \"отмены всех ордеров buy по "
                               u"позиции long при выходе из бота\" не работает\r\rЗакрыть бот без этой функции?");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Drops the calls of the round before, so the list compared below holds this round's
        // question alone.
        m_ui.clear();
        m_ui.queueAnswer(yes);
        // No comes first: Cancel keeps the bot open, while Yes ends although the buy is still
        // there.
        EXPECT_EQ(homeexit::FormCloseDecision(home), yes ? Decision::End : Decision::Cancel);
        EXPECT_EQ(m_ui.calls(), QStringList{question});
    }
}

TEST_F(HomeExitTest, AFailingBackupOnExitIsLoggedAndTheExitGoesOn)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    SetConfValue(u"backup", u"backup", u"true");
    SetConfValue(u"backup", u"backup_type1", u"true");
    SetConfValue(u"backup", u"backup_type2", u"60"); // failures reported in the log
    // A file where the backup folder should be: the archive cannot be made.
    QFile blocker(folder() + S(u"backup"));
    // An ordinary file under that name keeps a folder from being made there, so the failure comes
    // from the file system and needs no fake.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    const QStringList lines = dayLogTexts();
    ASSERT_FALSE(lines.isEmpty());
    // The first line announces the backup and the last reports that it failed; the Decision above
    // was End all the same.
    EXPECT_EQ(lines.first(), S(u"Создание резервной копии"));
    EXPECT_TRUE(lines.last().contains(S(u"Не удалось создать резервную копию"))) << lines.last().toStdString();
}

TEST_F(HomeExitTest, WhileTradingTheEndWaitsForTheParkOrTheBound)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    BotRunning = true;
    for (bool parks : {true, false}) {
        SCOPED_TRACE(parks);
        // The first round leaves both flags up, so they are lowered before the second; otherwise
        // its thread would seem to have parked already.
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        std::atomic<bool> quit{false};
        // The stand-in trading thread: parks at its next pair boundary once asked, if it ever does.
        std::thread trading([&] {
            // MarketSellEnabled is the request and MarketSellEnabledNow the answer. With parks
            // false the loop ignores the request and runs until quit is set.
            while (!quit.load()) {
                if (parks && HomeForm.MarketSellEnabled.load()) {
                    HomeForm.MarketSellEnabledNow = true;
                    return;
                }
                std::this_thread::yield();
            }
        });
        // The long bound is there so that a slow machine does not fail the parking case, which
        // ends as soon as the answer comes. The short one has to run out in full, so it is kept at
        // 200 ms.
        const auto bound = parks ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(200);
        homeexit::setParkWait(bound);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
        // The request stays up after the decision in both cases, so a trading thread that comes
        // late still finds it.
        EXPECT_TRUE(HomeForm.MarketSellEnabled.load());
        EXPECT_EQ(HomeForm.MarketSellEnabledNow.load(), parks);
        if (!parks) {
            EXPECT_GE(elapsed.elapsed(), bound.count());
        }
        quit = true;
        // The thread has to be joined before its object goes, or std::terminate ends the whole
        // test program.
        trading.join();
    }
}

TEST_F(HomeExitTest, AnExitAfterAMarketSaleWaitsForAFreshPark)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    BotRunning = true;
    // What a finished sale leaves: the trading thread's answer, while the thread itself trades on and never parks.
    HomeForm.MarketSellEnabled = false;
    HomeForm.MarketSellEnabledNow = true;
    const auto bound = std::chrono::milliseconds(200);
    homeexit::setParkWait(bound);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(homeexit::FormCloseDecision(home), Decision::End);
    // An exit that took the old answer for a new one would return at once. Waiting out the full
    // 200 ms shows that the answer was lowered before the request was raised.
    EXPECT_GE(elapsed.elapsed(), bound.count()) << "the old answer does not count";
    EXPECT_FALSE(HomeForm.MarketSellEnabledNow.load());
    EXPECT_TRUE(HomeForm.MarketSellEnabled.load());
}

TEST_F(HomeExitTest, TheEndWaitsForTheWorkerThreadsOrTheBound)
{
    SetConfValue(u"core", u"ConfirmExit", u"false");
    // The 0.1 is the 100 ms bound in seconds. One name is listed although the other threads are
    // CopyingWorkers too, because those end at the stop and only the copier is late.
    const QString late = S(u"ОШИБКА! Потоки CopyingWorker не завершили работу за 0.1 сек, выход без их завершения");
    for (bool finishes : {true, false}) {
        SCOPED_TRACE(finishes);
        // The first round leaves the flag up, and the threads of the second have to start without
        // it.
        ExitRequested = false;
        THomeForm exiting;
        CopyingWorker* copier = nullptr;
        // finishOnStop is false here, so the end of the copy rests with the copyEnd thread or, in
        // the second round, with the letFinish after the checks.
        exiting.startStop().threads().setFactory(std::make_unique<CopyingFactory>(copier, false));
        exiting.startStop().threads().Start();
        ASSERT_NE(copier, nullptr);
        // The exit must find the copy already under way; without this wait the stop could come
        // before the pass had begun.
        ASSERT_TRUE(copier->waitUntilCopying());
        // The copy in flight ends a while after the exit asks the threads to stop, or not before the bound.
        std::thread copyEnd([copier, finishes] {
            if (finishes && copier->waitUntilAskedToStop())
                copier->letFinish();
        });
        homeexit::setThreadStopWait(finishes ? 10s : 100ms);
        EXPECT_EQ(homeexit::FormCloseDecision(exiting), Decision::End);
        EXPECT_TRUE(ExitRequested.load());
        // In the first round copied is true only if the exit waited beyond its request to stop. In
        // the second the bound passes and the copy is still held.
        EXPECT_EQ(copier->copied.load(), finishes) << "the exit answered while the copy was still going on";
        EXPECT_EQ(copier->isFinished(), finishes);
        EXPECT_EQ(dayLogTexts().filter(late).size(), finishes ? 0 : 1);
        copyEnd.join();
        copier->letFinish(); // the window's own end joins every thread
    }
}

// Built on the program folder alone: the database is opened inside the child's statement, where
// its place after the signal handler matters.
class HomeExitDeathTest : public ProgramFolderTest
{
};

TEST_F(HomeExitDeathTest, SigtermWhileABoxWaitsEndsAfterTheThreadsWithTheDatabaseKept)
{
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // fork, which matters as Qt and the database use threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each wrong way out has a status of its own: 7 when the copy did not begin, 8 when the
    // message box returned, 9 when nothing ended within 20 seconds. The right end carries
    // ExitTermSignal.
    EXPECT_EXIT(
        {
            THomeForm home;
            fb::keepAttachmentsOnSignals();
            services::catchTermSignal(&home, [&home] { homeexit::endOnTermSignal(home); }, homeexit::ExitTermSignal);
            // Opened after the handler, as the start-up does.
            testsupport::TempDatabase database(folder());
            CopyingWorker* copier = nullptr;
            // The copy ends once the signal's end asks the threads to stop, and still reads the database.
            home.startStop().threads().setFactory(std::make_unique<CopyingFactory>(copier, true, [&database] {
                // The query works only while the database is still attached. If the end detached
                // it first, the child would print "copy failed" and the pattern would not match.
                try {
                    database.scalar(S(u"select count(*) from RDB$DATABASE"));
                    // Written to stderr because that is the stream a death test compares with its
                    // pattern.
                    std::fputs("copy finished\n", stderr);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "copy failed: %s\n", error.what());
                }
            }));
            home.startStop().threads().Start();
            if (!copier->waitUntilCopying())
                std::_Exit(7);
            QTimer::singleShot(0, &home, [] { ::kill(::getpid(), SIGTERM); });
            QTimer::singleShot(20000, &home, [] { std::_Exit(9); });
            QMessageBox box(QMessageBox::Question, S(u"Korvex"), S(u"?"), QMessageBox::Yes | QMessageBox::No);
            box.exec();
            std::_Exit(8);
        },
        testing::ExitedWithCode(homeexit::ExitTermSignal), "copy finished");
}

// SIGTERM while a window's work (a sale from the open-orders grid) books what the exchange answered: the window
// thread takes the signal from its wait for the work, and the end waits for the booking. The work's call for the
// window thread after the signal is let go instead of waiting for a thread that is ending the program; the booking
// is done before the process goes with the signal's status.
TEST_F(HomeExitDeathTest, SigtermDuringAWindowsWorkWaitsForItsBooking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 7 means the work's late call did run on the window thread, 8 that the wait for the
    // work returned as if nothing had happened, and 9 that the end hung for 20 seconds.
    EXPECT_EXIT(
        {
            THomeForm home;
            services::catchTermSignal(&home, [&home] { homeexit::endOnTermSignal(home); }, homeexit::ExitTermSignal);
            QTimer::singleShot(20000, &home, [] { std::_Exit(9); });
            uiwork::awaitOffGui([] {
                ::kill(::getpid(), SIGTERM);
                // Until the window thread has gone to the end and no longer turns its events.
                std::atomic<bool> served{true};
                // A probe of the window thread: exchange clears the flag and a queued call sets it
                // again. While the events are turned, each round finds it true and probes again;
                // once a probe stays unanswered for a second, the flag is false and the loop ends.
                while (served.exchange(false)) {
                    QMetaObject::invokeMethod(qApp, [&served] { served = true; }, Qt::QueuedConnection);
                    const auto bound = std::chrono::steady_clock::now() + 1s;
                    while (!served.load() && std::chrono::steady_clock::now() < bound)
                        std::this_thread::yield();
                }
                // The window thread no longer serves calls at this point. The call has to return
                // without running its lambda, or the booking below would not be reached.
                uiwork::onGuiThread([] { std::_Exit(7); });
                std::fputs("booked\n", stderr);
            });
            std::_Exit(8);
        },
        testing::ExitedWithCode(homeexit::ExitTermSignal), "booked");
}

TEST_F(HomeExitDeathTest, TheCloseEventEndsTheProcessWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing in the statement ends the process by itself: if close() returned without ending it,
    // the death test would fail. The empty pattern matches whatever stderr holds.
    EXPECT_EXIT(
        {
            SetConfValue(u"core", u"ConfirmExit", u"false");
            THomeForm home;
            home.close();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
