// The quote-currency tabs of TFormSeveralPair's pair list, their radio buttons, and the search edit.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "services/Globals.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/main/PairSearch.h"
#include "ui/settings/Controls.h"
#include "ui/settings/pairs/FormSeveralPair.h"

// Builds a page of radio buttons for each tab in the table. Buttons of a tab without filters are
// shown but get no click handler.
void TFormSeveralPair::buildFilterTabs()
{
    for (const pairfilters::Tab& tab : pairfilters::tabs()) {
        auto* page = new QWidget(PageTypeBirza);
        page->setObjectName(QStringLiteral("TabSheet_") + tab.caption.toString());
        auto* layout = new QHBoxLayout(page);
        for (const pairfilters::Button& b : tab.buttons) {
            auto* radio = new QRadioButton(pairfilters::buttonCaption(b.code), page);
            radio->setObjectName(b.name.toString());
            layout->addWidget(radio);
            if (tab.filters) {
                // Copied, because the handler runs long after the loop's references are gone.
                const pairfilters::Filter filter = tab.filter;
                const QString code = b.code.toString();
                settingskit::onClick(radio, this, [this, filter, code] { filterValPair(filter, code); });
            }
        }
        layout->addStretch();
        // Adding the page puts it last, so count() - 1 below is its index. Tabs start hidden.
        PageTypeBirza->addTab(page, tab.caption.toString());
        // BITTREX and FTX never show: no active exchange bears their names.
        PageTypeBirza->setTabVisible(PageTypeBirza->count() - 1, false);
    }
}

void TFormSeveralPair::filterValPair(pairfilters::Filter filter, const QString& code)
{
    QStringList pairs = pairfilters::filterPairs(filter, code, ArrayValutnayaPara.get());
    // Stored before the sort and before the search edit is cleared, so a search that runs from
    // that clearing already finds the new list.
    FormSeveralPair().with([&](SeveralPairState& s) { s.FilteredValPairList = pairs; });
    pairs.sort();
    comboxValPara->clear();
    comboxValPara->addItems(pairs);
    // Emptying the search keeps the whole filtered list.
    edtFindValPair->clear();
}

void TFormSeveralPair::edtFindValPairChange()
{
    // Starts from the tab's stored list, not from the items left in the combo box, so one search
    // does not narrow the next.
    QStringList source = FormSeveralPair().get().FilteredValPairList;
    source.sort();
    SelectedValPair.set(applyPairFilter(edtFindValPair, comboxValPara, source));
}
