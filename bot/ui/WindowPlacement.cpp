#include "ui/WindowPlacement.h"

#include "ui/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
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

// The frame a window manager draws around the window (title bar, borders): none until the window manager has framed
// the shown window, which comes after the show.
QMargins frameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

const char* const PlacedFrame = "placedFrameMargins";

void place(QWidget& window)
{
    placeOnScreen(window);
    window.setProperty(PlacedFrame, QVariant::fromValue(frameMargins(window)));
}

// Placed again when its frame is not the one it was placed with.
void replaceWhenFramed(QWidget& window)
{
    const QVariant placed = window.property(PlacedFrame);
    if (placed.isValid() && placed.value<QMargins>() != frameMargins(window))
        place(window);
}

// A window placing itself in its own show handler comes after the filter: its place is checked once more when the
// show has run, and again once the window manager has framed it (the frame makes it larger and moves it).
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
                if (widget->windowHandle() == watched && widget->isVisible() && placedWindow(*widget))
                    replaceWhenFramed(*widget);
            return QObject::eventFilter(watched, event);
        }
        if (!watched->isWidgetType() ||
            (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize))
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!placedWindow(*widget))
            return QObject::eventFilter(watched, event);
        if (type == QEvent::Show) {
            fitToFont(*widget);
            place(*widget);
            QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget)] {
                if (window && window->isVisible())
                    place(*window);
            });
        } else if (type == QEvent::Hide) {
            widget->setProperty(PlacedFrame, QVariant());
        } else if (widget->isVisible()) {
            replaceWhenFramed(*widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void placeOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize frameExtra = frame.size() - window.size();
    const QSize fitting = (area.size() - frameExtra).boundedTo(window.size()).expandedTo(window.minimumSize());
    if (fitting != window.size() && !window.isMaximized() && !window.isFullScreen())
        window.resize(fitting);
    QRect placed = window.frameGeometry();
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    if (placed.topLeft() != window.frameGeometry().topLeft())
        window.move(placed.topLeft());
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
