#pragma once
// The coins a band bought that no sell order holds: its bought pump rows whose sell was refused (or never placed).
// The trade step places their sell again and guards them with their stop loss; the pump start takes their pairs
// back into the pump. Any thread; each read runs on the caller's band pair (or the windows' pair without a band).

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

namespace pump {

struct HeldCoins
{
    QString orderId;  // the buy's exchange id
    QString idNumber; // the row's IDNUMBER
    QString pair;
    QString quantity; // bought, with "."
    QString price;    // of the buy
    QString stopLoss; // empty when none
    QString threadName;
};

// The exchange's held rows, oldest first; those of one band when `threadName` names one. None after a failed read.
std::optional<std::vector<HeldCoins>> readHeldCoins(const QString& exchange, const QString& threadName = {});

} // namespace pump
