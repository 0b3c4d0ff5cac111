#pragma once
// The active exchange's reference lists: its pairs (<EXCHANGE>_TYPEVALUTNAYAPARA, ArrayValutnayaPara), its
// currencies (<EXCHANGE>_TYPECRIPTOVALUTA, ArrayCriptovaluta) and the quote currencies of its pairs (SLPumpBalance).
// The tables are refreshed from the exchange at every activation and at the manual pair refresh, on the main thread;
// each table is compared and rewritten inside one transaction. GetValPairFromSymbol runs on any thread.
// Every routine takes the exchange's name; a name outside the five exchanges runs no statement.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>

// Reads the exchange's pair list and rewrites the pair table when the list differs from the stored one.
void NewValutnayaPara(const QString& exchange);
void ClearValutnayaPara(const QString& exchange);
// Loads the pair table into ArrayValutnayaPara in stored order; no row empties the array.
void BIRZATypeValutnayaPara(const QString& exchange);
// Reads the exchange's currency list and rewrites the currency table when the list differs ("CON" never stored).
void NewCriptovaluta(const QString& exchange);
void ClearCriptoValuta(const QString& exchange);
// Loads the currency table into ArrayCriptovaluta (alphabetical) and rebuilds the coin icon list; an empty table
// ends the program (status 1) after a box.
void BIRZATypeCriptovaluta(const QString& exchange);
// Adds the quote currency of every pair of ArrayValutnayaPara to SLPumpBalance (not emptied first).
void BIRZATypePumpBalance(const QString& exchange);
// A joined symbol such as LTCBTC as the pair of ArrayValutnayaPara whose base and quote join to exactly it ("LTC/BTC";
// on HitBTC a stored base "USDT" also as the exchange's "USD"); a symbol no pair writes as "LTC/BTC" when it splits
// into two currencies of ArrayCriptovaluta; otherwise the symbol unchanged.
QString GetValPairFromSymbol(const QString& symbol, const QString& exchange);

// Fills the coin icon list for ArrayCriptovaluta: the main window installs it; silent until then.
void LoadImageListIcon();
void setLoadImageListIconHook(std::function<void()> hook);
// Shows the settings window modally, after a Yes to the question about the API settings: the settings window
// installs it; silent until then.
void ShowApiSettingsWindow();
void setApiSettingsWindowHook(std::function<void()> hook);

namespace exchanges {

// The pair names ("BASE/QUOTE") an answer of the exchange's market list gives, in answer order, after the
// exchange's keep rules; a name with a character other than ASCII letters, digits, "/", "_" and "-" is skipped with
// a log line. `progress` is told before each record (records done, all records).
QStringList pairNamesOf(QStringView exchange, const QString& answer,
                        const std::function<void(int done, int total)>& progress = {});
// The currency codes an answer of the exchange's currency list gives (EXMO, BINANCE, HITBTC, KUNA), in answer
// order, after the exchange's keep rules.
QStringList currencyCodesOf(QStringView exchange, const QString& answer);
// The sorted, duplicate-free union of the bases and quotes of the pairs (YoBit's currency list).
QStringList currenciesOfPairs(const QStringList& pairs);

} // namespace exchanges
