#include "services/views/PriceBoardLayout.h"

#include <algorithm>

namespace pricelayout {

Heights fitHeight(int top, bool viewScroll, int scrollRows)
{
    if (viewScroll) {
        const int limit = std::clamp(scrollRows, 0, 65535) * 19;
        if (limit < top)
            return {limit, limit + 25};
        return {top + 20, top + 50};
    }
    if (top > 500)
        return {500, 530};
    return {top + 20, top + 50};
}

Layout layOut(const Input& input)
{
    Layout layout;
    int j = 0;
    for (int k = 0; k < ColumnCount; ++k) {
        Column& column = layout.columns[static_cast<std::size_t>(k)];
        column.width = CellWidths[static_cast<std::size_t>(k)];
        if (!input.columns[static_cast<std::size_t>(k)])
            continue;
        column.shown = true;
        column.left = 113 + 100 * j;
        column.cellLeft = k == ShortColumn ? column.left - 10 : column.left;
        ++j;
    }
    if (j > 0) {
        layout.windowWidth = 100 * j + 150 + 60;
        layout.scrollBoxWidth = 100 * j + 136 + 60;
    }

    int position = 0;
    int lastTop = -1;
    for (qsizetype i = 0; i < input.pairs.size(); ++i) {
        const bool frozen = i < input.nameColours.size() && input.nameColours[i] == input.freezColour;
        if (!input.showFrozen && frozen) {
            layout.rowTops.append(-1);
            ++layout.hidden;
            continue;
        }
        lastTop = rowTop(position++);
        layout.rowTops.append(lastTop);
    }

    layout.caption = QStringLiteral("Текущие цены (") + input.exchange + QStringLiteral(") | Валютных пар: ") +
                     QString::number(input.pairs.size());
    if (!input.showFrozen)
        layout.caption += QStringLiteral(" | скрытых: ") + QString::number(layout.hidden);

    // Nothing shown: the height of an empty list, except that a full view of no pair at all keeps its height.
    if (lastTop < 0 && input.showFrozen && input.pairs.isEmpty())
        return layout;
    const Heights heights = fitHeight(lastTop < 0 ? 6 : lastTop, input.viewScroll, input.scrollRows);
    layout.scrollBoxHeight = heights.scrollBox;
    layout.clientHeight = heights.client;
    return layout;
}

} // namespace pricelayout
