// The update script run for real in a temp program folder against stand-in processes: it stops this folder's
// programs by id, leaves copies elsewhere and reused ids alone, puts the unpacked files in place and starts the
// program again.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "StandInProcess.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "platform/RunProgram.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "trading/threads/UpdateScript.h"

namespace {

using testsupport::S;
using testsupport::StandInProcess;

QString qpath(const std::filesystem::path& path)
{
    // Goes through Qt's own decoding of file names, so the text names the same file when Qt opens
    // it again.
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QByteArray readFile(const std::filesystem::path& path)
{
    QFile file(qpath(path));
    // A missing file reads as empty, which the monitor comparison further down relies on. It also
    // means an empty result does not prove that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const std::filesystem::path& path, const QByteArray& bytes)
{
    QFile file(qpath(path));
    // Inside a helper a failed ASSERT returns from the helper only. The test is marked as failed
    // but carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes are sure to be on disk only once the file object closes at the end of this
    // function, before the script or a program reads them.
    file.write(bytes);
}

// Polls until the condition holds, or gives up after 20 seconds. The condition is tried before the
// deadline is looked at, so it runs at least once. The steady clock keeps the limit right when the
// system time changes.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class UpdateScriptTest : public ::testing::Test
{
protected:
    UpdateScriptTest()
    {
        // A quote and a blank in the folder's name: every path of the script must survive them.
        m_folder = m_dir.path() / "Kor'vex bot";
        m_other = m_dir.path() / "other";
        std::filesystem::create_directories(m_folder / "update");
        std::filesystem::create_directories(m_other);
        m_oldBotPath = BotPath.get();
        // The path ends in a slash because the program appends file names to it directly. The
        // override gets the same text so that both sources name one folder.
        BotPath.set(qpath(m_folder) + QChar(u'/'));
        services::setProgramFolderOverride(qpath(m_folder) + QChar(u'/'));
    }
    ~UpdateScriptTest() override
    {
        // The override, the path and both program names are global, so they are put back even when
        // a test stops at an ASSERT.
        services::clearProgramFolderOverride();
        BotPath.set(m_oldBotPath);
        BotExeName.set({});
        MonitorExeName.set({});
    }

    // An unpacked program that, once started, leaves a mark named after itself in the program folder.
    void unpackProgram(const std::string& name)
    {
        const std::filesystem::path path = m_folder / "update" / name;
        // The mark takes its name from $0, the name the program runs under. An unpacked "bot"
        // installed as "bot_EXMO" therefore leaves "started-bot_EXMO", which shows both the start
        // and the renaming. The file is made non-executable, so it can start only if the script
        // grants that right.
        writeFile(path, QByteArray("#!/bin/sh\necho started > \"$(dirname \"$0\")/started-$(basename \"$0\")\"\n"));
        ::chmod(path.c_str(), 0600);
    }

    // Writes and runs the script without its wait; true when it ended with status 0.
    bool runScript(const autoupdate::ScriptPlan& plan)
    {
        const std::filesystem::path script = m_folder / "update" / "update.sh";
        writeFile(script, autoupdate::updateScriptText(plan));
        platform::ProgramRun run;
        // The shell gets the script as an argument, so the script file needs no execute right of
        // its own.
        run.arguments = {"/bin/sh", script.string()};
        // Sets the script's wait to zero. With the 30 seconds it announces, the run would use up
        // the whole timeout below.
        run.environment = {std::string(autoupdate::ScriptWaitVariable) + "=0"};
        run.timeout = std::chrono::seconds(30);
        return platform::runProgram(run).exitCode == 0;
    }

    bool started(const std::string& name) const
    {
        // The mark is written by the started program and not by the script, so it may appear after
        // the script has ended and has to be waited for.
        return waitFor([&] { return std::filesystem::exists(m_folder / ("started-" + name)); });
    }

    // Declared before the paths built from it, as members are initialised in this order.
    testsupport::TempDir m_dir;
    std::filesystem::path m_folder;
    std::filesystem::path m_other;
    QString m_oldBotPath;
};

TEST_F(UpdateScriptTest, TheSingleProgramIsStoppedReplacedAndStartedWhileOtherFoldersRunOn)
{
    StandInProcess bot(m_folder, "bot", StandInProcess::Kind::Copy);
    StandInProcess velmora(m_folder, "Velmora", StandInProcess::Kind::Copy);
    StandInProcess recorder(m_folder, "pump0_100_now");
    StandInProcess otherBot(m_other, "bot", StandInProcess::Kind::Copy);
    StandInProcess otherRecorder(m_other, "pump0_100");
    ASSERT_TRUE(bot.running() && velmora.running() && recorder.running() && otherBot.running());
    unpackProgram("bot");
    writeFile(m_folder / "update" / "Velmora", "new velmora");
    writeFile(m_folder / "update" / "libcore.so", "new core");

    const autoupdate::ScriptPlan plan = autoupdate::currentScriptPlan(
        {S(u"bot.exe"), S(u"Velmora.exe"), S(u"core.dll")}, S(u"9.9.1"), pump::pumpProcessNames());
    ASSERT_TRUE(runScript(plan));

    EXPECT_EQ(bot.endSignal(), SIGKILL);
    EXPECT_EQ(velmora.endSignal(), SIGKILL);
    EXPECT_EQ(recorder.endSignal(), SIGKILL);
    // Same file name, different folder: a script that stopped programs by name alone would end
    // this one too.
    EXPECT_TRUE(otherBot.running()) << "another folder's copy of the same name";
    EXPECT_TRUE(otherRecorder.running());
    EXPECT_EQ(readFile(m_folder / "Velmora"), "new velmora");
    EXPECT_EQ(readFile(m_folder / "libcore.so"), "new core");
    EXPECT_TRUE(started("bot"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat((m_folder / "bot").c_str(), &info), 0);
    // The unpacked file had mode 0600, so the execute right was added during the replacement.
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    // The new file passes through this temporary name, and nothing of it may remain once it is in
    // place.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "bot.update-new"));
}

// The user's mode of each replaced file stays, the owner's rights added; a file new to the folder gets the owner's.
TEST_F(UpdateScriptTest, ReplacedFilesKeepTheirModes)
{
    const struct
    {
        const char* file;
        const char16_t* listed;
        int before; // -1: no such file yet
        int after;
    } cases[] = {
        {"bot", u"bot.exe", 0755, 0755},
        {"Velmora", u"Velmora.exe", 0750, 0750},
        {"libcore.so", u"core.dll", 0644, 0644},
        {"Ostrelle", u"Ostrelle.exe", -1, 0700},
    };
    QStringList unpacked;
    for (const auto& c : cases) {
        if (c.before >= 0) {
            writeFile(m_folder / c.file, "old");
            // Set after writing, so the mode is exactly the one in the table and not what the
            // process's file mask would leave.
            ASSERT_EQ(::chmod((m_folder / c.file).c_str(), mode_t(c.before)), 0);
        }
        // This program is really started at the end, so it needs a runnable body. For the others
        // any content will do.
        if (std::string(c.file) == "bot")
            unpackProgram("bot");
        else
            writeFile(m_folder / "update" / c.file, "new");
        // All unpacked files get the same narrow mode, so the expected one cannot come from them.
        // Velmora goes from 0600 back to the 0750 of the file it replaces, while Ostrelle, which
        // replaces nothing, gets 0700.
        ASSERT_EQ(::chmod((m_folder / "update" / c.file).c_str(), 0600), 0);
        unpacked << QString::fromUtf16(c.listed);
    }
    ASSERT_TRUE(runScript(autoupdate::currentScriptPlan(unpacked, S(u"9.9.1"), pump::pumpProcessNames())));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(testsupport::fileMode(m_folder / c.file), c.after);
    }
    EXPECT_TRUE(started("bot"));
}

TEST_F(UpdateScriptTest, AnIdNowHeldByAnotherProgramIsLeftAlone)
{
    StandInProcess otherBot(m_other, "bot", StandInProcess::Kind::Copy);
    unpackProgram("bot");
    autoupdate::ScriptPlan plan = autoupdate::currentScriptPlan({S(u"bot.exe")}, S(u"9.9.1"), pump::pumpProcessNames());
    // The other folder's bot is running, yet the plan does not list it: programs are chosen by
    // their path.
    ASSERT_TRUE(plan.stops.empty());
    // The id as the script saw it once, now given to a program of another folder.
    plan.stops.push_back({otherBot.pid(), (m_folder / "bot").string(), (m_folder / "bot").string()});
    // The script has to compare the program behind the id with the recorded path right before
    // stopping it. Going by the id alone would end the other folder's bot.
    ASSERT_TRUE(runScript(plan));
    EXPECT_TRUE(otherBot.running());
    EXPECT_TRUE(started("bot"));
}

TEST_F(UpdateScriptTest, EachExchangeCopyReplacesItsOwnProgramAndMonitor)
{
    for (const bool withMonitor : {true, false}) {
        SCOPED_TRACE(withMonitor);
        // The first pass leaves its start mark and the installed monitor behind. Without this the
        // second pass would find them and succeed for the wrong reason.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "update");
        SetConfValue(u"core", u"MultiBirza", u"true");
        BotExeName.set(S(u"bot_EXMO.exe"));
        MonitorExeName.set(S(u"Halvert_EXMO.exe"));
        StandInProcess bot(m_folder, "bot_EXMO", StandInProcess::Kind::Copy);
        // Holds nothing in the second pass, where no monitor runs or is unpacked and the script
        // must still end with status 0.
        std::unique_ptr<StandInProcess> monitor;
        if (withMonitor)
            monitor = std::make_unique<StandInProcess>(m_folder, "Halvert_EXMO", StandInProcess::Kind::Copy);
        StandInProcess priceRecorder(m_folder, "pump400_500_price");
        StandInProcess otherBot(m_other, "bot_BINANCE", StandInProcess::Kind::Copy);
        unpackProgram("bot");
        QStringList unpacked{S(u"bot.exe"), S(u"Velmora.exe")};
        writeFile(m_folder / "update" / "Velmora", "new velmora");
        if (withMonitor) {
            writeFile(m_folder / "update" / "Halvert", "new monitor");
            unpacked << S(u"Halvert.exe");
        }

        ASSERT_TRUE(runScript(autoupdate::currentScriptPlan(unpacked, S(u"9.9.1"), pump::pumpProcessNames())));

        EXPECT_EQ(bot.endSignal(), SIGKILL);
        if (monitor) {
            EXPECT_EQ(monitor->endSignal(), SIGKILL);
        }
        // The recorder carries no exchange in its name but belongs to this folder, so it is
        // stopped as well.
        EXPECT_EQ(priceRecorder.endSignal(), SIGKILL);
        EXPECT_TRUE(otherBot.running());
        EXPECT_TRUE(started("bot_EXMO"));
        EXPECT_EQ(readFile(m_folder / "Velmora"), "new velmora");
        // The unpacked "Halvert" arrives under the exchange's name. In the pass without a monitor
        // both sides are empty, since no such file may appear.
        EXPECT_EQ(readFile(m_folder / "Halvert_EXMO"), withMonitor ? QByteArray("new monitor") : QByteArray());
        // The unpacked name must not turn up in the program folder, because the update belongs to
        // "bot_EXMO".
        EXPECT_FALSE(std::filesystem::exists(m_folder / "bot"));
    }
    SetConfValue(u"core", u"MultiBirza", u"false");
}

TEST_F(UpdateScriptTest, TheScriptAnnouncesBothVersionsInQuotedTexts)
{
    const QString text = QString::fromUtf8(autoupdate::updateScriptText(
        autoupdate::currentScriptPlan({S(u"bot.exe")}, S(u"9.9.1"), pump::pumpProcessNames())));
    const QString current = QString::fromStdString(core::GetCurrentBotVersion());
    // The blanks centre the line in the console. The closing quote and line break are part of the
    // search, so trailing text would be noticed.
    EXPECT_TRUE(text.contains(S(u"echo '") + QString(21, u' ') + S(u"Автоматическое обновление Korvex '\n")));
    // The Latin "c" of the system's text.
    EXPECT_TRUE(text.contains(S(u"echo '") + QString(23, u' ') + QChar(u'c') + S(u" версии ") + current +
                              S(u" до версии 9.9.1'\n")));
    EXPECT_TRUE(text.contains(S(u"echo '") + QString(26, u' ') + S(u"начнется через 30 сек...'\n")));
    // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote is
    // added and the text is opened again: Kor'vex becomes Kor'\''vex.
    EXPECT_TRUE(text.contains(S(u"BotDirectory='") + qpath(m_folder).replace(S(u"'"), S(u"'\\''")) + S(u"/'\n")));
    // Only the inner quotes are handled. The surrounding pair is not added, so whoever builds a
    // line of the script has to write it.
    EXPECT_EQ(autoupdate::shellQuoted(S(u"a'b")), S(u"a'\\''b"));
}

} // namespace
