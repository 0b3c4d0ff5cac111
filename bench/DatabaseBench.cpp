// Cost of accessor calls through the frame on a VALUTNAYAPARA of 500 rows (a commit after each read), read as
// medians:
// - BM_TextAccessor: one call with the query's prepared statement kept, with and without an index on
//   (VALPAIR, BIRZA);
// - BM_TextAccessorPreparedEachCall: the same call with the statements dropped before each call, as every call
//   paid before they were kept;
// - BM_TradingStep: one trading step's worth of reads on one pair, 40 accessors of different columns.

#include "Brief.h"
#include "BenchDatabase.h"
#include "database/Accessor.h"
#include "database/upkeep/Schema.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Rows = 500;

constexpr accessor::Definition ProcentSell{.name = u"GetProcentSell",
                                           .select = u"select PROCENTSELL from VALUTNAYAPARA",
                                           .where = u"where VALPAIR=:valpair AND BIRZA=:birza"};

// TRADEBD.FDB holding 500 pairs, with or without the index on (VALPAIR, BIRZA).
QStringList pairRows(bool index)
{
    QStringList statements;
    if (index)
        statements << QStringLiteral("CREATE INDEX VALUTNAYAPARA_KEY ON VALUTNAYAPARA (VALPAIR, BIRZA)");
    statements << QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                 "INSERT INTO VALUTNAYAPARA (VALPAIR, BIRZA, PROCENTSELL) VALUES ('C' || :I "
                                 "|| '/USD', 'EXMO', '0.' || :I); "
                                 "I = I + 1; END END")
                      .arg(Rows);
    return statements;
}

class Fixture : public BenchDatabase
{
public:
    explicit Fixture(bool index) : BenchDatabase({u"VALUTNAYAPARA"}, pairRows(index)) {}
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
    ->Repetitions(korvexbench::repetitions(5))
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
    ->Repetitions(korvexbench::repetitions(5))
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
BENCHMARK(BM_TradingStep)->Unit(benchmark::kMicrosecond)->Repetitions(korvexbench::repetitions(5))->ReportAggregatesOnly(true);

} // namespace
