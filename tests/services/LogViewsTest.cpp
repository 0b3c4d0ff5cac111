/*
 * Checks what the two log views show on each update, how the newest line of the main day file
 * answers whether the bot has stopped, and how start-step marks reach the window bridge. Lines
 * enter the pending lists directly or through AddLog; an update then renders the list into the
 * view's page and decides whether it is kept or emptied. The lists, the run flag and the view
 * models are shared globals, so the fixtures put them into a known state around each test. A view
 * needs a loaded document before it shows lines, so most rendering tests mark it loaded first.
 */
#include "TextLiteral.h"
#include "LogFixture.h"

#include "core/Clock.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/log/LogViews.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

// Counts down because pending lists hold the newest line first: a count of 3 gives 3, 2, 1.
QStringList numbered(int count, const QString& prefix)
{
    QStringList lines;
    for (int i = count; i > 0; --i)
        lines.append(prefix + QString::number(i));
    return lines;
}

// The exact page an update must produce: auto-scroll on means scroll="no", and CR LF stands only
// between lines, not after the last.
QString document(const QStringList& lines, bool autoScroll = true)
{
    return (autoScroll ? S(u"<html><body scroll=\"no\">") : S(u"<html><body scroll=\"yes\">")) +
           lines.join(S(u"\r\n")) + S(u"</body></html>");
}

// The views start each test with no document, auto-scroll checked and no handler.
class LogViewsTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        for (LogViewModel* view : {&WBLog(), &WBLogPump()}) {
            view->setDocumentLoaded(false);
            view->setAutoScroll(true);
            view->setChangedHandler({});
        }
    }

    // Handlers set by a test may capture locals of its body, which are gone by now, so they are
    // dropped before the base teardown.
    void TearDown() override
    {
        WBLog().setChangedHandler({});
        WBLogPump().setChangedHandler({});
        LogFixture::TearDown();
    }

    // A view whose browser already holds a document.
    static void loaded(LogViewModel& view) { view.setDocumentLoaded(true); }
};

using BotStoppedByLogTest = LogFixture;
using StartStepStatusTest = LogFixture;

} // namespace

TEST_F(LogViewsTest, NothingHappensBeforeTheFirstStartOrWithoutLines)
{
    // SetUp does not reset the revision, so the test compares it with its own starting value
    // instead of a fixed number.
    const auto revision = WBLog().revision();
    // The lists are still nullopt here, unlike the empty lists created below; in neither state may
    // an update even load the blank page.
    UpdateWBLog();
    UpdateWBLogPump();
    EXPECT_FALSE(WBLog().documentLoaded());

    CreateLogViewLists();
    EXPECT_EQ(LogViewLines.get(), QStringList());
    EXPECT_EQ(LogPumpViewLines.get(), QStringList());
    UpdateWBLog();
    EXPECT_FALSE(WBLog().documentLoaded());
    EXPECT_EQ(WBLog().revision(), revision);

    // A second Start keeps the lines waiting.
    LogViewLines.set(QStringList{S(u"a")});
    CreateLogViewLists();
    EXPECT_EQ(LogViewLines.get(), QStringList{S(u"a")});
}

TEST_F(LogViewsTest, FirstTickLoadsABlankPageAndTheNextShowsTheLines)
{
    const QStringList waiting = numbered(3, S(u"line "));
    LogViewLines.set(waiting);
    QStringList shown;
    WBLog().setChangedHandler([&shown](const QString& html) { shown.append(html); });

    UpdateWBLog();
    EXPECT_TRUE(WBLog().documentLoaded());
    // One call with an empty page, not zero calls: the first update only loads the document and
    // leaves the lines waiting.
    EXPECT_EQ(shown, QStringList{QString()});
    EXPECT_EQ(LogViewLines.get(), waiting);

    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document(waiting));
    EXPECT_EQ(shown.last(), document(waiting));
    EXPECT_EQ(LogViewLines.get(), waiting); // below the auto-clear limit the list is kept

    WBLog().setAutoScroll(false);
    // The same lines can be rendered again with the new scroll mode because the previous update
    // kept them.
    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document(waiting, false));
}

