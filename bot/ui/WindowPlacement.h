#pragma once
// Every window opens grown to the font (WindowFit.h) and wholly on the screen's available area: larger than the area, it is cut to it (as far as its
// minimum size allows); beyond an edge, it is moved in. The frame the window manager draws counts, and the place is
// checked again once the window is framed. A window opened from another (the one the user works in, or one still
// opening) stands over that one, not over the main window it was built with; a window its code does not place opens
// over that window (or its owner, or the screen's middle) instead of where the window manager finds room. Installed
// once per program on its QApplication; GUI thread.

#include <QMargins>
#include <QPoint>
#include <Qt>

class QApplication;
class QWidget;

namespace ui {

void keepWindowsOnScreen(QApplication& application);
// Moves (and if need be shrinks) one window into its screen's available area now.
void placeOnScreen(QWidget& window);
// The frame the window manager draws around the window, as the platform reports it: none until the shown window is
// framed. Not the widget's frame geometry, which may keep a frameless copy after an early move.
QMargins windowFrameMargins(const QWidget& window);
// Puts the window's frame with its top left corner at `point` (Qt::BottomRightCorner: its lower right corner just above
// and left of it), kept on the screen. The frame is known only once the window manager has framed the shown window: it
// is placed so again then. Holds until the window hides.
void placeFrameAt(QWidget& window, QPoint point, Qt::Corner corner);
// The window stands over its owner whichever window it opens from (the price board docked on the main window): handed
// to a window that closes before it, it would fall behind its owner at the owner's next click.
void keepOverOwner(QWidget& window);
// Esc closes the window, as it closes the program's other windows: a key that none of its controls took.
void closeOnEscape(QWidget& window);

} // namespace ui
