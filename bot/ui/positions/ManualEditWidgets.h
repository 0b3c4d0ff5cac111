#pragma once
// What the two manual edit windows build alike: their controls, the order's info labels and the greyed edit. GUI thread
// only.

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace manualeditwidgets {

QGroupBox* group(QWidget* parent, const char* name, const QString& title, int x, int y, int width, int height);
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int width);
QCheckBox* check(QWidget* parent, const char* name, const QString& text, int x, int y, int width);
QComboBox* combo(QWidget* parent, const char* name, int x, int y, int width);
QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int width);

// The captions "Ордер ID" … "Сумма" with their value labels, one row each, from the group's top.
struct InfoLabels
{
    QLabel *order, *dateTime, *pair, *count, *price, *amount;
    int nextRow; // the y of a further row
};
InfoLabels infoLabels(QWidget* group);
// A caption and its value label in the info group.
QLabel* infoRow(QWidget* group, const QString& caption, const char* name, int y);

// The own-value edit and its currency caption greyed and disabled, or enabled on the window's colour.
void setGrey(QLineEdit* edit, QLabel* currency, bool grey);

} // namespace manualeditwidgets
