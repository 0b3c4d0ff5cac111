#pragma once
// The progress of a long step of the exchange activation: "Инициализация биржи X (what p%) ..." on the start-up
// window's step label while that window is shown, and the monitor's heartbeat at 25, 50 and 75 %. Any thread.

#include <QtCore/qstring.h>

#include "services/Numbers.h"
#include "services/SystemHelpers.h"
#include "services/views/UiBridge.h"

namespace startup {

// done * 100 / total with halves to even; 100 when there is nothing to count.
inline int percentOf(qsizetype done, qsizetype total)
{
    if (total <= 0)
        return 100;
    return int(numbers::roundHalfEven(double(done) * 100.0 / double(total)));
}

inline void heartbeatAt(int percent)
{
    if (percent == 25 || percent == 50 || percent == 75)
        SetMonitoringLastCheck();
}

inline void showStep(const QString& exchange, QStringView what, int percent)
{
    UiBridge& ui = uiBridge();
    if (!ui.startupWindowVisible())
        return;
    ui.showStartupStep(QStringLiteral("Инициализация биржи ") + exchange + QStringLiteral(" (") + what.toString() +
                       QLatin1Char(' ') + QString::number(percent) + QStringLiteral("%) ..."));
}

} // namespace startup
