/*
 * Shows the stored orders of the active exchange in a read-only grid and deletes one or all of
 * them from a popup menu. Data flows one way: load reads the rows, records their number in
 * MinimalOrdersRowCount and hands them to the model, which the view displays. A cell click copies
 * the row's order ID into SelectedOrderID, and N1Click later deletes by that ID rather than by the
 * grid's current row. Each successful delete calls load again, so the grid follows the storage
 * instead of being edited in place.
 */
#include "ui/orders/FormOrdersMinimal.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/MinimalOrders.h"
#include "ui/settings/SettingsKit.h"

namespace mo = minimalorders;

// The grid's rows: the eight columns, centred, with the dates in the window's format.
class MinimalOrdersModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole content at once. The begin and end calls must enclose the assignment,
    // because they make the attached view drop its old indexes and selection and ask for the row
    // count again.
    void setRows(TextRows rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const TextRows& rows() const { return m_rows; }

    // A flat table: a valid parent means a cell, and cells have no children, so both counts are 0
    // for it.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : mo::ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return mo::cellText(m_rows, index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The section indexes the Columns array directly below, so anything outside 0 to
        // ColumnCount - 1 has to be turned away first.
        if (orientation != Qt::Horizontal || section < 0 || section >= mo::ColumnCount)
            return {};
        if (role == Qt::DisplayRole)
            return mo::Columns[std::size_t(section)].title.toString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter | Qt::TextWordWrap);
        return {};
    }

private:
    TextRows m_rows;
};

TFormOrdersMinimal::TFormOrdersMinimal(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormOrdersMinimal"));
    setWindowTitle(QStringLiteral("Ордера меньше лимита"));
    resize(900, 400);

    lblInfo = new QLabel(mo::accumulationInfo(), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);

    DBGridShortOrderNotBuyEh = new QTableView(this);
    DBGridShortOrderNotBuyEh->setObjectName(QStringLiteral("DBGridShortOrderNotBuyEh"));
    // The window is the model's parent and so owns it; setModel does not take ownership.
    model = new MinimalOrdersModel(this);
    DBGridShortOrderNotBuyEh->setModel(model);
    DBGridShortOrderNotBuyEh->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridShortOrderNotBuyEh->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridShortOrderNotBuyEh->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridShortOrderNotBuyEh->verticalHeader()->hide();
    DBGridShortOrderNotBuyEh->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The columns share the window's width: titles wider than their column go onto a second line.
    DBGridShortOrderNotBuyEh->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    // With this policy the view emits customContextMenuRequested, on which the popup below
    // depends, instead of handling the menu event itself.
    DBGridShortOrderNotBuyEh->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridShortOrderNotBuyEh, &QTableView::clicked, this,
            [this](const QModelIndex& index) { DBGridShortOrderNotBuyEhCellClick(index.row()); });

    PopupMenuMinimal = new QMenu(this);
    PopupMenuMinimal->setObjectName(QStringLiteral("PopupMenuMinimal"));
    N1 = PopupMenuMinimal->addAction(QStringLiteral("удалить"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenuMinimal->addAction(QStringLiteral("удалить все"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &TFormOrdersMinimal::N1Click);
    connect(N2, &QAction::triggered, this, &TFormOrdersMinimal::N2Click);
    connect(DBGridShortOrderNotBuyEh, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position arrives in the coordinates of the viewport, not of the whole view with its
        // header, so the viewport has to do the mapping or the menu would open shifted.
        PopupMenuMinimal->popup(DBGridShortOrderNotBuyEh->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(DBGridShortOrderNotBuyEh, 1);
}

TFormOrdersMinimal::~TFormOrdersMinimal() = default;

// A record without a caption for this window leaves the present title as it is.
void TFormOrdersMinimal::applyActivationRecord(const ActivationRecord& record)
{
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormOrdersMinimal"))
        setWindowTitle(*caption);
}

void TFormOrdersMinimal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Unlike QDialog, a plain QWidget does not close on Escape, so the key is handled here and all
// others go to the base class.
void TFormOrdersMinimal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// When the read gives no value, the old rows and the old count both stay, so the grid and
// MinimalOrdersRowCount still match. An empty result is different: it clears the grid and sets the
// count to 0.
void TFormOrdersMinimal::load()
{
    std::optional<TextRows> rows = mo::readMinimal(ActiveBirzaName.get());
    if (!rows)
        return;
    // Taken before the next line moves the rows away, after which their size could no longer be
    // relied on.
    MinimalOrdersRowCount = rows->size();
    model->setRows(std::move(*rows));
}

// Runs at each showing, so rows and text follow the current exchange and setting. If infoText has
// no text for the setting, the label keeps what it had.
void TFormOrdersMinimal::FormShow()
{
    settingskit::HourglassCursor hourglass;
    load();
    if (const std::optional<QString> info =
            mo::infoText(GetConfValue(conf::section::core, conf::key::OrderMinimalSellType, u"накопление")))
        lblInfo->setText(*info);
}

void TFormOrdersMinimal::DBGridShortOrderNotBuyEhCellClick(int row)
{
    // Guards the at() call below, which requires a row inside the list; with no rows there is
    // nothing to select.
    if (MinimalOrdersRowCount.load() == 0 || row < 0 || row >= model->rows().size())
        return;
    // The field is looked up by name, so the order of the fields in the rows does not matter. A
    // row with ORDERID 123 turns the menu item into "удалить Ордер ID 123", showing which order
    // N1Click will delete.
    SelectedOrderID = model->rows().values.at(row).value(model->rows().field(u"ORDERID"));
    N1->setText(QStringLiteral("удалить Ордер ID ") + SelectedOrderID);
}

void TFormOrdersMinimal::N1Click()
{
    services::runWindowCommand(m_running, CountRepeatAPI, [this] {
        // Any result other than Done leaves the grid untouched; only a completed delete is worth a
        // new read.
        if (mo::deleteOrder(SelectedOrderID, MinimalOrdersRowCount.load(), ActiveBirzaName.get()) != mo::Result::Done)
            return;
        settingskit::HourglassCursor hourglass;
        load();
    });
}

// Works on the exchange's orders as a whole, so unlike N1Click it needs no earlier cell click.
void TFormOrdersMinimal::N2Click()
{
    services::runWindowCommand(m_running, CountRepeatAPI, [this] {
        if (mo::deleteAllOrders(MinimalOrdersRowCount.load(), ActiveBirzaName.get()) != mo::Result::Done)
            return;
        settingskit::HourglassCursor hourglass;
        load();
    });
}
