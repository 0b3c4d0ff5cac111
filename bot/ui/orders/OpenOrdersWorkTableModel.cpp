/*
 * Gives Qt views a private copy of the work table, so that painting does not read a table other
 * threads may be writing. The table reports changes to the follower, which calls reload to take a
 * new copy inside a model reset. Row 0 of the copy holds the titles, so model row r is row r + 1
 * of the copy.
 */
#include "ui/orders/OpenOrdersWorkTableModel.h"

#include "services/Numbers.h"
#include "ui/main/ModelFollower.h"

OpenOrdersWorkTableModel::OpenOrdersWorkTableModel(OpenOrdersWorkTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_follower(new ModelFollower([this] { reload(); }, this))
{
    m_rows = m_table.rows();
    m_table.setListener(m_follower);
}

OpenOrdersWorkTableModel::~OpenOrdersWorkTableModel()
{
    // Detached first, so that a later write to the table cannot reach a follower whose callback
    // points at a destroyed model.
    m_table.setListener(nullptr);
}

void OpenOrdersWorkTableModel::reload()
{
    beginResetModel();
    m_rows = m_table.rows();
    endResetModel();
}

int OpenOrdersWorkTableModel::rowCount(const QModelIndex& parent) const
{
    // The title row is not counted: a copy of 4 rows shows 3.
    return parent.isValid() ? 0 : int(m_rows.size()) - 1;
}

int OpenOrdersWorkTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : OpenOrdersWorkTable::ColumnCount;
}

QVariant OpenOrdersWorkTableModel::data(const QModelIndex& index, int role) const
{
    // Model row 2 needs row 3 of the copy, hence the shifted bound.
    if (!index.isValid() || index.row() + 1 >= m_rows.size())
        return {};
    const QString& text = m_rows.at(index.row() + 1).at(std::size_t(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case Qt::UserRole:
        switch (index.column()) {
        case OpenOrdersWorkTable::Price:
        case OpenOrdersWorkTable::Quantity:
        case OpenOrdersWorkTable::Amount:
            // Amounts sort as numbers; a cell that is not one stays text.
            if (const auto value = numbers::tryParse(text))
                return *value;
            return text;
        default:
            return text;
        }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant OpenOrdersWorkTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= OpenOrdersWorkTable::ColumnCount || m_rows.isEmpty())
        return {};
    return m_rows.front().at(std::size_t(section));
}
