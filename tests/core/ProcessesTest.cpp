#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TempDir.h"
#include "core/Core.h"
#include "core/Processes.h"

extern char** environ;

namespace {

// A harmless long-running child ("sleep") started under a name of its own, either as a copy of the program
// (its executable carries the name) or through a symlink (only argv[0] carries it, as with the pump recorders).
class NamedChild
{
public:
    enum class Kind { Copy, Symlink };

    NamedChild(const testsupport::TempDir& dir, const std::string& name, Kind kind) : m_path(dir.file(name))
    {
        const std::filesystem::path sleepPath = std::filesystem::canonical("/bin/sleep");
        if (!std::filesystem::exists(m_path)) {
            if (kind == Kind::Copy)
                std::filesystem::copy_file(sleepPath, m_path);
            else
                std::filesystem::create_symlink(sleepPath, m_path);
        }
        std::string arg0 = m_path;
        std::string arg1 = "60";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        // glibc's posix_spawn returns once the child has executed the program, so /proc shows it at once.
        if (::posix_spawn(&m_pid, m_path.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = 0;
    }

    ~NamedChild()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    const std::string& path() const { return m_path; }

    // Signal that ended the child, 0 when it exited normally.
    int waitForEnd()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    std::string m_path;
    pid_t m_pid = 0;
    bool m_reaped = false;
};

std::string uniqueName(const char* tag)
{
    static int counter = 0;
    return std::string("kvx") + tag + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

TEST(Processes, FindsAChildByItsNameWithEachExportsCaseRule)
{
    testsupport::TempDir dir;
    for (const auto kind : {NamedChild::Kind::Copy, NamedChild::Kind::Symlink}) {
        const std::string name = uniqueName(kind == NamedChild::Kind::Copy ? "copy" : "link");
        SCOPED_TRACE(name);
        NamedChild child(dir, name, kind);
        ASSERT_GT(child.pid(), 0);

        // GetTask and KillTask ignore case and accept the system's ".exe" form.
        EXPECT_TRUE(core::GetTask(name));
        EXPECT_TRUE(core::GetTask(name + ".exe"));
        EXPECT_TRUE(core::GetTask(upper(name) + ".EXE"));
        // GetPID compares the file name as it is.
        EXPECT_EQ(core::GetPID(name), std::to_string(child.pid()));
        EXPECT_EQ(core::GetPID(name + ".exe"), std::to_string(child.pid()));
        EXPECT_EQ(core::GetPID(upper(name) + ".EXE"), "null");
        // A whole path counts for GetTask only.
        EXPECT_TRUE(core::GetTask(child.path()));
        EXPECT_EQ(core::GetPID(child.path()), "null");
    }
}

TEST(Processes, KillTaskEndsEveryProcessOfTheName)
{
    testsupport::TempDir dir;
    const std::string name = uniqueName("kill");
    NamedChild first(dir, name, NamedChild::Kind::Symlink);
    NamedChild second(dir, name, NamedChild::Kind::Symlink);
    ASSERT_GT(first.pid(), 0);
    ASSERT_GT(second.pid(), 0);

    EXPECT_NE(core::KillTask(upper(name) + ".exe"), 0);
    EXPECT_EQ(first.waitForEnd(), SIGKILL);
    EXPECT_EQ(second.waitForEnd(), SIGKILL);
    EXPECT_FALSE(core::GetTask(name));
    EXPECT_EQ(core::GetPID(name), "null");
}

TEST(Processes, NameNoProcessBears)
{
    const std::string name = uniqueName("none");
    testsupport::TempDir dir;
    NamedChild bystander(dir, uniqueName("bystander"), NamedChild::Kind::Symlink);

    EXPECT_FALSE(core::GetTask(name + ".exe"));
    EXPECT_EQ(core::GetPID(name), "null");
    EXPECT_EQ(core::KillTask(name + ".exe"), 0);
    EXPECT_FALSE(core::GetTask(""));
    EXPECT_EQ(core::KillTask(""), 0);
    // Nothing else was touched.
    EXPECT_EQ(::kill(bystander.pid(), 0), 0);
}

TEST(Processes, SnapshotSeesTheCallingProcess)
{
    const auto snapshot = core::processSnapshot();
    const auto self = std::find_if(snapshot.begin(), snapshot.end(),
                                   [](const core::ProcessEntry& entry) { return entry.pid == ::getpid(); });
    ASSERT_NE(self, snapshot.end());
    EXPECT_EQ(std::filesystem::path(self->exePath).filename(), "test_core");
}
