#pragma once
// The one writer of a pair-settings section: the rows of one table of the local database as the begin line, one
// row line per row and the end line. Callers join the sections into files (PairSettingsFile.h).
// Windowing thread (and the rebuild before the windows run): it reads through QueryExportExcel and holds its
// transaction's lock for the whole call.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// `TableName`: an entry of ArraySaveLoadTables (exact); anything else gives an empty list. `Pairs`: the chosen
// pairs for VALUTNAYAPARA and PRICECHANGEOVERTIME (callers asking for all rows pass the one entry "0": the price
// history is read once per entry). `Birza`: the exchange of the filtered statements. `AllRows` false limits
// VALUTNAYAPARA and PRICECHANGEOVERTIME to the chosen pairs on `Birza` and ORDERBUY to `Birza`. Without
// `WithApiKeys` the API and BIRZA sections are left out altogether (empty list).
//
// A failed statement is reported (the detail line, the box "Ошибка данных") and ends the list without the end
// line, so that no reader takes rows from it; so does a value holding ";" or a line break, which the format cannot
// carry (one log line names the table, the row and the column). API keys are written exactly as stored.
QStringList GetSaveSeveralPairSettings(const QString& TableName, const QStringList& Pairs, const QString& Birza,
                                       bool AllRows, bool WithApiKeys);
