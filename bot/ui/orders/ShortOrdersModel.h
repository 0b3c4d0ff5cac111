#pragma once
// The table model of the short orders grid DBGridShortOrderNotBuyEh: the ten columns with their titles and display
// texts, every cell centred, a row red when its SELL is "Да" and green otherwise. GUI thread only.

#include <QAbstractTableModel>

#include "positions/shorts/ShortOrderRepairs.h"

class ShortOrdersModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(shortorders::Rows rows);
    const shortorders::Rows& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    shortorders::Rows m_rows;
};
