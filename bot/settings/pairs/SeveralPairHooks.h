#pragma once
// Routines of other parts that the pair settings window calls, installed by their owners at start. The window calls
// them through the functions below, which say so when a routine is not installed. Any thread: the hooks sit behind
// one mutex and are called on a copy.

#include <QtCore/qstring.h>

#include <functional>

struct SeveralPairRoutineHooks
{
    // TrailingStopMinProfitInfo (profit text, mode): the pair window applies the trailing-stop view of that name
    // (settings/TrailingStopMinProfit.h) to its controls.
    std::function<void(const QString& profitText, int mode)> trailingStopMinProfitInfo;
    // PumpTempDisabled ("да" / "нет", exchange): the pump strategy switched off for a while, or back on.
    std::function<void(const QString& value, const QString& exchange)> pumpTempDisabled;
    // PythonDownload: fetches the recorder scripts' interpreter.
    std::function<void()> pythonDownload;
    // DeletePumpSettings (exchange): removes the exchange's pump settings; a delete that finds it missing says so
    // (log and box): the user asked for it and must not believe it done.
    std::function<void(const QString& exchange)> deletePumpSettings = {};
};
void setSeveralPairRoutineHooks(SeveralPairRoutineHooks hooks);
SeveralPairRoutineHooks severalPairRoutineHooks();

// The calls of the window. Without the window's trailing-stop view installed, only the minimum trailing step of the
// pair window's state is kept; the pump switch is logged each time (the user's choice is not applied); the download, a
// user's request, is logged and answered with a box.
void TrailingStopMinProfitInfo(const QString& profitText, int mode);
void PumpTempDisabled(const QString& value, const QString& exchange);
void PythonDownload();
