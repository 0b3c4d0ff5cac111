// The database-error path: its lines and their order, the report variants, the rollback, the "Firebird tool
// present" test, and the damaged-record stop (death tests: the stop ends the process).

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/fb/Error.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/StorageFailure.h"
#include "services/views/UiBridge.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using testsupport::DayLog;
using testsupport::dayLogLines;
using testsupport::dayLogTexts;
using Q = TDM::Q;
using Tx = TDM::Tx;

// The tests expect this text as the log line before the detail line, or as the text of the box in
// the window variant.
const QString Summary = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
// The damaged-record path is taken for this text only when both the Firebird tool and the repair
// program are there; otherwise it is handled like another error. The trailing "\r\n" becomes two
// blanks in the log.
const QString Bugcheck = QStringLiteral("internal Firebird consistency check (can't continue after bugcheck)\r\n");

// Outside fragments reach the day file without their line breaks (blanks instead).
QString flat(QString text)
{
    // Each break character gives one blank, so "\r\n" leaves two: "E\r\n" becomes "E" and two
    // blanks. The parameter is a copy, so the caller's text keeps its breaks for later use.
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Builds the expected detail text. Only the engine text and the statement are flattened; the
// breaks around "SQL запрос:" stay real. No separator is put before the tag: for "E\r\n",
// "процедура: SetPump" and "S" the two blanks left from "\r\n" stand between "E" and "процедура",
// and "S" comes on its own line at the end.
QString detailLine(const QString& error, const QString& tag, const QString& statement)
{
    return QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: ") + flat(error) + tag + QStringLiteral("\r\nSQL запрос:\r\n") +
           flat(statement);
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on and fails at its
// own checks.
void writeExecutable(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The owner's execute bit matters: the tool lookup passes over a file of the right name that
    // cannot be executed.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gives each test the blacklist table, so that one pending insert can show whether the error path
// rolled back.
class DatabaseErrorPath : public DatabaseTest
{
protected:
    DatabaseErrorPath() { database().createTables({u"PUMP_BLACKLIST"}); }

    // An uncommitted insert on QueryADD's transaction, for the rollback to discard.
    void openInsert()
    {
        TDM::Pair add = dm().use(Q::QueryADD);
        // Started here and not committed, so the row is still pending when the helper returns. Had
        // it been committed, rows() would give "1" and no later rollback could take it back.
        add.transaction().startTransaction();
        add.query().setSql(QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')"));
        add.query().execQuery();
    }

    // The transaction behind QueryADD, the same one openInsert() starts. Tests hand it to the
    // handler as the one to roll back, or look at its state afterwards.
    fb::Transaction& addTransaction() { return dm().transaction(Tx::TransactionLocalBDQueryAdd); }

    QString rows() { return database().scalar(QStringLiteral("select count(*) from PUMP_BLACKLIST")); }
};

// The failing statement runs on the pair that already holds the open insert, so the rollback after
// the error has something to discard.
TEST_F(DatabaseErrorPath, SyntaxErrorLogsSummaryThenDetailAndRollsBack)
{
    openInsert();
    QString engineText;
    const bool ok =
        accessor::runRoutine(Q::QueryADD, {.tag = functionTag(u"GetVKOrderBuy")}, [&](fb::Query& q, fb::Transaction&) {
            // The line break inside the statement is deliberate: the engine gets it as written,
            // while the expected detail line carries two blanks in its place.
            q.setSql(QStringLiteral("selec VALUTNAYAPARA\r\nfrom PUMP_BLACKLIST"));
            try {
                q.execQuery();
            } catch (const fb::Error& e) {
                // Keeps the engine's own wording for the expected line, then rethrows. Without the
                // rethrow runRoutine would see no failure: nothing would be logged or rolled back.
                engineText = e.message();
                throw;
            }
        });
    EXPECT_FALSE(ok);
    ASSERT_TRUE(engineText.contains(QStringLiteral("Token unknown")));
    const auto lines = dayLogLines();
    // Must hold before lines[0] and lines[1] are read, hence ASSERT and not EXPECT.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, Summary);
    EXPECT_EQ(lines[1].text, detailLine(engineText, QStringLiteral("функция: GetVKOrderBuy"),
                                        QStringLiteral("selec VALUTNAYAPARA\r\nfrom PUMP_BLACKLIST")));
    EXPECT_EQ(lines[0].color, QStringLiteral("BB0004"));
    EXPECT_EQ(lines[1].color, QStringLiteral("BB0004"));
    // Two checks are needed to prove a rollback: an inactive transaction alone could have been
    // committed, and a count of 0 alone could come from an insert that is still pending.
    EXPECT_FALSE(addTransaction().active()) << "a snapshot set is not retained";
    EXPECT_EQ(rows(), QStringLiteral("0")) << "the open insert was discarded";
    EXPECT_EQ(m_ui.calls().size(), 0);
}

// A write the engine could not make to the database file (a full disk, a read-only file) fails every later booking
// of an order already placed: trading stops and the user is told. Other failures leave the bot running.
TEST_F(DatabaseErrorPath, WriteFailureOfTheDatabaseFileStopsTrading)
{
    struct Case
    {
        const char* name;
        QString engineText;
        QString reason; // empty: the bot goes on
    };
    // The full disk and the failing disk differ only in the engine's last line: "No space left on
    // device" gives the disk-space reason, "Input/output error" the general write error. The last
    // two cases are ordinary failures and must not stop trading.
    const Case cases[] = {
        {"full disk",
         QStringLiteral("I/O error during \"write\" operation for file \"/k/TRADEBD.FDB\"\n-Error while trying to "
                        "write to file\n-No space left on device"),
         QStringLiteral("на диске нет свободного места")},
        {"read-only database", QStringLiteral("attempted update on read-only database"),
         QStringLiteral("БД доступна только для чтения")},
        {"failing disk",
         QStringLiteral("I/O error during \"write\" operation for file \"/k/TRADEBD.FDB\"\n-Error while trying to "
                        "write to file\n-Input/output error"),
         QStringLiteral("ошибка записи в файл БД")},
        {"syntax", QStringLiteral("Dynamic SQL Error\n-SQL error code = -104\n-Token unknown"), {}},
        {"conflict", QStringLiteral("deadlock\n-update conflicts with concurrent update"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start: a stop in the case before leaves BotRunning false and a
        // recorded call, and the syntax case, which follows three stops, would then fail wrongly.
        services::resetStorageFailureForTest();
        m_ui.clear();
        BotRunning = true;
        handleDatabaseError(c.engineText, {.tag = procedureTag(u"OrderCreate")}, nullptr);
        EXPECT_EQ(BotRunning.load(), c.reason.isEmpty());
        // For the full disk this is one call whose text ends with the reason "на диске нет
        // свободного места" and the folder from BotPath, not the path named in the engine text.
        // For an empty reason the list is empty, which proves that no stop was announced.
        const QStringList expected =
            c.reason.isEmpty()
                ? QStringList{}
                : QStringList{QStringLiteral("stopOnWriteFailure|1|Ошибка записи|Не удается записать данные в БД, "
                                             "работа бота остановлена\r\rПричина: ") +
                              c.reason + QStringLiteral("\rПапка: ") + BotPath.get()};
        EXPECT_EQ(m_ui.calls().filter(QStringLiteral("stopOnWriteFailure")), expected);
    }
    // BotRunning and the storage-failure state outlive the test, so they are put back for the
    // tests that run after it in the same process.
    BotRunning = false;
    services::resetStorageFailureForTest();
}

// The summary moves from the log to the box: one box call with the caption "Ошибка", and a day log
// that holds the detail line alone.
TEST_F(DatabaseErrorPath, WindowVariantShowsOneBoxAndLogsOnlyTheDetail)
{
    handleDatabaseError(QStringLiteral("lock conflict on no wait transaction\r\n"),
                        {.tag = functionTag(u"GetStopLossManual"),
                         .statement = QStringLiteral("select STOPLOSS from VALUTNAYAPARA"),
                         .report = DbReport::MessageBox},
                        nullptr);
    EXPECT_EQ(m_ui.calls(), QStringList{QStringLiteral("messageBox|Ошибка|") + Summary});
    EXPECT_TRUE(testsupport::dayLogIs(DayLog::Main,
                                      QStringList{detailLine(QStringLiteral("lock conflict on no wait transaction\r\n"),
                                                             QStringLiteral("функция: GetStopLossManual"),
                                                             QStringLiteral("select STOPLOSS from VALUTNAYAPARA"))}));
}

// Two calls give three lines: PumpLog writes summary and detail, PumpDetailOnly just the detail.
// Each line starts with the thread name, and the main log stays empty.
TEST_F(DatabaseErrorPath, PumpVariantsWriteThePumpLogWithTheThreadName)
{
    handleDatabaseError(QStringLiteral("E\r\n"),
                        {.tag = procedureTag(u"SetPump"),
                         .statement = QStringLiteral("S"),
                         .report = DbReport::PumpLog,
                         .threadName = QStringLiteral("Pump300_400")},
                        nullptr);
    // The separator replaces the single blank that the first call gets by default, so this line
    // starts with "Pump0_100. " and not "Pump0_100 ".
    handleDatabaseError(QStringLiteral("E\r\n"),
                        {.tag = procedureTag(u"SetPump"),
                         .statement = QStringLiteral("S"),
                         .report = DbReport::PumpDetailOnly,
                         .threadName = QStringLiteral("Pump0_100"),
                         .separator = QStringLiteral(". ")},
                        nullptr);
    EXPECT_EQ(dayLogTexts(DayLog::Pump),
              (QStringList{
                  QStringLiteral("Pump300_400 ") + Summary,
                  QStringLiteral("Pump300_400 ") +
                      detailLine(QStringLiteral("E\r\n"), QStringLiteral("процедура: SetPump"), QStringLiteral("S")),
                  QStringLiteral("Pump0_100. ") +
                      detailLine(QStringLiteral("E\r\n"), QStringLiteral("процедура: SetPump"), QStringLiteral("S"))}));
    EXPECT_TRUE(dayLogTexts(DayLog::Main).isEmpty());
}

TEST_F(DatabaseErrorPath, RoutinesOwnMessageComesBeforeTheSummary)
{
    // The outside text fills %1 and keeps its angle brackets when the log is read back: "... поле
    // в БД - T(<C>)". The order is own message, summary, detail.
    handleDatabaseError(QStringLiteral("E\r\n"),
                        {.tag = procedureTag(u"SyncAllTable"),
                         .statement = QStringLiteral("S"),
                         .ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - %1"),
                         .ownOutside = {QStringLiteral("T(<C>)")}},
                        nullptr);
    EXPECT_EQ(dayLogTexts(),
              (QStringList{QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - T(<C>)"), Summary,
                           detailLine(QStringLiteral("E\r\n"), QStringLiteral("процедура: SyncAllTable"),
                                      QStringLiteral("S"))}));
    handleDatabaseError(QStringLiteral("E\r\n"),
                        {.tag = procedureTag(u"SetPump"),
                         .statement = QStringLiteral("S"),
                         .report = DbReport::PumpLog,
                         .threadName = QStringLiteral("Pump0_100"),
                         .ownMessage = QStringLiteral("ОШИБКА! своя строка")},
                        nullptr);
    // The routine's own line carries no thread name, unlike the summary and detail lines of the
    // pump log. value(0) gives an empty string for an empty log, so a missing line fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(dayLogTexts(DayLog::Pump).value(0), QStringLiteral("ОШИБКА! своя строка"));
}

TEST_F(DatabaseErrorPath, EngineTextCannotAddMarkupToTheLog)
{
    handleDatabaseError(QStringLiteral("conversion error from string \"<b>x</b>\"\r\n"),
                        {.tag = functionTag(u"GetX"), .statement = QStringLiteral("select '<i>' from T")}, nullptr);
    // The raw file is read next, so the lines have to be on disk first.
    ASSERT_TRUE(flushLogs());
    QFile file(testsupport::dayLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The two halves belong together: the raw bytes must not hold the markup as it came, yet the
    // text read back from the log must equal the original, so nothing may simply be dropped.
    EXPECT_FALSE(bytes.contains("<b>x</b>"));
    EXPECT_FALSE(bytes.contains("'<i>'"));
    EXPECT_EQ(dayLogTexts().value(1),
              detailLine(QStringLiteral("conversion error from string \"<b>x</b>\"\r\n"),
                         QStringLiteral("функция: GetX"), QStringLiteral("select '<i>' from T")));
}

TEST_F(DatabaseErrorPath, RollbackRunsWhenTheLogWritersFail)
{
    // A colour setting that is not a number makes the writer raise to its direct callers.
    SetConfValue(conf::section::core, u"LogColorError", u"not a number");
    openInsert();
    // An exception that left the handler would fail the test here, so the call also shows that the
    // log writers' failure does not get out and does not skip the rollback.
    handleDatabaseError(QStringLiteral("E\r\n"), {.tag = functionTag(u"GetX"), .statement = QStringLiteral("S")},
                        &addTransaction());
    EXPECT_FALSE(addTransaction().active());
    EXPECT_EQ(rows(), QStringLiteral("0"));
}

TEST_F(DatabaseErrorPath, DamagedRecordWithoutTheToolsTakesTheNormalPath)
{
    const QString tools = folder() + QStringLiteral("tools");
    QDir().mkpath(tools);
    // Points the lookup at a folder the test controls, so that a gfix installed on the machine
    // cannot change the result.
    SetConfValue(conf::section::core, conf::key::FirebirdToolsFolder, tools);
    writeExecutable(folder() + QStringLiteral("Mendolin"), "#!/bin/sh\n");
    // Tool missing: the repair program alone is not enough.
    handleDatabaseError(Bugcheck, {.tag = functionTag(u"GetX"), .statement = QStringLiteral("S")}, nullptr);
    EXPECT_EQ(m_ui.count(QStringLiteral("askYesNo")), 0);
    // Summary and detail make two lines for each normal failure. The three calls of this test
    // therefore give 6 at the end, with no question asked.
    EXPECT_EQ(dayLogTexts().size(), 2);

    // Tool present, repair program missing.
    writeExecutable(tools + QStringLiteral("/gfix"), "#!/bin/sh\n");
    QFile::remove(folder() + QStringLiteral("Mendolin"));
    handleDatabaseError(Bugcheck, {.tag = functionTag(u"GetX"), .statement = QStringLiteral("S")}, nullptr);
    // Both present, but another error (the test is case-sensitive).
    writeExecutable(folder() + QStringLiteral("Mendolin"), "#!/bin/sh\n");
    handleDatabaseError(QStringLiteral("Continue after bugcheck\r\n"),
                        {.tag = functionTag(u"GetX"), .statement = QStringLiteral("S")}, nullptr);
    EXPECT_EQ(m_ui.count(QStringLiteral("askYesNo")), 0);
    EXPECT_EQ(dayLogTexts().size(), 6);
}

TEST_F(DatabaseErrorPath, FirebirdToolIsLookedUpInTheSettingsFolderOrOnThePath)
{
    const QString tools = folder() + QStringLiteral("tools");
    QDir().mkpath(tools);
    SetConfValue(conf::section::core, conf::key::FirebirdToolsFolder, tools);
    EXPECT_FALSE(firebirdToolPresent());
    QFile plain(tools + QStringLiteral("/gfix"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(firebirdToolPresent()) << "not executable";
    writeExecutable(tools + QStringLiteral("/gfix"), "#!/bin/sh\n");
    EXPECT_TRUE(firebirdToolPresent());
    EXPECT_EQ(firebirdToolPath(u"gfix"), tools + QStringLiteral("/gfix"));
    // The lookup goes by the tool's name: gfix being there does not make gbak found, and a tool
    // that is not found gives an empty path.
    EXPECT_TRUE(firebirdToolPath(u"gbak").isEmpty());

    // No setting: the PATH.
    SetConfValue(conf::section::core, conf::key::FirebirdToolsFolder, u"");
    // PATH belongs to the whole process and is restored at the end. The checks in between are
    // EXPECT, which do not leave the test, so a failed one still reaches the restore.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools));
    EXPECT_EQ(firebirdToolPath(u"gfix"), tools + QStringLiteral("/gfix"));
    qputenv("PATH", QByteArray("/nonexistent-korvex"));
    EXPECT_FALSE(firebirdToolPresent());
    qputenv("PATH", oldPath);
}

// The damaged-record stop. A "threadsafe" death test runs the test again in a fresh process up to the statement;
// that process works in the parent's program folder, named in the environment, so the parent sees its log and
// what the repair program left.
constexpr const char* FolderVariable = "KORVEX_DBERROR_TEST_FOLDER";

// GoogleTest sets this flag only in the process it starts to run a death test's statement, so an
// empty value means the parent.
bool inDeathTestChild()
{
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

// Answers the question from a script and names it on stderr, where the parent can see it.
class AnsweringBridge final : public UiBridge
{
public:
    // Registers itself for its lifetime, so it must be created before the death statement and
    // outlive it. The child runs the test body from the start and so builds its own bridge.
    explicit AnsweringBridge(bool answer) : m_answer(answer) { setUiBridge(this); }
    ~AnsweringBridge() override { setUiBridge(nullptr); }

    void messageBox(const QString& text, const QString& caption, Icon) override
    {
        std::fprintf(stderr, "BOX|%s|%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    }
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override
    {
        // EXPECT_EXIT matches the child's stderr. Each carriage return is printed as "#", so the
        // two before "Запустить" show up as "##" and the question stays on one line; the icon's
        // number comes last.
        std::fprintf(stderr, "QUESTION|%s|%s|%d\n", caption.toUtf8().constData(),
                     QString(text).replace(u'\r', u'#').toUtf8().constData(), static_cast<int>(icon));
        return m_answer;
    }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override {}

private:
    bool m_answer;
};

// The constructor runs in both processes. The parent makes the folder, the settings and the two
// scripts and names the folder in the environment; the child only picks the folder up, so what it
// writes is there for the parent to check after the child has ended.
class DamagedRecord : public ::testing::Test
{
protected:
    DamagedRecord()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (inDeathTestChild()) {
            // m_dir stays empty in the child, so the child neither makes nor owns a folder, and
            // the parent's folder does not depend on how the child ends.
            m_folder = QFile::decodeName(qgetenv(FolderVariable));
        } else {
            m_dir.emplace();
            // The closing slash is part of the value, because file names are appended to m_folder
            // directly.
            m_folder = QFile::decodeName(QByteArray::fromStdString(m_dir->path().string())) + u'/';
            qputenv(FolderVariable, QFile::encodeName(m_folder));
        }
        services::setProgramFolderOverride(m_folder);
        m_oldBotPath = BotPath.get();
        BotPath.set(m_folder);
        if (!inDeathTestChild()) {
            QDir().mkpath(m_folder + QStringLiteral("tools"));
            SetConfValue(conf::section::core, conf::key::FirebirdToolsFolder, m_folder + QStringLiteral("tools"));
            writeExecutable(m_folder + QStringLiteral("tools/gfix"), "#!/bin/sh\n");
            // The script writes its mark to a relative path, so the mark appears in m_folder only
            // if the program is started with that folder as its working directory.
            writeExecutable(m_folder + QStringLiteral("Mendolin"), "#!/bin/sh\necho started > repair-started\n");
        }
    }

    ~DamagedRecord() override
    {
        BotPath.set(m_oldBotPath);
        services::clearProgramFolderOverride();
        if (!inDeathTestChild())
            qunsetenv(FolderVariable);
    }

    // The repair program runs as a process of its own and may write its mark after the child has
    // exited, so the file is polled every 10 ms until the deadline. The file is looked for before
    // the clock, so even a zero wait checks once.
    bool repairStarted(std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!QFile::exists(m_folder + QStringLiteral("repair-started"))) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void fail()
    {
        // In the child this call must not return: EXPECT_EXIT fails if the statement runs to its
        // end without exiting.
        handleDatabaseError(Bugcheck, {.tag = functionTag(u"GetProcentSell"), .statement = QStringLiteral("select 1")},
                            nullptr);
    }

    std::optional<testsupport::TempDir> m_dir;
    QString m_folder;
    QString m_oldBotPath;
};

TEST_F(DamagedRecord, YesStartsTheRepairProgramAndEndsTheProgram)
{
    AnsweringBridge bridge(true);
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1),
                "QUESTION\\|Уточнение\\|Обнаружена поврежденная запись в БД, работа бота будет прекращена##"
                "Запустить восстановление\\?\\|4");
    EXPECT_TRUE(repairStarted(std::chrono::seconds(10)));
    // The detail line is in the log; the summary never came.
    const QStringList texts = dayLogTexts();
    ASSERT_FALSE(texts.isEmpty());
    // The detail line comes first because it is written before the question. The summary belongs
    // to the normal path, which the exit cuts off.
    EXPECT_EQ(texts.first(),
              detailLine(Bugcheck, QStringLiteral("функция: GetProcentSell"), QStringLiteral("select 1")));
    EXPECT_FALSE(texts.contains(Summary));
}

TEST_F(DamagedRecord, NoEndsTheProgramWithoutTheRepairProgram)
{
    // The answer does not change the exit: the code is 1 as with "yes", and only the repair
    // program's mark is absent.
    AnsweringBridge bridge(false);
    EXPECT_EXIT(fail(), ::testing::ExitedWithCode(1), "QUESTION");
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("repair-started")));
    EXPECT_EQ(dayLogTexts().value(0),
              detailLine(Bugcheck, QStringLiteral("функция: GetProcentSell"), QStringLiteral("select 1")));
}

// The damaged-record path logs the detail line before it asks even when the site's report is
// Silent, since the process ends after the answer and nothing could be logged later.
TEST_F(DamagedRecord, SilentRoutinesStillLeaveTheDetailLine)
{
    AnsweringBridge bridge(false);
    EXPECT_EXIT(
        handleDatabaseError(
            Bugcheck,
            {.tag = functionTag(u"GetAutoFreezBuyTime"), .statement = QStringLiteral("S"), .report = DbReport::Silent},
            nullptr),
        ::testing::ExitedWithCode(1), "QUESTION");
    EXPECT_EQ(dayLogTexts().value(0),
              detailLine(Bugcheck, QStringLiteral("функция: GetAutoFreezBuyTime"), QStringLiteral("S")));
}

TEST_F(DamagedRecord, TheRoutinesLastLineIsWrittenBeforeTheQuestion)
{
    AnsweringBridge bridge(false);
    DbFailureSite site{.tag = procedureTag(u"OrderCreate"), .statement = QStringLiteral("S")};
    // The hook runs in the child, after the detail line and before the question, which is the
    // routine's last chance to log: the parent finds the detail at index 0 and this line at index
    // 1.
    site.beforeQuestion = [] { AddLog(QStringLiteral("Ордер 7 не записан в БД")); };
    EXPECT_EXIT(handleDatabaseError(Bugcheck, site, nullptr), ::testing::ExitedWithCode(1), "QUESTION");
    const QStringList texts = dayLogTexts();
    EXPECT_EQ(texts.value(0), detailLine(Bugcheck, QStringLiteral("процедура: OrderCreate"), QStringLiteral("S")));
    EXPECT_EQ(texts.value(1), QStringLiteral("Ордер 7 не записан в БД"));
}

// Uses the other fixture, where this test sets up neither the tool nor the repair program: the
// same engine text takes the normal path, no question comes, and the hook must not run.
TEST_F(DatabaseErrorPath, TheLastLineBeforeTheQuestionWaitsForTheQuestion)
{
    bool ran = false;
    DbFailureSite site{.tag = procedureTag(u"OrderCreate"), .statement = QStringLiteral("S")};
    site.beforeQuestion = [&ran] { ran = true; };
    handleDatabaseError(Bugcheck, site, nullptr);
    EXPECT_FALSE(ran);
}

} // namespace
