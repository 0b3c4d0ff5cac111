/*
 * Lists the pump orders of the active exchange in a read-only table. Each show asked for by the
 * program runs FormShow, which reads the rows and moves them into the model; the model's reset
 * makes the view fetch everything again through data(). Columns find their field by name at
 * display time, so the column table alone fixes order and titles, whatever the field order of the
 * rows read.
 */
#include "ui/pump/FormPumpOrder.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

#include "exchanges/ActivationRecord.h"
#include "pump/PumpOrders.h"
#include "services/Globals.h"
#include "ui/settings/HourglassCursor.h"

namespace {

// Both views point at string literals, which live as long as the program.
struct Column
{
    QStringView field;
    QStringView title; // up to three lines
};
constexpr std::array<Column, 9> Columns = {{
    {u"ORDERID", u"Ордер ID покупки"},
    {u"DATETIME", u"Дата\\Время биржи"},
    {u"DATETIMELOCAL", u"Дата\\Время\nлокальное"},
    {u"VALUTNAYAPARA", u"Валютная пара"},
    {u"QUANTITY", u"Кол-во"},
    {u"PRICE", u"Цена"},
    {u"ORDERSELLS", u"Куплено / Продано"},
    {u"ORDERIDSELL", u"Ордер ID продажи"},
    {u"SELL", u"Ордер продан"},
}};
// The index of the DATETIME entry above; it has to follow when the columns are reordered.
constexpr int ExchangeTimeColumn = 1;

} // namespace

// The grid's rows: the nine columns, the exchange time in the window's short format.
class PumpOrdersModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(TextRows rows)
    {
        // The reset brackets the swap because row count and contents change together; the view
        // drops its old indexes and selection with it.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // Rows have no children, so a valid parent yields 0, as Qt expects of a flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(Columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
            return {};
        // A negative index means that the rows carry no such field; the cell then stays blank.
        const int field = m_rows.field(Columns[std::size_t(index.column())].field);
        if (field < 0)
            return {};
        const QString& text = m_rows.values.at(index.row()).at(field);
        if (index.column() != ExchangeTimeColumn)
            return text;
        // The single H also takes an hour without a leading zero, so "7:05:09" is shown as
        // "07:05:09", and the year loses its century. A text that does not parse is shown as it
        // is.
        const QDateTime time = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy H:mm:ss"));
        return time.isValid() ? time.toString(QStringLiteral("dd.MM.yy hh:mm:ss")) : text;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return {};
        return Columns[std::size_t(section)].title.toString();
    }

private:
    TextRows m_rows;
};

TFormPumpOrder::TFormPumpOrder(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("TFormPumpOrder"));
    setWindowTitle(QStringLiteral("Ордера pump"));
    resize(1100, 450);

    DBGridEhPumpOrder = new QTableView(this);
    DBGridEhPumpOrder->setObjectName(QStringLiteral("DBGridEhPumpOrder"));
    model = new PumpOrdersModel(this);
    DBGridEhPumpOrder->setModel(model);
    DBGridEhPumpOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEhPumpOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEhPumpOrder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEhPumpOrder->verticalHeader()->hide();
    QHeaderView* header = DBGridEhPumpOrder->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    // Room for three lines of text, the most a title may have, plus 8 pixels.
    header->setMinimumHeight(header->fontMetrics().height() * 3 + 8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEhPumpOrder);
}

TFormPumpOrder::~TFormPumpOrder() = default;

void TFormPumpOrder::applyActivationRecord(const ActivationRecord& record)
{
    // A record without a caption for this window leaves the present title.
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormPumpOrder"))
        setWindowTitle(*caption);
}

void TFormPumpOrder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they do not read the orders again.
    if (!event->spontaneous())
        FormShow();
}

void TFormPumpOrder::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike QDialog, does not close on Esc by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormPumpOrder::FormShow()
{
    settingskit::HourglassCursor hourglass;
    // When the read yields nothing the model keeps its former rows; an empty result, in contrast,
    // empties the grid.
    if (std::optional<TextRows> rows = readPumpOrders(ActiveBirzaName.get()))
        model->setRows(std::move(*rows));
}
