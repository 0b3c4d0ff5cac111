// The pair window's calls into routines of other parts: an installed routine is called, a missing one is said.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "settings/pairs/SeveralPairHooks.h"

namespace {

using testsupport::S;

// Both tests share the process-wide set of installed routines, so each one sets that state itself
// before calling anything.
class SeveralPairHooks : public DatabaseTest
{
protected:
    // The installed routines outlive a test, and the second test's lambdas hold a reference to its
    // local list. Clearing them here keeps a later call from reaching a list that is gone.
    ~SeveralPairHooks() override { setSeveralPairRoutineHooks({}); }

    // Counts log lines, not occurrences: a line that holds the text twice still adds one.
    int linesWith(const QString& text) const
    {
        int count = 0;
        for (const QString& line : testsupport::dayLogTexts())
            count += line.contains(text) ? 1 : 0;
        return count;
    }
};

TEST_F(SeveralPairHooks, MissingRoutinesAreLoggedAndTheDownloadAnswersWithABox)
{
    setSeveralPairRoutineHooks({});
    TrailingStopMinProfitInfo(S(u"0.5"), 1);
    TrailingStopMinProfitInfo(S(u"0.5"), 3);
    PumpTempDisabled(S(u"да"), S(u"EXMO"));
    PythonDownload();
    // At most one, not exactly one: another test in the same process may already have used up the
    // single message of the run.
    EXPECT_LE(linesWith(S(u"Процедура TrailingStopMinProfitInfo не подключена")), 1) << "once per run, not per load";
    EXPECT_EQ(linesWith(S(u"Процедура PumpTempDisabled не подключена")), 1);
    EXPECT_EQ(linesWith(S(u"Процедура PythonDownload не подключена")), 1);
    // The whole recorded list is compared, so the other two missing routines must open no box.
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Загрузка недоступна")});
}

TEST_F(SeveralPairHooks, InstalledRoutinesAreCalledWithTheWindowsValues)
{
    QStringList calls;
    // Each lambda appends its arguments to one list, which proves the values, the order and a
    // single call of each.
    setSeveralPairRoutineHooks(
        {.trailingStopMinProfitInfo = [&](const QString& text, int mode) { calls << text + u'|' + QString::number(mode); },
         .pumpTempDisabled = [&](const QString& value, const QString& exchange) { calls << value + u'|' + exchange; },
         .pythonDownload = [&] { calls << S(u"download"); }});
    TrailingStopMinProfitInfo(S(u"0.5"), 3);
    PumpTempDisabled(S(u"нет"), S(u"BINANCE"));
    PythonDownload();
    EXPECT_EQ(calls, (QStringList{S(u"0.5|3"), S(u"нет|BINANCE"), S(u"download")}));
    EXPECT_TRUE(m_ui.calls().isEmpty());
    EXPECT_EQ(linesWith(S(u"не подключена")), 0);
}

} // namespace
