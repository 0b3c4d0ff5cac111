#pragma once
// The coins tracked in the balance history: their rows in MYBALANCE2_SETTINGS and their column pairs in MYBALANCE2.
//
// Threads: the main thread (the balance-history window and the exchange activation). The routines hold the pair
// they use (QueryADD, QueryDEL) for their whole run.

#include <QtCore/qstring.h>

#include <functional>

// Mode "add": a row (currency, exchange) in MYBALANCE2_SETTINGS, then the currency's columns in MYBALANCE2
// (SyncMyBalanceTypeCriptovaluta). A currency that cannot name a column is refused before anything is stored.
// Any other mode: deletes the currency's rows of the exchange. No duplicate check: adding twice stores two rows.
void TypeMyBalanceCriptaAddOrDel(const QString& currency, const QString& exchange, const QString& mode);

// Adds the columns <COIN>_OLD and then <COIN>_NEW, VARCHAR(20) in WIN1251, to MYBALANCE2 unless <COIN>_OLD exists.
// The coin name, upper-cased, must be [A-Z][A-Z0-9_]* of at most 27 characters: any other name is refused through
// the database-error path and changes nothing.
void SyncMyBalanceTypeCriptovaluta(const QString& currency);

// Mode "add": the run's row of the exchange in MYBALANCE2 with the start balances; "update": the current balances
// into that row. Nothing while no coin is tracked.
void MyBalanceActive(const QString& mode, const QString& birza);
// Deletes the exchange's history rows and resets the history window; false after a database failure.
bool ClearMyProfit(const QString& birza);

// The history window's reset after its rows were cleared: both period lists emptied, its labels refilled for the
// present moment (UpdateMyBalanceLabels "NOW") and "Отобразить" disabled. The window installs it; silent until then.
void setMyBalanceWindowResetHook(std::function<void()> hook);

namespace balancehistory {

// The coin as it names its MYBALANCE2 columns (<COIN>_OLD, <COIN>_NEW): upper-cased, and empty when it cannot name
// one. Every statement that names a coin's column takes the name from here.
QString coinColumnBase(const QString& currency);
// The current run's key in MYBALANCE2: BotStartTime as the program writes date-times.
QString runStartText();

} // namespace balancehistory
