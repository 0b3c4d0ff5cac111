#pragma once
// The one reader of pair-settings sections into the local database: one table per call, from a file already read
// into lines. The import window, the purchase-history window and the rebuild of the database call it per table.
// Windowing thread (the rebuild before the windows run).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

// The engine side of the export and import window: its two boxes (both off at start, they keep the user's last
// choice), the failure flag no import clears, and the report lists of imported pairs (none until the window makes
// them). Every import reads and fills it, whoever calls. Windowing thread only.
struct SaveLoadSeveralPairModel
{
    bool chkboxImportNotDeleteValPair = false;     // "Не стирать текущие валютные пары"
    bool chkboxImportNoDeleteOrderHistory = false; // "Не стирать историю торгов"
    bool Errors = false;
    std::optional<QStringList> SLBirzaLoad;
    std::optional<QStringList> SLValPairLoad;
};

SaveLoadSeveralPairModel& FormSaveLoadSeveralPair();

// Imports the section of `TableName` (an entry of ArraySaveLoadTables, exact) from `Lines` into its table.
// `Birza` is the active exchange; `AllRows` false takes only that exchange's pairs and price history and limits
// the pair and order deletions to it; API and BIRZA are read only with `WithApiKeys`.
//
// The file is outside input. A section is checked whole before anything changes (field count, pair and exchange
// names, integers, timestamps); a refused, missing or unfinished section leaves the table as it was. A table's
// deletions and inserts are one transaction: a failure rolls the whole table back, logs the detail line, sets
// Errors and shows the box "Ошибка данных". API keys are stored sealed. Ends with the pump status refresh unless
// the call failed.
void GetLoadSeveralPairSettings(const QString& TableName, const QStringList& Lines, const QString& Birza, bool AllRows,
                                bool WithApiKeys);

// The pump block of the pair window and the main window's "Лог (Pump)" tab from the active exchange's pump settings
// (UiBridge::refreshPumpStatus): only BINANCE has the strategy; there, whether it is configured and switched off.
void refreshPumpStatus();
