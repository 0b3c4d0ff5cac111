#pragma once
// The main window's hidden work grid SG of the open orders: row 0 the header, each further row one open order of
// the exchange as the open-order parser wrote it. Rows are written and read whole.
// Any thread: one mutex (Watched) guards the rows; the window shows them through a listener.

#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <utility>

#include "services/Watched.h"

class OpenOrdersWorkTable
{
public:
    enum Column { OrderId, DateTime, Pair, Operation, Price, Quantity, Amount, StopLoss, TrailingStop, ColumnCount };
    using Row = std::array<QString, ColumnCount>;

    int rowCount() const;
    // Rows added are empty; row 0 (the header) always stays.
    void setRowCount(int rows);
    // An empty row outside the grid.
    Row row(int index) const;
    // Grows the grid when `index` lies beyond it.
    void setRow(int index, const Row& row);
    QVector<Row> rows() const;
    // Writes every row at once (an empty list leaves the header row, emptied).
    void setRows(QVector<Row> rows);
    // A change that depends on the rows as they are, made in one step: no other write comes between what `f` reads
    // and what it writes. `f` (rows -> whether it changed them) runs under the grid's lock: it only computes. Row 0
    // stays.
    template <typename F> bool change(F&& f)
    {
        return m_rows.writeIf([&](QVector<Row>& rows) {
            const bool changed = std::forward<F>(f)(rows);
            if (rows.isEmpty())
                rows.resize(1);
            return changed;
        });
    }

    std::uint64_t revision() const { return m_rows.revision(); }
    void setListener(WatchListener* listener) { m_rows.setListener(listener); }

private:
    Watched<QVector<Row>> m_rows{QVector<Row>(1)};
};
