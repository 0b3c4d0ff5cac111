#pragma once
// Small pieces the report windows share: the period group with its edits and check boxes, the first and last moment
// of the current month, the date-time of an edit as the engine takes it, and the hourglass. GUI thread only.

#include <QDateTime>

#include "core/DateTimeText.h"

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QWidget;

namespace reportwidgets {

// The group " Период (время биржи) " holding "c" and "по" with their edits (edit format "DD/MM/YYYY HH:NN:SS"),
// "весь период" and "локальное время"; each window lays them out its own way.
struct PeriodGroup
{
    QGroupBox* GBTime = nullptr;
    QLabel* lblNachalo = nullptr;
    QLabel* lblConec = nullptr;
    QDateTimeEdit* DateTimeNachalo = nullptr;
    QDateTimeEdit* DateTimeConec = nullptr;
    QCheckBox* chkboxTimeAll = nullptr;
    QCheckBox* chkboxLocatTime = nullptr;
};
PeriodGroup periodGroup(QWidget* parent);
// "весь период" ticked: the labels, edits and the local-time box disabled and that box unticked; unticked: enabled.
void wholePeriodChanged(const PeriodGroup& group);
// The group's caption by the local-time box.
void localTimeChanged(const PeriodGroup& group);

// The current month's first moment (day 1, 00:00:00.000) and last moment (last day, 23:59:59.999) by the program's
// clock.
QDateTime monthStart();
QDateTime monthEnd();
core::DateTime dateTimeOf(const QDateTime& value);

} // namespace reportwidgets
