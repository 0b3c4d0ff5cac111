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

using namespace std::chrono_literals;

#include <QtCore/qcoreapplication.h>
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
#include "services/TermSignal.h"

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

namespace {

constexpr int SignalStatus = 143;

// The signal's end as the program takes it, hanging in the pump's stop. No event loop runs: the watch thread takes
// the signal.
[[noreturn]] void endHangingInThePumpStop()
{
    int argc = 1;
    char name[] = "test_engine";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    setPumpProcessesStop(
        [] {
            for (;;)
                std::this_thread::sleep_for(1h);
        },
        pump::pumpProcessNames());
    services::setHardBound(1500ms);
    QObject context;
    services::catchTermSignal(&context, [] {}, SignalStatus);
    ::kill(::getpid(), SIGTERM);
    for (;;)
        std::this_thread::sleep_for(1h);
}

} // namespace

// An end that hangs (here in the pump's stop) is cut by the hard bound, which still ends the folder's recorders,
// monitor and exchange-switch tool, by pid, before the process goes with the signal's status.
TEST_F(HardStop, TheHardBoundEndsTheFoldersProcessesWhenTheEndHangs)
{
    MonitorExeName.set(QStringLiteral("Halvert_BINANCE.exe"));
    std::optional<StandIn> monitor, switchTool, recorder, otherRecorder;
    const std::filesystem::path other = m_folder.string() + "-other";
    if (!inDeathTestChild()) {
        const std::filesystem::path bin = m_folder / "bin";
        monitor.emplace(bin, "Halvert_BINANCE");
        switchTool.emplace(bin, "Ostrelle");
        recorder.emplace(bin, "pump200_300_now");
        otherRecorder.emplace(other / "python", "pump200_300_now");
        for (const auto* standIn : {&monitor, &switchTool, &recorder, &otherRecorder})
            ASSERT_GT((*standIn)->pid(), 0);
    }

    EXPECT_EXIT(endHangingInThePumpStop(), ::testing::ExitedWithCode(SignalStatus), "");

    EXPECT_EQ(recorder->endSignal(), SIGKILL);
    EXPECT_EQ(monitor->endSignal(), SIGKILL);
    EXPECT_EQ(switchTool->endSignal(), SIGKILL);
    EXPECT_TRUE(otherRecorder->running());
    otherRecorder.reset();
    std::filesystem::remove_all(other);
}
