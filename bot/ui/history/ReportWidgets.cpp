/*
 * Builds the period controls for report windows and keeps their state consistent. The functions
 * hold no state and connect no signals: a window creates the group, lays it out and calls the two
 * change functions from its own handlers.
 */
#include "ui/history/ReportWidgets.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>

namespace reportwidgets {

namespace {

QDateTimeEdit* periodEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    edit->setCalendarPopup(true);
    return edit;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// The controls are children of GBTime and are deleted with it; the returned struct only points to
// them.
PeriodGroup periodGroup(QWidget* parent)
{
    PeriodGroup g;
    g.GBTime = new QGroupBox(QStringLiteral(" Период (время биржи) "), parent);
    g.GBTime->setObjectName(QStringLiteral("GBTime"));
    g.lblNachalo = new QLabel(QStringLiteral("c"), g.GBTime);
    g.lblConec = new QLabel(QStringLiteral("по"), g.GBTime);
    g.DateTimeNachalo = periodEdit(g.GBTime, "DateTimeNachalo");
    g.DateTimeConec = periodEdit(g.GBTime, "DateTimeConec");
    g.chkboxTimeAll = checkBox(g.GBTime, "chkboxTimeAll", QStringLiteral("весь период"));
    g.chkboxLocatTime = checkBox(g.GBTime, "chkboxLocatTime", QStringLiteral("локальное время"));
    return g;
}

void wholePeriodChanged(const PeriodGroup& g)
{
    const bool whole = g.chkboxTimeAll->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(g.lblNachalo), static_cast<QWidget*>(g.lblConec),
                             static_cast<QWidget*>(g.DateTimeNachalo), static_cast<QWidget*>(g.DateTimeConec),
                             static_cast<QWidget*>(g.chkboxLocatTime)})
        control->setEnabled(!whole);
    // Unticking fires the box's toggled signal if it was ticked, so a window that connected it
    // runs its local-time handler inside this call.
    if (whole)
        g.chkboxLocatTime->setChecked(false);
}

void localTimeChanged(const PeriodGroup& g)
{
    g.GBTime->setTitle(g.chkboxLocatTime->isChecked() ? QStringLiteral(" Период (локальное время) ")
                                                      : QStringLiteral(" Период (время биржи) "));
}

QDateTime monthStart()
{
    const core::DateTime now = core::localNow();
    return QDateTime(QDate(now.year, now.month, 1), QTime(0, 0, 0, 0));
}

QDateTime monthEnd()
{
    // Year and month come from a single clock reading, and daysInMonth accounts for leap years: in
    // February 2024 the result is the 29th, 23:59:59.999.
    const QDate first = monthStart().date();
    return QDateTime(QDate(first.year(), first.month(), first.daysInMonth()), QTime(23, 59, 59, 999));
}

// Copies the fields as displayed, with no time zone conversion; whether they mean exchange or
// local time is told separately by the local-time box.
core::DateTime dateTimeOf(const QDateTime& value)
{
    return {value.date().year(),   value.date().month(),  value.date().day(), value.time().hour(),
            value.time().minute(), value.time().second(), value.time().msec()};
}

} // namespace reportwidgets
