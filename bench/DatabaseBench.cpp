// Cost of accessor calls through the frame on a VALUTNAYAPARA of 500 rows (a commit after each read), read as
// medians:
// - BM_TextAccessor: one call with the query's prepared statement kept, with and without an index on
//   (VALPAIR, BIRZA);
// - BM_TextAccessorPreparedEachCall: the same call with the statements dropped before each call, as every call
//   paid before they were kept;
// - BM_TradingStep: one trading step's worth of reads on one pair, 40 accessors of different columns.

#include "TempDatabase.h"
#include "TempDir.h"
#include "database/Accessor.h"
#include "database/Schema.h"
#include "database/fb/Environment.h"
#include "services/DataModule.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Rows = 500;

constexpr accessor::Definition ProcentSell{.name = u"GetProcentSell",
                                           .select = u"select PROCENTSELL from VALUTNAYAPARA",
                                           .where = u"where VALPAIR=:valpair AND BIRZA=:birza"};

// A program folder with TRADEBD.FDB holding 500 pairs, and a data module connected to it.
class Fixture
{
public:
    explicit Fixture(bool index)
    {
        const QString folder = QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
        services::setProgramFolderOverride(folder);
        // An empty database, so that only the index the case asks for exists.
        m_database = std::make_unique<testsupport::TempDatabase>(folder, testsupport::TempDatabase::Layout::Empty);
        m_database->createTables({u"VALUTNAYAPARA"});
        if (index)
            m_database->execute(QStringLiteral("CREATE INDEX VALUTNAYAPARA_KEY ON VALUTNAYAPARA (VALPAIR, BIRZA)"));
        m_database->execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                           "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) VALUES ('C' || :I "
                                           "|| '/USD', 'EXMO', '0.' || :I); "
                                           "I = I + 1; END END")
                                .arg(Rows));
        m_dm = std::make_unique<TDM>();
        m_database->configure(m_dm->DBASELOCAL_BD);
        m_dm->InitDMTransactions();
        m_dm->DBASELOCAL_BD.connect();
        setDataModule(m_dm.get());
    }

    TDM& dm() { return *m_dm; }

    ~Fixture()
    {
        setDataModule(nullptr);
        m_dm.reset();
        m_database.reset();
        services::clearProgramFolderOverride();
    }

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::TempDatabase> m_database;
    std::unique_ptr<TDM> m_dm;
};

void BM_TextAccessor(benchmark::State& state)
{
    Fixture fixture(state.range(0) != 0);
    const QString pair = QStringLiteral("C250/USD");
    const QString birza = QStringLiteral("EXMO");
    for (auto _ : state) {
        QString value = accessor::readText(ProcentSell, {{u"valpair", pair}, {u"birza", birza}}, u"0.65");
        benchmark::DoNotOptimize(value);
    }
    if (accessor::readText(ProcentSell, {{u"valpair", pair}, {u"birza", birza}}, u"0.65") != QStringLiteral("0.250"))
        state.SkipWithError("wrong value read");
}
BENCHMARK(BM_TextAccessor)
    ->ArgName("index")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TextAccessorPreparedEachCall(benchmark::State& state)
{
    Fixture fixture(true);
    const QString pair = QStringLiteral("C250/USD");
    const QString birza = QStringLiteral("EXMO");
    for (auto _ : state) {
        state.PauseTiming();
        fixture.dm().DBASELOCAL_BD.releaseStatements();
        state.ResumeTiming();
        QString value = accessor::readText(ProcentSell, {{u"valpair", pair}, {u"birza", birza}}, u"0.65");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TextAccessorPreparedEachCall)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 40 readers of different settings columns of one pair, as a trading step reads them.
class StepReaders
{
public:
    StepReaders()
    {
        const QStringList columns = schema::tableColumnNames(u"VALUTNAYAPARA");
        for (const QString& column : columns) {
            if (column == u"VALPAIR" || column == u"BIRZA" || column.endsWith(u"TIME"))
                continue;
            m_selects.append(QStringLiteral("select ") + column + QStringLiteral(" from VALUTNAYAPARA"));
            if (m_selects.size() == Count)
                break;
        }
        for (const QString& select : m_selects)
            m_definitions.push_back({.name = u"StepReader", .select = select, .where = ProcentSell.where});
    }
    static constexpr qsizetype Count = 40;
    const std::vector<accessor::Definition>& definitions() const { return m_definitions; }

private:
    QStringList m_selects;
    std::vector<accessor::Definition> m_definitions;
};

void BM_TradingStep(benchmark::State& state)
{
    Fixture fixture(true);
    const StepReaders readers;
    if (readers.definitions().size() != StepReaders::Count)
        state.SkipWithError("fewer columns than readers");
    const QString pair = QStringLiteral("C250/USD");
    const QString birza = QStringLiteral("EXMO");
    for (auto _ : state) {
        for (const accessor::Definition& definition : readers.definitions()) {
            QString value = accessor::readText(definition, {{u"valpair", pair}, {u"birza", birza}});
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_TradingStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    fb::prepareEnvironment();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fb::shutdownEngine();
    return 0;
}
