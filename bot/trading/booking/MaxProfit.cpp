#include "trading/booking/MaxProfit.h"

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Query.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/prices/PairPrecision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

using accessor::Definition;

constexpr QStringView SliceWhere =
    u"where VALUTNAYAPARA=:valpair AND DATETIME<=:nachalo AND DATETIME>=:conec AND BIRZA=:birza";
// The prices are texts, whose own order puts "100.1" before "99.9": the lowest and highest are found as numbers.
constexpr Definition BuyPrices{
    .name = u"GetMaxProfit", .select = u"select distinct BUY from PRICEHISTORY", .where = SliceWhere};
constexpr Definition SellPrices{
    .name = u"GetMaxProfit", .select = u"select distinct SELL from PRICEHISTORY", .where = SliceWhere};

constexpr qint64 MinuteMsecs = 60 * 1000;

// The lowest (or highest) price of one slice, 0 for a slice without prices; none after a failed read. `unreadable`
// is set when a price text is no number: such a history gives no prices.
std::optional<double> slicePrice(const Definition& def, bool lowest, const QString& pair, const QString& birza,
                                 const QString& nachalo, const QString& conec, bool& unreadable)
{
    std::optional<double> found;
    const bool ok = accessor::runFrame(
        def, {{u"valpair", pair}, {u"nachalo", nachalo}, {u"conec", conec}, {u"birza", birza}}, {}, [&](fb::Query& q) {
            for (; !q.eof(); q.next()) {
                if (q.isNull(0))
                    continue;
                const std::optional<double> price = numbers::tryParse(q.asString(0));
                if (!price) {
                    unreadable = true;
                    continue;
                }
                if (!found || (lowest ? *price < *found : *price > *found))
                    found = price;
            }
        });
    if (!ok)
        return std::nullopt;
    return found.value_or(0.0);
}

// The mean of the values that are not 0; 0 when all are.
double meanOfNonZero(const std::array<double, 3>& values)
{
    double sum = 0;
    int count = 0;
    for (const double value : values) {
        if (value != 0) {
            sum += value;
            ++count;
        }
    }
    return count == 0 ? 0 : sum / count;
}

// The program's own number format writes a decimal comma.
QString withComma(double value, QStringView pattern)
{
    return numbers::format(value, pattern).replace(u'.', u',');
}

} // namespace

QString GetMaxProfit(const QString& pair, const QString& birza)
{
    const std::optional<core::DateTime> end = core::parseDateTime(TimeBirza.get().toStdString());
    if (!end)
        return {};
    const qint64 sliceMsecs = qint64(GetMaxProfitTime(pair, birza) / 3) * MinuteMsecs;
    std::array<QString, 4> borders; // newest first
    for (size_t k = 0; k < borders.size(); ++k) {
        borders[k] = QString::fromStdString(
            core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(*end) - qint64(k) * sliceMsecs)));
    }

    std::array<double, 3> lows{};
    std::array<double, 3> highs{};
    bool unreadable = false;
    for (const bool lowest : {true, false}) {
        for (size_t k = 0; k < 3; ++k) {
            const std::optional<double> price = slicePrice(lowest ? BuyPrices : SellPrices, lowest, pair, birza,
                                                           borders[k], borders[k + 1], unreadable);
            if (!price)
                return {};
            (lowest ? lows : highs)[k] = *price;
        }
    }
    if (unreadable)
        return QStringLiteral("0");

    const double buyAverage = meanOfNonZero(lows);
    if (buyAverage == 0)
        return QStringLiteral("0");
    const double sellAverage = meanOfNonZero(highs);
    if (sellAverage == 0)
        return QStringLiteral("0");
    // Whole units of the quote only: below 1 the settings' shares of the spread have no effect.
    const double spread = std::trunc(sellAverage - buyAverage);
    const double buy = buyAverage + spread * GetMaxProfitBuyProcent(pair, birza) / 100;
    const double sell = sellAverage - spread * GetMaxProfitSellProcent(pair, birza) / 100;
    // A buy price of 0 (the buy share taking the whole average away) promises no figure at all.
    if (buy == 0)
        return QStringLiteral("0");

    const double profit = sell * 100 / buy - 100;
    if (!std::isfinite(profit))
        return QStringLiteral("0");
    const double limit = KomissiyaBirza.load() * 2 + 0.1;
    if (limit >= profit) {
        AddLog(QStringLiteral("ОШИБКА! Разница цены покупки и продажи по стратегии ") + QStringLiteral("макс.профит") +
               QStringLiteral(" меньше ") + numbers::format(limit, u"0.0") +
               QStringLiteral("% бот будет торговать в убыток, ожидание подходящей цены"));
        return QStringLiteral("0");
    }

    QString pattern;
    if (cutsToPairPrecision(birza)) {
        const int decimals = GetLimitsTickSize(pair, birza);
        pattern = decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0');
    } else if (birza == u"YOBIT") {
        pattern = QStringLiteral("0.00000000");
    } else {
        return {};
    }
    return withComma(buy, pattern) + u':' + withComma(sell, pattern) + u':' + withComma(profit, u"0.00");
}
