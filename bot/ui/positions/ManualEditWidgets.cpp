/*
 * Builds the controls of the manual edit windows at fixed pixel positions and switches the look of
 * the own-value edit. Each factory creates its widget under the given parent, which owns and
 * deletes it by Qt's parent rule, and sends it through one helper for name and geometry. The info
 * block is stacked by a running y that is handed back, so a window can continue below it with
 * infoRow.
 */
#include "ui/positions/ManualEditWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "ui/positions/ManualEditValues.h"

namespace manualeditwidgets {

namespace {

constexpr int RowHeight = 18;

// Returns the concrete widget type, so a factory can create, place and return in one expression. A
// null name leaves the object name empty, as infoRow does for its captions.
template <typename Widget> Widget* named(Widget* widget, const char* name, int x, int y, int width, int height)
{
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

} // namespace

QGroupBox* group(QWidget* parent, const char* name, const QString& title, int x, int y, int width, int height)
{
    return named(new QGroupBox(title, parent), name, x, y, width, height);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int width)
{
    return named(new QLabel(text, parent), name, x, y, width, RowHeight);
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, int x, int y, int width)
{
    return named(new QCheckBox(text, parent), name, x, y, width, 20);
}

QComboBox* combo(QWidget* parent, const char* name, int x, int y, int width)
{
    QComboBox* result = named(new QComboBox(parent), name, x, y, width, 22);
    // The list starts disabled; whoever ticks the percent option has to enable it.
    result->setEnabled(false);
    return result;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int width)
{
    return named(new QLineEdit(parent), name, x, y, width, 22);
}

QLabel* infoRow(QWidget* group, const QString& caption, const char* name, int y)
{
    label(group, nullptr, caption, 8, y, 90);
    return label(group, name, QString(), 100, y, 160);
}

InfoLabels infoLabels(QWidget* group)
{
    InfoLabels result{};
    // Six rows of 18 pixels from 18 on sit at 18, 36, 54, 72, 90 and 108, which makes nextRow 126.
    int y = 18;
    const auto row = [&](const QString& caption, const char* name) {
        QLabel* value = infoRow(group, caption, name, y);
        y += RowHeight;
        return value;
    };
    result.order = row(QStringLiteral("Ордер ID"), "lblOrder");
    result.dateTime = row(QStringLiteral("Дата\\Время"), "lblDateTime");
    result.pair = row(QStringLiteral("Валютная пара"), "lblValPair");
    result.count = row(QStringLiteral("Кол-во"), "lblCount");
    result.price = row(QStringLiteral("Цена"), "lblPrice");
    result.amount = row(QStringLiteral("Сумма"), "lblSumma");
    result.nextRow = y;
    return result;
}

void setGrey(QLineEdit* edit, QLabel* currency, bool grey)
{
    edit->setEnabled(!grey);
    // The light 3D shade when off, the edit's own background when on.
    const QColor colour = QApplication::palette().color(grey ? QPalette::Midlight : QPalette::Base);
    // A line edit paints its background with Base and a label with Window, so setting both roles
    // lets one loop serve both widgets.
    for (QWidget* widget : {static_cast<QWidget*>(edit), static_cast<QWidget*>(currency)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, colour);
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        // A plain label does not paint its background by itself; without this the caption would
        // keep the colour of the window behind it.
        widget->setAutoFillBackground(true);
    }
}

} // namespace manualeditwidgets
