#pragma once
// What the booking steps of OrderCreate share: the number texts of the rows, the log lines with their tail, and
// one booking statement run in its own routine. The caller's thread only.

#include "database/Accessor.h"
#include "trading/booking/OrderBookingHooks.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>

namespace ordercreate {

// "0.00000000" with the program's decimal comma, whatever the process locale.
QString localText(double value);
// The exchange's fee percent, "0.###" with the decimal comma.
QString feeText();
// The local booking time.
QString localDate();

struct BookingLine
{
    QString text;
    QStringList outside;
};

// The values an order's log line ends with.
struct TailValues
{
    QString orderId;
    QString quantity;
    QString base;
    QString price;
    QString quote;
    QString amount;
    QString position;
};
// `head` + the id, quantity, price and amount in brackets, with the position when asked.
BookingLine withTail(const QString& head, const TailValues& values, bool withPosition);

// One booking statement: run, its line written, committed, in one routine on `pair`. An emulated order is recorded
// in the virtual order book inside the same transaction. An update that changes no row is rolled back unwritten.
struct BookingStatement
{
    TDM::Q pair = TDM::Q::QueryADD;
    std::function<void(fb::Query&)> exec;
    bool update = false;
    BookingLine line;
    std::optional<EmulatedOrder> emulated;
    // The order's journal row, removed in the same transaction ("" when none).
    QString journalId;
};
enum class Booked { Done, Failed, NoRow };

// One statement of a booking step as the step describes it: the update flag (on QueryUpdate, else an insert on
// QueryADD), the statement, the heads of its line and of its failure line, whether the tail names the position,
// the order's side for emulation, and the amount of the tail.
struct BookingStep
{
    bool update = false;
    std::function<void(fb::Query&)> exec;
    QString head;
    QString failureHead;
    bool withPosition = true;
    QString side;
    QString amount;
};
Booked runBooking(const BookingStatement& statement, DbFailureSite site);

} // namespace ordercreate
