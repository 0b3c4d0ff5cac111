#pragma once
// The one cancel-and-confirm step of the order routines: the cancel under the resend routine and, when the
// exchange refused it without reading the order's record or the resends gave up, the order's fate under it: a
// record that shows the order cancelled turns the refusal into "ОК", one that shows it filled says so. Any thread
// (the flags and counters it writes are atomics).

#include <QtCore/qstring.h>

#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderStatus.h"

struct CancelConfirmStep
{
    QString orderId;
    QString pair;
    QString birza;
    bool pump = false;           // the pump variants of both requests (their own error flag and log)
    bool deleteOpenOrder = true; // the cancel also deletes the order's OPENORDERS row
    // The two loops' settings (pause, stop test, counter, line, prefix); the step fills in their passes.
    exchanges::ResendLoop cancelLoop;
    exchanges::ResendLoop statusLoop;
    // Asked before the status check; true ends the step without it (the bot stopped, a manual sale began).
    http::StopTest stopBeforeStatus;
    bool statusAfterGiveUp = true;      // a cancel whose resends gave up is still checked by the order's state
    bool clearErrorOnCancelled = false; // the cancelled state also clears the mode's request error
};

struct CancelConfirmResult
{
    QString answer;         // the cancel's answer, or "ОК" when the order's state names it cancelled
    bool confirmed = false; // no "ОШИБКА" and the cancel's own outcome clean, or the cancelled state
    bool filled = false;    // not cancelled: the exchange shows the order filled (its fill is booked as any fill)
    bool gaveUp = false;    // the cancel's resends gave up
    bool stopped = false;   // stopBeforeStatus or the program's end ended the step before the status check
};

CancelConfirmResult cancelAndConfirmOrder(const CancelConfirmStep& step);

// The order's fate (GetOrderFate) asked under `loop` (its settings; the pass is filled in): the one reading that
// confirms a cancel, whatever words the exchange's answers hold. Unknown when every try failed.
exchanges::OrderFate readOrderFate(const QString& orderId, const QString& pair, const QString& birza, bool pump,
                                   exchanges::ResendLoop loop);

// The step as the windows' commands run it: both loops SpeedDelay apart on CountErrorAPI, the status asked unless
// `stopBeforeStatus` answers true.
CancelConfirmResult cancelOrderFromWindow(const QString& orderId, const QString& pair, const QString& birza,
                                          bool deleteOpenOrder, http::StopTest stopBeforeStatus = {});
