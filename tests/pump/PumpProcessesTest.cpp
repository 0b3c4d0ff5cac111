#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/qfile.h>
#include <QtCore/qstring.h>

#include "StandInProcess.h"
#include "TempDir.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"

namespace {

using StandIn = testsupport::StandInProcess;

// BotPath pointed at a program folder of the test's own for the test's length.
class PumpProcesses : public ::testing::Test
{
protected:
    PumpProcesses() : m_oldBotPath(BotPath.get())
    {
        BotPath.set(QFile::decodeName(QByteArray::fromStdString(program().string())) + u'/');
    }
    ~PumpProcesses() override { BotPath.set(m_oldBotPath); }

    std::filesystem::path program() const { return m_dir.path() / "program"; }
    std::filesystem::path otherProgram() const { return m_dir.path() / "program2"; }

    testsupport::TempDir m_dir;
    QString m_oldBotPath;
};

} // namespace

// The recorders run as links named after them in the folder's "python" folder. Stop ends those of this folder only:
// another installation's recorders of the same names (beside it, or a copy placed inside it with its own program
// and database), and names that only resemble a recorder's, keep running.
TEST_F(PumpProcesses, KillsThisFoldersRecordersOfTheFiveBandsAndNothingElse)
{
    const std::filesystem::path inner = program() / "test";
    std::filesystem::create_directories(inner);
    for (const char* mark : {"bot", "TRADEBD.FDB"})
        std::ofstream(inner / mark).put('x');
    std::vector<std::unique_ptr<StandIn>> recorders;
    std::vector<std::unique_ptr<StandIn>> bystanders;
    for (const char* band : {"0_100", "100_200", "200_300", "300_400", "400_500"}) {
        for (const char* kind : {"", "_now", "_price"}) {
            const std::string name = std::string("pump") + band + kind;
            recorders.push_back(std::make_unique<StandIn>(program() / "python", name));
            bystanders.push_back(std::make_unique<StandIn>(otherProgram() / "python", name));
            bystanders.push_back(std::make_unique<StandIn>(inner / "python", name));
        }
    }
    for (const char* name : {"pump500_600", "pump0_100_pricex", "pump0_100_later", "xpump0_100"})
        bystanders.push_back(std::make_unique<StandIn>(program() / "python", name));
    for (const auto& standIn : recorders)
        ASSERT_GT(standIn->pid(), 0);
    for (const auto& standIn : bystanders)
        ASSERT_GT(standIn->pid(), 0);

    KillPumpProcesses();

    for (const auto& recorder : recorders)
        EXPECT_EQ(recorder->endSignal(), SIGKILL) << recorder->path();
    for (const auto& bystander : bystanders)
        EXPECT_TRUE(bystander->running()) << bystander->path();
}
