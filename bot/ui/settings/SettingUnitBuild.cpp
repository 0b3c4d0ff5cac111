/*
 * Makes the settings window's controls. A maker allocates the widget under the parent it is given,
 * passes it through placed() for its name and geometry, and returns it with its concrete type for
 * further setup. The parent owns the widget, so a caller may keep the pointer but must not delete
 * it.
 */
#include "ui/settings/SettingUnitBuild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace settingunitbuild {

namespace {

// Returns W* rather than QWidget*, so a maker can go on to type-specific calls. An empty name
// leaves objectName unset, and findChild cannot then find the control by name.
template <typename W> W* placed(W* widget, const QString& name, QRect place)
{
    if (!name.isEmpty())
        widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

} // namespace

QCheckBox* check(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    return placed(new QCheckBox(caption, parent), name, place);
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    return placed(new QRadioButton(caption, parent), name, place);
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    return placed(new QLabel(caption, parent), name, place);
}

QLineEdit* edit(QWidget* parent, const QString& name, QRect place, int maxLength)
{
    // A maxLength of zero or less keeps Qt's own limit.
    auto* widget = placed(new QLineEdit(parent), name, place);
    if (maxLength > 0)
        widget->setMaxLength(maxLength);
    return widget;
}

QSpinBox* spin(QWidget* parent, const QString& name, int minimum, int maximum, QRect place)
{
    auto* widget = placed(new QSpinBox(parent), name, place);
    // Setting the range also clamps the starting value of 0: a range of 5 to 60 starts at 5.
    widget->setRange(minimum, maximum);
    return widget;
}

QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, QRect place)
{
    auto* widget = placed(new QComboBox(parent), name, place);
    widget->addItems(items);
    return widget;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    auto* widget = placed(new QPushButton(caption, parent), name, place);
    // Enter in a field of the dialog must not press a button.
    widget->setAutoDefault(false);
    return widget;
}

QGroupBox* group(QWidget* parent, const QString& caption, QRect place)
{
    return placed(new QGroupBox(caption, parent), QString(), place);
}

// Takes no place, because the tab control sizes its pages; the order of calls is the order of the
// tabs.
QWidget* tab(QTabWidget* tabs, const QString& name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}

} // namespace settingunitbuild
