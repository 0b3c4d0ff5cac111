/*
 * Ties the pair columns and strategy kinds to their texts through two constant tables indexed by
 * enum value. Going from enum to text is a direct index; going back is a linear search that gives
 * an empty optional when nothing matches. Captions have no table of their own and are made from
 * the strategy words on demand. The pairvalue helpers prepare edited text and write a batch of
 * column values into a record.
 */
#include "settings/pairs/PairStrategy.h"

#include "services/TextHelpers.h"

namespace {

// Position is the key: entry 0 is VALPAIR, entry 1 PROCENTSELL, so the order must follow
// PairColumn exactly. An extra name fails to compile, but a missing one leaves an empty view at
// the end and shifts the names after the gap.
constexpr std::array<QStringView, PairColumnCount> ColumnNames = {
    u"VALPAIR",
    u"PROCENTSELL",
    u"TRADE",
    u"HOLDORDERBUY",
    u"TYPEORDERS",
    u"CURRENTBUYCOST",
    u"CURRENTSELLCOST",
    u"HOLDORDERSELL",
    u"NOTBUY",
    u"PROCENTBUY",
    u"DEPOPROCENT",
    u"DEPO",
    u"MAXORDERBUY",
    u"ORDERSELLBEFORE",
    u"TIMEPRICE",
    u"DEPOREALISED",
    u"DONOTBUYIFTHEPRICEISHIGH",
    u"HIGHTPROFIT",
    u"MAXPROFITBUY",
    u"MAXPROFITSELL",
    u"TYPESTRATEGY",
    u"MAXPOFITTIME",
    u"STOPLOSS",
    u"STOPLOSSPROCENT",
    u"STOPLOSSFIKS",
    u"SMSNOTIFICATIONUP",
    u"SMSNOTIFICATIONUPROCENT",
    u"SMSNOTIFICATIONUPTIME",
    u"SMSNOTIFICATIONUPONESMS",
    u"SMSNOTIFICATIONUPLASTSMS",
    u"SMSNOTIFICATIONUPTYPE",
    u"SMSNOTIFICATIONDOWN",
    u"SMSNOTIFICATIONDOWNROCENT",
    u"SMSNOTIFICATIONDOWNTIME",
    u"SMSNOTIFICATIONDOWNONESMS",
    u"SMSNOTIFICATIONDOWNLASTSMS",
    u"SMSNOTIFICATIONDOWNTYPE",
    u"SHORTENABLE",
    u"SHORTPROCENTDOWNKURS",
    u"SHORTPROFIT",
    u"SHORTCOUNTORDERS",
    u"SHORTALLORDERS",
    u"SHORTDEPO",
    u"SHORTKOEFFICIENT",
    u"VKENABLED",
    u"VKORDERBUY",
    u"VKORDERSELL",
    u"VKSTOPLOSS",
    u"VKSHORTENABLED",
    u"VKSHORTDISABLE",
    u"VKPRICELIMIT",
    u"VKPRICELIMITTIME",
    u"TELENABLED",
    u"TELORDERBUY",
    u"TELORDERSELL",
    u"TELSTOPLOSS",
    u"TELSHORTENABLED",
    u"TELSHORTDISABLE",
    u"TELPRICELIMIT",
    u"TELPRICELIMITTIME",
    u"BIRZA",
    u"DEPOPROCENTFIKS",
    u"TRAILINGSTOP",
    u"TRAILINGSTOPPROCENT",
    u"VKTRAILINGSTOP",
    u"TELTRAILINGSTOP",
    u"DEPOPROCENTFIRSTBALANCE",
    u"FREEZVALPAIROFF",
    u"FREEZVALPAIROFFPROCENT",
    u"FREEZVALPAIROFFTIME",
    u"TYPERECORDS",
    u"TRAILINGSTOPPOROG",
    u"AUTOFREEZBUY",
    u"AUTOFREEZBUYPROCENTDOWN",
    u"AUTOFREEZBUYTIMEDOWN",
    u"AUTOFREEZBUYPROCENTUP",
    u"AUTOFREEZBUYTIMEUP",
    u"AUTOFREEZBUYTIMEVALUE",
    u"AUTOFREEZBUYTIME",
    u"FIRSTSELL",
    u"FIRSTSELLQUANTITY",
    u"FIRSTSELLPRICE",
    u"FIRSTSELLNOW",
    u"STAKANCHANGEPRICEMIN",
    u"STAKANCHANGEPRICEMINPROCENT",
    u"FREEZPAIRTIME",
    u"NOTBUYNOWAFTERSELL",
    u"TRAILINGACTIVESHORT",
    u"ACTIVESHORTDELTA",
    u"VKACTIVESHORTTRAILING",
    u"TELACTIVESHORTTRAILING",
    u"ZASHITACENIPROCENT",
    u"ZASHITACENICOUNT",
    u"TRAILINGSTOPFIRSTPROCENT",
};

// Indexed by the numeric value of StrategyKind. Captions derive from these words, so changing one
// changes both lookups.
constexpr std::array<QStringView, 4> StrategyWords = {u"агрессивная", u"умеренная", u"макс.профит", u"памп"};

} // namespace

QStringView pairColumnName(PairColumn column)
{
    // No range check: the column must be a real enumerator below PairColumnCount.
    return ColumnNames[static_cast<std::size_t>(column)];
}

std::optional<PairColumn> findPairColumn(QStringView name)
{
    for (std::size_t i = 0; i < ColumnNames.size(); ++i) {
        // The match is exact, including case: "TRADE" gives index 2, "trade" gives nothing.
        if (ColumnNames[i] == name)
            return static_cast<PairColumn>(i);
    }
    return std::nullopt;
}

QString strategyWord(StrategyKind kind)
{
    return StrategyWords[static_cast<std::size_t>(kind)].toString();
}

QString strategyCaption(StrategyKind kind)
{
    return UpperFirstChar(strategyWord(kind));
}

std::optional<StrategyKind> strategyKindOfWord(QStringView word)
{
    for (const StrategyKind kind : StrategyKinds) {
        if (StrategyWords[static_cast<std::size_t>(kind)] == word)
            return kind;
    }
    return std::nullopt;
}

// Rebuilds each caption through strategyCaption and compares whole strings, so it stays the
// inverse of that function if the words change.
std::optional<StrategyKind> strategyKindOfCaption(QStringView caption)
{
    for (const StrategyKind kind : StrategyKinds) {
        if (strategyCaption(kind) == caption)
            return kind;
    }
    return std::nullopt;
}

namespace pairvalue {

QString decimalText(QStringView edit)
{
    // Works on a copy and replaces every comma without checking for a number: "1,5" becomes "1.5",
    // and "1,2,3" becomes "1.2.3".
    return edit.toString().replace(u',', u'.');
}

void apply(PairStrategyRecord& record, std::span<const ColumnValue> values)
{
    // Entries are applied in order, so a column listed twice keeps its last value, and columns not
    // listed stay untouched. An entry without a value still overwrites, with a default PairValue.
    for (const ColumnValue& entry : values)
        record[entry.column] = entry.value ? PairValue(entry.value->toString()) : PairValue();
}

} // namespace pairvalue
