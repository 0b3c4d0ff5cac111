#pragma once
// The active exchange as the local database records it, the ids that emulated orders carry, and the text of a
// boolean. Any thread: the database reads take their pair's lock; the emulation ids are handed out under one
// process-wide lock.

#include <QtCore/qstring.h>

// The name of the exchange whose BIRZA row is enabled; "Нет" when none is, "" after a database failure.
QString GetActiveBirza();

// The id of an emulated order: "b" + a number for "buy", "s" + a number for "sell", "" for any other type or after
// a database failure. The number is the count rule (rows of ORDERBUY, + 1 for a buy) while it is new;
// otherwise the next one above every id of that letter in ORDERBUY.ORDERID, ORDERBUY.ORDERIDSELL and
// ORDERBUYSHORT.ORDERID, the virtual order book (VIRTUALORDERS, where a cancelled order keeps its id) and every id
// this run handed out, so no id repeats. The thread name picks the query pair:
// "" the main select pair, a pump thread's name its band pair; any other name counts 0.
QString GetGenerateOrderIDEmulyation(const QString& threadName, const QString& orderType);

// "True" or "False".
QString BoolToStrTrueFalse(bool value);

namespace exchanges {
// Tests: forgets the emulation ids handed out so far in this process.
void forgetIssuedEmulationIds();
} // namespace exchanges
