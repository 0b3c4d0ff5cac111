/*
 * Feeds a grid with short orders from one set of rows that setRows replaces as a whole. Texts and
 * colours are worked out from that set whenever a view asks, so there is no second copy to keep in
 * step.
 */
#include "ui/orders/ShortOrdersModel.h"

#include <QColor>

void ShortOrdersModel::setRows(shortorders::Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ShortOrdersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.values.size());
}

int ShortOrdersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shortorders::ColumnCount;
}

QVariant ShortOrdersModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a shorter set was installed gets an empty answer instead of a read
    // past the end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shortorders::cellText(m_rows, index.row(), index.column());
    case Qt::ForegroundRole:
        // The colour depends on the row's SELL value and not on the column asked for, so a row has
        // one colour throughout.
        return shortorders::soldRow(shortorders::value(m_rows, index.row(), u"SELL")) ? QColor(Qt::red)
                                                                                      : QColor(Qt::darkGreen);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant ShortOrdersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= shortorders::ColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter | Qt::TextWordWrap);
    if (role != Qt::DisplayRole)
        return {};
    return shortorders::Columns[std::size_t(section)].title.toString();
}
