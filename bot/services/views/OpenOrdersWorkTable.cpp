#include "services/views/OpenOrdersWorkTable.h"

#include <algorithm>

int OpenOrdersWorkTable::rowCount() const
{
    return m_rows.read([](const QVector<Row>& rows) { return int(rows.size()); });
}

void OpenOrdersWorkTable::setRowCount(int rows)
{
    m_rows.write([rows](QVector<Row>& current) { current.resize(std::max(rows, 1)); });
}

OpenOrdersWorkTable::Row OpenOrdersWorkTable::row(int index) const
{
    return m_rows.read(
        [index](const QVector<Row>& rows) { return index >= 0 && index < rows.size() ? rows.at(index) : Row{}; });
}

void OpenOrdersWorkTable::setRow(int index, const Row& row)
{
    if (index < 0)
        return;
    m_rows.write([&](QVector<Row>& rows) {
        if (index >= rows.size())
            rows.resize(index + 1);
        rows[index] = row;
    });
}

QVector<OpenOrdersWorkTable::Row> OpenOrdersWorkTable::rows() const
{
    return m_rows.get();
}

void OpenOrdersWorkTable::setRows(QVector<Row> rows)
{
    if (rows.isEmpty())
        rows.resize(1);
    m_rows.set(std::move(rows));
}
