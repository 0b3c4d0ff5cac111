// Cost of one text accessor call through the frame (the statement prepared anew on every call, a commit after the
// read) on a VALUTNAYAPARA of 500 rows, with and without an index on (VALPAIR, BIRZA). Read the median.

#include "TempDatabase.h"
#include "TempDir.h"
#include "database/Accessor.h"
#include "database/fb/Environment.h"
#include "services/DataModule.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>

#include <benchmark/benchmark.h>

#include <memory>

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
