/*
 * Reads an exchange's stored pair rows and turns them into what the pair window needs: a row
 * colour, a strategy page and loadable field texts. The list from badSpinColumns feeds both
 * withSpinDefaults, which repairs the row, and badSpinColumnsText, which words the warning. The
 * spin checks read through loadValue, so they judge the same text the fields get, Null defaults
 * included. The percent check stands apart: it runs its own queries and updates the shared
 * ValPairTradeCount.
 */
#include "settings/pairs/SeveralPairRules.h"

#include <QtCore/qhash.h>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PendingPrices.h"
#include "database/fb/Query.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/TextHelpers.h"

namespace severalpair {

namespace {

using C = PairColumn;

// Columns added after the table's first version: NULL in old rows reads as these.
struct NullDefault
{
    PairColumn column;
    QStringView text;
};
// The word "null" in two of these entries is a text, not Null: readsSpin compares
// ZASHITACENIPROCENT with it to see that the protection is off. A column without an entry loads as
// the empty text, which for a spin edit counts as no whole number.
constexpr NullDefault NullDefaults[] = {
    {C::FIRSTSELL, u"нет"},
    {C::FIRSTSELLQUANTITY, u"0"},
    {C::FIRSTSELLNOW, u"нет"},
    {C::FIRSTSELLPRICE, u"0"},
    {C::NOTBUYNOWAFTERSELL, u"null"},
    {C::AUTOFREEZBUY, u"нет"},
    {C::AUTOFREEZBUYTIMEVALUE, u"0"},
    {C::AUTOFREEZBUYPROCENTDOWN, u"0"},
    {C::AUTOFREEZBUYTIMEDOWN, u"0"},
    {C::AUTOFREEZBUYPROCENTUP, u"0"},
    {C::AUTOFREEZBUYTIMEUP, u"0"},
    {C::FREEZVALPAIROFF, u"нет"},
    {C::FREEZVALPAIROFFPROCENT, u"0"},
    {C::FREEZVALPAIROFFTIME, u"0"},
    {C::TRAILINGSTOP, u"нет"},
    {C::TRAILINGSTOPPOROG, u"0"},
    {C::TRAILINGSTOPFIRSTPROCENT, u""},
    {C::VKTRAILINGSTOP, u"нет"},
    {C::TELTRAILINGSTOP, u"нет"},
    {C::VKACTIVESHORTTRAILING, u"нет"},
    {C::TELACTIVESHORTTRAILING, u"нет"},
    {C::TRAILINGACTIVESHORT, u"нет"},
    {C::STAKANCHANGEPRICEMINPROCENT, u"0"},
    {C::ZASHITACENIPROCENT, u"null"},
    {C::ZASHITACENICOUNT, u"1"},
};

// The spin edits' columns with the value each edit is designed to start with.
struct SpinColumn
{
    PairColumn column;
    int designDefault;
};

// Base 10 and within the range of int: "-5" passes, while "", "2.5" and "3000000000" fail.
bool wholeNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// Tells whether the loader would read the spin column for this row. A column whose option is off
// or whose page is not selected must not be reported, whatever it holds: with FREEZVALPAIROFF
// "нет", a broken FREEZVALPAIROFFTIME is passed over.
bool readsSpin(const PairStrategyRecord& row, PairColumn column)
{
    const auto kind = pageOfStoredKind(row[C::TYPESTRATEGY]);
    switch (column) {
    case C::TIMEPRICE:
        return kind == StrategyKind::Agressive || kind == StrategyKind::Umerennaya;
    case C::MAXPOFITTIME:
        return kind == StrategyKind::MaxProfit;
    case C::HOLDORDERBUY:
    case C::HOLDORDERSELL:
        // Only the exact text "0" skips the edit. Null has no default for these two columns, loads
        // as the empty text and therefore still counts as read.
        return loadValue(row, column) != u"0";
    case C::AUTOFREEZBUYTIMEVALUE:
        return loadValue(row, C::AUTOFREEZBUY) == pairvalue::Yes && loadValue(row, column) != u"0";
    case C::FREEZVALPAIROFFTIME:
        return loadValue(row, C::FREEZVALPAIROFF) == pairvalue::Yes;
    case C::ZASHITACENICOUNT:
        // A Null percent loads as "null", so a row written with PriceProtectionOff never has its
        // count checked.
        return loadValue(row, C::ZASHITACENIPROCENT) != u"null";
    default:
        return true;
    }
}

} // namespace

std::optional<std::vector<PairStrategyRecord>> readPairGrid(const QString& exchange)
{
    std::vector<PairStrategyRecord> rows;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSValPairSetting,
        DbFailureSite{.tag = QStringLiteral("форма: FormSeveralPair"), .report = DbReport::MessageBox},
        {pairGridSql.toString()}, [&](fb::Query& q) { q.setParam(u"BIRZA", exchange); },
        [&](fb::Query& q) {
            const int count = q.fieldCount();
            // Fields are matched to columns by name once per result, so the select's field order
            // does not matter and a field without a PairColumn is ignored.
            std::vector<std::optional<PairColumn>> columns;
            for (int i = 0; i < count; ++i)
                columns.push_back(findPairColumn(q.fieldName(i)));
            for (; !q.eof(); q.next()) {
                // The record starts all Null and only non-null fields are assigned, which keeps a
                // database NULL distinct from a stored empty text. loadValue depends on that
                // difference.
                PairStrategyRecord row;
                for (int i = 0; i < count; ++i) {
                    if (columns[std::size_t(i)] && !q.isNull(i))
                        row[*columns[std::size_t(i)]] = q.asString(i);
                }
                rows.push_back(std::move(row));
            }
        });
    // Rows gathered before a failure are dropped, so a caller never takes a partial grid for the
    // full one; an exchange without pairs gives an empty vector instead.
    if (!ok)
        return std::nullopt;
    // A price a refresh took that waits for its commit is newer than the row's.
    for (PairStrategyRecord& row : rows) {
        if (const std::optional<pendingprices::Price> pending =
                pendingprices::find(pendingprices::Row::Settings, exchange, row[PairColumn::VALPAIR].value_or(QString()))) {
            row[PairColumn::CURRENTBUYCOST] = pending->buy;
            row[PairColumn::CURRENTSELLCOST] = pending->sell;
        }
    }
    return rows;
}

