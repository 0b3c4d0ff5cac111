#include "ui/orders/FormShortOrdersNotBuy.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/PairSearch.h"
#include "ui/orders/ShortOrdersModel.h"
#include "ui/settings/SettingsKit.h"

namespace so = shortorders;

namespace {

QString bookmarkOf(const so::Rows& rows, int row)
{
    return so::value(rows, row, u"IDSHORT") + u'|' + so::value(rows, row, u"ORDERID");
}

} // namespace

TFormShortOrdersNotBuy::TFormShortOrdersNotBuy(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormShortOrdersNotBuy"));
    setWindowTitle(QStringLiteral("Ордера Short"));
    resize(1000, 500);

    DBGridShortOrderNotBuyEh = new QTableView(this);
    DBGridShortOrderNotBuyEh->setObjectName(QStringLiteral("DBGridShortOrderNotBuyEh"));
    model = new ShortOrdersModel(this);
    DBGridShortOrderNotBuyEh->setModel(model);
    DBGridShortOrderNotBuyEh->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridShortOrderNotBuyEh->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridShortOrderNotBuyEh->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridShortOrderNotBuyEh->verticalHeader()->hide();
    DBGridShortOrderNotBuyEh->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The columns share the window's width: titles wider than their column go onto a second line.
    DBGridShortOrderNotBuyEh->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    // A chosen row selects every column: highlighted, every title turned bold and "Ордер куплен \ продан" took a
    // third line the header has no room for.
    DBGridShortOrderNotBuyEh->horizontalHeader()->setHighlightSections(false);
    DBGridShortOrderNotBuyEh->viewport()->installEventFilter(this);
    connect(DBGridShortOrderNotBuyEh, &QTableView::clicked, this,
            [this](const QModelIndex& index) { DBGridShortOrderNotBuyEhCellClick(index.row()); });

    comboxValParaFind = new QComboBox(this);
    comboxValParaFind->setObjectName(QStringLiteral("comboxValParaFind"));
    CoinIcons::instance().registerComboBox(comboxValParaFind);
    // A choice of the user, never the refill of the list, shows the pair.
    connect(comboxValParaFind, &QComboBox::activated, this, &TFormShortOrdersNotBuy::comboxValParaFindChange);
    edtValPairFind = new QLineEdit(this);
    edtValPairFind->setObjectName(QStringLiteral("edtValPairFind"));
    edtValPairFind->setToolTip(QStringLiteral("поиск валютной пары "));
    edtValPairFind->setMaxLength(5);
    connect(edtValPairFind, &QLineEdit::textChanged, this, &TFormShortOrdersNotBuy::edtValPairFindChange);
    STFind = new QLabel(QStringLiteral("поиск"), this);
    btnValPairFind = new QPushButton(QStringLiteral("Фильтр"), this);
    btnValPairFind->setObjectName(QStringLiteral("btnValPairFind"));
    connect(btnValPairFind, &QPushButton::clicked, this, &TFormShortOrdersNotBuy::btnValPairFindClick);
    chkboxNoFillingOrders = new QCheckBox(QStringLiteral("скрыть исполненные"), this);
    chkboxNoFillingOrders->setObjectName(QStringLiteral("chkboxNoFillingOrders"));
    connect(chkboxNoFillingOrders, &QCheckBox::clicked, this, &TFormShortOrdersNotBuy::chkboxNoFillingOrdersClick);
    lblProfitShort = new QLabel(QStringLiteral("Примерный профит по short"), this);
    lblProfitShort->setObjectName(QStringLiteral("lblProfitShort"));
    lblProfitShort->hide();

    popmenuShort = new QMenu(this);
    popmenuShort->setObjectName(QStringLiteral("popmenuShort"));
    const auto item = [this](const char* name, void (TFormShortOrdersNotBuy::*slot)()) {
        QAction* action = popmenuShort->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    N1 = item("N1", &TFormShortOrdersNotBuy::N1Click);
    buy1 = item("buy1", &TFormShortOrdersNotBuy::buy1Click);
    popmenuShort->addSeparator();
    N3 = item("N3", &TFormShortOrdersNotBuy::N3Click);
    N4 = item("N4", &TFormShortOrdersNotBuy::N4Click);
    long1 = item("long1", &TFormShortOrdersNotBuy::long1Click);
    // Before the first click, every item is disabled.
    m_menu = so::rowMenu(std::nullopt, {});
    applyMenu(m_menu);

    auto* top = new QHBoxLayout;
    top->addWidget(STFind);
    top->addWidget(edtValPairFind);
    top->addWidget(comboxValParaFind);
    top->addWidget(btnValPairFind);
    top->addWidget(chkboxNoFillingOrders);
    top->addStretch();
    top->addWidget(lblProfitShort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridShortOrderNotBuyEh, 1);
}

TFormShortOrdersNotBuy::~TFormShortOrdersNotBuy() = default;

void TFormShortOrdersNotBuy::applyActivationRecord(const ActivationRecord& record)
{
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormShortOrdersNotBuy"))
        setWindowTitle(*caption);
}

void TFormShortOrdersNotBuy::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormShortOrdersNotBuy::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormShortOrdersNotBuy::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The right button first presses the left one at the same point, so the row under the mouse is clicked (and the
// popup's captions name it) before the popup opens.
bool TFormShortOrdersNotBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGridShortOrderNotBuyEh->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = DBGridShortOrderNotBuyEh->indexAt(mouse->position().toPoint());
            if (index.isValid()) {
                DBGridShortOrderNotBuyEh->selectRow(index.row());
                DBGridShortOrderNotBuyEh->setCurrentIndex(index);
            }
            DBGridShortOrderNotBuyEhCellClick(index.isValid() ? index.row() : -1);
            popmenuShort->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormShortOrdersNotBuy::showRows(so::Rows rows)
{
    model->setRows(std::move(rows));
}

void TFormShortOrdersNotBuy::fullLoad()
{
    std::optional<so::Rows> rows = so::readShortOrders(ActiveBirzaName.get());
    if (!rows)
        return;
    OrdersCount = int(rows->values.size());
    showRows(std::move(*rows));
}

void TFormShortOrdersNotBuy::reloadAfterRepair()
{
    fullLoad();
    const so::Rows& rows = model->rows();
    for (int row = 0; row < int(rows.values.size()); ++row) {
        if (bookmarkOf(rows, row) == CurrentBookmark) {
            DBGridShortOrderNotBuyEh->selectRow(row);
            break;
        }
    }
    try {
        uiBridge().loadOpenOrdersGrid(ActiveBirzaName.get());
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
    }
}

void TFormShortOrdersNotBuy::FormShow()
{
    settingskit::HourglassCursor hourglass;
    SLValPairFindList.clear();
    fullLoad();
    const bool rows = OrdersCount > 0;
    if (rows)
        ShortOrdersNotBuyFillPairs();
    comboxValParaFind->setEnabled(rows);
    edtValPairFind->setEnabled(rows);
    btnValPairFind->setEnabled(rows);
    QPalette palette = lblProfitShort->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(colours::colourRgb(GetConfValue(
                                               conf::section::core, conf::key::LogColorStopLoss, u"238364")))));
    lblProfitShort->setPalette(palette);
}

