/*
 * Looks up a pair's active short, its ladder buys and the pair behind an order id, each through a
 * constant statement definition run by the accessor layer. GetIdShort is the usual start: its
 * result, once isShortId accepts it, is the id the ladder and position readers filter by. The
 * ladder counts differ only in their SELL condition, and the two window readers share one
 * condition and order so that amount and price describe the same buy. Nothing is kept between
 * calls, so two successive reads can see different states of the tables.
 */
#include "database/accessors/ShortAccessors.h"

#include "database/Accessor.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/TextHelpers.h"

namespace {

using accessor::Definition;
using Q = TDM::Q;

// A band failure goes to the main log, without the thread name.
constexpr Definition IdShort{.name = u"GetIdShort",
                             .select = u"select IDSHORT from ORDERSSHORTCURRENT",
                             .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                             .bandPairs = true,
                             .bandReport = DbReport::Log};
// The id and the exchange are enough to find the row; the pair is not part of the search.
constexpr Definition DepoLongfromShort{.name = u"GetDepoLongfromShort",
                                       .select = u"select ORDERSELLS from ORDERSSHORTCURRENT",
                                       .where = u"where IDSHORT=:id AND BIRZA=:birza"};
constexpr Definition PriceLongfromShort{.name = u"GetPriceLongfromShort",
                                        .select = u"select PRICE from ORDERSSHORTCURRENT",
                                        .where = u"where IDSHORT=:id AND BIRZA=:birza",
                                        .pair = Q::QuerySelect2};
// Here the pair must match as well as the id, so an id passed with the wrong pair finds nothing.
constexpr Definition ManualShortToLong{.name = u"GetManualShortToLong",
                                       .select = u"select MANUALSHORTTOLONG from ORDERSSHORTCURRENT",
                                       .where = u"where IDSHORT=:id AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
// Counting IDSHORT counts every matching row, because the condition already excludes rows where it
// is Null.
constexpr Definition CountOrdersShortBuy{
    .name = u"GetCountOrdersShortBuy",
    .select = u"select count(IDSHORT) from ORDERBUYSHORT",
    .where = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:id AND TYPEORDER=:typeorder AND BIRZA=:birza"};

// SQL's count of a column passes over Nulls, so a ladder row without an ORDERID is not counted by
// the statements that use this line.
constexpr QStringView CountLadder = u"select count(ORDERID) from ORDERBUYSHORT";
// The value of :sell alone decides which side of the ladder is counted: "Да" for filled buys,
// "Нет" for those still waiting.
constexpr QStringView WhereLadderBySell =
    u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND BIRZA=:birza";
constexpr Definition ShortOrdersBuyCountFilled{
    .name = u"GetShortOrdersBuyCount", .select = CountLadder, .where = WhereLadderBySell};
// Leaves SELL out, so a row with neither "Да" nor "Нет" in it is counted here and in neither of
// the other counts. The total can then exceed their sum.
constexpr Definition ShortOrdersBuyCountAll{
    .name = u"GetShortOrdersBuyCount",
    .select = CountLadder,
    .where = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND BIRZA=:birza"};
constexpr Definition ShortOrdersBuyCountNoFilling{
    .name = u"GetShortOrdersBuyCountNoFilling", .select = CountLadder, .where = WhereLadderBySell};
constexpr Definition ShortOrdersBuyCountFilling{
    .name = u"GetShortOrdersBuyCountFilling", .select = CountLadder, .where = WhereLadderBySell};

// The short deposit window's pair of readers: newest filled ladder buy first, box after the cursor is restored.
constexpr Definition lastFilled(QStringView name, QStringView select)
{
    // Both window readers get their condition and order from here. Changing one of them separately
    // could pair the amount of one buy with the price of another.
    return {.name = name,
            .select = select,
            .where = u"where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND BIRZA=:birza AND SELL=:sell AND "
                     u"TYPEORDER=:type",
            .orderBy = u"order by DATETIME DESC",
            .report = DbReport::MessageBox,
            .tag = u"форма: FormAddDepoShort",
            .restoreCursor = true};
}
constexpr Definition ShortLastOrderSellsFilledForm =
    lastFilled(u"GetShortLastOrderSellsFilledForm", u"select ORDERSELLS from ORDERBUYSHORT");
constexpr Definition ShortLastPriceFilledForm =
    lastFilled(u"GetShortLastPriceFilledForm", u"select PRICE from ORDERBUYSHORT");

// The brackets matter: AND binds tighter than OR, so without them a match on ORDERID would be
// accepted from any exchange.
constexpr Definition ValutnayaparaInOrderIDLong{.name = u"GetValutnayaparaInOrderID",
                                                .select = u"select VALUTNAYAPARA from ORDERBUY",
                                                .where =
                                                    u"where (ORDERID=:id OR ORDERIDSELL=:idsell) AND BIRZA=:birza"};
constexpr Definition ValutnayaparaInOrderIDShort{.name = u"GetValutnayaparaInOrderID",
                                                 .select = u"select VALUTNAYAPARA from ORDERBUYSHORT",
                                                 .where = u"where ORDERID=:id AND BIRZA=:birza"};

// Fixes the order type to "buy" and leaves the SELL value to the caller. It fits only definitions
// whose text has all five parameters, which is why the count of all levels does not go through it.
int ladderCount(const Definition& def, const QString& pair, QStringView sell, const QString& idShort,
                const QString& birza)
{
    return accessor::readCount(
        def, {{u"valpair", pair}, {u"sell", sell}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"birza", birza}});
}

} // namespace

QString GetIdShort(const QString& pair, const QString& birza, const QString& threadName)
{
    return accessor::readText(IdShort, {{u"valpair", pair}, {u"birza", birza}}, u"0", threadName);
}

bool isShortId(const QString& idShort)
{
    // Only the exact text "0" and an empty text are refused; the content is not checked to be a
    // number.
    return !idShort.isEmpty() && idShort != u"0";
}

QString GetDepoLongfromShort(const QString& idShort, const QString& birza)
{
    return accessor::readText(DepoLongfromShort, {{u"id", idShort}, {u"birza", birza}}, u"0");
}

QString GetPriceLongfromShort(const QString& idShort, const QString& birza)
{
    return accessor::readText(PriceLongfromShort, {{u"id", idShort}, {u"birza", birza}}, u"0");
}

bool GetManualShortToLong(const QString& pair, const QString& idShort, const QString& birza)
{
    // A Null switch counts as off, as does a missing row through the default false.
    return accessor::read<bool>(ManualShortToLong, {{u"id", idShort}, {u"valpair", pair}, {u"birza", birza}}, {}, false,
                                [](const fb::Query& q) { return !q.isNull(0) && StrToBoolTrue(q.asString(0)); });
}

int GetCountOrdersShortBuy(const QString& pair, const QString& idShort, const QString& birza)
{
    return accessor::readCount(CountOrdersShortBuy,
                               {{u"valpair", pair}, {u"id", idShort}, {u"typeorder", u"buy"}, {u"birza", birza}});
}

int GetShortOrdersBuyCount(const QString& pair, const QString& idShort, const QString& allLevels, const QString& birza)
{
    // For a ladder of six buys with two filled, "нет" gives 2 and any other text gives 6. The
    // comparison respects case, so "Нет" also counts all six.
    if (allLevels == u"нет")
        return ladderCount(ShortOrdersBuyCountFilled, pair, u"Да", idShort, birza);
    return accessor::readCount(ShortOrdersBuyCountAll,
                               {{u"valpair", pair}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"birza", birza}});
}

int GetShortOrdersBuyCountNoFilling(const QString& pair, const QString& idShort, const QString& birza)
{
    // Rows with a Null SELL do not match "Нет", so they are not counted as waiting.
    return ladderCount(ShortOrdersBuyCountNoFilling, pair, u"Нет", idShort, birza);
}

int GetShortOrdersBuyCountFilling(const QString& pair, const QString& idShort, const QString& birza)
{
    return ladderCount(ShortOrdersBuyCountFilling, pair, u"Да", idShort, birza);
}

double GetShortLastOrderSellsFilledForm(const QString& idShort, const QString& pair, const QString& birza)
{
    // The default 0.0 covers the case of no filled buy, and the row handler gives the same for a
    // Null amount, so callers cannot tell these apart.
    return accessor::read<double>(
        ShortLastOrderSellsFilledForm,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}, {u"sell", u"Да"}, {u"type", u"buy"}}, {}, 0.0,
        [](const fb::Query& q) {
            if (q.isNull(0))
                return 0.0;
            const double amount = numbers::parse(q.asString(0));
            // The shared fee is loaded once, so the zero test and the calculation use the same
            // value even if another thread changes it meanwhile.
            const double fee = KomissiyaBirza.load();
            // Without a fee the amount is returned as parsed, with no rounding. With one it is a
            // percentage: 0.12345678 at a fee of 0.075 becomes 0.123549372585 and is returned as
            // 0.12354937.
            if (fee == 0)
                return amount;
            // The amount the window shows and books: with the fee, to eight decimals.
            return numbers::parse(numbers::format(amount + amount * fee / 100, u"0.00000000"));
        });
}

QString GetShortLastPriceFilledForm(const QString& idShort, const QString& pair, const QString& birza)
{
    // The price is passed on as the stored text; unlike the amount, it gets no fee and no
    // rounding.
    return accessor::readText(
        ShortLastPriceFilledForm,
        {{u"valpair", pair}, {u"idshort", idShort}, {u"birza", birza}, {u"sell", u"Да"}, {u"type", u"buy"}});
}

QString GetValutnayaparaInOrderID(const QString& orderId, const QString& birza, const QString& typePosition)
{
    // The same order id is bound under two names, because the statement compares it with the buy
    // id and the sell id separately.
    if (typePosition == u"long")
        return accessor::readText(ValutnayaparaInOrderIDLong,
                                  {{u"id", orderId}, {u"idsell", orderId}, {u"birza", birza}}, u"0");
    if (typePosition == u"short")
        return accessor::readText(ValutnayaparaInOrderIDShort, {{u"id", orderId}, {u"birza", birza}}, u"0");
    // The empty text for an unknown kind differs from the "0" of a search that found nothing, so a
    // caller testing only for "0" would take it for a pair.
    return {};
}
