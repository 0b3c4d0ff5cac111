#include "ui/settings/Controls.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QRadioButton>
#include <QWidget>

namespace settingskit {

namespace {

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

} // namespace

void onClick(QAbstractButton* button, QObject* context, std::function<void()> handler)
{
    // toggled, never clicked: clicked comes only from the user, and a click on a ticked radio button changes nothing.
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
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
    if (corner == Corner::BottomRight)
        point -= QPoint(window->frameGeometry().width(), window->frameGeometry().height());
    window->move(point);
}

void placeAtCursor(QWidget* window, Corner corner)
{
    placeAt(window, corner, QCursor::pos());
}

QString builtName(std::initializer_list<QStringView> parts)
{
    QString name;
    for (QStringView part : parts)
        name.append(part);
    return name;
}

} // namespace settingskit
