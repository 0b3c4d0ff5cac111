#pragma once
// The table model of the history grid DBGridOrderBuyEh: the fifteen columns with their titles, display texts, and
// each row's font colour by its outcome (none while the window keeps an unreadable row). GUI thread only.

#include <QAbstractTableModel>
#include <QColor>

#include "trading/history/OrderHistory.h"

class OrderHistoryModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(orderhistory::Table table, QColor trailingColour);
    const orderhistory::Table& table() const { return m_table; }
    // Rows stay uncoloured from now on.
    void dropColours();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QColor colourOf(orderhistory::Outcome outcome, QColor trailingColour);

private:
    orderhistory::Table m_table;
    QColor m_trailing;
    bool m_colours = true;
};
