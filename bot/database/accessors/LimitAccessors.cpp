/*
 * Reads the exchanges' trading limits for a pair: minimum and maximum figures as numbers, and
 * price or quantity steps as a count of decimals. The figures come from the shared table
 * PRICEALLVALUTNAYAPARA, filtered by pair and exchange. The steps come from a separate limits
 * table per exchange, so readLimitPrecision builds those statements at run time, keeps them per
 * thread, and lets limitPrecision turn the text it read into digits. A last query goes the other
 * way and lists the BINANCE pairs that have a given tick size.
 */
#include "database/accessors/LimitAccessors.h"

#include "database/Accessor.h"
#include "database/upkeep/Schema.h"
#include "services/Numbers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// Position = number of decimals.
constexpr std::array<QStringView, 9> PrecisionTexts = {u"1.00000000", u"0.10000000", u"0.01000000",
                                                       u"0.00100000", u"0.00010000", u"0.00001000",
                                                       u"0.00000100", u"0.00000010", u"0.00000001"};

} // namespace

// The match is on the exact text with eight decimals: "0.00100000" gives 3, while "0.001" or
// "0.00050000" matches nothing and gives 0. That 0 is also the answer for "1.00000000", so a
// caller cannot tell an unknown step from a whole-number step.
int limitPrecision(QStringView text)
{
    for (size_t i = 0; i < PrecisionTexts.size(); ++i) {
        if (PrecisionTexts[i] == text)
            return static_cast<int>(i);
    }
    return 0;
}

namespace {

// The two statements of a precision read, by column and exchange table: the ticker refresh asks every listed pair's
// digits in turn, and making them anew each time cost more than the look-up of the kept row. Per thread, unlocked.
struct PrecisionSelects
{
    QString column;
    QString exchange;
    QString select;     // the one pair's value
    QString rowsSelect; // every pair's row of the table, for a prefetch scope
};
// Grows by one entry for each column and exchange a thread asks for; entries are not removed.
// Being thread_local, it needs no lock, and each thread builds its own statements once.
thread_local std::vector<PrecisionSelects> madeSelects;

} // namespace

// Returns 0 on every path without a usable value: a thread name that is refused, no table for the
// exchange, a failed or empty read, or an unlisted text.
int readLimitPrecision(const accessor::Definition& def, QStringView column, const QString& pair,
                       const QString& exchange, QStringView threadName)
{
    // Applies only to Definitions with bandPairs, and only when a thread name is given. It comes
    // first so that a name without a band pair runs no statement.
    if (def.bandPairs && !threadName.isEmpty() && !accessor::bandPair(threadName))
        return 0;
    // The Definition is not part of the key. TickSize and TickSizeFreez therefore share an entry,
    // which works because the kept texts depend only on column and exchange; name, condition and
    // query pair come from `def` at each call.
    auto made = std::find_if(madeSelects.begin(), madeSelects.end(), [&](const PrecisionSelects& selects) {
        return selects.column == column && selects.exchange == exchange;
    });
    if (made == madeSelects.end()) {
        const std::optional<QString> select = accessor::exchangeSelect(
            def, threadName, QStringLiteral("select %1 from ").arg(column), exchange, u"_LIMITS");
        // Nothing is kept for a refused exchange, so the next call asks again.
        if (!select)
            return 0;
        // Takes the table name from the finished statement: the 6 skips " from ", so "select
        // STEPSIZE from BINANCE_LIMITS" becomes "select VALUTNAYAPARA, STEPSIZE from
        // BINANCE_LIMITS". The key column has to come first, before the value.
        QString rowsSelect = QStringLiteral("select VALUTNAYAPARA, %1 from ").arg(column) +
                             select->mid(select->indexOf(QStringLiteral(" from ")) + 6);
        // insert may move the whole vector, so `made` takes the iterator it returns; the one from
        // the search would no longer be valid.
        made = madeSelects.insert(madeSelects.end(),
                                  {column.toString(), exchange, *select, std::move(rowsSelect)});
    }
    // The shared constant is copied before the table's statement is filled in. The copy points to
    // the local `rows` and must not outlive this call.
    accessor::Definition withTable = def;
    withTable.select = made->select;
    // Every pair's row of the exchange's table at once inside a prefetch scope.
    const accessor::SetWise rows{.select = made->rowsSelect, .keys = {u"valpair"}};
    withTable.setWise = &rows;
    const std::optional<std::optional<QString>> read =
        accessor::readFirstField(withTable, {{u"valpair", pair}}, threadName);
    // Two levels of optional: either one being empty gives 0, and the text is reached only when
    // both hold a value.
    if (!read || !*read)
        return 0;
    return limitPrecision(**read);
}

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WherePrice = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza";

// Shortens the Definitions of the shared limits table, which differ only in name, column and query
// pair; fields not set here keep their defaults.
constexpr Definition limit(QStringView name, QStringView select, Q pair)
{
    return {.name = name, .select = select, .where = WherePrice, .pair = pair};
}

constexpr Definition MinQuantity =
    limit(u"GetLimitsMinQuantity", u"select MIN_QUANTITY from PRICEALLVALUTNAYAPARA", Q::QuerySelect2);
constexpr Definition MaxQuantity =
    limit(u"GetLimitsMaxQuantity", u"select MAX_QUANTITY from PRICEALLVALUTNAYAPARA", Q::QuerySelect);
