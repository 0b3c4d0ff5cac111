/*
 * Keeps one replaceable set of routines behind a lock and forwards the settings code's calls to
 * them. Each forwarder takes a copy of the set, tests its own member and calls it if present. With
 * the member empty, the trailing-stop call updates the shared pair state itself, while the other
 * two report to the log.
 */
#include "settings/SeveralPairHooks.h"

#include "services/Guarded.h"
#include "services/Log.h"
#include "services/Numbers.h"
#include "services/UiBridge.h"
#include "settings/SeveralPairState.h"
#include "settings/TrailingStopMinProfit.h"

namespace {

// Built on first use, so a call made during another file's static initialisation still finds it
// ready.
Guarded<SeveralPairRoutineHooks>& store()
{
    static Guarded<SeveralPairRoutineHooks> hooks;
    return hooks;
}

} // namespace

// Replaces the whole set: to change one member, start from the current set, or the others are
// lost.
void setSeveralPairRoutineHooks(SeveralPairRoutineHooks hooks)
{
    store().set(std::move(hooks));
}

SeveralPairRoutineHooks severalPairRoutineHooks()
{
    return store().get();
}

namespace {

void notInstalled(const QString& routine)
{
    AddLog(QStringLiteral("ОШИБКА! Процедура %1 не подключена"), {routine});
}

} // namespace

void TrailingStopMinProfitInfo(const QString& profitText, int mode)
{
    if (const auto info = severalPairRoutineHooks().trailingStopMinProfitInfo) {
        info(profitText, mode);
        return;
    }
    // No window applies the view: the minimum the pair window's save reads is kept all the same.
    try {
        // The third argument selects another overload, so this is no recursion.
        const TrailingStopMinProfitView view = TrailingStopMinProfitInfo(profitText, mode, false);
        if (view.severalPairMinimal)
            FormSeveralPair().with(
                [&](SeveralPairState& s) { s.MinimalTrailingStopPorogValue = *view.severalPairMinimal; });
    } catch (const numbers::NumberFormatError&) {
        // A profit still being typed: nothing changes.
    }
}

void PumpTempDisabled(const QString& value, const QString& exchange)
{
    if (const auto pump = severalPairRoutineHooks().pumpTempDisabled)
        pump(value, exchange);
    else
        notInstalled(QStringLiteral("PumpTempDisabled"));
}

void PythonDownload()
{
    if (const auto download = severalPairRoutineHooks().pythonDownload) {
        download();
        return;
    }
    notInstalled(QStringLiteral("PythonDownload"));
    uiBridge().messageBox(QStringLiteral("Загрузка недоступна"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}
