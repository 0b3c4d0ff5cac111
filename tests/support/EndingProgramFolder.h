#pragma once
// For tests of the program's end in a "threadsafe" death test: a temp program folder shared by the test and its
// death test's process (passed on through the environment), BotPath and the program folder pointed at it, no
// monitor name, and the clock frozen so that both processes write the same day log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>

#include "TempDir.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"

namespace testsupport {

// A "threadsafe" death test runs the test again in a fresh process up to the statement: that process must not
// start stand-ins or make a folder of its own.
inline bool inDeathTestChild()
{
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

class EndingProgramTest : public ::testing::Test
{
protected:
    static constexpr core::DateTime Today{2026, 3, 15, 12, 0, 0, 0};

    EndingProgramTest()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (inDeathTestChild()) {
            const char* folder = std::getenv(FolderVariable);
            m_folder = folder ? folder : "";
        } else {
            m_dir.emplace();
            m_folder = m_dir->path();
            ::setenv(FolderVariable, m_folder.c_str(), 1);
        }
        m_oldBotPath = BotPath.get();
        services::setProgramFolderOverride(folder());
        BotPath.set(folder());
        MonitorExeName.set(QString());
        core::clock::setLocalForTest(Today);
    }

    ~EndingProgramTest() override
    {
        core::clock::resetForTest();
        MonitorExeName.set(QString());
        BotPath.set(m_oldBotPath);
        services::clearProgramFolderOverride();
        ::unsetenv(FolderVariable);
    }

    QString folder() const { return QFile::decodeName(QByteArray::fromStdString(m_folder.string())) + u'/'; }

    std::optional<TempDir> m_dir;
    std::filesystem::path m_folder;
    QString m_oldBotPath;

private:
    static constexpr const char* FolderVariable = "KORVEX_ENDING_TEST_FOLDER";
};

} // namespace testsupport
