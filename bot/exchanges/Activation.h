#pragma once
// What the activation of an exchange needs at the exchange level: its reachability test at start-up, its API keys,
// and its defaults (balance currencies, log colours, fee). The initialisation that makes it ready for trading is in
// app/ExchangeActivation.h. Window thread only for the routines; the defaults are plain values.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// The reachability test: one unsigned request to the active exchange; true when its answer is not empty. Reports
// a failure (texts, log line, box, a failed list proxy removed) and never raises.
bool GetProvaiderBot(const QString& birzaName);

// BirzaAPIKey and BirzaAPISecret of the exchange, handed to the settings window's edits.
void LoadAPIKeysBirza(const QString& birzaName);

// Mode "add" inserts the exchange's key row, "edit" updates it, any other mode does nothing. Both are stored sealed;
// a failure leaves the table and the globals as they were.
void APIEdit(const QString& key, const QString& secret, const QString& birzaName, const QString& mode);

namespace activation {

// [core] `key` of the settings file, `defaultValue` when absent.
QString coreValue(const QString& key, const QString& defaultValue);

// The three currencies in which the exchange's total balance can be shown; empty for another name.
QStringList MyBalanceViewList(const QString& birzaName);
// The defaults of [core] "LogColorBuy" / "LogColorSell" + exchange and of "Fee_" + exchange; "" for another name.
QString LogColorBuyDefault(const QString& birzaName);
QString LogColorSellDefault(const QString& birzaName);
QString FeeDefault(const QString& birzaName);
// [core] "Fee_" + exchange read with FeeDefault: every reader of the fee takes it here, so that a fresh settings
// file means one fee everywhere (Binance "0.1", not fees paid in BNB).
QString feeSetting(const QString& birzaName);

// The settings texts as numbers: the fee percent (the default's value, with one log line naming the key, when the
// text is no number) and the break-even percent of the first trailing-stop raise ("0" is 0 at once).
double feeValue(const QString& birzaName, const QString& text);
double procentFirstTrailingStopValue(const QString& text);

} // namespace activation
