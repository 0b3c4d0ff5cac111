#pragma once
// The table model of the pair grid DBGridEhSettingsValPair: the sixteen columns with their titles and widths, every
// cell centred, and each row's font by the colour rules (short, frozen, missing; the last that applies wins). The
// colours are read once per repaint (readColours, called by the view before it paints). GUI thread only.

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <vector>

#include "settings/pairs/PairStrategy.h"

class SeveralPairGridModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int ColumnCount = 16;
    static PairColumn field(int column);
    static int width(int column);

    void setRows(std::vector<PairStrategyRecord> rows);
    const std::vector<PairStrategyRecord>& rows() const { return m_rows; }
    // The row of the pair, -1 when none.
    int rowOf(const QString& pair) const;
    void setLists(QStringList activeShort, QStringList missing);
    void readColours();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<PairStrategyRecord> m_rows;
    QStringList m_activeShort;
    QStringList m_missing;
    QColor m_shortColour;
    QColor m_freezColour;
};
