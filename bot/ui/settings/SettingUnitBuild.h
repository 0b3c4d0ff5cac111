#pragma once
// The settings window's control makers: each control gets its name as objectName, its caption and its place on
// the page (absolute, as the pages are laid out). Used only by the settings window's page files. GUI thread only.

#include <QtCore/qrect.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace settingunitbuild {

inline constexpr int Row = 22;

// A caption (Cyrillic included) and a control's name.
inline QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}
inline QString L(const char* name)
{
    return QString::fromLatin1(name);
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& caption, QRect place);
QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption, QRect place);
// A label without a name is a plain caption.
QLabel* label(QWidget* parent, const QString& name, const QString& caption, QRect place);
QLineEdit* edit(QWidget* parent, const QString& name, QRect place, int maxLength = 0);
QSpinBox* spin(QWidget* parent, const QString& name, int minimum, int maximum, QRect place);
QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, QRect place);
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, QRect place);
QGroupBox* group(QWidget* parent, const QString& caption, QRect place);
// A page of a tab control, named and captioned.
QWidget* tab(QTabWidget* tabs, const QString& name, const QString& caption);

// The place `height` high at `x`, `width` wide on row `row` below `top`.
inline QRect at(int x, int top, int row, int width, int height = Row - 2)
{
    return {x, top + row * Row, width, height};
}

} // namespace settingunitbuild
