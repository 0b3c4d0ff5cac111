/*
 * Turns an exchange's stored step text into a count of decimals: the select is built for that
 * exchange's table, run through accessor::read, and its text looked up by position.
 */
#include "database/LimitAccessors.h"

#include "database/Accessor.h"

#include <array>

namespace {

// Position = number of decimals.
constexpr std::array<QStringView, 9> PrecisionTexts = {u"1.00000000", u"0.10000000", u"0.01000000",
                                                       u"0.00100000", u"0.00010000", u"0.00001000",
                                                       u"0.00000100", u"0.00000010", u"0.00000001"};

} // namespace

int limitPrecision(QStringView text)
{
    for (size_t i = 0; i < PrecisionTexts.size(); ++i) {
        // The whole text must match: "0.00100000" gives 3, but "0.001" falls through to 0, the
        // same result as "1.00000000".
        if (PrecisionTexts[i] == text)
            return static_cast<int>(i);
    }
    return 0;
}

int readLimitPrecision(const accessor::Definition& def, QStringView column, const QString& pair,
                       const QString& exchange, QStringView threadName)
{
    // An empty thread name passes this check even when def.bandPairs is set.
    if (def.bandPairs && !threadName.isEmpty() && !accessor::bandPair(threadName))
        return 0;
    const std::optional<QString> select =
        accessor::exchangeSelect(def, threadName, QStringLiteral("select %1 from ").arg(column), exchange, u"_LIMITS");
    if (!select)
        return 0;
    // The select goes into a copy, so the caller's def stays unchanged.
    accessor::Definition withTable = def;
    withTable.select = *select;
    return accessor::read<int>(withTable, {{u"valpair", pair}}, threadName, 0,
                               [](const fb::Query& q) { return q.isNull(0) ? 0 : limitPrecision(q.asString(0)); });
}
