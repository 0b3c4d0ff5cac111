#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>

#include "StandInProcess.h"
#include "TempDir.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/ProgramFolder.h"

namespace {

// A "threadsafe" death test runs the test again in a fresh process up to the statement: that process must not
// start stand-ins or make a folder of its own.
bool inDeathTestChild()
{
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

using StandIn = testsupport::StandInProcess;

constexpr const char* FolderVariable = "KORVEX_HARDSTOP_TEST_FOLDER";
const core::DateTime Today{2026, 3, 15, 12, 0, 0, 0};

// A temp program folder shared by the test and its death test's process (passed on through the environment),
// with the clock frozen so that both write the same day log.
class HardStop : public ::testing::Test
{
protected:
    HardStop()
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

    ~HardStop() override
    {
        core::clock::resetForTest();
        MonitorExeName.set(QString());
        BotPath.set(m_oldBotPath);
        services::clearProgramFolderOverride();
        ::unsetenv(FolderVariable);
    }

    QString folder() const { return QFile::decodeName(QByteArray::fromStdString(m_folder.string())) + u'/'; }

    // The first line of today's main log (newest first), empty when there is no file.
    std::string newestLogLine() const
    {
        std::ifstream in(m_folder / "log" / (core::formatDateDigits(Today) + ".html"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.substr(0, bytes.find("\r\n"));
    }

    std::optional<testsupport::TempDir> m_dir;
    std::filesystem::path m_folder;
    QString m_oldBotPath;
};

class HardStopStatus : public HardStop, public ::testing::WithParamInterface<int>
{
};

} // namespace

// The user's Exit passes 0; a fatal path passes its own status, which must reach the system unchanged.
TEST_P(HardStopStatus, EndsWithTheCallersStatusAfterTheRuleLine)
{
    const int status = GetParam();
    EXPECT_EXIT(TerminateBot(status), ::testing::ExitedWithCode(status), "");
    EXPECT_NE(newestLogLine().find("<hr>"), std::string::npos) << newestLogLine();
}

INSTANTIATE_TEST_SUITE_P(Exit, HardStopStatus, ::testing::Values(0, 3));

// Other threads still run when a worker ends the program: exit handlers and static destructors must not run.
TEST_F(HardStop, EndsFromAnyThreadWithoutRunningExitHandlers)
{
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(99); });
            std::thread([] { TerminateBot(5); }).join();
        },
        ::testing::ExitedWithCode(5), "");
}

TEST_F(HardStop, StopsTheExchangesMonitorTheSwitchToolAndTheRecordersOnly)
{
    MonitorExeName.set(QStringLiteral("Halvert_BINANCE.exe"));
    // The program installs the pump's stop at start-up.
    setPumpProcessesStop(KillPumpProcesses);
    std::optional<StandIn> exchangeMonitor, plainMonitor, switchTool, recorder;
    if (!inDeathTestChild()) {
        const std::filesystem::path bin = m_folder / "bin";
        exchangeMonitor.emplace(bin, "Halvert_BINANCE");
        plainMonitor.emplace(bin, "Halvert");
        switchTool.emplace(bin, "Ostrelle");
        recorder.emplace(bin, "pump200_300_now");
        for (const auto* standIn : {&exchangeMonitor, &plainMonitor, &switchTool, &recorder})
            ASSERT_GT((*standIn)->pid(), 0);
    }

    EXPECT_EXIT(TerminateBot(0), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(exchangeMonitor->endSignal(), SIGKILL);
    EXPECT_EQ(switchTool->endSignal(), SIGKILL);
    EXPECT_EQ(recorder->endSignal(), SIGKILL);
    // The monitor of a copy running for another exchange setting is not ours to stop.
    EXPECT_TRUE(plainMonitor->running());
    EXPECT_NE(newestLogLine().find("<hr>"), std::string::npos) << newestLogLine();
}
