#pragma once
// Routines of other parts that the pair settings window calls, installed by their owners at start. Until an owner
// installs its member the call does nothing (each is an action, none answers a value). Any thread: the hooks sit
// behind one mutex and are called on a copy.

#include <QtCore/qstring.h>

#include <functional>

struct SeveralPairRoutineHooks
{
    // TrailingStopMinProfitInfo (profit text, mode): the minimum-profit notice of the trailing stop (mode 1) or the
    // trailing-stop panel shown (mode 3).
    std::function<void(const QString& profitText, int mode)> trailingStopMinProfitInfo;
    // PumpTempDisabled ("да" / "нет", exchange): the pump strategy switched off for a while, or back on.
    std::function<void(const QString& value, const QString& exchange)> pumpTempDisabled;
    // PythonDownload: fetches the recorder scripts' interpreter.
    std::function<void()> pythonDownload;
    // DeletePumpSettings (exchange): removes the exchange's pump settings. Unlike the members above, a delete that
    // finds it missing says so (log and box): the user asked for it and must not believe it done.
    std::function<void(const QString& exchange)> deletePumpSettings = {};
};
void setSeveralPairRoutineHooks(SeveralPairRoutineHooks hooks);
SeveralPairRoutineHooks severalPairRoutineHooks();
