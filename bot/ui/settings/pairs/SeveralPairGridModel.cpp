/*
 * Serves a table view from a vector of pair records, with one constant table tying each column
 * number to its record field, title and width. setRows swaps the records inside a model reset, so
 * views reload them. setLists and readColours change only what the row colour is worked out from
 * and send no signal, so their effect shows at the next paint. data works out the colour on
 * request from the pair's name, its NOTBUY value and the two lists.
 */
#include "ui/settings/pairs/SeveralPairGridModel.h"

#include <array>

#include "services/SettingsKeys.h"
#include "settings/pairs/SeveralPairRules.h"
#include "ui/settings/SettingsKit.h"

namespace {

struct Column
{
    PairColumn field;
    QStringView title;
    int width;
};

// The position here is the column number used by field, width and headerData: column 3 is
// DEPOREALISED, 121 wide. Moving an entry moves the column on screen.
const std::array<Column, SeveralPairGridModel::ColumnCount> Columns = {{
    {PairColumn::VALPAIR, u"Валютная пара", 80},
    {PairColumn::DEPOPROCENT, u"Средств в обороте по long (%)", 67},
    {PairColumn::DEPO, u"Средств в обороте по long (фикс)", 66},
    {PairColumn::DEPOREALISED, u"Депо в ордерах", 121},
    {PairColumn::PROCENTSELL, u"Профит по long %", 51},
    {PairColumn::PROCENTBUY, u"% от стоимости ордера", 69},
    {PairColumn::DONOTBUYIFTHEPRICEISHIGH, u"Не покупать если цена покупки выше чем", 87},
    {PairColumn::CURRENTBUYCOST, u"Текущая цена покупки по long", 111},
    {PairColumn::TYPESTRATEGY, u"Стратегия", 78},
    {PairColumn::NOTBUY, u"Заморозка покупки", 63},
    {PairColumn::STOPLOSS, u"Stop Loss", 42},
    {PairColumn::TRAILINGSTOP, u"Trailing Stop", 43},
    {PairColumn::SHORTENABLE, u"Short", 43},
    {PairColumn::SHORTDEPO, u"Средств в обороде по short", 78},
    {PairColumn::SHORTPROFIT, u"Профит по short %", 57},
    {PairColumn::SHORTPROCENTDOWNKURS, u"% падения по short", 54},
}};

} // namespace

// The column must be within 0 and ColumnCount - 1; nothing is checked here.
PairColumn SeveralPairGridModel::field(int column)
{
    return Columns[std::size_t(column)].field;
}

int SeveralPairGridModel::width(int column)
{
    return Columns[std::size_t(column)].width;
}

void SeveralPairGridModel::setRows(std::vector<PairStrategyRecord> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Compares from the top and returns the first match. A record with no VALPAIR value matches
// nothing, not even an empty name.
int SeveralPairGridModel::rowOf(const QString& pair) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i][PairColumn::VALPAIR] == pair)
            return int(i);
    }
    return -1;
}

void SeveralPairGridModel::setLists(QStringList activeShort, QStringList missing)
{
    m_activeShort = std::move(activeShort);
    m_missing = std::move(missing);
}

void SeveralPairGridModel::readColours()
{
    // Kept in members so that data does not look up the settings for each cell.
    m_shortColour = settingskit::settingColour(conf::key::LogColorOrderSellShort);
    m_freezColour = settingskit::settingColour(conf::key::LogColorFreez);
}

int SeveralPairGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SeveralPairGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SeveralPairGridModel::data(const QModelIndex& index, int role) const
{
    // An index left over from a longer list of rows gets an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PairStrategyRecord& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row[field(index.column())].value_or(QString());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    // Without a VALPAIR value the name is passed as empty, while NOTBUY goes in as it is stored.
    // The colour depends on the row alone, so its cells match.
    case Qt::ForegroundRole:
        switch (severalpair::rowColour(row[PairColumn::VALPAIR].value_or(QString()), row[PairColumn::NOTBUY],
                                       m_activeShort, m_missing)) {
        case severalpair::RowColour::Short:
            return m_shortColour;
        case severalpair::RowColour::Freez:
            return m_freezColour;
        case severalpair::RowColour::Missing:
            return QColor(Qt::red);
        case severalpair::RowColour::Default:
            return QColor(Qt::black);
        }
        return {};
    default:
        return {};
    }
}

QVariant SeveralPairGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter | Qt::TextWordWrap);
    if (role != Qt::DisplayRole)
        return {};
    return Columns[std::size_t(section)].title.toString();
}
