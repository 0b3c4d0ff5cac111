#pragma once
// The trailing-stop hints of the pair windows: whether the pair's profit allows a trailing stop (at least 1 %; the
// panel of its inputs, or the hint and the switch unticked), and the smallest trailing step the windows accept,
// twice the exchange fee plus 0.2 (KomissiyaBirza). The routine says what each window shows; the windows apply it.
// Any thread.

#include <QtCore/qstring.h>

#include <optional>

struct TrailingStopMinProfitView
{
    enum class Panel {
        Keep,  // as it is
        Shown, // PanelTrailingStop shown, lblTrailingStopInfo hidden
        Hint,  // PanelTrailingStop hidden, lblTrailingStopInfo shows `hint`
    };
    Panel panel = Panel::Keep;
    QString hint;
    bool untickTrailingStop = false; // chkboxTrailingStop
    // MinimalTrailingStopPorogValue of TFormSeveralPair and of TFormEditValPairFly; none: kept.
    std::optional<QString> severalPairMinimal;
    std::optional<QString> flyMinimal;
};

inline constexpr QStringView TrailingStopMinProfitHint =
    u"Для активации TrailingStop нужно чтобы минимальное значение профита было 1%";

// The smallest trailing step, "0.##" with ".": fee 0.1 gives "0.4", 0.25 gives "0.7".
QString minimalTrailingStopPorog();

// Mode 1: the pair window's profit text (`autoProfit`: its "Авто" box ticked); mode 3: the panel shown; modes 2 and
// 4: the minimum of both windows; any other mode: nothing. A profit text that is no number throws
// numbers::NumberFormatError.
TrailingStopMinProfitView TrailingStopMinProfitInfo(const QString& profitText, int mode, bool autoProfit);
