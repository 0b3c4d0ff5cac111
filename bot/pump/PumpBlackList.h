#pragma once
// The pump ignore lists: the local list of an exchange (PUMP_BLACKLIST), replaced whole when its window closes, and
// the shared list of the remote service database (BLACKLISTPUMP), read on request and added to one pair at a time.
// The remote connection is opened and closed around each remote call. Main thread only.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace pump {

// Replaces the exchange's stored ignore list with `pairs` in one transaction: a failure keeps the old list (the
// detail line, the summary in the main log and the data-error box); false.
bool GetAddPumpBlackList(const QStringList& pairs, const QString& exchange);

// The server's pairs of the exchange. None when the server cannot be reached ("Ошибка получения данных с
// сервера\r\nserver is not responding") or its read failed ("ВНУТРЕННЯЯ ОШИБКА:" + the error): a failure is never
// an empty list.
std::optional<QStringList> GetSRVPumpBlackList(const QString& exchange);

// Contributes one pair to the server's list of the exchange, unless the server holds it already; the row carries
// the date-time and this installation's key. False when the server cannot be reached or a statement failed.
bool AddSRVPumpBlackList(const QString& pair, const QString& exchange);

} // namespace pump