TEST_F(LogViewsTest, AutoClearEmptiesAFullListWithoutShowingIt)
{
    loaded(WBLog());
    LogViewLines.set(numbered(499, S(u"a")));
    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document(numbered(499, S(u"a"))));
    const auto revision = WBLog().revision();

    // 499 lines stayed under the default limit and 500 reach it: the list is emptied before
    // rendering, so the page keeps the "a" lines and the revision stands still.
    LogViewLines.set(numbered(500, S(u"b")));
    UpdateWBLog();
    EXPECT_EQ(LogViewLines.get(), QStringList());
    EXPECT_EQ(WBLog().revision(), revision);
    EXPECT_EQ(WBLog().html(), document(numbered(499, S(u"a"))));

    // New lines then show alone.
    LogViewLines.set(QStringList{S(u"c")});
    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document({S(u"c")}));
}

TEST_F(LogViewsTest, AutoClearSettingsAreReadPerView)
{
    loaded(WBLog());
    loaded(WBLogPump());

    setCore(conf::key::AutoClearLogValue, S(u"3"));
    LogViewLines.set(numbered(3, S(u"m")));
    UpdateWBLog();
    EXPECT_EQ(LogViewLines.get(), QStringList());

    // The pump view has its own keys: 1000 by default.
    LogPumpViewLines.set(numbered(999, S(u"p")));
    UpdateWBLogPump();
    EXPECT_EQ(WBLogPump().html(), document(numbered(999, S(u"p"))));
    LogPumpViewLines.set(numbered(1000, S(u"p")));
    UpdateWBLogPump();
    EXPECT_EQ(LogPumpViewLines.get(), QStringList());

    // Without auto-clear the list is shown whole and kept, however long.
    setCore(conf::key::AutoClearLog, S(u"false"));
    // Both "false" and "no" switch auto-clear off; the limit of 3 stored earlier no longer matters
    // to the main list.
    setCore(conf::key::AutoClearLogPump, S(u"no"));
    LogViewLines.set(numbered(600, S(u"m")));
    LogPumpViewLines.set(numbered(1200, S(u"p")));
    UpdateWBLog();
    UpdateWBLogPump();
    EXPECT_EQ(WBLog().html(), document(numbered(600, S(u"m"))));
    EXPECT_EQ(LogViewLines.get()->size(), 600);
    EXPECT_EQ(WBLogPump().html(), document(numbered(1200, S(u"p"))));
    EXPECT_EQ(LogPumpViewLines.get()->size(), 1200);
}

TEST_F(LogViewsTest, AutoClearValueThatIsNotANumberThrowsAndKeepsTheList)
{
    loaded(WBLogPump());
    setCore(conf::key::AutoClearLogValuePump, S(u"много"));
    LogPumpViewLines.set(QStringList{S(u"a")});
    const auto revision = WBLogPump().revision();
    // The limit is parsed even for a single waiting line, and the failure must come before the
    // list or the page changes.
    EXPECT_THROW(UpdateWBLogPump(), numbers::NumberFormatError);
    EXPECT_EQ(LogPumpViewLines.get(), QStringList{S(u"a")});
    EXPECT_EQ(WBLogPump().revision(), revision);
}

TEST_F(LogViewsTest, WithLogFalseTheMainViewShowsOnlyInternalErrorsEachBatchReplacingTheLast)
{
    CreateLogViewLists();
    loaded(WBLog());
    // With the flag on, only the Log setting can keep the ordinary line out of the list.
    LogViewOn = true;
    setCore(conf::key::Log, S(u"false"));

    AddLog(S(u"Бот запущен"));
    AddLog(S(u"ВНУТРЕННЯЯ ОШИБКА 1"));
    AddLog(S(u"ВНУТРЕННЯЯ ОШИБКА 2"));
    UpdateWBLog();
    const QStringList first = {dated(S(u"BB0004"), S(u"ВНУТРЕННЯЯ ОШИБКА 2")),
                               dated(S(u"BB0004"), S(u"ВНУТРЕННЯЯ ОШИБКА 1"))};
    EXPECT_EQ(WBLog().html(), document(first));
    EXPECT_EQ(LogViewLines.get(), QStringList());

    AddLog(S(u"ВНУТРЕННЯЯ ОШИБКА 3"));
    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document({dated(S(u"BB0004"), S(u"ВНУТРЕННЯЯ ОШИБКА 3"))}));
    // The setting filters the view alone: one ordinary line and three errors are all on disk.
    EXPECT_EQ(lines(mainPath()).size(), 4);
}