void TFormShortOrdersNotBuy::FormClose()
{
    edtValPairFind->clear();
    chkboxNoFillingOrders->setChecked(false);
    lblProfitShort->hide();
    SLValPairFindList.clear();
}

void TFormShortOrdersNotBuy::ShortOrdersNotBuyFillPairs()
{
    const std::optional<QStringList> pairs = so::readPairs(ActiveBirzaName.get());
    if (!pairs || pairs->isEmpty())
        return;
    comboxValParaFind->clear();
    comboxValParaFind->addItems(*pairs);
    SLValPairFindList += *pairs;
}

void TFormShortOrdersNotBuy::ShortOrdersNotBuyViewPair(const QString& pair, bool hideFilled, const QString& exchange)
{
    if (pair.isEmpty())
        return;
    if (hideFilled) {
        std::optional<so::ViewFill> fill = so::ShortOrdersNotBuyViewFill(pair, exchange);
        if (!fill)
            return;
        showRows(std::move(fill->rows));
        lblProfitShort->setText(fill->profitText);
        lblProfitShort->setVisible(!fill->profitText.isEmpty());
        return;
    }
    if (std::optional<so::Rows> rows = so::readShortOrders(exchange, pair))
        showRows(std::move(*rows));
}

void TFormShortOrdersNotBuy::comboxValParaFindChange()
{
    ShortOrdersNotBuyViewPair(comboxValParaFind->currentText(), chkboxNoFillingOrders->isChecked(),
                              ActiveBirzaName.get());
}

