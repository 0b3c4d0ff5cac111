#pragma once
// The table model of the hidden work grid SG over HomeForm.SG: display texts and raw values (Qt::UserRole) per
// column, row 0 of the work table as the header. Follows the work table with one reset per event-loop turn.
// GUI thread only (the work table itself is written by any thread).

#include <QAbstractTableModel>
#include <QVector>

#include "services/views/OpenOrdersWorkTable.h"

class ModelFollower;

class OpenOrdersWorkTableModel final : public QAbstractTableModel
{
public:
    explicit OpenOrdersWorkTableModel(OpenOrdersWorkTable& table, QObject* parent = nullptr);
    ~OpenOrdersWorkTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ModelFollower& follower() const { return *m_follower; }

private:
    void reload();

    OpenOrdersWorkTable& m_table;
    QVector<OpenOrdersWorkTable::Row> m_rows; // a copy taken at the last update
    ModelFollower* m_follower;
};
