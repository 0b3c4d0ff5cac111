#pragma once

class QApplication;

namespace ui {

// Hints appear 100 ms after the pointer rests on a control and stay for `hidePauseMs` (bot's windows: 60 s).
void installHintTimings(QApplication& application, int hidePauseMs = 60000);

} // namespace ui
