/*
 * Reads the balance history back and turns two balances into the texts and colours of a profit
 * display. The tracked coins and the start times come from fixed statements, while GetMyBalance
 * builds its own, because the coin decides the column. The balances it returns are texts that
 * figures can take as its start and present amounts. A balance that was never stored reads as "0",
 * while a failed read gives no value at all.
 */
#include "database/accessors/BalanceHistoryReads.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/BalanceHistory.h"
#include "services/Numbers.h"
#include "services/log/Log.h"

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WhereBirza = u"where BIRZA=:birza";

// The count and the list statement share the same condition and must keep doing so, as they are
// handed over together to describe one set of rows.
constexpr Definition TrackedCount{.name = u"GetTypeCriptovalutaMyBalance",
                                  .select = u"select count(TYPECRIPTOVALUTA) from MYBALANCE2_SETTINGS",
                                  .where = WhereBirza,
                                  .pair = Q::QueryMyBalaceSelect};
constexpr Definition TrackedList{.name = u"GetTypeCriptovalutaMyBalance",
                                 .select = u"select TYPECRIPTOVALUTA from MYBALANCE2_SETTINGS",
                                 .where = WhereBirza,
                                 .pair = Q::QueryMyBalaceSelect};
constexpr Definition StartCount{.name = u"GetMyBalanceAllDateStart",
                                .select = u"select count(distinct(DATETIMELOCAL)) from MYBALANCE2",
                                .where = WhereBirza,
                                .pair = Q::QueryMyBalaceSelect};
constexpr Definition StartList{.name = u"GetMyBalanceAllDateStart",
                               .select = u"select distinct(DATETIMELOCAL) from MYBALANCE2",
                               .where = WhereBirza,
                               .orderBy = u"order by DATETIMELOCAL DESC",
                               .pair = Q::QueryMyBalaceSelect};

} // namespace

std::optional<QStringList> balancehistory::readTrackedCurrencies(const QString& exchange)
{
    std::optional<QStringList> coins = accessor::tryReadList(TrackedCount, TrackedList, {{u"birza", exchange}});
    // An exchange without tracked coins gives an empty list, a failed read gives none; only a real
    // list is sorted.
    if (coins)
        coins->sort();
    return coins;
}

// Only the first row of the result is read, so the order decides which balance is returned. For a
// period with three runs whose _OLD is 10, 12, 15 and _NEW is 12, 15, 14, side "OLD" gives 10 from
// the earliest run, and any other side gives 14 from the latest.
std::optional<QString> GetMyBalance(const QString& coin, QStringView side, QStringView mode, const QString& exchange,
                                    const MyBalancePeriod& period)
{
    // The coin names a column of the statement: a code from outside that is no plain identifier runs nothing.
    const QString column = balancehistory::coinColumnBase(coin);
    if (column.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА! Недопустимое имя валюты для поля таблицы MYBALANCE2: %1, баланс не прочитан"),
               {coin});
        return std::nullopt;
    }
    const bool old = side == u"OLD";
    const bool now = mode == u"NOW";
    QStringList lines{QStringLiteral("select ") + column + (old ? QStringLiteral("_OLD") : QStringLiteral("_NEW")) +
                      QStringLiteral(" from MYBALANCE2")};
    if (now) {
        // Start time and exchange name the current run's row, so no order is needed and period is
        // not used.
        lines << QStringLiteral("where DATETIMELOCAL=:date AND BIRZA=:birza");
    } else {
        lines << QStringLiteral("where DATETIMELOCAL>=:nachalo AND DATETIMELOCAL<=:conec AND BIRZA=:birza")
              << (old ? QStringLiteral("order by DATETIMELOCAL") : QStringLiteral("order by DATETIMELOCAL DESC"));
    }
    QString value = QStringLiteral("0");
    const bool ok = accessor::runQuery(
        Q::QueryMyBalance, {.tag = functionTag(u"GetMyBalance")}, lines,
        [&](fb::Query& q) {
            if (now) {
                q.setParam(u"date", balancehistory::runStartText());
            } else {
                q.setParam(u"nachalo", period.nachalo);
                q.setParam(u"conec", period.conec);
            }
            q.setParam(u"birza", exchange);
        },
        [&](fb::Query& q) {
            // No row and a NULL column both leave value at "0", so the caller sees a zero balance
            // and not a failure.
            if (q.eof() || q.isNull(0))
                return;
            const QString text = q.asString(0);
            // The zero with eight decimals is returned as the short "0", as is an empty text.
            // Other texts pass unchanged.
            if (!text.isEmpty() && text != u"0.00000000")
                value = text;
        });
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList GetMyBalanceAllDateStart(const QString& exchange)
{
    return accessor::readList(StartCount, StartList, {{u"birza", exchange}});
}

// A balance that cannot be read as a number counts as 0. From "0.5" to "0.75" the units are
// 50000000 and 75000000, so the change is 0.25 and the percentage 0.75 * 100 / 0.5 - 100 = 50,
// both marked as a rise.
balancehistory::Figures balancehistory::figures(const QString& balance, const QString& balanceNow)
{
    Figures f{.balance = balance, .balanceNow = balanceNow};
    // The change counted in units of 0.00000001, so that equal amounts never differ by a rounding residue.
    const qint64 oldUnits = numbers::tryToUnits(balance).value_or(0);
    const qint64 nowUnits = numbers::tryToUnits(balanceNow).value_or(0);
    const double old = double(oldUnits) / numbers::UnitsPerWhole;
    const double now = double(nowUnits) / numbers::UnitsPerWhole;
    const double d = double(nowUnits - oldUnits) / numbers::UnitsPerWhole;
    // The sign comes from the number and not from its text, so a rise of 0.00000001 on a balance
    // of 1 still gets the upward arrow although its percentage shows as 0.00.
    const auto signedText = [](double value, const QString& text, Tone& tone) -> QString {
        if (value < 0) {
            tone = Tone::Red;
            return QStringLiteral("↓") + text;
        }
        if (value > 0) {
            tone = Tone::Green;
            return QStringLiteral("↑+") + text;
        }
        tone = Tone::Black;
        return text;
    };
    f.profit = signedText(d, numbers::format(d, u"0.########"), f.profitTone);
    // d is exactly zero when the units are equal, so comparing doubles is reliable here. Leaving
    // early also keeps 0 to 0 from being shown as 100 percent.
    if (d == 0) {
        f.procent = QStringLiteral("0%");
        f.procentTone = Tone::Black;
        return f;
    }
    // A start balance of zero would divide by zero, so any change from it counts as 100 percent: 0
    // to 5 gives 100.
    const double p = old == 0 ? 100 : now * 100 / old - 100;
    f.procent = signedText(p, numbers::format(p, u"0.00"), f.procentTone) + u'%';
    return f;
}
