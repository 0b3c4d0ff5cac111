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

#include "EndingProgramFolder.h"
#include "StandInProcess.h"
#include "TempDir.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/ProgramFolder.h"

namespace {

using StandIn = testsupport::StandInProcess;
using testsupport::inDeathTestChild;

class HardStop : public testsupport::EndingProgramTest
{
protected:
    // The first line of today's main log (newest first), empty when there is no file.
    std::string newestLogLine() const
    {
        std::ifstream in(m_folder / "log" / (core::formatDateDigits(Today) + ".html"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.substr(0, bytes.find("\r\n"));
    }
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

TEST_F(HardStop, StopsThisFoldersMonitorSwitchToolAndRecordersOnly)
{
    MonitorExeName.set(QStringLiteral("Halvert_BINANCE.exe"));
    // The program installs the pump's stop at start-up.
    setPumpProcessesStop(KillPumpProcesses);
    std::optional<StandIn> exchangeMonitor, plainMonitor, switchTool, recorder;
    // The same programs of another installation, whose folder name begins like this one's.
    std::optional<StandIn> otherMonitor, otherSwitchTool, otherRecorder;
    const std::filesystem::path other = m_folder.string() + "-other";
    if (!inDeathTestChild()) {
        const std::filesystem::path bin = m_folder / "bin";
        exchangeMonitor.emplace(bin, "Halvert_BINANCE");
        plainMonitor.emplace(bin, "Halvert");
        switchTool.emplace(bin, "Ostrelle");
        recorder.emplace(bin, "pump200_300_now");
        otherMonitor.emplace(other, "Halvert_BINANCE", StandIn::Kind::Copy);
        otherSwitchTool.emplace(other, "Ostrelle", StandIn::Kind::Copy);
        otherRecorder.emplace(other / "python", "pump200_300_now");
        for (const auto* standIn :
             {&exchangeMonitor, &plainMonitor, &switchTool, &recorder, &otherMonitor, &otherSwitchTool, &otherRecorder})
            ASSERT_GT((*standIn)->pid(), 0);
    }

    EXPECT_EXIT(TerminateBot(0), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(exchangeMonitor->endSignal(), SIGKILL);
    EXPECT_EQ(switchTool->endSignal(), SIGKILL);
    EXPECT_EQ(recorder->endSignal(), SIGKILL);
    // The monitor of a copy running for another exchange setting is not ours to stop, nor another folder's programs.
    EXPECT_TRUE(plainMonitor->running());
    for (auto* standIn : {&otherMonitor, &otherSwitchTool, &otherRecorder})
        EXPECT_TRUE((*standIn)->running()) << (*standIn)->path();
    otherMonitor.reset();
    otherSwitchTool.reset();
    otherRecorder.reset();
    std::filesystem::remove_all(other);
    EXPECT_NE(newestLogLine().find("<hr>"), std::string::npos) << newestLogLine();
}
