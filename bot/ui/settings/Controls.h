#pragma once
// How the configuration windows wire their controls: click handlers that run for code as for the user, hover looks
// of link-like labels, companion windows placed at the mouse, and controls found by a name built from parts.
// GUI thread only.

#include <QtCore/qobject.h>
#include <QtCore/qpoint.h>
#include <QtCore/qstring.h>

#include <functional>
#include <initializer_list>
#include <vector>

class QAbstractButton;
class QColor;
class QLineEdit;
class QWidget;

namespace settingskit {

// Runs `handler` as a click of the box does, on every real change of its state, whoever makes it: a loader's
// setChecked runs it as the user's click does, a handler that clears another box runs that box's handler, and
// setChecked to the state the box has runs nothing. A radio button's handler runs when it becomes ticked (not when
// a sibling unticks it). `context` ends the connection.
void onClick(QAbstractButton* button, QObject* context, std::function<void()> handler);

// One switch box and what it governs. Ticking enables `whenTicked` and disables `whenUnticked`; unticking does the
// reverse, empties `emptiedWhenUnticked` and unticks `untickedWhenUnticked`; ticking empties `emptiedWhenTicked`.
// `then` runs last, with the box's state.
struct Switch
{
    QAbstractButton* box = nullptr;
    std::vector<QWidget*> whenTicked = {};
    std::vector<QWidget*> whenUnticked = {};
    std::vector<QLineEdit*> emptiedWhenUnticked = {};
    std::vector<QLineEdit*> emptiedWhenTicked = {};
    std::vector<QAbstractButton*> untickedWhenUnticked = {};
    std::function<void(bool ticked)> then = {};
};
// Connects the row through onClick and applies it once, so that the governed controls start as the box's design
// state says.
void connectSwitch(QObject* context, Switch s);

void enable(const std::vector<QWidget*>& widgets, bool on);

// Runs `onPress` on every mouse press on the widget (edits and labels, which Qt reports no click of); the press
// still reaches the widget. `context` owns the watcher.
void onPress(QWidget* widget, QObject* context, std::function<void()> onPress);

// The widget's text drawn in `colour` (labels, check boxes, buttons).
void setTextColour(QWidget* widget, const QColor& colour);

// `enterStyle` (a style sheet) while the mouse is over the widget, `leaveStyle` once it leaves.
void installHoverStyle(QWidget* widget, const QString& enterStyle, const QString& leaveStyle);

// A companion window with its top left or its lower right corner at a point of the screen (the mouse position).
enum class Corner { TopLeft, BottomRight };
void placeAt(QWidget* window, Corner corner, QPoint point);
void placeAtCursor(QWidget* window, Corner corner);

// Shows a window opened from `owner` over it: modal to it, kept above it, active and taking the keys; an owner that is
// itself modal would otherwise block it. Once hidden, the window is plain again for whoever opens it next.
void showOver(QWidget* window, QWidget* owner, Qt::WindowModality modality = Qt::WindowModal);

// The name of a per-exchange control or key: a fixed prefix and the exchange (and currency) names.
QString builtName(std::initializer_list<QStringView> parts);

template <typename T>
T* controlByName(const QObject& parent, std::initializer_list<QStringView> parts)
{
    return parent.findChild<T*>(builtName(parts));
}

} // namespace settingskit
