#pragma once
// The two clearings of the settings window: every user table of the local database but the ones the user keeps,
// and the removable price history with the table of last prices. Windowing thread, while the bot is stopped; each
// statement runs on QueryDEL and is committed on its own.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>

namespace dbclearing {

// The pump strategy's settings tables, kept with the pair settings while the strategy is on.
inline constexpr std::array<QStringView, 5> PumpSettingsTables = {
    u"PUMP_SETTINGS0", u"PUMP_SETTINGS", u"PUMP_SETTINGS_VALPAIR", u"PUMP_NOTIFICATION", u"PUMP_BLACKLIST"};

// The tables the full clearing keeps: API and BIRZA always, VALUTNAYAPARA with `keepPairs`, and with `keepPump` the
// pump settings tables too.
QStringList sparedTables(bool keepPairs, bool keepPump);

// "DELETE from " + table, committed, for each user table in the catalogue's order but `spared`. A name that could
// change the statement is skipped with a log line. Stops at the first failure, which takes the standard path with
// "форма: SettingUnit.btnClaerBD." + table; tables emptied before it stay empty. True when at least one table was
// emptied and none failed.
bool clearUserTables(const QStringList& spared);

// The price history's rows not marked NOT_DELETE (the history table and its table of newest rows), then every row
// of PRICEALLVALUTNAYAPARA. False after a
// failure (standard path with "форма: SettingUnit.btnClearDynamicPrice"); a first statement that ran stays.
bool clearPriceHistory();

// The first figure of the status bar's records panel: the integer before its first " |"; none when there is none
// (the clock thread has not written the panel yet).
std::optional<qint64> panelRecordCount(const QString& panelText);

} // namespace dbclearing
