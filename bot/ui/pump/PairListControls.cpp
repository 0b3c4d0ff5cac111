/*
 * Handles check lists, their delete labels and combos through free functions that hold no state:
 * the widgets themselves carry the entries and ticks. Adding or removing entries does not refresh
 * the labels, so a caller follows a change of the list with updateDeleteLabels and a change of
 * ticks with setTickedCaption.
 */
#include "ui/pump/PairListControls.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "ui/settings/Controls.h"

namespace pumpui {

QListWidget* columnList(const char* name)
{
    auto* list = named(new QListWidget, name);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setGridSize(QSize(110, 20));
    return list;
}

QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void addEntry(QListWidget* list, const QString& text, bool sorted)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    int row = list->count();
    // Walks up from the end past greater texts, so the list must already be in order. With A, C,
    // D, adding B moves row from 3 to 1; an equal text goes after the existing one. The comparison
    // is by character code, so case matters.
    if (sorted)
        while (row > 0 && list->item(row - 1)->text() > text)
            --row;
    list->insertItem(row, item);
}

int tickedCount(const QListWidget* list)
{
    int ticked = 0;
    for (int i = 0; i < list->count(); ++i)
        ticked += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return ticked;
}

QStringList takeTicked(QListWidget* list)
{
    QStringList taken;
    // Going backwards keeps the indexes still to visit valid after a removal, and prepend restores
    // the list order. takeItem gives up ownership, hence the delete.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->item(i)->checkState() != Qt::Checked)
            continue;
        QListWidgetItem* item = list->takeItem(i);
        taken.prepend(item->text());
        delete item;
    }
    return taken;
}

void updateDeleteLabels(QLabel* del, QLabel* delAll, int count)
{
    del->setText(DelCaption.toString());
    del->setEnabled(count > 0);
    delAll->setEnabled(count > 0);
    delAll->setText(count > 0 ? DelAllCaption.toString() + QStringLiteral(" (") + QString::number(count) + u')'
                              : DelAllCaption.toString());
}

void setTickedCaption(QLabel* del, int ticked)
{
    del->setText(ticked > 0 ? DelCaption.toString() + QStringLiteral(" (") + QString::number(ticked) + u')'
                            : DelCaption.toString());
}

void removeComboEntry(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return;
    combo->removeItem(index);
    // Removing index 2 selects 1, removing 0 selects the new 0, and an emptied combo gets -1.
    combo->setCurrentIndex(combo->count() == 0 ? -1 : std::max(index - 1, 0));
}

void setComboEntries(QComboBox* combo, const QStringList& entries)
{
    combo->clear();
    combo->addItems(entries);
}

void linkLabel(QLabel* label, QObject* context, std::function<void()> onClick)
{
    settingskit::installHoverStyle(label, QStringLiteral("text-decoration: underline;"), QString());
    // An event filter sees presses even on a disabled widget, so the enabled state is tested here
    // at each press.
    settingskit::onPress(label, context, [label, onClick = std::move(onClick)] {
        if (label->isEnabled())
            onClick();
    });
}

} // namespace pumpui
