/*
 * Lets callers reach routines that are installed at run time, without depending on whoever
 * implements them. Each public routine forwards to its own Hook object, which the matching
 * set...Hook function fills. Until then a call does nothing or returns an empty list, so
 * installation has to come before the first call that matters.
 */
#include "exchanges/ActivationHooks.h"
#include "services/Hooks.h"

#include <mutex>
#include <utility>

namespace {

// One installed function behind its mutex; a call copies it out and runs it unlocked.
template <typename Signature> class Hook
{
public:
    // Replaces what was installed before; an empty function uninstalls it.
    void set(std::function<Signature> f)
    {
        std::lock_guard lock(m_mutex);
        m_f = std::move(f);
    }
    // Returns a copy, so the lock is gone before the function runs: it may call the same routine
    // or set a hook without deadlock. A call that has already copied the old function still runs
    // it after a replacement.
    std::function<Signature> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_f;
    }

private:
    // Mutable, because the const get() has to lock it too.
    mutable std::mutex m_mutex;
    std::function<Signature> m_f;
};

// Defined above enrolledHooks, so these objects are initialised before their checks are enrolled
// at start-up.
Hook<void(const QString&)> currentPriceRows;
Hook<void(const QString&)> myBalanceRows;
Hook<QStringList(const QString&)> myBalanceCurrencies;
Hook<void(const QString&)> myBalanceLabels;
Hook<void(const QString&)> shortHint;

void callWith(const Hook<void(const QString&)>& hook, const QString& argument)
{
    // Tests and calls the same copy, so a hook cleared in between cannot lead to a call of an
    // empty function.
    if (const auto f = hook.get())
        f(argument);
}

} // namespace

void GenerateCurrentPriceValPair(const QString& exchange)
{
    callWith(currentPriceRows, exchange);
}

void setGenerateCurrentPriceValPairHook(std::function<void(const QString&)> hook)
{
    currentPriceRows.set(std::move(hook));
}

void GenerateFormMyBalance(const QString& exchange)
{
    callWith(myBalanceRows, exchange);
}

void setGenerateFormMyBalanceHook(std::function<void(const QString&)> hook)
{
    myBalanceRows.set(std::move(hook));
}

QStringList GetTypeCriptovalutaMyBalance(const QString& exchange)
{
    const auto f = myBalanceCurrencies.get();
    // An empty list can mean that nothing is installed as well as that the installed function
    // found no currencies.
    return f ? f(exchange) : QStringList();
}

void setGetTypeCriptovalutaMyBalanceHook(std::function<QStringList(const QString&)> hook)
{
    myBalanceCurrencies.set(std::move(hook));
}

void UpdateMyBalanceLabels(const QString& moment)
{
    callWith(myBalanceLabels, moment);
}

void setUpdateMyBalanceLabelsHook(std::function<void(const QString&)> hook)
{
    myBalanceLabels.set(std::move(hook));
}

void ShortMinProcentDownKursHint(const QString& minProcent)
{
    callWith(shortHint, minProcent);
}

void setShortMinProcentDownKursHintHook(std::function<void(const QString&)> hook)
{
    shortHint.set(std::move(hook));
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("GenerateCurrentPriceValPair", [] { return static_cast<bool>(currentPriceRows.get()); }) &&
    hookroll::enrol("GenerateFormMyBalance", [] { return static_cast<bool>(myBalanceRows.get()); }) &&
    hookroll::enrol("GetTypeCriptovalutaMyBalance", [] { return static_cast<bool>(myBalanceCurrencies.get()); }) &&
    hookroll::enrol("UpdateMyBalanceLabels", [] { return static_cast<bool>(myBalanceLabels.get()); }) &&
    hookroll::enrol("ShortMinProcentDownKursHint", [] { return static_cast<bool>(shortHint.get()); });

} // namespace
