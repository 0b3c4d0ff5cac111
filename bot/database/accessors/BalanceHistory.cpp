/*
 * Keeps the balance history: which coins are tracked, their column pairs in MYBALANCE2, and one
 * row per run and exchange with the balances at the start and now. A coin's columns have to exist
 * before it is tracked, because MyBalanceActive names the columns of all tracked coins in one
 * statement. "add" creates the run's row and "update" later finds it again by start time and
 * exchange. Coin names become part of the SQL text, so they all pass through coinColumnBase first.
 * Clearing the history also calls a reset hook that the window installs.
 */
#include "database/accessors/BalanceHistory.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/upkeep/Schema.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Hooks.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

#include <mutex>

QString balancehistory::coinColumnBase(const QString& currency)
{
    // Firebird stores unquoted names in upper case, so "usdt" has to become "USDT" for the lookup
    // in RDB$RELATION_FIELDS to find USDT_OLD.
    const QString coin = currency.toUpper();
    return schema::isSafeIdentifier(coin) ? coin : QString();
}

QString balancehistory::runStartText()
{
    // The hour has no leading zero: 9:07:02, not 09:07:02. The row is written and searched with
    // this same text, so a change of the format has to keep both sides equal.
    return BotStartTime.get().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

namespace {

using balancehistory::coinColumnBase;
using balancehistory::runStartText;

// A refused coin name takes the failure path with our own text in place of the engine's; nothing is rolled back,
// as nothing ran.
void refuseCoinName(const QString& currency, const QString& tag, const QString& ownMessage = {})
{
    handleDatabaseError(QStringLiteral("Недопустимое имя валюты для поля таблицы MYBALANCE2: %1\r\n").arg(currency),
                        {.tag = tag, .ownMessage = ownMessage, .ownOutside = {currency}}, nullptr);
}

// Declared ahead because TypeMyBalanceCriptaAddOrDel needs its result, which
// SyncMyBalanceTypeCriptovaluta does not return.
bool ensureCoinColumns(const QString& currency);

} // namespace

void TypeMyBalanceCriptaAddOrDel(const QString& currency, const QString& exchange, const QString& mode)
{
    const bool add = mode == u"add";
    // The tag of the insertion's detail line has a blank in front.
    const QString tag = (add ? QStringLiteral(" ") : QString()) + procedureTag(u"TypeMyBalanceCriptaAddOrDel");
    if (add && coinColumnBase(currency).isEmpty()) {
        // A tracked coin without its columns would break every balance-history row: store nothing.
        refuseCoinName(currency, tag);
        return;
    }
    // The columns come first, so a coin is never tracked without them.
    if (add && !ensureCoinColumns(currency))
        return;

    // The columns were committed by a routine of their own. If this insert fails they remain,
    // which does no harm to the history, as only tracked coins are named in its statements.
    if (add)
        accessor::runStatement(TDM::Q::QueryADD, {.tag = tag},
                               {QStringLiteral("insert into MYBALANCE2_SETTINGS (TYPECRIPTOVALUTA,BIRZA)"),
                                QStringLiteral("values (:TYPECRIPTOVALUTA,:BIRZA)")},
                               [&](fb::Query& q) {
                                   q.setParam(u"TYPECRIPTOVALUTA", currency);
                                   q.setParam(u"BIRZA", exchange);
                               });
    else
        accessor::runStatement(TDM::Q::QueryDEL, {.tag = tag},
                               {QStringLiteral("delete from MYBALANCE2_SETTINGS"),
                                QStringLiteral("where TYPECRIPTOVALUTA=:type AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"type", currency);
                                   q.setParam(u"birza", exchange);
                               });
}

namespace {

// The columns <COIN>_OLD and <COIN>_NEW of MYBALANCE2, added when missing; false when they are not there after it.
bool ensureCoinColumns(const QString& currency)
{
    const QString tag = procedureTag(u"SyncMyBalanceTypeCriptovaluta");
    const QString failure = QStringLiteral("ОШИБКА! Не удалось добавить новое поле в БД - MYBALANCE2(%1)");
    const QString coin = coinColumnBase(currency);
    if (coin.isEmpty()) {
        refuseCoinName(currency, tag, failure);
        return false;
    }

    return accessor::runRoutine(TDM::Q::QueryADD, {.tag = tag, .ownMessage = failure, .ownOutside = {currency}},
                                [&](fb::Query& q, fb::Transaction& t) {
                                    q.close();
                                    q.clearSql();
                                    q.addSql(QStringLiteral("select count(*) from RDB$RELATION_FIELDS"));
                                    q.addSql(
                                        QStringLiteral("where RDB$RELATION_NAME=:relation AND RDB$FIELD_NAME=:field"));
                                    q.setParam(u"relation", QStringLiteral("MYBALANCE2"));
                                    // Looking for _OLD alone is enough for columns made here,
                                    // because both are added by one ALTER TABLE and so appear
                                    // together or not at all.
                                    q.setParam(u"field", coin + QStringLiteral("_OLD"));
                                    if (!t.active())
                                        t.startTransaction();
                                    q.execQuery();
                                    // count(*) always gives exactly one row, so no check for the
                                    // end of the result is needed.
                                    const bool present = q.asInteger(0) > 0;
                                    q.close();
                                    if (!present) {
                                        q.clearSql();
                                        q.addSql(QStringLiteral("ALTER TABLE MYBALANCE2"));
                                        // A column name cannot be a bound parameter, so it is
                                        // joined into the text; the check in coinColumnBase is
                                        // what keeps other SQL out of it. The comma at the end of
                                        // this line joins the two ADD clauses into one statement.
                                        q.addSql(QStringLiteral("ADD ") + coin + QStringLiteral("_OLD") +
                                                 QStringLiteral(" VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251,"));
                                        q.addSql(QStringLiteral("ADD ") + coin + QStringLiteral("_NEW") +
                                                 QStringLiteral(" VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251"));
                                        q.execQuery();
                                        q.close();
                                    }
                                    // Firebird makes new columns usable with the commit, so the
                                    // insertion that follows in TypeMyBalanceCriptaAddOrDel
                                    // depends on it.
                                    if (t.active())
                                        t.commit();
                                });
}

} // namespace

void SyncMyBalanceTypeCriptovaluta(const QString& currency)
{
    ensureCoinColumns(currency);
}

namespace {

std::mutex resetHookMutex;
std::function<void()> resetHook;

// The tracked coins that can name their columns, upper-cased, each once; a refused name is logged and left out.
QStringList trackedCoins()
{
    // The order of the first occurrences is kept: "btc", "ETH", "BTC" gives BTC, ETH.
    QStringList coins;
    for (const QString& currency : SLTypeCriptovalutaMyBalance.get()) {
        const QString coin = coinColumnBase(currency);
        if (coin.isEmpty()) {
            AddLog(QStringLiteral("ОШИБКА! Недопустимое имя валюты для поля таблицы MYBALANCE2: %1, валюта "
                                  "пропущена"),
                   {currency});
            continue;
        }
        // A coin tracked twice would name its columns twice and fail the statement.
        if (!coins.contains(coin))
            coins.append(coin);
    }
    return coins;
}

} // namespace

void MyBalanceActive(const QString& mode, const QString& birza)
{
    const QStringList coins = trackedCoins();
    // Without a coin the lists below would be empty and the statements malformed, such as a "set"
    // with nothing after it.
    if (coins.isEmpty())
        return;
    const int balanceMode =
        GetConfValue(conf::section::core, conf::key::HystoryBalanceWithOpenOrders, u"true") == u"true" ? 1 : 3;
    // Runs parallel to coins: balances.at(i) belongs to coins.at(i), and the binding loops rely on
    // that.
    QStringList balances;
    for (const QString& coin : coins)
        balances.append(GetBalanceValue(balanceMode, coin));
    const QString start = runStartText();
    const DbFailureSite site{.tag = procedureTag(u"MyBalanceActive")};

    if (mode == u"add") {
        QStringList columns;
        QStringList params;
        // For BTC and ETH the columns become BTC_NEW,BTC_OLD,ETH_NEW,ETH_OLD and the parameters
        // the same names with a colon in front. Both lists must keep the same order, since SQL
        // matches them by position.
        for (const QString& coin : coins) {
            columns.append(coin + QStringLiteral("_NEW,") + coin + QStringLiteral("_OLD"));
            params.append(u':' + coin + QStringLiteral("_NEW,:") + coin + QStringLiteral("_OLD"));
        }
        accessor::runStatement(
            TDM::Q::QueryADD, site,
            {QStringLiteral("insert into MYBALANCE2 (DATETIMELOCAL,BIRZA,") + columns.join(u',') + u')',
             QStringLiteral("values (:DATETIMELOCAL,:BIRZA,") + params.join(u',') + u')'},
            [&](fb::Query& q) {
                q.setParam(u"DATETIMELOCAL", start);
                q.setParam(u"BIRZA", birza);
                for (qsizetype i = 0; i < coins.size(); ++i) {
                    // The present balance goes into _OLD as the start of the run; _NEW holds "0"
                    // until the first "update".
                    q.setParam(coins.at(i) + QStringLiteral("_NEW"), QStringLiteral("0"));
                    q.setParam(coins.at(i) + QStringLiteral("_OLD"), balances.at(i));
                }
            });
        return;
    }
    if (mode != u"update")
        return;
    // Only _NEW is written, so the start balance in _OLD survives every update. A coin tracked
    // after the row was made gets its _NEW here while its _OLD stays NULL, which GetMyBalance
    // reads as "0".
    QStringList assignments;
    for (const QString& coin : coins)
        assignments.append(coin + QStringLiteral("_NEW=:") + coin + QStringLiteral("_NEW"));
    // The exchange as well as the start time: after a switch of exchange both rows of the run share that time.
    accessor::runStatement(TDM::Q::QueryUpdateMyBalanceForm, site,
                           {QStringLiteral("update MYBALANCE2"), QStringLiteral("set ") + assignments.join(u','),
                            QStringLiteral("where DATETIMELOCAL=:datetime AND BIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"datetime", start);
                               q.setParam(u"birza", birza);
                               for (qsizetype i = 0; i < coins.size(); ++i)
                                   q.setParam(coins.at(i) + QStringLiteral("_NEW"), balances.at(i));
                           });
}

// Deletes the rows of all runs of the exchange, the current one included, so "update" finds no row
// until "add" makes a new one. The tracked coins in MYBALANCE2_SETTINGS stay.
bool ClearMyProfit(const QString& birza)
{
    const bool cleared =
        accessor::runStatement(TDM::Q::QueryDEL, {.tag = functionTag(u"ClearMyProfit"), .report = DbReport::MessageBox},
                               {QStringLiteral("delete from MYBALANCE2"), QStringLiteral("where BIRZA=:birza")},
                               [&](fb::Query& q) { q.setParam(u"birza", birza); });
    if (!cleared)
        return false;
    // The hook is copied under the lock and called after it is released, so a hook that installs
    // or removes a hook does not block on the same mutex.
    std::function<void()> reset;
    {
        std::lock_guard lock(resetHookMutex);
        reset = resetHook;
    }
    if (reset)
        reset();
    return true;
}

// Replaces the hook installed before; an empty function removes it, and ClearMyProfit then skips
// the call.
void setMyBalanceWindowResetHook(std::function<void()> hook)
{
    std::lock_guard lock(resetHookMutex);
    resetHook = std::move(hook);
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks = hookroll::enrol("MyBalanceWindowReset", [] {
    std::lock_guard lock(resetHookMutex);
    return static_cast<bool>(resetHook);
});

} // namespace
