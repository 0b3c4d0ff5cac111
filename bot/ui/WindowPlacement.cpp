#include "ui/WindowPlacement.h"

#include "ui/WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

bool placedWindow(const QWidget& widget)
{
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::SplashScreen;
}

const char* const PlacedFrame = "placedFrameMargins";

const char* const WantedPoint = "wantedFramePoint";
const char* const WantedCorner = "wantedFrameCorner";

// The frame at the point the window was asked to stand at, if it was.
void placeAtWanted(QWidget& window)
{
    const QVariant point = window.property(WantedPoint);
    if (!point.isValid())
        return;
    const QRect frame = window.geometry().marginsAdded(windowFrameMargins(window));
    QPoint topLeft = point.toPoint();
    if (window.property(WantedCorner).toInt() == Qt::BottomRightCorner)
        topLeft -= QPoint(frame.width(), frame.height());
    // By the distance: the widget's own idea of its frame may be the frameless one.
    if (topLeft != frame.topLeft())
        window.move(window.pos() + (topLeft - frame.topLeft()));
}

void place(QWidget& window)
{
    // Marked first: the moves below come back as Move events, which must not place the window again.
    window.setProperty(PlacedFrame, QVariant::fromValue(windowFrameMargins(window)));
    placeAtWanted(window);
    placeOnScreen(window);
}

// Placed again when its frame is not the one it was placed with.
void replaceWhenFramed(QWidget& window)
{
    const QVariant placed = window.property(PlacedFrame);
    if (placed.isValid() && placed.value<QMargins>() != windowFrameMargins(window))
        place(window);
}

const char* const CentredOn = "centredOn";
void centreOn(QWidget& window, const QRect& target);

// A window centred as it showed may still come up where the window manager found room (the screen's corner): a move
// made while the window's own show handler runs is not always the place it is mapped at. It is centred again, once,
// when it is first framed. Moves after that are the user's.
void keepCentred(QWidget& window)
{
    const QVariant on = window.property(CentredOn);
    if (!on.isValid())
        return;
    window.setProperty(CentredOn, QVariant());
    centreOn(window, on.toRect());
    placeOnScreen(window);
}

// A busy window manager may frame a window after the events that would tell of it (an expose seen while the frame's
// size was still unknown), leaving it placed as frameless, its title bar or edge past the screen: the first seconds
// of a showing look again.
void settle(QWidget& window)
{
    if (!window.isVisible() || !window.property(PlacedFrame).isValid())
        return;
    keepCentred(window);
    replaceWhenFramed(window);
    placeOnScreen(window); // moves only a frame that lies past the screen
}

const char* const OpenedOver = "openedOverOpener";
const char* const KeepsOwner = "keepsOverOwner";

// A window owned by another (built with the main window as its parent, as most are) that opens from a different window
// of ours stands over that one for this showing. Left transient for its owner, it would make the window manager raise
// the owner (the main window) with it, over the window the user works in, and leave it there once it closes.
void keepOverOpener(QWidget& window, QWidget* opener)
{
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QWindow* handle = window.windowHandle();
    if (!owner || !opener || opener == &window || opener == owner || !opener->isVisible() || !handle ||
        !opener->windowHandle() || window.property(KeepsOwner).toBool())
        return;
    // Given another owner on purpose (showOver): that one stays.
    if (handle->transientParent() != owner->windowHandle())
        return;
    // No loop of owners: an opener that stands over this window (from an earlier showing) is no opener.
    for (const QWindow* above = opener->windowHandle(); above; above = above->transientParent())
        if (above == handle)
            return;
    handle->setTransientParent(opener->windowHandle());
    window.setProperty(OpenedOver, true);
}

// The window it was given to stand over on purpose (showOver), as its opener: the window whose button opened it,
// whichever window has the keys meanwhile.
QWidget* givenOwner(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QWindow* given = handle ? handle->transientParent() : nullptr;
    if (!given || (owner && given == owner->windowHandle()))
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == given && widget->isVisible())
            return widget;
    return nullptr;
}

// A window that opens without a place of its own would stand wherever the window manager finds room (the screen's
// corner): it opens over the window it opens from, or its owner, or in the screen's middle. Once moved there it keeps
// its place, the user's own too. A dialog Qt centres over the window it was built with goes over its opener instead.
// The window's middle at the target's, as far as the screen allows.
void centreOn(QWidget& window, const QRect& target)
{
    window.move(target.center() - QPoint(window.width() / 2, window.height() / 2));
}

// The target it was centred on; an empty one when it was not.
QRect placeOverOpener(QWidget& window, QWidget* opener)
{
    if (window.testAttribute(Qt::WA_Moved) || window.property(WantedPoint).isValid() ||
        window.property(KeepsOwner).toBool() || window.windowType() == Qt::SplashScreen)
        return {};
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QWidget* over = opener && opener != &window && opener->isVisible() ? opener->window() : nullptr;
    if (!over && owner && owner->isVisible())
        over = owner;
    const bool dialog = qobject_cast<QDialog*>(&window) != nullptr;
    // Qt centres a dialog over its owner itself, at every showing.
    if (dialog && (!over || over == owner))
        return {};
    QRect target;
    if (over)
        target = over->geometry();
    else if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        target = screen->availableGeometry();
    else
        return {};
    centreOn(window, target);
    if (dialog)
        window.setAttribute(Qt::WA_Moved, false);
    return target;
}

