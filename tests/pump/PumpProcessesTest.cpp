#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/qstring.h>

#include "StandInProcess.h"
#include "TempDir.h"
#include "pump/PumpProcesses.h"
#include "services/HardStop.h"

namespace {

using StandIn = testsupport::StandInProcess;

} // namespace

TEST(PumpProcesses, KillsEveryRecorderOfTheFiveBandsAndNothingElse)
{
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<StandIn>> recorders;
    for (const char* band : {"0_100", "100_200", "200_300", "300_400", "400_500"}) {
        for (const char* kind : {"", "_now", "_price"}) {
            recorders.push_back(std::make_unique<StandIn>(dir.path(), std::string("pump") + band + kind));
            ASSERT_GT(recorders.back()->pid(), 0);
        }
    }
    // Names that only resemble a recorder's.
    std::vector<std::unique_ptr<StandIn>> bystanders;
    const std::vector<std::string> names = {"pump500_600", "pump0_100_pricex", "pump0_100_later", "xpump0_100",
                                            "kvxpump" + std::to_string(::getpid())};
    for (const std::string& name : names) {
        bystanders.push_back(std::make_unique<StandIn>(dir.path(), name));
        ASSERT_GT(bystanders.back()->pid(), 0);
    }

    KillPumpProcesses();

    for (std::size_t i = 0; i < recorders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorders[i]->endSignal(), SIGKILL);
    }
    for (std::size_t i = 0; i < bystanders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(bystanders[i]->running());
    }
}

TEST(PumpProcesses, KillByNameEndsEveryProcessOfTheNameAndReportsNoneLeft)
{
    testsupport::TempDir dir;
    const std::string name = "kvxkill" + std::to_string(::getpid());
    StandIn first(dir.path(), name);
    testsupport::TempDir otherDir;
    StandIn second(otherDir.path(), name);
    StandIn bystander(dir.path(), name + "_other");
    ASSERT_GT(first.pid(), 0);
    ASSERT_GT(second.pid(), 0);

    // The system's "X.exe" form, any case.
    EXPECT_TRUE(killProcessesByName(QString::fromStdString(name).toUpper() + QStringLiteral(".exe")));
    EXPECT_EQ(first.endSignal(), SIGKILL);
    EXPECT_EQ(second.endSignal(), SIGKILL);
    EXPECT_TRUE(bystander.running());

    // Nothing of the name left, or no name at all: nothing to do.
    EXPECT_TRUE(killProcessesByName(QString::fromStdString(name) + QStringLiteral(".exe")));
    EXPECT_TRUE(killProcessesByName(QString()));
    EXPECT_TRUE(bystander.running());
}
