#include "trading/prices/PriceHistory.h"

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/PendingPrices.h"
#include "database/fb/Query.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <optional>

namespace {

using accessor::Definition;
using Q = TDM::Q;

// BUY and SELL are texts, whose own order puts "9" above "10": the row is chosen by the price as a number and its
// stored text comes back.
constexpr QStringView ByBuyDesc = u"order by cast(BUY as double precision) desc";
constexpr QStringView ByBuyAsc = u"order by cast(BUY as double precision) asc";
constexpr QStringView BySellDesc = u"order by cast(SELL as double precision) desc";
constexpr QStringView BySellAsc = u"order by cast(SELL as double precision) asc";
constexpr QStringView FirstBuy = u"select first 1 BUY from PRICEHISTORY";
constexpr QStringView FirstSell = u"select first 1 SELL from PRICEHISTORY";
constexpr QStringView WindowWhereBuy = u"where VALUTNAYAPARA=:valpair AND DATETIME<=:nachalo AND DATETIME>=:conec "
                                       u"AND BIRZA=:birza AND BUY is not null";
constexpr QStringView WindowWhereSell = u"where VALUTNAYAPARA=:valpair AND DATETIME<=:nachalo AND DATETIME>=:conec "
                                        u"AND BIRZA=:birza AND SELL is not null";

struct Extremes
{
    Definition maxBuy, maxSell, minBuy, minSell;
};

constexpr Extremes extremes(QStringView name, Q pair)
{
    return {
        {.name = name, .select = FirstBuy, .where = WindowWhereBuy, .orderBy = ByBuyDesc, .pair = pair},
        {.name = name, .select = FirstSell, .where = WindowWhereSell, .orderBy = BySellDesc, .pair = pair},
        {.name = name, .select = FirstBuy, .where = WindowWhereBuy, .orderBy = ByBuyAsc, .pair = pair},
        {.name = name, .select = FirstSell, .where = WindowWhereSell, .orderBy = BySellAsc, .pair = pair},
    };
}

constexpr Extremes MaxFreeze = extremes(u"GetTimePriceMAX", Q::QueryTheadFreezEnableDisable);
constexpr Extremes MinFreeze = extremes(u"GetTimePriceMIN", Q::QueryTheadFreezEnableDisable);
constexpr Extremes Middle = extremes(u"GetTimePrice", Q::QuerySelect);

constexpr Definition CurrentBuy{.name = u"GetTimePrice",
                                .select = u"select BUY from PRICEALLVALUTNAYAPARA",
                                .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
constexpr Definition CurrentSell{.name = u"GetTimePrice",
                                 .select = u"select SELL from PRICEALLVALUTNAYAPARA",
                                 .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza"};

enum class Side { None, Buy, Sell };

Side sideOf(const QString& kind)
{
    if (kind == u"buy")
        return Side::Buy;
    if (kind == u"sell")
        return Side::Sell;
    return Side::None;
}

// The window's bounds: TimeBirza and TimeBirza - minutes; none when the clock or the minutes are unreadable.
std::optional<std::pair<QString, QString>> windowBounds(const QString& minutes)
{
    const QString upper = TimeBirza.get();
    const std::optional<core::DateTime> end = core::parseDateTime(upper.toStdString());
    bool ok = false;
    const qint64 count = minutes.trimmed().toLongLong(&ok);
    if (!end || !ok)
        return std::nullopt;
    const QString lower =
        QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(*end) - count * 60'000)));
    return std::pair{upper, lower};
}

// The text of one extreme; whenNull for no row. "" after a failure.
QString extreme(const Definition& def, const QString& pair, const QString& birza,
                const std::pair<QString, QString>& bounds, QStringView whenNull)
{
    return accessor::readText(
        def, {{u"valpair", pair}, {u"nachalo", bounds.first}, {u"conec", bounds.second}, {u"birza", birza}}, whenNull);
}

QString windowExtreme(const Extremes& set, bool highest, const QString& kind, const QString& minutes,
                      const QString& pair, const QString& birza)
{
    const Side side = sideOf(kind);
    if (side == Side::None)
        return {};
    const auto bounds = windowBounds(minutes);
    if (!bounds)
        return QStringLiteral("0");
    const Definition& def =
        highest ? (side == Side::Buy ? set.maxBuy : set.maxSell) : (side == Side::Buy ? set.minBuy : set.minSell);
    return extreme(def, pair, birza, *bounds, u"0");
}

} // namespace

QString GetTimePriceMAX(const QString& kind, const QString& minutes, const QString& pair, const QString& birza)
{
    return windowExtreme(MaxFreeze, true, kind, minutes, pair, birza);
}

QString GetTimePriceMIN(const QString& kind, const QString& minutes, const QString& pair, const QString& birza)
{
    return windowExtreme(MinFreeze, false, kind, minutes, pair, birza);
}

QString GetTimePrice(const QString& kind, const QString& minutes, const QString& pair, const QString& birza)
{
    const Side side = sideOf(kind);
    if (side == Side::None)
        return {};
    if (minutes.trimmed() == u"0") {
        // A price the refresh took waits for the mover's commit: it is newer than the row.
        if (const auto pending = pendingprices::find(pendingprices::Row::Board, birza, pair))
            return side == Side::Buy ? pending->buy : pending->sell;
        return accessor::readText(side == Side::Buy ? CurrentBuy : CurrentSell, {{u"valpair", pair}, {u"birza", birza}},
                                  u"0");
    }
    const auto bounds = windowBounds(minutes);
    if (!bounds)
        return QStringLiteral("0");
    const QString hi = extreme(side == Side::Buy ? Middle.maxBuy : Middle.maxSell, pair, birza, *bounds, {});
    const QString lo = extreme(side == Side::Buy ? Middle.minBuy : Middle.minSell, pair, birza, *bounds, {});
    if (hi.isEmpty() && lo.isEmpty())
        return QStringLiteral("0");
    const double middle = (numbers::tryParse(hi).value_or(0) + numbers::tryParse(lo).value_or(0)) / 2;
    if (middle == 0)
        return QStringLiteral("0");
    return numbers::format(middle, u"0.00000000");
}

bool GetCheckPriceInCount(const QString& pair, const QString& birza, const QString& price)
{
    (void)pair;
    (void)birza;
    (void)price;
    return true;
}
