// The program killed in the middle of a run and started again on the same folder and database: the road runs in a
// child process (this executable again, in the child role), the fake exchange stays here and outlives it.

#include "ProgramRoad.h"
#include "TextLiteral.h"

#include "database/fb/Database.h"
#include "database/upkeep/Sweep.h"
#include "platform/RunProgram.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

#include <QtCore/qprocess.h>

#include <map>
#include <utility>

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;
using testsupport::FakeExchange;
using testsupport::S;

constexpr char ChildTest[] = "CrashChild.DISABLED_RoadUntilKilled";

// The road of the child: started on the parent's folder and database, one run released; the parent kills it inside
// that run. Skipped unless started as the child.
class CrashChild : public e2e::ProgramRoad
{
};

TEST_F(CrashChild, DISABLED_RoadUntilKilled)
{
    if (!takeChildRole())
        GTEST_SKIP() << "the child role of CrashRestart only";
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(oneRun());
    ADD_FAILURE() << "the run ended: nobody killed the road";
}

// gfix reports what a kill can leave behind as warnings (a pointer page still counting space a rolled-back write took);
// only an error is damage. Its summary heading names errors whatever it lists.
bool reportsAnError(const QString& validationOutput)
{
    for (const QString& line : validationOutput.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u"Summary of validation errors", Qt::CaseInsensitive) ||
            trimmed.contains(u"warning", Qt::CaseInsensitive))
            continue;
        if (trimmed.contains(u"error", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

struct CrashCase
{
    e2e::ExchangeSetup setup;
    FakeExchange::HoldPoint point;
    const char* name;
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<e2e::PairPlan> TwoPairs{{S(u"ETH/BTC"), S(u"умеренная"), false, false},
                                          {S(u"LTC/BTC"), S(u"агрессивная"), true, false}};
const e2e::ExchangeSetup Binance{ExchangeDialect::Binance,
                                 S(u"BINANCE"),
                                 TwoPairs,
                                 {{S(u"core"), S(u"Fee_BINANCE"), S(u"0")},
                                  {S(u"core"), S(u"Fee_BINANCE_Taker"), S(u"0.075")},
                                  {S(u"core"), S(u"Fee_BINANCE_Maker"), S(u"0.075")}}};
const e2e::ExchangeSetup Kuna{ExchangeDialect::Kuna, S(u"KUNA"), TwoPairs, {}};

const CrashCase Crashes[] = {
    {Binance, FakeExchange::HoldPoint::PlacementAnswer, "BINANCE_WhilePlacementAnswerHeld"},
    {Binance, FakeExchange::HoldPoint::RequestAfterPlacement, "BINANCE_AtFirstRequestAfterPlacement"},
    {Kuna, FakeExchange::HoldPoint::PlacementAnswer, "KUNA_WhilePlacementAnswerHeld"},
    {Kuna, FakeExchange::HoldPoint::RequestAfterPlacement, "KUNA_AtFirstRequestAfterPlacement"},
};

class CrashRestart : public e2e::ProgramRoad, public ::testing::WithParamInterface<CrashCase>
{
protected:
    QString databaseFile() const { return folder() + S(u"TRADEBD.FDB"); }

    // Rows on a connection of the check's own, closed again: the restart's start-up wants the file to itself.
    QStringList rowsOnce(const QString& sql)
    {
        return testsupport::queryRowsOfFile(databaseFile(), sql, QStringLiteral("CrashCheck"));
    }
};

TEST_P(CrashRestart, KilledInARunThenOneRunOnTheSameDatabase)
{
    setUp(GetParam().setup);
    fake().holdAt(GetParam().point);

    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startChildRoad(child, ChildTest));
    const bool reached = e2e::waitWithEvents(
        [&] { return fake().holding() || child.state() == QProcess::NotRunning; }, 120s);
    const auto childOutput = [&] { return child.readAll().toStdString(); };
    ASSERT_TRUE(reached && fake().holding()) << "the child's road did not reach the hold point:\n" << childOutput();

    // SIGKILL: nothing of the program gets to run after this.
    child.kill();
    // A killed process still finishes a disk write it is inside; on a loaded machine that took over 30 s once.
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const std::vector<testsupport::FakeOrder> heldAtKill = placedOrders();
    fake().releaseHold();
    ASSERT_FALSE(heldAtKill.empty()) << "the placement was accepted before the kill";

    // The file no process holds: validation finds no error and it opens.
    const platform::ProgramResult validation = maintenance::runFirebirdTool(
        u"gfix", {S(u"-v"), S(u"-full"), databaseFile()}, std::chrono::minutes(2), true);
    ASSERT_TRUE(validation.started) << validation.output;
    EXPECT_EQ(validation.exitCode, std::optional<int>(0)) << validation.output;
    EXPECT_FALSE(reportsAnError(QString::fromStdString(validation.output))) << validation.output;
    ASSERT_TRUE(maintenance::databaseOpens(databaseFile()));
    // Rows the set-up and the killed run committed: the pairs, the run's prices of the first pair and the journal row
    // of the order it sent.
    EXPECT_EQ(rowsOnce(S(u"select VALPAIR from VALUTNAYAPARA order by VALPAIR")),
              (QStringList{S(u"ETH/BTC"), S(u"LTC/BTC")}));
    EXPECT_EQ(rowsOnce(S(u"select VALUTNAYAPARA from ORDERCREATE_HISTORY")), QStringList{S(u"ETH/BTC")})
        << "the journal row of the order sent before the kill";
    EXPECT_NE(rowsOnce(S(u"select count(*) from PRICEHISTORY where VALUTNAYAPARA = 'ETH/BTC'")),
              QStringList{S(u"0")});
    // The order the exchange took is in the books already or still in the order journal, never in neither.
    for (const testsupport::FakeOrder& order : heldAtKill)
        EXPECT_EQ(rowsOnce(S(u"select (select count(*) from ORDERCREATE_JOURNAL where VALUTNAYAPARA = '%1') + "
                             u"(select count(*) from ORDERBUY where ORDERID = '%2') from RDB$DATABASE")
                               .arg(QString::fromStdString(order.pair), QString::fromStdString(order.id))),
                  QStringList{S(u"1")})
            << "order " << order.id << " of " << order.pair;

    // The road again on the same folder and database, for one run. The killed run cleared autorun as every run does
    // when it begins; Start comes through it again, as a user's autorun entry would press it.
    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(oneRun());

    // The order held at the kill is booked once, whether its answer was lost or its booking done, and its pair and
    // side got no second order, at whatever price.
    std::map<std::pair<std::string, std::string>, int> heldPerSide;
    for (const testsupport::FakeOrder& order : heldAtKill) {
        ++heldPerSide[{order.pair, order.side}];
        EXPECT_EQ(scalar(S(u"select count(*) from ORDERBUY where ORDERID = '%1'").arg(QString::fromStdString(order.id))),
                  S(u"1"))
            << "the ORDERBUY row of order " << order.id << " of " << order.pair;
    }
    std::map<std::pair<std::string, std::string>, int> placedPerSide;
    for (const testsupport::FakeOrder& order : placedOrders())
        if (heldPerSide.count({order.pair, order.side}))
            ++placedPerSide[{order.pair, order.side}];
    for (const auto& [side, count] : heldPerSide)
        EXPECT_EQ(placedPerSide[side], count) << "the restart placed again " << side.first << ' ' << side.second;
    EXPECT_EQ(scalar(S(u"select count(*) from ORDERCREATE_JOURNAL")), S(u"0")) << "every request settled";

    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(fake().signaturesMatched());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, CrashRestart, ::testing::ValuesIn(Crashes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
