/*
 * Remembers, per exchange and pair, when a buy was last refused for want of funds and how much was
 * free then, in one mutex-guarded map keyed by both names. A refusal writes the entry, the waiting
 * check compares it with the clock and the present balance, and only an explicit end or a general
 * reset removes it. An entry therefore outlives its minute, which lets a later buy still be
 * recognised as a retry.
 */
#include "exchanges/FundsWait.h"

#include <core/Clock.h>

#include "services/Guarded.h"

#include <map>

namespace exchanges {

namespace {

struct FundsRefusal
{
    qint64 atMsecs = 0;
    std::optional<double> free;
};

Guarded<std::map<QString, FundsRefusal>> refusals;

QString keyOf(const QString& birza, const QString& pair)
{
    return birza + u'|' + pair;
}

} // namespace

bool waitForFunds(const QString& birza, const QString& pair, std::optional<double> free)
{
    return refusals.with([&](std::map<QString, FundsRefusal>& all) {
        const bool begins = !all.contains(keyOf(birza, pair));
        // Overwrites an older entry, so each new refusal restarts the minute and replaces the
        // balance to beat.
        all[keyOf(birza, pair)] = {core::clock::utcMsecs(), free};
        return begins;
    });
}

bool waitingForFunds(const QString& birza, const QString& pair, std::optional<double> free)
{
    return refusals.with([&](const std::map<QString, FundsRefusal>& all) {
        const auto found = all.find(keyOf(birza, pair));
        if (found == all.end())
            return false;
        const qint64 now = core::clock::utcMsecs();
        // A clock put back counts as the minute gone.
        if (now < found->second.atMsecs || now - found->second.atMsecs >= FundsRetryGapMs)
            return false;
        // Without both balances only time ends the wait.
        const bool grown = free && found->second.free && *free > *found->second.free;
        return !grown;
    });
}

bool fundsRefused(const QString& birza, const QString& pair)
{
    return refusals.with([&](const std::map<QString, FundsRefusal>& all) { return all.contains(keyOf(birza, pair)); });
}

void endFundsWait(const QString& birza, const QString& pair)
{
    refusals.with([&](std::map<QString, FundsRefusal>& all) { all.erase(keyOf(birza, pair)); });
}

void forgetFundsWaits()
{
    refusals.with([](std::map<QString, FundsRefusal>& all) { all.clear(); });
}

} // namespace exchanges
