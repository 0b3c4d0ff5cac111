/*
 * Routes the pair settings window's calls to routines that other parts install, and decides what
 * happens when one is absent. One guarded record holds the hooks: the setter replaces it whole,
 * and each wrapper takes a copy, tests the hook it needs and runs it outside the store's lock. An
 * absent hook leads to a state update, a log line, or a log line with an error box. Static
 * initialisation enrols a test per hook, which looks at the store when it is run.
 */
#include "settings/pairs/SeveralPairHooks.h"

#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "settings/TrailingStopMinProfit.h"
#include "settings/pairs/SeveralPairState.h"

namespace {

Guarded<SeveralPairRoutineHooks>& store()
{
    // Built on first use, so code that runs during another unit's static initialisation can
    // already install or read hooks.
    static Guarded<SeveralPairRoutineHooks> hooks;
    return hooks;
}

} // namespace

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
        // The three-argument overload only computes the view, so this is no recursion. A view
        // without a minimum leaves the kept value as it was.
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

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("TrailingStopMinProfitInfo",
                    [] { return static_cast<bool>(store().get().trailingStopMinProfitInfo); }) &&
    hookroll::enrol("PumpTempDisabled", [] { return static_cast<bool>(store().get().pumpTempDisabled); }) &&
    hookroll::enrol("PythonDownload", [] { return static_cast<bool>(store().get().pythonDownload); }) &&
    hookroll::enrol("DeletePumpSettings", [] { return static_cast<bool>(store().get().deletePumpSettings); });

} // namespace
