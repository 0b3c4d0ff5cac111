/*
 * Keeps the fixed band table and the changing state of the bands as two arrays joined by
 * Band::index. Both are function-local statics built on first use, so callers do not depend on the
 * order of static initialisation. A lookup by thread name goes through bandOf to the table entry
 * and from there to the state, which the sale record functions read and write.
 */
#include "trading/pumpstate/PumpBands.h"

#include "database/Accessor.h"
#include "trading/openorders/OpenOrdersParsing.h"

namespace pump {

namespace {

// Each index must equal the entry's place in the array, because state and status rows are found by
// it. For i = 2 the positions are 200 to 299, for i = 4 they are 400 to 1000.
std::array<Band, BandCount> makeBands()
{
    static constexpr QStringView Stems[BandCount] = {u"pump0_100", u"pump100_200", u"pump200_300", u"pump300_400",
                                                     u"pump400_500"};
    std::array<Band, BandCount> table{};
    for (int i = 0; i < BandCount; ++i) {
        const QStringView name = accessor::BandNames[static_cast<std::size_t>(i)];
        // The last band takes every position from 400 up to the monitoring limit of 1000.
        table[static_cast<std::size_t>(i)] = Band{.index = i,
                                                  .threadName = name,
                                                  .firstPosition = i * 100,
                                                  .lastPosition = i == BandCount - 1 ? 1000 : i * 100 + 99,
                                                  .fileStem = Stems[i],
                                                  .pair = *accessor::bandPair(name)};
    }
    return table;
}

// BandState holds atomics and cannot be copied, so callers work on the one instance by reference.
std::array<BandState, BandCount>& states()
{
    static std::array<BandState, BandCount> all;
    return all;
}

} // namespace

const std::array<Band, BandCount>& bands()
{
    static const std::array<Band, BandCount> table = makeBands();
    return table;
}

const Band* bandOf(QStringView threadName)
{
    for (const Band& band : bands()) {
        if (band.threadName == threadName)
            return &band;
    }
    // A found pointer aims into the static table and may be kept; only an unknown name ends here.
    return nullptr;
}

BandState& bandState(const Band& band)
{
    return states()[static_cast<std::size_t>(band.index)];
}

BandState* bandState(QStringView threadName)
{
    const Band* band = bandOf(threadName);
    return band ? &bandState(*band) : nullptr;
}

PumpSellRecord pumpSellRecord(const QString& threadName)
{
    const BandState* state = bandState(threadName);
    if (!state)
        return {};
    return {state->PumpTradeOrderIDSell.get(), state->PumpTradeValPair.get(), state->PumpTradeQuantity.get()};
}

void setPumpSellRecord(const QString& threadName, const PumpSellRecord& record)
{
    BandState* state = bandState(threadName);
    if (!state)
        return;
    state->PumpTradeOrderIDSell.set(record.orderIdSell);
    state->PumpTradeValPair.set(record.pair);
    state->PumpTradeQuantity.set(record.quantity);
}

} // namespace pump
