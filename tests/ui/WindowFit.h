#pragma once
// What a person sees of a window, checked offscreen: every visible caption whole (group box titles too), every input
// at least its minimum size hint, every grid column as wide as its title, the window on the screen's available area.
// Each tab page of the window is shown in turn. The findings name the window, the control and what it lacks.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

class QWidget;

namespace uitest {

// The screen the windows must fit: a small laptop's.
inline constexpr int FitScreenWidth = 1366;
inline constexpr int FitScreenHeight = 768;

// The findings for the window as it shows now (one line each; empty when it fits).
QStringList windowFitFindings(QWidget& window);

} // namespace uitest
