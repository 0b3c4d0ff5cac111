#pragma once
// The activation of the active exchange: its reachability test at start-up, the initialisation that makes it ready
// for trading (clock, pair and currency tables, balance and price windows, virtual pairs, first prices, limits, fee)
// and keeps the windows in line with it, the settings view, the API keys, and the manual pair refresh.
// Window thread only: the routines block it and let it process its events between their steps; the windows get
// what concerns them as one ActivationRecord through the UiBridge.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// The reachability test: one unsigned request to the active exchange; true when its answer is not empty. Reports
// a failure (texts, log line, box, a failed list proxy removed) and never raises.
bool GetProvaiderBot(const QString& birzaName);

// Makes the exchange ready for trading; ends the program (status 1) when the exchange gives no time or 10 pairs or
// fewer. Marks start-up steps 16 to 19.
void InitializationActiveBirza(const QString& birzaName);

// Shows only the exchange's pages and options in the settings, pair and main windows.
void ActiveBirzaSettingsView(const QString& birzaName);

// BirzaAPIKey and BirzaAPISecret of the exchange, handed to the settings window's edits.
void LoadAPIKeysBirza(const QString& birzaName);

// Mode "add" inserts the exchange's key row, "edit" updates it, any other mode does nothing. Both are stored sealed;
// a failure leaves the table and the globals as they were.
void APIEdit(const QString& key, const QString& secret, const QString& birzaName, const QString& mode);

// The manual refresh of the active exchange's pairs and limits.
void RefreshValutnayaParaBirza(const QString& birzaName);

namespace activation {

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
