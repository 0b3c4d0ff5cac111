/*
 * Attaches behaviour to widgets built elsewhere, through signal connections and small event filter
 * objects owned by a widget or a context. The filters watch and pass events on, so the widget
 * still handles them. connectSwitch builds on onClick, so one box can set off another through its
 * handler. showOver lends a window an owner and a modality for one showing, and a filter takes
 * both back on hide.
 */
#include "ui/settings/Controls.h"

#include <QAbstractButton>
#include <QColor>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <QWindow>

#include "ui/WindowPlacement.h"

namespace settingskit {

namespace {

// A child of the widget it watches, so it is deleted with it. Each change replaces the widget's
// own style sheet as a whole.
class HoverStyle final : public QObject
{
public:
    HoverStyle(QWidget* widget, QString enter, QString leave)
        : QObject(widget), m_enter(std::move(enter)), m_leave(std::move(leave))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            static_cast<QWidget*>(watched)->setStyleSheet(m_enter);
        else if (event->type() == QEvent::Leave)
            static_cast<QWidget*>(watched)->setStyleSheet(m_leave);
        return false;
    }

private:
    QString m_enter;
    QString m_leave;
};

// Belongs to the context rather than to the watched widget: when the context dies, Qt drops the
// filter and the callback can no longer run.
class PressWatcher final : public QObject
{
public:
    PressWatcher(QObject* parent, std::function<void()> onPress) : QObject(parent), m_onPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Any mouse button counts; the second press of a double click arrives as
        // MouseButtonDblClick and does not.
        if (event->type() == QEvent::MouseButtonPress)
            m_onPress();
        return false;
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

void enable(const std::vector<QWidget*>& widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

void connectSwitch(QObject* context, Switch s)
{
    QAbstractButton* box = s.box;
    const auto apply = [s = std::move(s)] {
        const bool ticked = s.box->isChecked();
        enable(s.whenTicked, ticked);
        enable(s.whenUnticked, !ticked);
        for (QLineEdit* e : ticked ? s.emptiedWhenTicked : s.emptiedWhenUnticked)
            e->clear();
        // Unticking a box that was ticked runs its own connected handlers at once, so such a chain
        // is complete before `then` is called.
        if (!ticked) {
            for (QAbstractButton* b : s.untickedWhenUnticked)
                b->setChecked(false);
        }
        if (s.then)
            s.then(ticked);
    };
    // This first run calls `then` as well, so whatever it uses must exist before connectSwitch.
    apply();
    onClick(box, context, apply);
}

void onPress(QWidget* widget, QObject* context, std::function<void()> onPress)
{
    widget->installEventFilter(new PressWatcher(context, std::move(onPress)));
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and push buttons with ButtonText; setting both serves either.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void onClick(QAbstractButton* button, QObject* context, std::function<void()> handler)
{
    // toggled, never clicked: clicked comes only from the user, and a click on a ticked radio button changes nothing.
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    // Going from radio button A to B toggles both, but only B, now checked, runs its handler.
    QObject::connect(button, &QAbstractButton::toggled, context, [radio, handler = std::move(handler)](bool checked) {
        if (!radio || checked)
            handler();
    });
}

void installHoverStyle(QWidget* widget, const QString& enterStyle, const QString& leaveStyle)
{
    widget->installEventFilter(new HoverStyle(widget, enterStyle, leaveStyle));
}

void placeAt(QWidget* window, Corner corner, QPoint point)
{
    ui::placeFrameAt(*window, point, corner == Corner::BottomRight ? Qt::BottomRightCorner : Qt::TopLeftCorner);
}

void placeAtCursor(QWidget* window, Corner corner)
{
    placeAt(window, corner, QCursor::pos());
}

namespace {

// Gives the window back its own owner and no modality once it hides.
class OwnerRelease final : public QObject
{
public:
    OwnerRelease(QWidget* window, QWindow* ownTransient) : QObject(window), m_ownTransient(ownTransient) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            auto* window = static_cast<QWidget*>(parent());
            window->setWindowModality(Qt::NonModal);
            if (QWindow* handle = window->windowHandle())
                handle->setTransientParent(m_ownTransient);
            // Detached at once because deleteLater waits for the event loop, and a new showing
            // before then must not meet this filter. A direct delete would destroy the object
            // inside its own method.
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    // Becomes null if the earlier owner window is destroyed in the meantime.
    QPointer<QWindow> m_ownTransient;
};

} // namespace

void showOver(QWidget* window, QWidget* owner, Qt::WindowModality modality)
{
    QWidget* top = owner ? owner->window() : nullptr;
    // A window already visible is just raised: a second release object would record the lent owner
    // as the window's own.
    if (!window->isVisible() && top) {
        window->setWindowModality(modality);
        // winId() forces the native window into being; before that windowHandle() may be null.
        window->winId();
        top->winId();
        QWindow* handle = window->windowHandle();
        auto* release = new OwnerRelease(window, handle->transientParent());
        window->installEventFilter(release);
        handle->setTransientParent(top->windowHandle());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QString builtName(std::initializer_list<QStringView> parts)
{
    QString name;
    for (QStringView part : parts)
        name.append(part);
    return name;
}

} // namespace settingskit
