/*
 * Holds the pair window's shared state and builds two of its pair lists from SLValutnayaParaTrade.
 * The builders run the caller's test with the state unlocked and lock only to store; the missing
 * list is kept once built, the active-short list is replaced on each call.
 */
#include "settings/pairs/SeveralPairState.h"

#include "services/Globals.h"

std::atomic<bool> ShortDisableCancelled{false};

Guarded<SeveralPairState>& FormSeveralPair()
{
    static Guarded<SeveralPairState> state;
    return state;
}

QStringList ensureMissingValPairList(const PairTest& listed)
{
    const SeveralPairState kept = FormSeveralPair().get();
    if (kept.MissingValPairListReady)
        return kept.MissingValPairList;
    // The exchange tables are read outside the state's lock; a second caller meanwhile builds the same list.
    QStringList missing;
    for (const QString& pair : SLValutnayaParaTrade.get()) {
        if (!listed(pair))
            missing.append(pair);
    }
    // The flag is tested again under the lock: if two callers built the list together, the first
    // one's is kept and both return it.
    return FormSeveralPair().with([&](SeveralPairState& s) {
        if (!s.MissingValPairListReady) {
            s.MissingValPairList = missing;
            s.MissingValPairListReady = true;
        }
        return s.MissingValPairList;
    });
}

QStringList rebuildActiveShortValPairList(const PairTest& activeShort)
{
    QStringList active;
    for (const QString& pair : SLValutnayaParaTrade.get()) {
        if (activeShort(pair))
            active.append(pair);
    }
    FormSeveralPair().with([&](SeveralPairState& s) { s.ActiveShortValPairList = active; });
    return active;
}
