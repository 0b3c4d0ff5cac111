#include "trading/booking/RealisedDepo.h"

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "services/BalanceStore.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/OpenOrdersTable.h"

#include <algorithm>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

Guarded<UpdateDepoProcentFiksHook> fiksHook;

// Every change of DEPOREALISED, from its first read to its commit: two changes at once would lose one amount.
std::mutex depoMutex;

// A deposit or balance text that is no number counts as 0: these routines never fail their caller.
double numberOr0(QStringView text)
{
    return numbers::tryParse(text).value_or(0.0);
}

template <typename Read> double readOr0(Read&& read)
{
    try {
        return read();
    } catch (const numbers::NumberFormatError&) {
        return 0.0;
    }
}

QString procentDepoType()
{
    return GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks");
}

QString balanceText(int mode, const QString& pair)
{
    try {
        return GetBalanceValue(mode, pair);
    } catch (const numbers::NumberFormatError&) {
        return QStringLiteral("0");
    }
}

QString amountText(double amount)
{
    return amount != 0 ? numbers::format(amount, u"0.########") : QStringLiteral("0");
}

// The realised deposits (pair, value) in one transaction, or the one value for every pair of the exchange; after
// the statements of `before`, when given, in the same commit. False when a statement or the commit failed.
bool writeRealised(const std::vector<std::pair<QString, QString>>& values, const QString& birza, bool allPairs,
                   const DbFailureSite& site, const std::function<void(fb::Query&)>& before = {})
{
    QStringList lines{QStringLiteral("update VALUTNAYAPARA"), QStringLiteral("set DEPOREALISED=:depo"),
                      QStringLiteral("where BIRZA=:birza")};
    if (!allPairs)
        lines.append(QStringLiteral(" AND VALPAIR=:valpar"));
    return accessor::runRoutine(TDM::Q::QueryDepoRelised, site, [&](fb::Query& q, fb::Transaction& t) {
        if (before)
            before(q);
        for (const auto& [pair, value] : values) {
            accessor::execLines(q, lines, [&](fb::Query& p) {
                p.setParam(u"depo", value);
                p.setParam(u"birza", birza);
                if (!allPairs)
                    p.setParam(u"valpar", pair);
            });
        }
        if (t.active())
            t.commit();
        q.close();
    });
}

DbFailureSite changeSite()
{
    DbFailureSite site;
    site.tag = procedureTag(u"DepoReleasedChange");
    return site;
}

} // namespace

void setUpdateDepoProcentFiksHook(UpdateDepoProcentFiksHook hook)
{
    fiksHook.set(std::move(hook));
}

QString GetDepoProcentSumma(const QString& procent, const QString& pair)
{
    const QString balance = balanceText(4, pair);
    if (balance.isEmpty())
        return QStringLiteral("0");
    const std::optional<double> free = numbers::tryParse(balance);
    if (!free)
        return QStringLiteral("0");
    return numbers::format(*free * numberOr0(procent) / 100, u"0.00000000");
}

namespace {

constexpr accessor::Definition AllinCount{.name = u"GetDepoProcentAllinValPair",
                                          .select = u"select count(*) from VALUTNAYAPARA",
                                          .where = u"where BIRZA=:birza",
                                          .pair = TDM::Q::QueryFormSelect,
                                          .report = DbReport::MessageBox};
constexpr accessor::Definition AllinRows{.name = u"GetDepoProcentAllinValPair",
                                         .select = u"select VALPAIR,DEPOPROCENT from VALUTNAYAPARA",
                                         .where = u"where BIRZA=:birza",
                                         .pair = TDM::Q::QueryFormSelect,
                                         .report = DbReport::MessageBox};

} // namespace

double GetDepoProcentAllinValPair(const QString& pair, const QString& birza)
{
    const int count = accessor::readCount(AllinCount, {{u"birza", birza}});
    if (count <= 0)
        return 0;
    const std::optional<std::vector<accessor::Row>> rows = accessor::readRows(AllinRows, {{u"birza", birza}}, count);
    if (!rows)
        return 0;
    const QString quote = pair.section(u'/', 1);
    double sum = 0;
    for (const accessor::Row& row : *rows) {
        const QString valpair = row.size() > 0 ? row[0].value_or(QString()) : QString();
        const QString procent = row.size() > 1 ? row[1].value_or(QStringLiteral("0")) : QStringLiteral("0");
        if (valpair.contains(u'/') && valpair.section(u'/', 1) == quote && procent != u"0")
            sum += numbers::parse(procent);
    }
    return sum;
}

bool GetCheckBalanceDepo(const QString& pair, const QString& amount)
{
    const double a = numbers::parse(amount);
    if (a == 0)
        return false;
    const double b = numberOr0(balanceText(4, pair));
    return b - a >= 0;
}

