/*
 * Tunes tooltips for the whole application in two places: a proxy style sets the wait before a
 * hint, and an event filter on the application shows the hint itself, because the display time is
 * an argument of the show call.
 */
#include "ui/HintTimings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace ui {

namespace {

constexpr int kHintPauseMs = 100;

class HintStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintPauseMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt derives a hint's display time from its length; the program keeps every hint up for the same long pause.
class HintDurationFilter : public QObject
{
public:
    HintDurationFilter(int hidePauseMs, QObject* parent) : QObject(parent), m_hidePauseMs(hidePauseMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Left to Qt's usual handling, where a view can still answer for the item under the
        // pointer.
        if (!widget || widget->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, m_hidePauseMs);
        return true;
    }

private:
    int m_hidePauseMs;
};

} // namespace

void installHintTimings(QApplication& application, int hidePauseMs)
{
    // The application takes ownership of the style; the filter goes with it as its child.
    application.setStyle(new HintStyle);
    application.installEventFilter(new HintDurationFilter(hidePauseMs, &application));
}

} // namespace ui
