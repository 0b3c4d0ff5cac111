// The trailing-stop hints of the pair windows: the profit that allows a trailing stop, the smallest trailing step by
// the exchange fee, and what each mode leaves alone.

#include <gtest/gtest.h>

#include "ProgramFolderFixture.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "settings/TrailingStopMinProfit.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"

namespace {

using testsupport::S;
using Panel = TrailingStopMinProfitView::Panel;

// The fee and the pair window's state are program-wide. Each test therefore starts with a fee of
// 0.1, which makes the minimum 2 * 0.1 + 0.2 = 0.4, and the destructor puts both back for the
// tests that follow.
class TrailingStopMinProfit : public ProgramFolderTest
{
protected:
    TrailingStopMinProfit() { KomissiyaBirza.store(0.1); }
    ~TrailingStopMinProfit() override
    {
        KomissiyaBirza.store(0);
        FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
    }
};

// Covers mode 1, the only mode here in which the profit decides: exactly 1 is enough, and a comma
// works as the separator.
TEST_F(TrailingStopMinProfit, AProfitOfOnePercentAllowsTheTrailingStop)
{
    const struct
    {
        const char16_t* profit;
        bool autoProfit;
        Panel panel;
        // False where no minimum is handed over: with an empty profit or with the automatic
        // profit. A profit that is merely too low, such as 0.99, still gets one.
        bool minimalSet;
    } cases[] = {
        {u"1", false, Panel::Shown, true},   {u"1.0", false, Panel::Shown, true}, {u"1,5", false, Panel::Shown, true},
        {u"0.99", false, Panel::Hint, true}, {u"0", false, Panel::Hint, true},    {u"", false, Panel::Hint, false},
        {u"2", true, Panel::Hint, false}, // "Авто" ticked, whatever the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.profit).toStdString() + (c.autoProfit ? " auto" : ""));
        const TrailingStopMinProfitView view = TrailingStopMinProfitInfo(S(c.profit), 1, c.autoProfit);
        EXPECT_EQ(view.panel, c.panel);
        // The hint text and the unticking go together; neither may appear while the panel is
        // shown.
        const bool hint = c.panel == Panel::Hint;
        EXPECT_EQ(view.untickTrailingStop, hint);
        EXPECT_EQ(view.hint,
                  hint ? S(u"Для активации TrailingStop нужно чтобы минимальное значение профита было 1%") : QString());
        EXPECT_EQ(view.severalPairMinimal, c.minimalSet ? std::optional<QString>(S(u"0.4")) : std::nullopt);
        EXPECT_FALSE(view.flyMinimal);
    }
    // Two points make no number, and this overload passes the error on to its caller.
    EXPECT_THROW(TrailingStopMinProfitInfo(S(u"1.2.3"), 1, false), numbers::NumberFormatError);
}

TEST_F(TrailingStopMinProfit, TheSmallestStepIsTwiceTheFeePlusTwoTenths)
{
    for (const auto& [fee, minimal] : {std::pair{0.1, u"0.4"}, std::pair{0.2, u"0.6"}, std::pair{0.25, u"0.7"},
                                       std::pair{0.3, u"0.8"}, std::pair{0.0, u"0.2"}}) {
        SCOPED_TRACE(fee);
        // Stored anew in each round, so the minimum must follow the current fee: 0.25 gives 0.5 +
        // 0.2 = 0.7, and no fee still leaves 0.2.
        KomissiyaBirza.store(fee);
        EXPECT_EQ(minimalTrailingStopPorog(), S(minimal));
        for (int mode : {2, 4}) {
            // The profit of 0.1 would bring the hint in mode 1; modes 2 and 4 ignore it and only
            // hand out the minimum, to both windows.
            const TrailingStopMinProfitView view = TrailingStopMinProfitInfo(S(u"0.1"), mode, false);
            EXPECT_EQ(view.panel, Panel::Keep);
            EXPECT_FALSE(view.untickTrailingStop);
            EXPECT_EQ(view.severalPairMinimal, S(minimal));
            EXPECT_EQ(view.flyMinimal, S(minimal));
        }
    }
}

TEST_F(TrailingStopMinProfit, ModeThreeShowsThePanelAndOtherModesNothing)
{
    // Neither the low profit nor the automatic one hides the panel in mode 3.
    TrailingStopMinProfitView view = TrailingStopMinProfitInfo(S(u"0.1"), 3, true);
    EXPECT_EQ(view.panel, Panel::Shown);
    EXPECT_FALSE(view.untickTrailingStop);
    EXPECT_FALSE(view.severalPairMinimal);
    view = TrailingStopMinProfitInfo(S(u"0.1"), 5, false);
    EXPECT_EQ(view.panel, Panel::Keep);
    EXPECT_FALSE(view.untickTrailingStop || view.severalPairMinimal || view.flyMinimal);
}

// Without a window to apply it, the pair window's call still keeps the minimum its save reads.
TEST_F(TrailingStopMinProfit, WithoutTheWindowTheMinimumIsKept)
{
    setSeveralPairRoutineHooks({});
    // Unlike the three-argument overload, this call must return normally on a malformed profit,
    // and the kept minimum stays empty.
    TrailingStopMinProfitInfo(S(u"1.2.3"), 1);
    EXPECT_EQ(FormSeveralPair().get().MinimalTrailingStopPorogValue, QString());
    TrailingStopMinProfitInfo(S(u"0.5"), 2);
    EXPECT_EQ(FormSeveralPair().get().MinimalTrailingStopPorogValue, S(u"0.4"));
}

} // namespace
