/*
 * Checks finding and killing processes by name, using child processes started under names made for
 * each test. GetTask and KillTask ignore case, while GetPID compares case and returns the text
 * null when nothing matches. Each child belongs to a local object in its test, and the temporary
 * folder is declared before it so that the folder outlives it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "StandInProcess.h"
#include "TempDir.h"
#include "core/Core.h"
#include "core/Processes.h"


namespace {

using NamedChild = testsupport::StandInProcess;


// The process id separates parallel test runs and the counter separates calls within one run, so
// KillTask cannot hit a process of another test.
std::string uniqueName(const char* tag)
{
    static int counter = 0;
    return std::string("kvx") + tag + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

std::string upper(std::string text)
{
    // The unsigned char parameter matters because toupper is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

TEST(Processes, FindsAChildByItsNameWithEachExportsCaseRule)
{
    testsupport::TempDir dir;
    // The child is started from a copied executable and through a symlink, and must be found under
    // the given name both ways.
    for (const auto kind : {NamedChild::Kind::Copy, NamedChild::Kind::Symlink}) {
        const std::string name = uniqueName(kind == NamedChild::Kind::Copy ? "copy" : "link");
        SCOPED_TRACE(name);
        NamedChild child(dir.path(), name, kind);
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
    NamedChild first(dir.path(), name);
    NamedChild second(dir.path(), name);
    ASSERT_GT(first.pid(), 0);
    ASSERT_GT(second.pid(), 0);

    EXPECT_NE(core::KillTask(upper(name) + ".exe"), 0);
    // SIGKILL cannot be caught or ignored, so a process ended this way gets no chance to clean up.
    // Both children are checked because stopping at the first match would leave the second
    // running.
    EXPECT_EQ(first.endSignal(), SIGKILL);
    EXPECT_EQ(second.endSignal(), SIGKILL);
    EXPECT_FALSE(core::GetTask(name));
    EXPECT_EQ(core::GetPID(name), "null");
}

TEST(Processes, NameNoProcessBears)
{
    const std::string name = uniqueName("none");
    testsupport::TempDir dir;
    NamedChild bystander(dir.path(), uniqueName("bystander"));

    EXPECT_FALSE(core::GetTask(name + ".exe"));
    EXPECT_EQ(core::GetPID(name), "null");
    EXPECT_EQ(core::KillTask(name + ".exe"), 0);
    EXPECT_FALSE(core::GetTask(""));
    // An empty name must match nothing; treated as a wildcard, it would end unrelated processes.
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
    // The expected name is that of the test program itself, so renaming the test binary breaks
    // this check.
    EXPECT_EQ(std::filesystem::path(self->exePath).filename(), "test_core");
}
