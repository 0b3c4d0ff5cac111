#include "settings/SeveralPairHooks.h"

#include "services/Guarded.h"
#include "services/Log.h"
#include "services/UiBridge.h"

#include <atomic>

namespace {

Guarded<SeveralPairRoutineHooks>& store()
{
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
    // A notice the window gives with every load, not a failure of the user's action: one plain line per run.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        AddLogFileOnly(QStringLiteral("Процедура %1 не подключена"), {QStringLiteral("TrailingStopMinProfitInfo")});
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
