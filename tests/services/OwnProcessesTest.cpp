#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>

#include "StandInProcess.h"
#include "TempDir.h"
#include "services/Globals.h"
#include "services/OwnProcesses.h"

namespace {

using StandIn = testsupport::StandInProcess;

// BotPath pointed at "program" in a temp folder of the test's own for the test's length; other installations lie
// beside it.
class OwnProcesses : public ::testing::Test
{
protected:
    OwnProcesses() : m_oldBotPath(BotPath.get())
    {
        std::filesystem::create_directories(program());
        BotPath.set(QFile::decodeName(QByteArray::fromStdString(program().string())) + u'/');
    }
    ~OwnProcesses() override { BotPath.set(m_oldBotPath); }

    std::filesystem::path root() const { return m_dir.path(); }
    std::filesystem::path program() const { return m_dir.path() / "program"; }

    // A name no other process on the machine carries.
    const std::string m_name = "kvxown" + std::to_string(::getpid());
    const QString m_exeName = QString::fromStdString(m_name) + QStringLiteral(".exe");
    testsupport::TempDir m_dir;
    QString m_oldBotPath;
};

} // namespace

// A process is this folder's when its executable, or the argv[0] it was started by, lies in the folder or below it;
// the same name anywhere else is another installation's. Each case is found and killed, or neither.
TEST_F(OwnProcesses, FindsAndKillsOnlyTheProcessesOfThisFolder)
{
    struct Case
    {
        const char* name;
        std::filesystem::path folder;
        StandIn::Kind kind;
        std::filesystem::path startedFrom;
        bool ours;
    };
    const Case cases[] = {
        {"a copy in the folder", program(), StandIn::Kind::Copy, {}, true},
        {"a link in the folder", program(), StandIn::Kind::Symlink, {}, true},
        {"a link below the folder", program() / "python", StandIn::Kind::Symlink, {}, true},
        {"started as ./X from the folder", program(), StandIn::Kind::Symlink, program(), true},
        {"started by a relative path from elsewhere", program(), StandIn::Kind::Symlink, root() / "elsewhere", true},
        {"a copy in another folder", root() / "other", StandIn::Kind::Copy, {}, false},
        {"a link in another folder's python folder", root() / "other" / "python", StandIn::Kind::Symlink, {}, false},
        {"a folder whose name begins like this one's", root() / "program2", StandIn::Kind::Copy, {}, false},
        {"started as ./X from another folder", root() / "other", StandIn::Kind::Symlink, root() / "other", false},
        {"from the folder by a path into another folder", root() / "program2", StandIn::Kind::Symlink, program(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(root() / "elsewhere");
        std::optional<StandIn> process(std::in_place, c.folder, m_name, c.kind, c.startedFrom);
        ASSERT_GT(process->pid(), 0);
        EXPECT_EQ(services::ownProcessRunning(m_exeName), c.ours);
        EXPECT_TRUE(services::killOwnProcesses({m_exeName}));
        EXPECT_EQ(process->running(), !c.ours);
        EXPECT_FALSE(services::ownProcessRunning(m_exeName));
        process.reset();
        std::filesystem::remove(c.folder / m_name);
    }
}

// A copy of the program placed inside this folder (its own "bot" and "TRADEBD.FDB") minds its own processes: the
// outer copy neither sees nor kills them, while its own recorders beside the inner folder are still its own.
TEST_F(OwnProcesses, AProgramFolderInsideThisOneKeepsItsProcesses)
{
    const auto mark = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        for (const char* name : {"bot", "TRADEBD.FDB"})
            std::ofstream(folder / name).put('x');
    };
    mark(program());
    const std::filesystem::path inner = program() / "test";
    mark(inner);
    StandIn innerCopy(inner, m_name, StandIn::Kind::Copy);
    StandIn innerRecorder(inner / "python", m_name + "r");
    StandIn innerStartedHere(inner / "python", m_name + "s", StandIn::Kind::Symlink, inner);
    const QString recorder = m_exeName.chopped(4) + QStringLiteral("r.exe");
    const QString startedHere = m_exeName.chopped(4) + QStringLiteral("s.exe");
    for (const StandIn* process : {&innerCopy, &innerRecorder, &innerStartedHere})
        ASSERT_GT(process->pid(), 0);

    for (const QString& name : {m_exeName, recorder, startedHere}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(services::ownProcessRunning(name));
        EXPECT_TRUE(services::ownProcessRunning(name, QFile::decodeName(QByteArray::fromStdString(inner.string()))));
    }
    EXPECT_TRUE(services::killOwnProcesses({m_exeName, recorder, startedHere}));
    EXPECT_TRUE(innerCopy.running());
    EXPECT_TRUE(innerRecorder.running());
    EXPECT_TRUE(innerStartedHere.running());

    // The outer folder's own recorder, in a folder without marks, is still killed.
    StandIn outerRecorder(program() / "python", m_name + "r");
    ASSERT_GT(outerRecorder.pid(), 0);
    EXPECT_TRUE(services::ownProcessRunning(recorder));
    EXPECT_TRUE(services::killOwnProcesses({recorder}));
    EXPECT_FALSE(outerRecorder.running());
    EXPECT_TRUE(innerRecorder.running());
}

// A remembered process id counts only while it still runs as that program of this folder: an id of another
// folder's process, or one that has ended, is never taken for ours.
TEST_F(OwnProcesses, ARememberedIdCountsOnlyWhileItRunsFromThisFolder)
{
    StandIn elsewhere(root() / "other", m_name, StandIn::Kind::Copy);
    ASSERT_GT(elsewhere.pid(), 0);
    services::rememberOwnProcess(m_exeName, elsewhere.pid());
    EXPECT_FALSE(services::ownProcessRunning(m_exeName));

    std::optional<StandIn> ours(std::in_place, program() / "python", m_name);
    ASSERT_GT(ours->pid(), 0);
    services::rememberOwnProcess(m_exeName, ours->pid());
    EXPECT_TRUE(services::ownProcessRunning(m_exeName));
    ours.reset(); // killed and reaped
    EXPECT_FALSE(services::ownProcessRunning(m_exeName));

    EXPECT_TRUE(services::killOwnProcesses({m_exeName, QString()}));
    EXPECT_TRUE(elsewhere.running());
}
