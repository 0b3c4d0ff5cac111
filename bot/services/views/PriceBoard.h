#pragma once
// The current-price board: the cells of the current-price window, one per pair and column, each with its caption,
// font colour and hint, plus the window's toggle of frozen pairs. The engine writes here and the window shows it.
// A cell is named "lbl" + the pair with "/" replaced by "_" + a column word ("" for the row's own cell, the pair
// name, then the eight words of CellSuffixes). A missing cell reads as empty (colour 0) and ignores writes.
// Two revisions: one per write of anything, one per new row set or layout, so the window rebuilds its widgets only
// when the rows or their places changed. The names written since the window last took them are kept, so that it
// shows those cells alone: a refresh writes a few of the thousands of cells at a time.
// Any thread: one mutex guards the cells, the rows and the layout; every call copies in or out under it, and the
// listener is told under it (it only takes note).

#include <QtCore/qhash.h>
#include <QtCore/qlist.h>
#include <QtCore/qset.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "services/Watched.h"
#include "services/views/PriceBoardLayout.h"

class PriceBoard
{
public:
    struct Cell
    {
        QString caption;
        qint64 colour = 0;
        QString hint;
        // The pair name under the mouse: drawn bold and underlined.
        bool hovered = false;

        friend bool operator==(const Cell&, const Cell&) = default;
    };

    // A pair's row as the build makes it: its name cell and the eight cells in the order of CellSuffixes.
    struct Row
    {
        QString pair;
        Cell name;
        std::array<Cell, pricelayout::ColumnCount> cells;
    };

    // Everything the window shows, copied at once.
    struct Snapshot
    {
        QStringList pairs;
        QHash<QString, Cell> cells;
        pricelayout::Layout layout;
        std::uint64_t revision = 0;
        std::uint64_t layoutRevision = 0;
        // `cells` holds every cell; otherwise only those written since the last take (takeChanges).
        bool whole = true;
    };

    // While one lives, the writes of its thread to `board` tell the listener once, at its end or at flush(): a
    // refresh that writes the rows of hundreds of pairs has the window show them once, not once per caption. One
    // board per thread at a time; a batch inside another on the same board adds nothing.
    class Batch
    {
    public:
        explicit Batch(PriceBoard& board);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Tells the listener of the writes so far, if any.
        void flush();

    private:
        PriceBoard* m_board = nullptr; // none in a nested batch
    };

    static constexpr std::array<QStringView, pricelayout::ColumnCount> CellSuffixes = {
        u"buy", u"sell", u"freez", u"freezoff", u"short", u"shorttolong", u"trailingstop", u"profit"};
    static constexpr QStringView ToggleName = u"lblVisibleFreeazValPair";
    static constexpr QStringView ToggleHide = u"скрыть замороженные";
    static constexpr QStringView ToggleShow = u"отобразить замороженные";

    PriceBoard();

    // The row name of a pair: "lbl" + the pair with "/" replaced by "_".
    static QString rowName(const QString& pair);

    // Creates the nine cells of a pair's row (empty captions, colour 0); an existing cell is kept. The row does not
    // join the shown rows (setRows does).
    void addRow(const QString& pair);
    // Creates one cell; an existing one is kept.
    void addCell(const QString& name);
    // Replaces every row with these, in this order (the toggle stays), and counts a new layout.
    void setRows(const QList<Row>& rows);
    // Removes every row; the toggle goes back to its start.
    void clear();

    bool contains(const QString& name) const;
    QString caption(const QString& name) const;
    qint64 colour(const QString& name) const;
    QString hint(const QString& name) const;
    bool hovered(const QString& name) const;
    Cell cell(const QString& name) const;
    void setCaption(const QString& name, const QString& caption);
    void setColour(const QString& name, qint64 colour);
    void setHint(const QString& name, const QString& hint);
    void setHovered(const QString& name, bool hovered);
    // Sets the colour only when the cell's colour is 0; true when it was set.
    bool setColourOverZero(const QString& name, qint64 colour);
    // Changes a cell whole under the lock (a hint rewritten from its old text); nothing for a missing cell, and no
    // write when the cell stays as it was (a refresh rewrites the same prices of most pairs).
    template <typename F> void update(const QString& name, F&& f)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_cells.find(name);
        if (it == m_cells.end())
            return;
        const Cell before = *it;
        std::forward<F>(f)(*it);
        if (*it != before)
            touched(name);
    }

    // The pairs of the rows in their order, and the name colour of each.
    QStringList pairs() const;
    QList<qint64> nameColours() const;

    // The layout last computed for the rows; storing one counts a new layout.
    pricelayout::Layout layout() const;
    void setLayout(const pricelayout::Layout& layout);

    Snapshot snapshot() const;
    // For the one window that shows the board: the cells written since its last take (all of them when `whole`,
    // after a new row set or layout, or when more were written than a walk of every cell costs), and forgets them.
    Snapshot takeChanges(bool whole);
    std::uint64_t revision() const;
    std::uint64_t layoutRevision() const;
    // Goes up whenever cells are added or removed (never for a write to a cell): a name found missing stays missing
    // while it stands still.
    std::uint64_t cellsRevision() const { return m_cellsRevision.load(std::memory_order_acquire); }
    // One listener at a time; nullptr removes it. Once this returns, the old listener is not called any more.
    void setListener(WatchListener* listener);

private:
    void resetToggle();
    // A write of anything: every cell counts as changed.
    void touched(bool layoutChanged = false);
    // A write of the one cell `name`.
    void touched(const QString& name);
    void tell();

    mutable std::mutex m_mutex;
    QHash<QString, Cell> m_cells;
    QStringList m_pairs;
    pricelayout::Layout m_layout;
    std::uint64_t m_revision = 0;
    std::uint64_t m_layoutRevision = 0;
    std::atomic<std::uint64_t> m_cellsRevision{0}; // raised under m_mutex
    WatchListener* m_listener = nullptr;
    QSet<QString> m_changed; // the cells written since the last takeChanges, unless m_allChanged
    bool m_allChanged = true;
};

// The program's board.
PriceBoard& priceBoard();
