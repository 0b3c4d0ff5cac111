/*
 * Runs ExchangeSwitch against a real database file in a temp program folder. Each test prepares
 * the BIRZA table or the folder, calls open() and, where that succeeds, switchTo(), then checks
 * the notice and the exit code. Which exchange is active is read back through the fixture's own
 * connection, not taken from the tool's answer. A test that needs the database must call
 * database() before open(), since the fixture creates the file only on request.
 */
#include "ProgramFolderFixture.h"
#include "StandInProcess.h"
#include "TempDatabase.h"
#include "TempDir.h"

#include "ExchangeSwitch.h"
#include "core/Core.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>

#include <memory>

namespace {

using ostrelle::ExchangeSwitch;
using ostrelle::Opening;
using testsupport::TempDatabase;

// A program folder with TRADEBD.FDB holding the five exchanges, none active.
class Ostrelle : public ProgramFolderTest
{
protected:
    // Points the program folder at this test's folder for the life of the fixture; the destructor
    // takes the override back before the next test.
    Ostrelle() { services::setProgramFolderOverride(folder()); }
    ~Ostrelle() override { services::clearProgramFolderOverride(); }

    // Created on the first call, so a test can also start without any database file.
    TempDatabase& database()
    {
        if (!m_database)
            m_database = std::make_unique<TempDatabase>(folder());
        return *m_database;
    }
    // Relies on folder() ending in "/".
    QString databasePath() const { return folder() + QStringLiteral("TRADEBD.FDB"); }
    // Each call reads in a new transaction, so it sees what the tool has committed by then.
    QStringList activeRows()
    {
        return testsupport::queryRows(database().admin(),
                                      QStringLiteral("select NAMEBIRZA from BIRZA where ENABLEDBIRZA='Да' order by 1"));
    }

    std::unique_ptr<TempDatabase> m_database;
};

// The ASSERT lines keep an empty optional from being read. They leave only this helper, so the
// calling test goes on after a failure.
void expectEnding(const Opening& opening, const QString& text, const QString& caption)
{
    ASSERT_TRUE(opening.notice);
    EXPECT_EQ(opening.notice->text, text);
    EXPECT_EQ(opening.notice->caption, caption);
    EXPECT_TRUE(opening.notice->error);
    ASSERT_TRUE(opening.exitCode);
    EXPECT_NE(*opening.exitCode, 0) << "a start that did not happen is no success";
}

// The bot of this folder holds this folder's database; a bot of another installation is none of the tool's business.
TEST_F(Ostrelle, RefusesToRunBesideThisFoldersBotOnly)
{
    // Creates the file, so that a missing database cannot be what ends the tool.
    database();
    const QString refusal = QStringLiteral("Перед сменой биржи закройте бот");
    testsupport::TempDir elsewhere;
    {
        testsupport::StandInProcess bot(elsewhere.path(), "bot", testsupport::StandInProcess::Kind::Copy);
        ASSERT_GT(bot.pid(), 0);
        ExchangeSwitch tool;
        const Opening opening = tool.open();
        // Only the refusal is ruled out here; how else the tool opens is left to the other tests.
        EXPECT_FALSE(opening.notice && opening.notice->text == refusal);
    }
    testsupport::StandInProcess bot(QFile::encodeName(folder()).toStdString(), "bot");
    ASSERT_GT(bot.pid(), 0);
    ExchangeSwitch tool;
    expectEnding(tool.open(), refusal, QStringLiteral("Ошибка запуска"));
}

TEST_F(Ostrelle, AMissingOrUnreadableDatabaseEndsTheTool)
{
    {
        // database() has not been called in this test, so the folder holds no file yet.
        ExchangeSwitch tool;
        expectEnding(tool.open(),
                     QStringLiteral("Отсутствует файл БД \r\n") + databasePath() +
                         QStringLiteral("\r\nПереустановите бота"),
                     QStringLiteral("Ошибка данных"));
    }
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file now exists but is no database, which moves the failure from the file check to the
    // connection.
    file.write(QByteArray(16384, 'x'));
    file.close();
    ExchangeSwitch tool;
    expectEnding(tool.open(), QStringLiteral("Невозможно подключиться к БД \r\n") + databasePath(),
                 QStringLiteral("Ошибка данных"));
}

TEST_F(Ostrelle, FourExchangesInTheDatabaseEndTheTool)
{
    // Takes one of the five exchanges away; four are enough to make open() end the tool.
    database().execute(QStringLiteral("delete from BIRZA where NAMEBIRZA='KUNA'"));
    ExchangeSwitch tool;
    expectEnding(tool.open(), QStringLiteral("ОШИБКА! Не прогружены некоторые биржи\rЗапустите bot.exe"),
                 QStringLiteral("Ошибка"));
}

TEST_F(Ostrelle, SwitchLeavesExactlyTheChosenExchangeActive)
{
    // With EXMO active at the start, the switch has to clear one row as well as set another.
    database().execute(QStringLiteral("update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='EXMO'"));
    ExchangeSwitch tool;
    const Opening opening = tool.open();
    EXPECT_FALSE(opening.notice);
    EXPECT_FALSE(opening.exitCode);
    QStringList names = opening.exchanges;
    // Sorted so that the test does not depend on the order in which the tool lists the exchanges.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("BINANCE"), QStringLiteral("EXMO"), QStringLiteral("HITBTC"),
                                  QStringLiteral("KUNA"), QStringLiteral("YOBIT")}));

    const ostrelle::Notice done = tool.switchTo(QStringLiteral("BINANCE"));
    EXPECT_EQ(done.text, QStringLiteral("Биржа изменена"));
    EXPECT_EQ(done.caption, QStringLiteral("Успех"));
    EXPECT_FALSE(done.error);
    // Compares the whole list, so an EXMO row left active would fail it too.
    EXPECT_EQ(activeRows(), QStringList{QStringLiteral("BINANCE")});

    // The window stays open: a second switch works the same way.
    EXPECT_EQ(tool.switchTo(QStringLiteral("YOBIT")).text, QStringLiteral("Биржа изменена"));
    EXPECT_EQ(activeRows(), QStringList{QStringLiteral("YOBIT")});
}

