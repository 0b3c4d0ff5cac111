/*
 * Serves a finished order history table to a grid view, replacing it as a whole rather than
 * editing rows. setTable stores the rows with the trailing-stop colour, and data reads both back,
 * choosing the font colour through colourOf.
 */
#include "ui/history/OrderHistoryModel.h"

void OrderHistoryModel::setTable(orderhistory::Table table, QColor trailingColour)
{
    beginResetModel();
    m_table = std::move(table);
    m_trailing = trailingColour;
    endResetModel();
}

// setTable does not turn colours on again, so tables set later are black too. An empty table has
// no last row to index, hence the check before the signal.
void OrderHistoryModel::dropColours()
{
    m_colours = false;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

int OrderHistoryModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_table.size();
}

int OrderHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : orderhistory::ColumnCount;
}

QColor OrderHistoryModel::colourOf(orderhistory::Outcome outcome, QColor trailingColour)
{
    switch (outcome) {
    case orderhistory::Outcome::Profit:
        return QColor(0x00, 0x80, 0x00);
    case orderhistory::Outcome::Loss:
        return QColor(0xFF, 0x00, 0x00);
    case orderhistory::Outcome::TrailingStop:
        return trailingColour;
    // Unfilled and unreadable orders share the default black.
    case orderhistory::Outcome::NotFilled:
    case orderhistory::Outcome::Unreadable:
        break;
    }
    return QColor(Qt::black);
}

QVariant OrderHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_table.cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        return m_colours ? colourOf(m_table.outcomes.at(index.row()), m_trailing) : QColor(Qt::black);
    default:
        return {};
    }
}

QVariant OrderHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= orderhistory::ColumnCount)
        return {};
    // Two-line titles break where the stored title breaks.
    return orderhistory::Columns[std::size_t(section)].title.toString().replace(QStringLiteral("\r\n"),
                                                                                QStringLiteral("\n"));
}