void UpdateDepoProcentFiks(const QString& pair, const QString& birza, const QString& procent, const QString& balance)
{
    if (UpdateDepoProcentFiksHook hook = fiksHook.get()) {
        hook(pair, birza, procent, balance);
        return;
    }
    const QString quote = pair.section(u'/', 1);
    const QString oldBase =
        numbers::format(readOr0([&] { return GetDepoProcentFiksBalance(pair, birza); }), u"0.00000000");
    QString newBase = balance;
    newBase.replace(u',', u'.');
    const QString amount = GetDepoProcentSumma(procent, pair);
    const QString current = GetDepoProcentFiks(pair, birza);
    // The fixed amount only grows: an equal or smaller amount leaves amount and base as they are.
    if (!(numberOr0(amount) > numberOr0(current)))
        return;

    DbFailureSite site;
    site.tag = procedureTag(u"UpdateDepoProcentFiks");
    site.ownMessage = u"ОШИБКА! Не удалось изменить \"зафиксированный % от депо\""_s;
    const bool written = accessor::runStatement(
        TDM::Q::QueryUpdate, site,
        {u"update VALUTNAYAPARA"_s,
         u"set DEPOPROCENTFIKS=:DEPOPROCENTFIKS,DEPOPROCENTFIRSTBALANCE=:DEPOPROCENTFIRSTBALANCE"_s,
         u"where VALPAIR=:valpair AND BIRZA=:birza"_s},
        [&](fb::Query& q) {
            q.setParam(u"DEPOPROCENTFIKS", amount);
            q.setParam(u"DEPOPROCENTFIRSTBALANCE", newBase);
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", birza);
        });
    if (written)
        // The "c" before each old value is a Latin letter, as the line has always been written.
        AddLog(u"Изменен \"зафиксированный % от депо\" c %1 %2 до %3 %2 в связи с увеличением общего депо c %4 %2 до "
               u"%5 %2"_s,
               {current, quote, amount, oldBase, newBase});
}

void DepoReleasedChange(const QString& pair, const QString& birza, bool allPairs, double amount, bool add,
                        const QString& orderIdSell)
{
    // The mutex ranks before the transaction locks the reads below take.
    Q_ASSERT_X(fb::detail::heldTransactionLocks() == 0, "DepoReleasedChange", "called under a transaction lock");
    std::lock_guard lock(depoMutex);

    QString value;
    if (!orderIdSell.isEmpty()) {
        const double realised = readOr0([&] { return GetDepoReleased(pair, birza); });
        if (GetIDBuy(pair, orderIdSell, birza) != u"0") {
            const double rest = realised - readOr0([&] { return GetDepoAmount(orderIdSell, pair, birza); });
            value = numbers::format(rest > 0 ? rest + amount : amount, u"0.########");
        } else {
            value = numbers::format(realised + amount, u"0.########");
        }
    } else if (add) {
        value = numbers::format(readOr0([&] { return GetDepoReleased(pair, birza); }) + amount, u"0.########");
    } else {
        value = amountText(amount);
    }

    writeRealised({{pair, value}}, birza, allPairs, changeSite());
}

bool DepoReleasedZeroWith(const QString& pair, const QString& birza, bool allPairs, const DbFailureSite& site,
                          const std::function<void(fb::Query&)>& before)
{
    Q_ASSERT_X(fb::detail::heldTransactionLocks() == 0, "DepoReleasedZeroWith", "called under a transaction lock");
    std::lock_guard lock(depoMutex);
    return writeRealised({{pair, amountText(0)}}, birza, allPairs, site, before);
}

void DepoReleasedSet(const std::vector<std::pair<QString, double>>& amounts, const QString& birza)
{
    if (amounts.empty())
        return;
    Q_ASSERT_X(fb::detail::heldTransactionLocks() == 0, "DepoReleasedSet", "called under a transaction lock");
    std::lock_guard lock(depoMutex);
    std::vector<std::pair<QString, QString>> values;
    values.reserve(amounts.size());
    for (const auto& [pair, amount] : amounts)
        values.emplace_back(pair, amountText(amount));
    writeRealised(values, birza, false, changeSite());
}

double GetDepoEngaged(const QString& pair, const QString& birza, double realised)
{
    return std::max(realised,
                    readOr0([&] { return GetQuantityOpenOrders(pair, birza) + GetUnsoldBoughtAmount(pair, birza); }));
}

double GetDepoValPair(const QString& pair, const QString& birza)
{
    const QString procent = GetDepoProcent(pair, birza);
    const QString depo = GetDepo(pair, birza);
    if (procent == u"0")
        return numberOr0(depo);

    const QString type = procentDepoType();
    if (type == u"All")
        return numberOr0(balanceText(1, pair)) * numberOr0(procent) / 100;
    if (type == u"Fiks") {
        if (GetConfValue(conf::section::core, conf::key::ProcentDepoAutoFiks, u"true") == u"true") {
            const QString free = balanceText(4, pair);
            if (numberOr0(free) > readOr0([&] { return GetDepoProcentFiksBalance(pair, birza); }))
                UpdateDepoProcentFiks(pair, birza, procent, free);
        }
        return numberOr0(GetDepoProcentFiks(pair, birza));
    }
    return 0;
}

QString CheckLimitFiksDepo(const QString& pair, const QString& birza)
{
    double realised = readOr0([&] { return GetDepoReleased(pair, birza); });
    const QString procent = GetDepoProcent(pair, birza);
    const QString fiks = GetDepoProcentFiks(pair, birza);
    const bool percentMode = procent != u"0";
    // The limit holds only for the fixed deposit and the fixed percent deposit.
    if (percentMode && (fiks == u"0" || procentDepoType() != u"Fiks"))
        return QStringLiteral("null");
    const double limit = GetDepoValPair(pair, birza);
    // Below the limit by the stored figure, the bought rows whose sell does not stand yet may still fill it.
    if (realised < limit)
        realised = GetDepoEngaged(pair, birza, realised);
    if (realised < limit)
        return QStringLiteral("null");

    return limitFiksDepoText(pair, realised, percentMode ? fiks : GetDepo(pair, birza));
}

QString limitFiksDepoText(const QString& pair, double realised, QString limit)
{
    const QString quote = pair.section(u'/', 1);
    limit.replace(u',', u'.');
    return QStringLiteral("По валютной паре ") + pair + QStringLiteral(" сумма в ордерах ") +
           numbers::format(realised, u"0.00000000") + u' ' + quote + QStringLiteral(" ограничение по фикс депо ") +
           limit + u' ' + quote + QStringLiteral(". Пропуск пары");
}
