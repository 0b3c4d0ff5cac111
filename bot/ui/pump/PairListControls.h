#pragma once
// The list handling the pump windows share: check lists kept sorted, their "удалить выбранные" / "удалить все"
// labels with counts, a combo losing the entry the user took, and the underline of link-like labels under the
// mouse. GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QObject;
class QWidget;

namespace pumpui {

// The widget with its object name.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A check list whose entries flow top to bottom into columns.
QListWidget* columnList(const char* name);

inline constexpr QStringView DelCaption = u"удалить выбранные";
inline constexpr QStringView DelAllCaption = u"удалить все";

QStringList listTexts(const QListWidget* list);
// Appends an unticked checkable entry; `sorted` keeps the list in text order.
void addEntry(QListWidget* list, const QString& text, bool sorted);
int tickedCount(const QListWidget* list);
// Removes the ticked entries and gives their texts.
QStringList takeTicked(QListWidget* list);
// `del` back to its plain caption; both enabled with `delAll` counting the entries, or disabled and plain.
void updateDeleteLabels(QLabel* del, QLabel* delAll, int count);
// "удалить выбранные (" + ticked + ")", plain without a ticked entry.
void setTickedCaption(QLabel* del, int ticked);
// Removes `text` from the combo, which then selects the entry before it (the new first when it was the first).
void removeComboEntry(QComboBox* combo, const QString& text);
// The combo's entries replaced by `entries`.
void setComboEntries(QComboBox* combo, const QStringList& entries);
// A link-like label: underlined under the mouse, plain on leave; `onClick` runs on a press while it is enabled.
void linkLabel(QLabel* label, QObject* context, std::function<void()> onClick);

} // namespace pumpui