// A frozen pair with an active short comes out as Freez, and as Missing if it is in `missing` too.
// The order of the tests is the priority, so moving one changes the result.
RowColour rowColour(const QString& pair, const PairValue& notBuy, const QStringList& activeShort,
                    const QStringList& missing)
{
    RowColour colour = RowColour::Default;
    if (activeShort.contains(pair))
        colour = RowColour::Short;
    if (notBuy && *notBuy == pairvalue::Yes)
        colour = RowColour::Freez;
    if (missing.contains(pair))
        colour = RowColour::Missing;
    return colour;
}

QString loadValue(const PairStrategyRecord& row, PairColumn column)
{
    // A stored empty text is returned as it is; the defaults replace Null only.
    if (const PairValue& value = row[column])
        return *value;
    for (const NullDefault& d : NullDefaults) {
        if (d.column == column)
            return d.text.toString();
    }
    return {};
}

// Capitalises the word before comparing, so both "умеренная" and "Умеренная" select the page. Null
// or an unknown word selects none.
std::optional<StrategyKind> pageOfStoredKind(const PairValue& typeStrategy)
{
    if (!typeStrategy)
        return std::nullopt;
    return strategyKindOfCaption(UpperFirstChar(*typeStrategy));
}

// Under "агрессивная", a TIMEPRICE of "2.5" gives {TIMEPRICE, 10, stored}. A Null SHORTCOUNTORDERS
// loads as "" and gives {SHORTCOUNTORDERS, 5, not stored}, while a Null AUTOFREEZBUYTIMEDOWN loads
// as "0", a whole number, and is not listed.
QList<BadSpinColumn> badSpinColumns(const PairStrategyRecord& row)
{
    const bool agressive = pageOfStoredKind(row[C::TYPESTRATEGY]) == StrategyKind::Agressive;
    // TIMEPRICE is one column behind two pages' edits with different starting values. The 180
    // takes effect only for "умеренная", since readsSpin skips the column for the other kinds.
    const SpinColumn spins[] = {
        {C::TIMEPRICE, agressive ? 10 : 180},
        {C::HOLDORDERBUY, 1},
        {C::HOLDORDERSELL, 1},
        {C::MAXPOFITTIME, 720},
        {C::AUTOFREEZBUYTIMEVALUE, 5},
        {C::AUTOFREEZBUYTIMEDOWN, 30},
        {C::AUTOFREEZBUYTIMEUP, 30},
        {C::FREEZVALPAIROFFTIME, 30},
        {C::SMSNOTIFICATIONUPTIME, 10},
        {C::SMSNOTIFICATIONDOWNTIME, 10},
        {C::SHORTCOUNTORDERS, 5},
        {C::ZASHITACENICOUNT, 3},
    };
    QList<BadSpinColumn> bad;
    for (const SpinColumn& spin : spins) {
        if (readsSpin(row, spin.column) && !wholeNumber(loadValue(row, spin.column)))
            bad.append({spin.column, spin.designDefault, !row.isNull(spin.column)});
    }
    return bad;
}

