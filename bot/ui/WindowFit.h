#pragma once
// Windows whose controls stand at fixed places grow to the system's font: before a window first shows (and again
// when the font changes), each control placed without a layout gets at least its size hint, what stands right of it
// on its row or below it moves along, and its container and the window grow to hold them. Controls under a Qt
// layout are left to the layout. GUI thread only.

#include <QtCore/qstringlist.h>

class QGroupBox;
class QLabel;
class QRect;
class QScrollArea;
class QTableView;
class QWidget;

namespace ui {

void fitToFont(QWidget& window);
// How wide the window must be for the window manager to write its whole title beside its icon and buttons.
int titleBarWidth(const QWidget& window);
// Each column of the grid at least as wide as its title (its longest word where titles wrap, the header then high
// enough for the lines); for grids whose widths are set as they fill.
void fitColumnTitles(QTableView& grid);
// A frameless scroll area around `content` for a part of a window that may be larger than the screen: it asks for
// the content's whole size, so the window opens showing all of it where the screen allows, and scrolls where not.
QScrollArea* scrollingPart(QWidget* content, QWidget* parent);
// A label whose caption changes while its window is open is fitted to the widest of the captions it will show.
void holdCaptions(QLabel& label, const QStringList& captions);
// Where the style draws the group box's title at the box's present width, as wide as the title in the box's font.
QRect groupBoxTitleRect(const QGroupBox& box);

} // namespace ui
