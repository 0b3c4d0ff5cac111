#pragma once
// The five pump bands as one table, and one state object per band for the variables every band has of its own:
// the band flag, the band's pair list, the open pump order's three trade texts and the band's resend counter.
// One body keyed by the thread name serves all five bands. Any thread: flags and the counter are atomics, texts
// and the list sit behind their own mutex (the list is replaced whole; readers take a copy).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <atomic>

#include "database/DataModule.h"
#include "services/Guarded.h"

struct PumpSellRecord;

namespace pump {

struct Band
{
    int index = 0;          // 0 .. 4 in table order
    QStringView threadName; // "Pump0_100" ..: log prefix, TYPEPUMP value and label prefix
    int firstPosition = 0;  // positions in the monitored-pair list, both ends included
    int lastPosition = 0;
    QStringView fileStem; // "pump0_100" ..: the band's files in the "python" folder
    TDM::Q pair;          // the band's own query pair
};

inline constexpr int BandCount = 5;
const std::array<Band, BandCount>& bands();
// The band of a thread name (exact, case-sensitive); null for any other name.
const Band* bandOf(QStringView threadName);

// The per-band program-wide variables.
struct BandState
{
    std::atomic<bool> PumpActive{false};  // a pump is being traded on the band
    Guarded<QStringList> PumpValPairList; // the band's pairs without ignore-list pairs
    Guarded<QString> PumpTradeValPair;    // pair, quantity and sell order id of the band's open pump order;
    Guarded<QString> PumpTradeQuantity;   // the sell order id is empty while none is open
    Guarded<QString> PumpTradeOrderIDSell;
    std::atomic<int> CountErrorAPIPump{0}; // the band's resend counter
};

BandState& bandState(const Band& band);
// The state of a thread name's band; null for any other name.
BandState* bandState(QStringView threadName);

// A band's open pump sale as the open-order parse reads and fills it in for a listed pump sale; empty, and nothing
// written, for a thread name of no band.
PumpSellRecord pumpSellRecord(const QString& threadName);
void setPumpSellRecord(const QString& threadName, const PumpSellRecord& record);

} // namespace pump
