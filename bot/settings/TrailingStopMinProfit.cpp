#include "settings/TrailingStopMinProfit.h"

#include "services/Globals.h"
#include "services/Numbers.h"

QString minimalTrailingStopPorog()
{
    return numbers::format(2 * KomissiyaBirza.load() + 0.2, u"0.##");
}

TrailingStopMinProfitView TrailingStopMinProfitInfo(const QString& profitText, int mode, bool autoProfit)
{
    using Panel = TrailingStopMinProfitView::Panel;
    TrailingStopMinProfitView view;
    const auto hint = [&view] {
        view.panel = Panel::Hint;
        view.hint = TrailingStopMinProfitHint.toString();
        view.untickTrailingStop = true;
    };
    switch (mode) {
    case 1:
        if (profitText.isEmpty() || autoProfit) {
            hint();
            break;
        }
        {
            const double profit = numbers::parse(profitText);
            // 1 % and anything that reads as 1 (the same shortest text) allows the trailing stop.
            if (profit > 1 || numbers::shortest(profit) == u"1")
                view.panel = Panel::Shown;
            else
                hint();
            view.severalPairMinimal = minimalTrailingStopPorog();
        }
        break;
    case 2:
    case 4:
        view.severalPairMinimal = minimalTrailingStopPorog();
        view.flyMinimal = view.severalPairMinimal;
        break;
    case 3:
        view.panel = Panel::Shown;
        break;
    default:
        break;
    }
    return view;
}