void TFormShortOrdersNotBuy::btnValPairFindClick()
{
    comboxValParaFindChange();
}

void TFormShortOrdersNotBuy::chkboxNoFillingOrdersClick()
{
    comboxValParaFindChange();
}

void TFormShortOrdersNotBuy::edtValPairFindChange()
{
    applyPairFilter(edtValPairFind, comboxValParaFind, SLValPairFindList);
}

void TFormShortOrdersNotBuy::applyMenu(const so::Menu& menu)
{
    const std::pair<QAction*, const so::MenuItem*> items[] = {
        {N1, &menu.n1}, {buy1, &menu.buy1}, {N3, &menu.n3}, {N4, &menu.n4}, {long1, &menu.long1}};
    for (const auto& [action, item] : items) {
        action->setText(item->caption);
        action->setEnabled(item->enabled);
    }
}

void TFormShortOrdersNotBuy::DBGridShortOrderNotBuyEhCellClick(int row)
{
    const so::Rows& rows = model->rows();
    if (OrdersCount == 0 || row < 0 || row >= int(rows.values.size())) {
        if (OrdersCount == 0) {
            m_menu = so::rowMenu(std::nullopt, m_menu);
            applyMenu(m_menu);
        }
        return;
    }
    IDShort = so::value(rows, row, u"IDSHORT");
    OrderID = so::value(rows, row, u"ORDERID");
    ValPar = so::value(rows, row, u"VALUTNAYAPARA");
    TypeOrder = so::value(rows, row, u"TYPEORDER");
    Vistavlen = so::value(rows, row, u"SELL");
    CurrentBookmark = bookmarkOf(rows, row);
    m_row = {IDShort, OrderID, ValPar, TypeOrder, Vistavlen};
    m_menu = so::rowMenu(m_row, m_menu);
    applyMenu(m_menu);
}

// Exchange calls of a repair give up after the bounded offline checks instead of waiting for the network.
void TFormShortOrdersNotBuy::runRepair(const std::function<void()>& repair)
{
    services::runWindowCommand(m_running, CountRepeatAPI, repair);
}

void TFormShortOrdersNotBuy::N1Click()
{
    runRepair([this] { so::deleteSell(m_row, ActiveBirzaName.get(), [this] { reloadAfterRepair(); }); });
}

void TFormShortOrdersNotBuy::buy1Click()
{
    runRepair([this] { so::cancelOpenBuys(m_row, ActiveBirzaName.get(), [this] { reloadAfterRepair(); }); });
}

void TFormShortOrdersNotBuy::N3Click()
{
    runRepair([this] { so::markNotBought(m_row, ActiveBirzaName.get(), [this] { reloadAfterRepair(); }); });
}

void TFormShortOrdersNotBuy::N4Click()
{
    runRepair([this] { so::markSold(m_row, ActiveBirzaName.get(), [this] { reloadAfterRepair(); }); });
}

void TFormShortOrdersNotBuy::long1Click()
{
    so::showLongInfo(m_row, ActiveBirzaName.get());
}
