#pragma once
// Where the exchange requests meet the virtual order book: a virtual order's status comes from the book in every
// mode (the exchange never saw the order), and in emulation the open-order and history answers carry the virtual
// orders beside the exchange's own. Any thread, as the requests.

#include <QtCore/qstring.h>

#include <optional>

namespace virtualorders {

// The status answer of a virtual order in the book (Kuna: its trade history, which the caller reduces as it does
// the exchange's); none when the id is no virtual order's or not in the book.
std::optional<QString> bookedStatus(const QString& orderId);

// In emulation: the exchange's open-order answer (of `pair`, or of all pairs when empty) with the open virtual
// orders of the emulated modes added. Out of emulation, or after a failed request (empty answer), unchanged.
QString withVirtualOpenOrders(const QString& birza, const QString& pair, const QString& answer);

// In emulation: the exchange's history answer of `pair` with the virtual orders' fills added; else unchanged.
QString withVirtualHistory(const QString& birza, const QString& pair, const QString& answer);

// Whether the order is a virtual one in the book: its cancel never goes out, whatever the mode.
bool isBooked(const QString& orderId);

// The condition that keeps of `table`'s rows (its ORDERID column) only the orders of the run's kind: the virtual
// book's orders in emulation, none of them in a real run, so that neither run lists nor sells the other's.
// `table` is a name from the code, never outside input.
QString runKindCondition(QStringView table, bool emulation);

// The kind of run the windows show: the running one's, or while stopped the one the next start would make.
bool emulationShown();

} // namespace virtualorders
