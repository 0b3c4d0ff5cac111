#include "ui/main/PairSearch.h"

#include "services/TextHelpers.h"

#include <QComboBox>
#include <QLineEdit>

QString applyPairFilter(QLineEdit* edit, QComboBox* list, const QStringList& source)
{
    const PairFilterResult result = FilterValPairList(edit->text(), source);
    // Writing the same text back would not change it; only a changed text re-enters the edit's change handler, once.
    if (edit->text() != result.text)
        edit->setText(result.text);
    edit->setCursorPosition(int(edit->text().size()));
    list->clear();
    list->addItems(result.entries);
    return result.text;
}