TEST_F(LogViewsTest, LinesArrivingWhileTheViewRewritesStayForTheNextTick)
{
    loaded(WBLog());
    // With Log off an update removes the lines it has shown, which makes visible exactly which
    // ones it takes.
    setCore(conf::key::Log, S(u"false"));
    LogViewLines.set(QStringList{S(u"b"), S(u"a")});
    bool failing = true;
    WBLog().setChangedHandler([&failing](const QString&) {
        // A writer adds a line while the document is being rewritten.
        LogViewLines.with([](std::optional<QStringList>& lines) { lines->prepend(S(u"c")); });
        if (failing)
            throw std::runtime_error("the document refused the write");
    });
    // A failed write removes nothing: the two old lines stay, with the new one in front.
    EXPECT_THROW(UpdateWBLog(), std::runtime_error);
    EXPECT_EQ(LogViewLines.get(), (QStringList{S(u"c"), S(u"b"), S(u"a")}));

    failing = false;
    // The update renders c, b, a while the handler prepends another c. Only the three rendered
    // lines may go, so one c remains; clearing the whole list would lose it.
    UpdateWBLog();
    EXPECT_EQ(WBLog().html(), document({S(u"c"), S(u"b"), S(u"a")}));
    EXPECT_EQ(LogViewLines.get(), QStringList{S(u"c")});
}

TEST_F(BotStoppedByLogTest, AnswersFromTheRunFlagAndTheNewestMainLine)
{
    BotRunning = true;
    EXPECT_TRUE(BotStoppedByLog()); // no day file yet

    AddLog(S(u"Бот остановлен"));
    EXPECT_TRUE(BotStoppedByLog());

    AddLog(S(u"Бот остановлен, ждём потоки"));
    // Text after the stop words makes it another message, so the running flag decides; once the
    // flag is false, the line no longer matters.
    EXPECT_FALSE(BotStoppedByLog());
    BotRunning = false;
    EXPECT_TRUE(BotStoppedByLog());

    // From ten o'clock the hour has two digits.
    BotRunning = true;
    core::clock::setLocalForTest({2026, 3, 7, 14, 0, 0, 0});
    AddLog(S(u"Бот остановлен"));
    EXPECT_TRUE(BotStoppedByLog());
    AddLog(S(u"<hr>"));
    // In an existing file the rule line is written without a date, so the check must cope with a
    // newest line that has none.
    EXPECT_FALSE(BotStoppedByLog());
    AddLog(S(u"ОШИБКА: Бот остановлен"));
    EXPECT_FALSE(BotStoppedByLog());
}

TEST_F(BotStoppedByLogTest, UnreadableDayFileThrows)
{
    BotRunning = true;
    // A folder in the file's place exists but cannot be read. That must throw, whereas a missing
    // day file counts as stopped.
    std::filesystem::create_directories(mainPath());
    EXPECT_THROW(BotStoppedByLog(), LogReadError);
}

TEST_F(StartStepStatusTest, MarksAndHidingGoThroughTheBridge)
{
    SetStartStepStatus(S(u"OK"), S(u"Проверка БД ..."), 10);
    SetStartStepStatus(S(u"ERR"), S(u"Проверка активной биржи ..."), 11);
    HideStartStepStatus();
    // Comparing the whole recording checks arguments, order and the absence of further calls.
    EXPECT_EQ(m_bridge.calls(),
              (QStringList{S(u"setStartStepStatus|OK|Проверка БД ...|10"),
                           S(u"setStartStepStatus|ERR|Проверка активной биржи ...|11"), S(u"hideStartStepStatus")}));
}

// The stop line's date-time length comes from the line, not from the hour of the check.
TEST_F(BotStoppedByLogTest, StopLineWrittenBeforeTenIsStillRecognisedAfterTen)
{
    BotRunning = true;
    core::clock::setLocalForTest({2026, 3, 7, 9, 59, 59, 0});
    AddLog(S(u"Бот остановлен"));
    ASSERT_TRUE(BotStoppedByLog());
    // The line's "07.03.2026 9:59:59 " takes 19 characters, while a stamp of the present hour
    // takes 20; cutting 20 would swallow the first letter of the stop text.
    core::clock::setLocalForTest({2026, 3, 7, 10, 0, 1, 0});
    EXPECT_TRUE(BotStoppedByLog());
}
