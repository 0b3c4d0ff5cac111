#pragma once
// Where the current-price window puts its rows and columns: a pure function of the rows, their name colours and
// the switches, so the engine computes it on any thread and the window only applies it.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>

namespace pricelayout {

inline constexpr int ColumnCount = 8;
// Cell widths in the column order buy, sell, freez, freezoff, short, shorttolong, trailingstop, profit.
inline constexpr std::array<int, ColumnCount> CellWidths = {100, 100, 100, 100, 120, 120, 120, 160};
inline constexpr int ShortColumn = 4;
// The top of every control of the row shown at this position.
constexpr int rowTop(int position)
{
    return 17 * position + 6;
}

struct Column
{
    bool shown = false;
    int left = 0;     // the header's left
    int cellLeft = 0; // the cells' left (the short cells stand 10 px further left)
    int width = 0;

    friend bool operator==(const Column&, const Column&) = default;
};

struct Layout
{
    std::array<Column, ColumnCount> columns{};
    QList<int> rowTops; // per row in list order; -1 hides the row
    int hidden = 0;
    // Empty keeps what the window has.
    std::optional<int> windowWidth;
    std::optional<int> scrollBoxWidth;
    QString caption;
    std::optional<int> scrollBoxHeight;
    std::optional<int> clientHeight;

    friend bool operator==(const Layout&, const Layout&) = default;
};

struct Heights
{
    int scrollBox = 0;
    int client = 0;

    friend bool operator==(const Heights&, const Heights&) = default;
};
// The scroll box and client heights for a last shown row at `top`: with the scroll view on, at most `scrollRows`
// rows of 19 px show; otherwise at most 500 px.
Heights fitHeight(int top, bool viewScroll, int scrollRows);

struct Input
{
    QStringList pairs;
    QList<qint64> nameColours; // per pair; a pair whose name has freezColour counts as frozen
    std::array<bool, ColumnCount> columns{};
    bool showFrozen = true;
    qint64 freezColour = 0;
    QString exchange;
    bool viewScroll = false;
    int scrollRows = 10;
};
Layout layOut(const Input& input);

} // namespace pricelayout
