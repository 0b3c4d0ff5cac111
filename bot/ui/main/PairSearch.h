#pragma once
// The search-as-you-type box of the windows that list pairs or coins: a search edit narrows a drop-down list to the
// entries of a source list. GUI thread only.

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

// Applies FilterValPairList to the edit's text: the edit shows it upper-cased with the caret at its end, the list
// holds the matching entries of `source` (all of them when none matches). Returns the upper-cased text, which the
// pair window also keeps as its typed pair.
QString applyPairFilter(QLineEdit* edit, QComboBox* list, const QStringList& source);
