/*
 * Turns stored texts into numbers, compares prices at the eighth decimal and reads one bought row
 * for the trailing step. The two readers differ only in the key of their query: a sell order id,
 * or the row's own IDNUMBER while no sell order holds it. Both run through one frame that fills a
 * SellRow, so a trailing step works on figures taken at the same moment. The comparisons go
 * through price8, which makes the precision of a decision the same as that of the stored text.
 */
#include "positions/StopLossCommon.h"

#include <exception>

#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/openorders/OpenOrdersParsing.h"

namespace positions::detail {

double amount(const QString& text)
{
    return numbers::tryParse(text).value_or(0);
}

QString price8(double value)
{
    return numbers::format(value, u"0.00000000");
}

QString percent2(double value)
{
    return numbers::format(value, u"0.00");
}

Units units(double value)
{
    return {numbers::tryToUnits(price8(value)), value};
}

namespace {

// The order of two prices as -1, 0 or 1. Both sides are rounded first, so 0.10120000000000001 and
// 0.1012 are equal here, though the plain doubles are not.
int compare(double a, double b)
{
    const Units ua = units(a);
    const Units ub = units(b);
    if (ua.units && ub.units)
        return *ua.units < *ub.units ? -1 : (*ua.units > *ub.units ? 1 : 0);
    // Reached when either side has no unit value; mixing units of one side with the double of the
    // other would compare different scales.
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

bool less(double a, double b)
{
    return compare(a, b) < 0;
}

bool greater(double a, double b)
{
    return compare(a, b) > 0;
}

bool isZero(double value)
{
    // A value that rounds to nothing at the eighth decimal, such as 0.000000004, counts as zero
    // too, so callers can use this as the guard before a division.
    return compare(value, 0) == 0;
}

QString quoteOf(const QString& pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    return slash < 0 ? QString() : pair.mid(slash + 1);
}

void stepLog(bool pump, const QString& threadName, const QString& text, const QStringList& outside,
             QStringView separator)
{
    if (pump)
        AddLogPump(threadName + separator.toString() + text, outside);
    else
        AddLog(text, outside);
}

namespace {

// The row keyed by `where`'s :key.
constexpr accessor::Definition rowRead(QStringView where)
{
    return {.name = u"TrailingStopCheckOrder",
            .select =
                u"select TRAILINGPRICE,PRICE,KOMISSIYA,STOPLOSS,SUMMASELL,IDNUMBER,QUANTITY,ORDERID from ORDERBUY",
            .where = where,
            .bandPairs = true,
            .bandReport = DbReport::PumpDetailOnly,
            .bandSeparator = u". ",
            .tag = u"процедура: TrailingStopCheckOrder"};
}
constexpr accessor::Definition SellRowRead = rowRead(u"where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:key AND "
                                                     u"TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
                                                     u"BIRZA=:birza");
// The null test on ORDERIDSELL keeps a row out once a sell order has taken it, even if its
// IDNUMBER still matches.
constexpr accessor::Definition HeldRowRead = rowRead(u"where VALUTNAYAPARA=:valpair AND IDNUMBER=:key AND ORDERIDSELL "
                                                     u"is null AND TYPERECORDS=:typerecors AND "
                                                     u"TYPEPOSITION=:typeposition AND BIRZA=:birza");

SellRow readRow(const accessor::Definition& def, const QString& pair, const QString& key, const QString& birza,
                const QString& threadName)
{
    SellRow row;
    accessor::runFrame(
        def,
        {{u"valpair", pair}, {u"key", key}, {u"typerecors", u"ботом"}, {u"typeposition", u"long"}, {u"birza", birza}},
        threadName, [&](fb::Query& q) {
            // No matching row leaves the zeros and empty texts of a fresh SellRow; callers notice
            // it by the zero buy price.
            if (q.eof())
                return;
            const auto text = [&](int i) { return q.isNull(i) ? QString() : q.asString(i); };
            row.trailing = amount(text(0));
            row.buy = amount(text(1));
            row.fee = amount(text(2));
            row.stop = amount(text(3));
            row.placed = amount(text(4));
            row.idNumber = text(5);
            row.quantity = text(6).replace(u',', u'.');
            row.orderIdBuy = text(7);
        });
    return row;
}

} // namespace

SellRow readSellRow(const QString& pair, const QString& orderIdSell, const QString& birza, const QString& threadName)
{
    return readRow(SellRowRead, pair, orderIdSell, birza, threadName);
}

SellRow readHeldRow(const QString& pair, const QString& idNumber, const QString& birza, const QString& threadName)
{
    return readRow(HeldRowRead, pair, idNumber, birza, threadName);
}

void reloadOpenOrdersGrid(const QString& birza)
{
    try {
        // An unset hook is skipped, and a throwing one ends in a log line, so the caller's
        // finished change still counts as done.
        if (const auto load = openOrdersHooks().loadOpenOrdersGrid)
            load(birza);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
    }
}

} // namespace positions::detail
