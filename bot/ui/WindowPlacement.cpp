#include "ui/WindowPlacement.h"

#include "ui/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

bool placedWindow(const QWidget& widget)
{
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::SplashScreen;
}

// A window placing itself in its own show handler comes after the filter: its place is checked once more when the
// show has run.
class OnScreenFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (placedWindow(*widget)) {
                fitToFont(*widget);
                placeOnScreen(*widget);
                QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget)] {
                    if (window && window->isVisible())
                        placeOnScreen(*window);
                });
            }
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