TEST_F(Ostrelle, AnEmptyChoiceChangesNothing)
{
    // An active row to begin with shows that the refused switch did not clear it.
    database().execute(QStringLiteral("update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='EXMO'"));
    ExchangeSwitch tool;
    ASSERT_FALSE(tool.open().exitCode);
    const ostrelle::Notice refused = tool.switchTo(QString());
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.caption, QStringLiteral("Ошибка"));
    // The wording of the refusal is left open; it just must not be the success text.
    EXPECT_NE(refused.text, QStringLiteral("Биржа изменена"));
    EXPECT_EQ(activeRows(), QStringList{QStringLiteral("EXMO")});
}

TEST_F(Ostrelle, AFailingSecondUpdateKeepsTheOldActiveExchange)
{
    database().execute(QStringLiteral("update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='EXMO'"));
    // The engine refuses BINANCE as the active exchange: the first update passes, the second fails.
    database().execute(QStringLiteral("create exception E_NO_SWITCH 'refused'"));
    // The trigger runs for each updated row and stops only the one that would make BINANCE active.
    // Clearing EXMO passes, and so does the later switch to YOBIT.
    database().execute(
        QStringLiteral("create trigger T_NO_SWITCH for BIRZA before update as begin "
                       "if (new.ENABLEDBIRZA = 'Да' and new.NAMEBIRZA = 'BINANCE') then exception E_NO_SWITCH; end"));
    ExchangeSwitch tool;
    ASSERT_FALSE(tool.open().exitCode);
    const ostrelle::Notice failed = tool.switchTo(QStringLiteral("BINANCE"));
    EXPECT_EQ(failed.text, QStringLiteral("ВНУТРЕННЯЯ ОШИБКА!"));
    EXPECT_EQ(failed.caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(failed.error);
    // EXMO is still active, so the first update was rolled back with the second; had it been kept,
    // the list would be empty.
    EXPECT_EQ(activeRows(), QStringList{QStringLiteral("EXMO")});

    // The tool goes on working after the failure.
    EXPECT_EQ(tool.switchTo(QStringLiteral("YOBIT")).text, QStringLiteral("Биржа изменена"));
    // The trigger is still in place here. A single active row shows that nothing of the failed
    // switch was carried over.
    EXPECT_EQ(activeRows(), QStringList{QStringLiteral("YOBIT")});
}

} // namespace