// Works on its own copy, so the caller's row keeps the stored texts. Columns that were Null get
// their default here too, although the warning leaves them out.
PairStrategyRecord withSpinDefaults(PairStrategyRecord row, const QList<BadSpinColumn>& bad)
{
    for (const BadSpinColumn& b : bad)
        row[b.column] = QString::number(b.designDefault);
    return row;
}

QString badSpinColumnsText(const QString& pair, const QList<BadSpinColumn>& bad)
{
    QStringList names;
    for (const BadSpinColumn& b : bad) {
        if (!b.stored)
            continue;
        names.append(pairColumnName(b.column).toString() + QStringLiteral(" (") + QString::number(b.designDefault) +
                     u')');
    }
    if (names.isEmpty())
        return {};
    return QStringLiteral("Валютная пара ") + pair + QStringLiteral(": в настройке ") +
           names.join(QStringLiteral(", ")) +
           QStringLiteral(" записано не целое число.\r\nВ поле загружено значение по умолчанию (в скобках); "
                          "проверьте его перед сохранением.");
}

bool shortAvailable(std::optional<StrategyKind> page, const QString& depo, const QString& depoProcent,
                    const QString& procentDepoType)
{
    // An empty optional equals neither kind, so a row with no recognised strategy has no short.
    if (page != StrategyKind::Agressive && page != StrategyKind::Umerennaya)
        return false;
    return !depo.isEmpty() || (!depoProcent.isEmpty() && procentDepoType == u"Fiks");
}

QStringList GetCheckValPairProcentLong(const QString& birza)
{
    QStringList pairs;
    int count = 0;
    const auto bind = [&](fb::Query& q) {
        q.setParam(u"birza", birza);
        q.setParam(u"notbuy", pairvalue::No.toString());
    };
    const bool ok = accessor::runRoutine(
        TDM::Q::QueryFormSelect, DbFailureSite{.tag = functionTag(u"GetCheckValPairProcentLong")},
        [&](fb::Query& q, fb::Transaction& t) {
            accessor::execLines(q,
                                {QStringLiteral("select count(distinct(VALPAIR)) from VALUTNAYAPARA"),
                                 QStringLiteral("where BIRZA=:birza AND NOTBUY=:notbuy")},
                                bind);
            count = q.eof() ? 0 : q.asInteger(0);
            // Set before the list is read, so the count stands even if the second select fails; if
            // the first one fails, the previous number remains.
            ValPairTradeCount.store(count);
            accessor::execLines(q,
                                {QStringLiteral("select distinct(VALPAIR) from VALUTNAYAPARA"),
                                 QStringLiteral("where BIRZA=:birza AND NOTBUY=:notbuy"),
                                 QStringLiteral("order by VALPAIR")},
                                bind);
            // Bounded by the count as well as by the end of the data, so the list never holds more
            // pairs than the number just published.
            for (int i = 0; i < count && !q.eof(); ++i, q.next())
                pairs.append(q.asString(0));
            if (t.active())
                t.commit();
            q.close();
        });
    if (!ok)
        return {};

    // The sums read each pair's percent on its own query pair, after the one above is released.
    QStringList quotes;
    for (const QString& pair : pairs) {
        // Takes everything after the first slash: "BTC/USDT" gives "USDT". Pairs without a slash
        // share the empty quote and are summed together.
        const QString quote = pair.section(u'/', 1);
        if (!quotes.contains(quote))
            quotes.append(quote);
    }
    QStringList lines;
    for (const QString& quote : quotes) {
        QStringList members;
        double sum = 0;
        for (const QString& pair : pairs) {
            if (pair.section(u'/', 1) != quote)
                continue;
            members.append(pair);
            const QString percent = GetDepoProcent(pair, birza);
            if (percent == u"0")
                continue;
            // A percent that cannot be parsed adds nothing, but its pair has already joined the
            // members and is still named in the line.
            sum += numbers::tryParse(percent).value_or(0.0);
        }
        // Percents of 60 and 50 under one quote sum to 110 and give a line; 60 and 40 make exactly
        // 100 and give none.
        if (sum > 100)
            lines.append(members.join(u',') + QStringLiteral(" - ") + numbers::format(sum, u"0.00") + u'%');
    }
    if (lines.isEmpty())
        return {};
    return QStringList{QStringLiteral("Сумма % от депо в данных парах не должна быть больше 100%"), QString()} + lines;
}

} // namespace severalpair