constexpr Definition MinPrice =
    limit(u"GetLimitsMinPrice", u"select MIN_PRICE from PRICEALLVALUTNAYAPARA", Q::QuerySelect);
constexpr Definition MaxPrice =
    limit(u"GetLimitsMaxPrice", u"select MAX_PRICE from PRICEALLVALUTNAYAPARA", Q::QuerySelect);
constexpr Definition MinAmount =
    limit(u"GetLimitsMinAmount", u"select MIN_AMOUNT from PRICEALLVALUTNAYAPARA", Q::QuerySelect2);
constexpr Definition MaxAmount =
    limit(u"GetLimitsMaxAmount", u"select MAX_AMOUNT from PRICEALLVALUTNAYAPARA", Q::QuerySelect);
// Reads MIN_AMOUNT, the same column as GetLimitsMinAmount, but on the windows' query pair.
constexpr Definition MinNotional{.name = u"GetMinNotional",
                                 .select = u"select MIN_AMOUNT from PRICEALLVALUTNAYAPARA",
                                 .where = u"where VALUTNAYAPARA=:valpair and BIRZA=:birza",
                                 .pair = Q::QueryFormSelect};

// The select line comes from the exchange's table; a band report goes to the main log without the thread name.
constexpr Definition StepSize{.name = u"GetLimitsStepSize",
                              .where = u"where VALUTNAYAPARA=:valpair",
                              .pair = Q::QueryLimitsStepSize,
                              .bandPairs = true,
                              .bandReport = DbReport::Log};
// Shares the query pair with StepSize but not bandPairs, so the thread name check is skipped for
// it.
constexpr Definition TickSize{
    .name = u"GetLimitsTickSize", .where = u"where VALUTNAYAPARA=:valpair", .pair = Q::QueryLimitsStepSize};
constexpr Definition TickSizeFreez{.name = u"GetLimitsTickSizeFreezORFreezOFF",
                                   .where = u"where VALUTNAYAPARA=:valpair",
                                   .pair = Q::QueryTheadFreezEnableDisable};

// The number frame, converting only for one of the five exchange names.
double listedExchangeNumber(const Definition& def, const QString& pair, const QString& birza)
{
    // Tested once, before the read. The statement runs for an unlisted name too; only the
    // conversion is skipped, so such a row gives 0 and its text is never parsed.
    const bool listed = schema::isExchangeName(birza);
    return accessor::read<double>(def, {{u"valpair", pair}, {u"birza", birza}}, {}, 0.0, [&](const fb::Query& q) {
        if (!listed || q.isNull(0))
            return 0.0;
        return numbers::parse(q.asString(0).replace(u'.', u','));
    });
}

} // namespace

double GetLimitsMinQuantity(const QString& pair, const QString& birza)
{
    return listedExchangeNumber(MinQuantity, pair, birza);
}

// Uses the general pairNumber, so the check of the exchange name made for the minimum quantity
// does not apply here.
double GetLimitsMaxQuantity(const QString& pair, const QString& birza)
{
    return accessor::pairNumber(MaxQuantity, pair, birza);
}

double GetLimitsMinPrice(const QString& pair, const QString& birza)
{
    return listedExchangeNumber(MinPrice, pair, birza);
}

double GetLimitsMaxPrice(const QString& pair, const QString& birza)
{
    return listedExchangeNumber(MaxPrice, pair, birza);
}

double GetLimitsMinAmount(const QString& pair, const QString& birza)
{
    return accessor::pairNumber(MinAmount, pair, birza);
}

double GetLimitsMaxAmount(const QString& pair, const QString& birza)
{
    return accessor::pairNumber(MaxAmount, pair, birza);
}

double GetMinNotional(const QString& pair, const QString& birza)
{
    return accessor::pairNumber(MinNotional, pair, birza);
}

// The only precision read here that passes on a thread name; an empty one bypasses the band check.
int GetLimitsStepSize(const QString& pair, const QString& birza, const QString& threadName)
{
    return readLimitPrecision(StepSize, u"STEPSIZE", pair, birza, threadName);
}

int GetLimitsTickSize(const QString& pair, const QString& birza)
{
    return readLimitPrecision(TickSize, u"TICKSIZE", pair, birza, {});
}

int GetLimitsTickSizeFreezORFreezOFF(const QString& pair, const QString& birza)
{
    return readLimitPrecision(TickSizeFreez, u"TICKSIZE", pair, birza, {});
}

namespace {

// Shared by the count and the list below, so that both cover the same rows.
constexpr QStringView WhereTickSize = u"where TICKSIZE=:ticksize";
constexpr Definition TickSizePairsCount{.name = u"GetValPairRazryadnostBINANCE",
                                        .select = u"select count(VALUTNAYAPARA) from BINANCE_LIMITS",
                                        .where = WhereTickSize,
                                        .pair = Q::QueryLimitsStepSize};
constexpr Definition TickSizePairs{.name = u"GetValPairRazryadnostBINANCE",
                                   .select = u"select VALUTNAYAPARA from BINANCE_LIMITS",
                                   .where = WhereTickSize,
                                   .pair = Q::QueryLimitsStepSize};

} // namespace

// `tickSize` is the stored text, such as "0.00100000", and not a number of decimals. The table is
// fixed, so the answer concerns BINANCE alone.
QStringList GetValPairRazryadnostBINANCE(const QString& tickSize)
{
    return accessor::readList(TickSizePairsCount, TickSizePairs, {{u"ticksize", tickSize}});
}
