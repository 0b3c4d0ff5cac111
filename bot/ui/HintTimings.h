#pragma once

class QApplication;

namespace ui {

// Hints appear 100 ms after the pointer rests on a control and stay for 60 s.
void installHintTimings(QApplication& application);

} // namespace ui
