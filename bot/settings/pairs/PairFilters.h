#pragma once
// The quote-currency filters of the pair settings window's pair list: one tab of radio buttons per exchange, each
// button passing its currency code to its exchange's filter, and the filters' matching rules. Constant data and
// pure functions: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <span>

namespace pairfilters {

// The filter routines, one per exchange tab (FilterValPairEXMO ... FilterValPairKUNA).
enum class Filter { EXMO, BINANCE, BITTREX, YOBIT, HITBTC, KUNA };

// The pairs of `pairs` (in their order) that the filter passes for `code`: "ALL" every pair, otherwise the pairs that
// contain the code; EXMO keeps "USD" apart from "USDT" and passes no pair for a code outside its list; BITTREX takes
// the code followed by "/".
QStringList filterPairs(Filter filter, const QString& code, const QStringList& pairs);

// The codes each filter knows, in index order.
std::span<const QStringView> codes(Filter filter);

// A radio button of a tab: its control name and the code it passes ("ALL" buttons are captioned "ВСЕ").
struct Button
{
    QStringView name;
    QStringView code;
};
struct Tab
{
    QStringView caption; // the exchange's name
    bool filters;        // false: the buttons do nothing (FTX)
    Filter filter;       // meaningful when `filters`
    std::span<const Button> buttons;
};
std::span<const Tab> tabs();

// A button's caption.
QString buttonCaption(QStringView code);

} // namespace pairfilters
