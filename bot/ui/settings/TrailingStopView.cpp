/*
 * Carries the result of TrailingStopMinProfitInfo into the pair window. The view is worked out in
 * full first; its controls and the shared SeveralPairState are touched afterwards.
 */
#include "ui/settings/TrailingStopView.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include "services/Numbers.h"
#include "settings/TrailingStopMinProfit.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/settings/pairs/FormSeveralPair.h"

void applyTrailingStopMinProfit(TFormSeveralPair& window, const QString& profitText, int mode)
{
    TrailingStopMinProfitView view;
    try {
        view = TrailingStopMinProfitInfo(profitText, mode, window.chkboxRaznicaCeni->isChecked());
    } catch (const numbers::NumberFormatError&) {
        return;
    }
    using Panel = TrailingStopMinProfitView::Panel;
    // Keep leaves both widgets alone. Otherwise the two are set together, so the panel and the
    // hint do not show at once.
    if (view.panel != Panel::Keep) {
        window.PanelTrailingStop->setVisible(view.panel == Panel::Shown);
        window.lblTrailingStopInfo->setVisible(view.panel == Panel::Hint);
        if (view.panel == Panel::Hint)
            window.lblTrailingStopInfo->setText(view.hint);
    }
    if (view.untickTrailingStop)
        window.chkboxTrailingStop->setChecked(false);
    // Without a value the stored threshold stays.
    if (view.severalPairMinimal)
        FormSeveralPair().with(
            [&](SeveralPairState& s) { s.MinimalTrailingStopPorogValue = *view.severalPairMinimal; });
}
