#pragma once
// Deletion of the rows that age out of the two tables that grow while the bot runs: the price history
// PRICECHANGEOVERTIME (rows marked NOT_DELETE survive) and the log table LOGGING.
// Housekeeping thread, on its own query pair; the pair's lock covers the count and the deletion.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

// Mode 0: the exchange's price history older than [HouseKeeping] DaysHouseKeeping days of exchange time
// (TimeBirza); mode 1: log rows older than DaysHouseKeepingLog days of local time. Returns the report, empty when
// nothing was deleted, when the exchange time is not known yet, or after a database failure (logged). A days
// setting that is not a whole number or an exchange time that is not a date-time throws std::invalid_argument.
QString BotHousekeeping(const QString& exchange, qint16 mode);

namespace housekeeping {

// "устаревшая запись", "устаревшие записи" or "устаревших записей" as Russian counts them (11 to 14 after any
// hundreds take the last form).
QString staleRecordsNoun(qint64 count);

} // namespace housekeeping