// Hidden, the window is its owner's again, for whoever opens it next.
void releaseFromOpener(QWidget& window)
{
    if (!window.property(OpenedOver).toBool())
        return;
    window.setProperty(OpenedOver, QVariant());
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

// A window placing itself in its own show handler comes after the filter: its place is checked once more when the
// show has run, and again once the window manager has framed it (the frame makes it larger and moves it).
// Also the owner of each window as it opens: the window the user works in, or the one still opening (not yet on the
// screen), whose show handler raised a box or opened a companion.
class OnScreenFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The window manager frames a window before it maps it: once it is exposed, its frame is known.
        if (type == QEvent::Expose && watched->isWindowType()) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == watched && widget->isVisible() && placedWindow(*widget)) {
                    keepCentred(*widget);
                    replaceWhenFramed(*widget);
                    m_opening.removeAll(widget);
                }
            return QObject::eventFilter(watched, event);
        }
        if (!watched->isWidgetType() ||
            (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize))
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!placedWindow(*widget))
            return QObject::eventFilter(watched, event);
        if (type == QEvent::Show) {
            QWidget* from = opener(*widget);
            keepOverOpener(*widget, from);
            m_opening.append(widget);
            fitToFont(*widget);
            const QRect target = placeOverOpener(*widget, from);
            place(*widget);
            if (!target.isEmpty())
                widget->setProperty(CentredOn, target);
            // A window that sizes itself as it shows is centred again at its size, unless its code placed it.
            QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget), target, centred = widget->pos()] {
                if (!window || !window->isVisible())
                    return;
                if (!target.isEmpty() && window->pos() == centred)
                    centreOn(*window, target);
                place(*window);
            });
            for (const int ms : {250, 1000, 3000})
                QTimer::singleShot(ms, widget, [window = QPointer<QWidget>(widget)] {
                    if (window)
                        settle(*window);
                });
        } else if (type == QEvent::Hide) {
            widget->setProperty(PlacedFrame, QVariant());
            widget->setProperty(WantedPoint, QVariant());
            widget->setProperty(CentredOn, QVariant());
            releaseFromOpener(*widget);
            m_opening.removeAll(widget);
        } else if (widget->isVisible()) {
            replaceWhenFramed(*widget);
            // Placed once, a window whose content later widens it grows past the screen's edge: it is brought back
            // in. Moves are the user's and stay as they are.
            if (type == QEvent::Resize && widget->property(PlacedFrame).isValid()) {
                const auto* resized = static_cast<QResizeEvent*>(event);
                if (resized->size().width() > resized->oldSize().width() ||
                    resized->size().height() > resized->oldSize().height())
                    placeOnScreen(*widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* opener(const QWidget& window)
    {
        if (QWidget* given = givenOwner(window))
            return given;
        m_opening.removeAll(nullptr);
        for (qsizetype i = m_opening.size() - 1; i >= 0; --i)
            if (m_opening[i] != &window && m_opening[i]->isVisible())
                return m_opening[i];
        return QApplication::activeWindow();
    }

    // Shown, not yet on the screen: the last one opened the windows shown meanwhile.
    QList<QPointer<QWidget>> m_opening;
};

} // namespace

// The frame comes after the show: a window moved before the window manager framed it keeps a frameless copy in its
// widget until it moves again.
QMargins windowFrameMargins(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle())
        return handle->frameMargins();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void placeFrameAt(QWidget& window, QPoint point, Qt::Corner corner)
{
    // Its code's place, not the middle of its opener, also when asked as it shows.
    window.setProperty(CentredOn, QVariant());
    window.setProperty(WantedPoint, point);
    window.setProperty(WantedCorner, static_cast<int>(corner));
    placeAtWanted(window);
    // A window already shown is not placed again by its show: near an edge the point would put its title bar off the
    // screen, out of the user's reach.
    if (window.isVisible())
        place(window);
}

void keepOverOwner(QWidget& window)
{
    window.setProperty(KeepsOwner, true);
}

namespace {

class EscapeCloses final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            static_cast<QWidget*>(watched)->close();
            return true;
        }
        return false;
    }
};

} // namespace

void closeOnEscape(QWidget& window)
{
    window.installEventFilter(new EscapeCloses(&window));
}

void placeOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = windowFrameMargins(window);
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize fitting = (area.size() - frameExtra).boundedTo(window.size()).expandedTo(window.minimumSize());
    if (fitting != window.size() && !window.isMaximized() && !window.isFullScreen())
        window.resize(fitting);
    const QRect frame = window.geometry().marginsAdded(margins);
    QRect placed = frame;
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    // By the distance: the widget's own idea of its frame may be the frameless one.
    if (placed.topLeft() != frame.topLeft())
        window.move(window.pos() + (placed.topLeft() - frame.topLeft()));
}

void keepWindowsOnScreen(QApplication& application)
{
    const QString name = QStringLiteral("keepWindowsOnScreen");
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new OnScreenFilter(&application);
    filter->setObjectName(name);
    application.installEventFilter(filter);
}

} // namespace ui
