/*
 * Shows one exchange's order history and rereads it on a timer while the window is open. A load
 * goes from oh::readOrderBuy through oh::makeTable into the model; showStatistic() and
 * goToBookmark() then work with what the load left in the model and in OrdersCount. A row click
 * copies the row's values into ValPar, m_row, m_saleFields and CurrentBookmark, and the popup
 * commands act on those copies, not on the grid's selection. ViewOrders and ValPairFiltr hold the
 * chosen filter for the timer's refreshes until the window closes. Once ExceptID is set, colours,
 * row clicks and the work of FormShow() are off.
 */
#include "ui/history/FormBuyOrder.h"

#include "ui/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "exchanges/ActivationRecord.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/Colours.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "trading/history/HistoryStatistics.h"
#include "trading/openorders/OpenOrdersGrid.h"
#include "ui/history/FormExcel.h"
#include "ui/history/FormOrderBuyChart.h"
#include "ui/history/OrderHistoryModel.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/HomeForm.h"
#include "ui/main/PairSearch.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/settings/Controls.h"
#include "ui/settings/HourglassCursor.h"

namespace oh = orderhistory;

namespace {

// Kept apart from the label because load() appends a count to this text and FormClose() puts the
// plain text back.
const QString TrailingLegend = QStringLiteral("ордер c активным TrailingStop");
const QString ErrorCaption = QStringLiteral("Ошибка");

// On when the setting is absent; a stored value other than exactly "true" turns it off.
bool trailingColourOn()
{
    return GetConfValue(conf::section::core, conf::key::TrailingStopPlusColorEnable, u"true") == u"true";
}

QColor trailingColour()
{
    const unsigned rgb =
        colours::colourRgb(GetConfValue(conf::section::core, conf::key::LogColorTrailingStopPlus, u"2601756"));
    // fromRgb() ignores the alpha bits, so the colour is opaque whatever the top byte of the
    // number holds.
    return QColor::fromRgb(QRgb(rgb));
}

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A small block filled with one colour. SetFormBuyOrderLegend() recolours it later through the
// same palette role.
QLabel* swatch(QWidget* parent, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(24, 12);
    // A label paints no background of its own; without this the Window colour set below would not
    // show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

TFormBuyOrder::TFormBuyOrder(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormBuyOrder"));
    setWindowTitle(QStringLiteral("История"));
    // Qt sends no resize event to a window that is not shown yet, so resizeEvent() does not run
    // before the grid below exists.
    resize(1200, 600);

    DBGridOrderBuyEh = new QTableView(this);
    DBGridOrderBuyEh->setObjectName(QStringLiteral("DBGridOrderBuyEh"));
    model = new OrderHistoryModel(this);
    DBGridOrderBuyEh->setModel(model);
    DBGridOrderBuyEh->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the popup's commands and the bookmark are each built around a single
    // clicked row.
    DBGridOrderBuyEh->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridOrderBuyEh->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridOrderBuyEh->verticalHeader()->hide();
    // An item view gets its mouse events on the viewport, so the right button has to be caught
    // there and not on the table itself.
    DBGridOrderBuyEh->viewport()->installEventFilter(this);
    connect(DBGridOrderBuyEh, &QTableView::clicked, this,
            [this](const QModelIndex& index) { DBGridOrderBuyEhCellClick(index.row()); });

    GBStat = new QGroupBox(this);
    GBStat->setObjectName(QStringLiteral("GBStat"));
    // Two legend entries a row: in one row they and the buttons beside them are wider than a laptop's screen.
    auto* legend = new QGridLayout(GBStat);
    // The trailing entry has to stay at index 3: load(), SetFormBuyOrderLegend() and FormClose()
    // reach its swatch and label by that number. Its black is a placeholder until
    // SetFormBuyOrderLegend() gives it the configured colour.
    const QList<QPair<QColor, QString>> entries = {
        {QColor(Qt::black), QStringLiteral("ордер не исполнен")},
        {OrderHistoryModel::colourOf(oh::Outcome::Profit, {}), QStringLiteral("ордер исполнен (получен профит)")},
        {OrderHistoryModel::colourOf(oh::Outcome::Loss, {}), QStringLiteral("ордер исполнен (получен убыток)")},
        {QColor(Qt::black), TrailingLegend},
    };
    for (const auto& [colour, text] : entries) {
        // The index is taken before the two appends. Entry 3 gives row 3 / 2 = 1 and (3 % 2) * 2 =
        // 2, so its swatch is in column 2 and its text in column 3.
        const int at = int(legendLabels.size());
        legendSwatches.append(swatch(GBStat, colour));
        legendLabels.append(new QLabel(text, GBStat));
        legend->addWidget(legendSwatches.last(), at / 2, (at % 2) * 2);
        legend->addWidget(legendLabels.last(), at / 2, (at % 2) * 2 + 1);
    }
    // Column 4 holds nothing; it takes the spare width so that swatches and texts stay together on
    // the left.
    legend->setColumnStretch(4, 1);

    chkboxAutoUpdate = new QCheckBox(QStringLiteral("Автообновление истории торгов"), this);
    chkboxAutoUpdate->setObjectName(QStringLiteral("chkboxAutoUpdate"));
    chkboxAutoUpdate->setChecked(true);
    SpinUpdate = new QSpinBox(this);
    SpinUpdate->setObjectName(QStringLiteral("SpinUpdate"));
    // Seconds. The handlers multiply by 1000 for the timer, at most 3,600,000 ms, which fits an
    // int.
    SpinUpdate->setRange(1, 3600);
    SpinUpdate->setValue(30);
    auto* spinLabel = new QLabel(QStringLiteral("Период автообновления"), this);
    TimerUpdateOrders = new QTimer(this);
    TimerUpdateOrders->setObjectName(QStringLiteral("TimerUpdateOrders"));
    connect(TimerUpdateOrders, &QTimer::timeout, this, &TFormBuyOrder::TimerUpdateOrdersTimer);
    connect(chkboxAutoUpdate, &QCheckBox::clicked, this, &TFormBuyOrder::chkboxAutoUpdateClick);
    // Connected after setValue(30): the box is already checked, so an earlier connection would
    // start the timer while the window is still hidden.
    connect(SpinUpdate, &QSpinBox::valueChanged, this, &TFormBuyOrder::SpinUpdateChange);

    edtValPairFind = new QLineEdit(this);
    edtValPairFind->setObjectName(QStringLiteral("edtValPairFind"));
    edtValPairFind->setMaxLength(5);
    connect(edtValPairFind, &QLineEdit::textChanged, this, &TFormBuyOrder::edtValPairFindChange);
    comboxValParaFind = new QComboBox(this);
    comboxValParaFind->setObjectName(QStringLiteral("comboxValParaFind"));
    CoinIcons::instance().registerComboBox(comboxValParaFind);
    btnValPairFind = namedButton(this, "btnValPairFind", QStringLiteral("Фильтр"));
    connect(btnValPairFind, &QPushButton::clicked, this, &TFormBuyOrder::btnValPairFindClick);

    btnExcel = namedButton(this, "btnExcel", QStringLiteral("Выгрузить в Excel"));
    btnChart = namedButton(this, "btnChart", QStringLiteral("Профит в графике"));
    btnProfitInRazrez = namedButton(this, "btnProfitInRazrez", QStringLiteral("Профит в разрезе валют"));
    connect(btnExcel, &QPushButton::clicked, this, &TFormBuyOrder::btnExcelClick);
    connect(btnChart, &QPushButton::clicked, this, &TFormBuyOrder::btnChartClick);
    connect(btnProfitInRazrez, &QPushButton::clicked, this, &TFormBuyOrder::btnProfitInRazrezClick);

    STBar = new QStatusBar(this);
    STBar->setObjectName(QStringLiteral("STBar"));
    STBar->setSizeGripEnabled(false);
    // The order is fixed by showStatistic(), which writes the panels by index: count, positive,
    // negative, effectiveness. These texts stand only until it first succeeds.
    const QList<QPair<int, QString>> panelTexts = {{150, QStringLiteral("Кол-во ордеров")},
                                                   {200, QStringLiteral("Положительных")},
                                                   {200, QStringLiteral("Отрицательных")},
                                                   {150, QStringLiteral("Эффективность")}};
    for (const auto& [width, text] : panelTexts) {
        auto* panel = new QLabel(text, STBar);
        panel->setFixedWidth(width);
        panel->setAlignment(Qt::AlignCenter);
        STBar->addWidget(panel);
        panels.append(panel);
    }

    popmenuOrders = new QMenu(this);
    popmenuOrders->setObjectName(QStringLiteral("popmenuOrders"));
    // The action belongs to the menu. The object name is the member's name; the caption can
    // change, as DBGridOrderBuyEhCellClick() rewrites several of them.
    const auto item = [this](const char* name, const QString& caption, void (TFormBuyOrder::*slot)()) {
        QAction* action = popmenuOrders->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    N14 = item("N14", QStringLiteral("Выставить на продажу"), &TFormBuyOrder::N14Click);
    popmenuOrders->addSeparator();
    N6 = item("N6", QStringLiteral("Отобразить только валютную пару"), &TFormBuyOrder::N6Click);
    N7 = item("N7", QStringLiteral("Отобразить только все проданные"), &TFormBuyOrder::N7Click);
    N8 = item("N8", QStringLiteral("Отобразить только все непроданные"), &TFormBuyOrder::N8Click);
    N11 = item("N11", QStringLiteral("Отобразить только \"Памп\" ордера"), &TFormBuyOrder::N11Click);
    popmenuOrders->addSeparator();
    N12 = item("N12", QStringLiteral("Удалить активный TrailingStop"), &TFormBuyOrder::N12Click);
    popmenuOrders->addSeparator();
    N1 = item("N1", QStringLiteral("Удалить строку"), &TFormBuyOrder::N1Click);
    N13 = item("N13", QStringLiteral("Удалить строку (не добавлять в БД)"), &TFormBuyOrder::N13Click);
    N2 = item("N2", QStringLiteral("Удалить все непроданные "), &TFormBuyOrder::N2Click);
    N3 = item("N3", QStringLiteral("Удалить все ордера валютной пары"), &TFormBuyOrder::N3Click);
    N4 = item("N4", QStringLiteral("Удалить все ордера (Очистка всей истории)"), &TFormBuyOrder::N4Click);

    auto* top = new QHBoxLayout;
    top->addWidget(chkboxAutoUpdate);
    top->addWidget(spinLabel);
    top->addWidget(SpinUpdate);
    top->addStretch();
    top->addWidget(edtValPairFind);
    top->addWidget(comboxValParaFind);
    top->addWidget(btnValPairFind);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(GBStat, 1);
    buttons->addWidget(btnExcel);
    buttons->addWidget(btnChart);
    buttons->addWidget(btnProfitInRazrez);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridOrderBuyEh, 1);
    layout->addLayout(buttons);
    layout->addWidget(STBar);
}

TFormBuyOrder::~TFormBuyOrder() = default;

// The window keeps plain pointers and does not own them. Each is checked for null before use, so a
// window that was not given makes its button do nothing.
void TFormBuyOrder::setWindows(THomeForm* home, TFormExcel* excel, TFormOrderBuyChart* chart)
{
    m_home = home;
    m_excel = excel;
    m_chart = chart;
}

// A record without a caption for this window leaves the title set by the constructor.
void TFormBuyOrder::applyActivationRecord(const ActivationRecord& record)
{
    if (const std::optional<QString> caption = windowCaptionOf(record, u"TFormBuyOrder"))
        setWindowTitle(*caption);
}

// The reload hangs on the show event, so no caller of show() has to ask for it. Qt also sends this
// event when a minimised window is restored, and the history is read then too.
void TFormBuyOrder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Hiding the window without closing it does not pass here: the timer would go on and the filter
// would stay.
void TFormBuyOrder::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormBuyOrder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setGridColumns();
}

void TFormBuyOrder::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The right button first presses the left one at the same point, so the row under the mouse is clicked (and the
// popup's captions name it) before the popup opens.
bool TFormBuyOrder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGridOrderBuyEh->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = DBGridOrderBuyEh->indexAt(mouse->position().toPoint());
            // A press below the last row selects nothing; the popup still opens, with the captions
            // and copied values of the row clicked before.
            if (index.isValid()) {
                DBGridOrderBuyEh->selectRow(index.row());
                DBGridOrderBuyEh->setCurrentIndex(index);
                DBGridOrderBuyEhCellClick(index.row());
            }
            popmenuOrders->popup(mouse->globalPosition().toPoint());
            // The press ends here, so the view does not handle the right button a second time.
            // popup() returns at once and does not wait for a choice.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shares the viewport's present width out by fixed percentages, so it has to run again after every
// change of size. The loop stops at the shorter of the two column counts.
void TFormBuyOrder::setGridColumns()
{
    const QList<int> widths =
        openordersgrid::columnWidths(DBGridOrderBuyEh->viewport()->width(), openordersgrid::FormBuyOrderGridPercents);
    for (int c = 0; c < widths.size() && c < oh::ColumnCount; ++c)
        DBGridOrderBuyEh->setColumnWidth(c, widths.at(c));
    ui::fitColumnTitles(*DBGridOrderBuyEh);
}

// Reads the rows, works out their outcomes and hands the table to the model.
// SLOrderIDTrailingStopActive and the legend's visibility must be up to date before the call,
// since both are used here. It returns true even when an unreadable row was found: the read itself
// succeeded.
bool TFormBuyOrder::load(oh::View view, bool all)
{
    const QString exchange = ActiveBirzaName.get();
    std::optional<oh::Rows> rows = oh::readOrderBuy(view, exchange, ValPairFiltr);
    // Forgotten before the result is checked: after a failed read showStatistic() asks the
    // database instead of relying on the old grid.
    m_wholeHistoryOf.clear();
    if (!rows)
        return false;
    if (view == oh::View::All)
        m_wholeHistoryOf = exchange;
    oh::Table table = oh::makeTable(std::move(*rows), SLOrderIDTrailingStopActive, trailingColourOn());
    // Only a load of the whole history may set the count. A filtered view of 5 rows out of 80
    // leaves OrdersCount at 80, as the statistics and the delete commands expect.
    if (all)
        OrdersCount = table.size();
    // Both values are taken before the table is moved into the model; afterwards the local table
    // can no longer be asked. A negative index means that no row is unreadable.
    const int unreadable = table.firstUnreadable;
    const QString unreadableId = unreadable < 0 ? QString() : table.value(unreadable, u"IDNUMBER");
    model->setTable(std::move(table), trailingColour());
    const int trailingRows =
        int(std::count(model->table().outcomes.begin(), model->table().outcomes.end(), oh::Outcome::TrailingStop));
    // isHidden() tells the label's own state, set by SetFormBuyOrderLegend(), whether or not the
    // window around it is on the screen yet.
    if (trailingRows > 0 && !legendLabels.at(3)->isHidden())
        legendLabels.at(3)->setText(TrailingLegend + QStringLiteral(" (") + GetOrderCountWord(trailingRows) + u')');
    // The box appears once only: ExceptID is not cleared again in this class, so later loads take
    // the branch below.
    if (!unreadableId.isEmpty() && ExceptID.isEmpty()) {
        // A sold row whose amounts cannot be read: the window stops colouring and reacting for the rest of the run.
        ExceptID = unreadableId;
        model->dropColours();
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается вычислить сумму исполненного ордера ") +
                                  ExceptID,
                              QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        // Closed once the event loop is back: a close inside the show would not hide the window.
        QTimer::singleShot(0, this, [this] { close(); });
    } else if (!ExceptID.isEmpty()) {
        // setTable() has just given the model a new table with its outcomes, so the colours have
        // to be dropped after every load.
        model->dropColours();
    }
    return true;
}

// Uses OrdersCount from the last load of the whole history, so it has to follow load().
void TFormBuyOrder::showStatistic()
{
    // A grid that holds the whole history has the sold rows at hand; a filtered one leaves them to a read.
    const QString exchange = ActiveBirzaName.get();
    // The exchange is compared as well, because the active one may have changed since the load;
    // the grid's rows would then count for the wrong exchange.
    const std::optional<HistoryStatistic> statistic =
        !m_wholeHistoryOf.isEmpty() && m_wholeHistoryOf == exchange
            ? std::optional(historyStatistic(OrdersCount, oh::soldRows(model->table())))
            : OrderBuyHistoryCountStatistic(OrdersCount, exchange);
    if (!statistic)
        return; // a failed read leaves the texts as they were
    GBStat->setTitle(statistic->TableName);
    panels.at(0)->setText(statistic->TableName);
    panels.at(1)->setText(statistic->OrderCountPlus);
    panels.at(2)->setText(statistic->OrderCountMinus);
    panels.at(3)->setText(statistic->Effectivnost);
    // Kept for btnProfitInRazrezClick(), which only displays these lines and reads nothing itself.
    SLProfitRazrez = statistic->SLProfitRazrez;
    btnProfitInRazrez->setEnabled(statistic->profitButtonEnabled);
}

// Finds the row by its IDNUMBER because its position may differ after a reload or under another
// filter. If the row is gone, nothing is selected. selectRow() does not emit clicked, so the
// popup's captions and copied values stay those of the last real click.
void TFormBuyOrder::goToBookmark()
{
    const oh::Table& table = model->table();
    const int id = table.rows.field(u"IDNUMBER");
    if (CurrentBookmark.isEmpty() || id < 0)
        return;
    for (int row = 0; row < table.size(); ++row) {
        if (table.rows.values.at(row).at(id) == CurrentBookmark) {
            DBGridOrderBuyEh->selectRow(row);
            return;
        }
    }
}

// The commands use this instead of UpdateOrdersList() because their deletion changes OrdersCount,
// which only a load of the whole history renews. After a failed read the statistics stay as they
// were too.
void TFormBuyOrder::reloadAll(bool toBookmark)
{
    if (!load(oh::View::All, true))
        return;
    if (toBookmark)
        goToBookmark();
    showStatistic();
}

// Reloads under the current filter, for the timer as well as for the filter commands, so a filter
// survives the refreshes.
void TFormBuyOrder::UpdateOrdersList()
{
    if (!load(ViewOrders, ViewOrders == oh::View::All))
        return;
    goToBookmark();
    showStatistic();
}

// Lists the distinct pairs in ORDERBUY for one exchange. A failed query is logged, reported in a
// box and gives an empty list, which a caller cannot tell from a history without pairs.
QStringList TFormBuyOrder::FormBuyOrder_FindValPairAll(bool historyWindow, const QString& exchange)
{
    QStringList pairs;
    const bool ok = accessor::runQuery(
        TDM::Q::QueryFormSelect,
        DbFailureSite{.tag = QStringLiteral("процедура: FormBuyOrder_FindValPairAll"), .report = DbReport::Log},
        {QStringLiteral("select distinct(VALUTNAYAPARA) from ORDERBUY"), QStringLiteral("where BIRZA=:birza")},
        [&](fb::Query& q) { q.setParam(u"birza", exchange); },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next())
                pairs.append(q.asString(0));
        });
    if (!ok) {
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), ErrorCaption,
                              UiBridge::Icon::Error);
        return {};
    }
    // An empty result leaves the combo box as it is. SLValPairFindList keeps the full list, which
    // applyPairFilter() needs each time the search text changes.
    if (historyWindow && !pairs.isEmpty()) {
        comboxValParaFind->clear();
        comboxValParaFind->addItems(pairs);
        SLValPairFindList = pairs;
    }
    return pairs;
}

// The settings are read at every call, so a changed colour or switch shows the next time the
// window opens.
void TFormBuyOrder::SetFormBuyOrderLegend()
{
    const bool trailing = trailingColourOn();
    legendSwatches.at(3)->setHidden(!trailing);
    legendLabels.at(3)->setHidden(!trailing);
    if (trailing) {
        QPalette palette = legendSwatches.at(3)->palette();
        palette.setColor(QPalette::Window, trailingColour());
        legendSwatches.at(3)->setPalette(palette);
    }
}

// The order matters: the list of active trailing stops and the legend come first because load()
// uses both, and the pair list and the search controls come after because they depend on
// OrdersCount.
void TFormBuyOrder::FormShow()
{
    // After an unreadable row nothing is read and the timer is not started for the rest of the
    // run; the grid keeps its last load.
    if (!ExceptID.isEmpty())
        return;
    const settingskit::HourglassCursor hourglass;
    SLValPairFindList.clear();
    SLOrderIDTrailingStopActive = positions::GetActiveOrdersWithTrailingStopFormOrderBuy(ActiveBirzaName.get());
    SetFormBuyOrderLegend();
    load(oh::View::All, true);
    if (!ExceptID.isEmpty())
        return; // the window closes: it starts no refresh
    const bool rows = OrdersCount > 0;
    if (rows)
        FormBuyOrder_FindValPairAll(true, ActiveBirzaName.get());
    comboxValParaFind->setEnabled(rows);
    edtValPairFind->setEnabled(rows);
    btnValPairFind->setEnabled(rows);
    TimerUpdateOrders->setInterval(SpinUpdate->value() * 1000);
    if (chkboxAutoUpdate->isChecked())
        TimerUpdateOrders->start();
    else
        TimerUpdateOrders->stop();
    showStatistic();
    setGridColumns();
}

// Puts the filter, legend and lists back for the next opening. The grid, OrdersCount and
// CurrentBookmark are kept.
void TFormBuyOrder::FormClose()
{
    TimerUpdateOrders->stop();
    ViewOrders = oh::View::All;
    ValPairFiltr.clear();
    legendLabels.at(3)->setText(TrailingLegend);
    // Emits textChanged if there was text, so applyPairFilter() runs here; SLValPairFindList is
    // therefore cleared only further down.
    edtValPairFind->clear();
    if (m_excel && m_excel->isVisible())
        m_excel->close();
    SLProfitRazrez.clear();
    SLValPairFindList.clear();
    SLOrderIDTrailingStopActive.clear();
}

void TFormBuyOrder::TimerUpdateOrdersTimer()
{
    UpdateOrdersList();
}

void TFormBuyOrder::chkboxAutoUpdateClick()
{
    if (chkboxAutoUpdate->isChecked()) {
        TimerUpdateOrders->setInterval(SpinUpdate->value() * 1000);
        TimerUpdateOrders->start();
    } else {
        TimerUpdateOrders->stop();
    }
}

// start() begins a new period even when the timer is already running: going from 30 to 45 makes
// the next refresh come 45 seconds from now. With auto-update off the value waits until the box is
// ticked or the window is shown.
void TFormBuyOrder::SpinUpdateChange()
{
    if (!chkboxAutoUpdate->isChecked())
        return;
    TimerUpdateOrders->setInterval(SpinUpdate->value() * 1000);
    TimerUpdateOrders->start();
}

void TFormBuyOrder::edtValPairFindChange()
{
    applyPairFilter(edtValPairFind, comboxValParaFind, SLValPairFindList);
}

void TFormBuyOrder::btnValPairFindClick()
{
    // The text is empty when the list offers no pair; the filter in force then stays.
    if (comboxValParaFind->currentText().isEmpty())
        return;
    ViewOrders = oh::View::Pair;
    ValPairFiltr = comboxValParaFind->currentText();
    UpdateOrdersList();
}

void TFormBuyOrder::btnExcelClick()
{
    if (m_excel)
        openFormExcel(*m_excel);
}

void TFormBuyOrder::btnChartClick()
{
    // Over this window, whichever window has the keys as the button is pressed.
    if (m_chart)
        settingskit::showOver(m_chart, this, Qt::NonModal);
}

void TFormBuyOrder::btnProfitInRazrezClick()
{
    // Fewer than three lines hold no profit to show; the user gets the "no sold orders" box
    // instead.
    if (SLProfitRazrez.size() < 3) {
        uiBridge().messageBox(QStringLiteral("Нет проданных ордеров"), ErrorCaption, UiBridge::Icon::Error);
        return;
    }
    uiBridge().messageBox(SLProfitRazrez.join(QStringLiteral("\r\n")), QStringLiteral("Профит"),
                          UiBridge::Icon::Information);
}

// Copies the clicked row and adapts the popup to it. The commands run later, when the timer may
// have replaced the table, so they need these copies and not a row number.
void TFormBuyOrder::DBGridOrderBuyEhCellClick(int row)
{
    // The right-button path in eventFilter() comes here too. The row is checked against the
    // present table before anything is read from it.
    if (OrdersCount == 0 || !ExceptID.isEmpty() || row < 0 || row >= model->table().size())
        return;
    const oh::Table& t = model->table();
    const QString id = t.value(row, u"IDNUMBER");
    ValPar = t.value(row, u"VALUTNAYAPARA");
    const QString sell = t.value(row, u"SELL");
    const QString orderIdSell = t.value(row, u"ORDERIDSELL");
    const bool sold = t.value(row, u"SELLYES") == u"Да";
    // A sale can be placed only when there is no sell order id and SELL is exactly "Нет". An id of
    // "123" with SELL "Нет" still disables the command.
    if (!orderIdSell.isEmpty() || sell != u"Нет") {
        N14->setText(QStringLiteral("Недоступно (ордер продажи выставлен)"));
        N14->setEnabled(false);
    } else {
        N14->setText(QStringLiteral("Выставить на продажу"));
        N14->setEnabled(true);
        const QString orderId = t.value(row, u"ORDERID");
        // The values must follow the order of the members of ManualSaleFields, since they are
        // assigned by position. A row without an order id passes the text "null".
        m_saleFields = {orderId.isEmpty() ? QStringLiteral("null") : orderId,
                        t.value(row, u"DATETIME"),
                        ValPar,
                        t.value(row, u"QUANTITY"),
                        t.value(row, u"PRICE"),
                        t.value(row, u"ORDERSELLS"),
                        t.value(row, u"PROCENTSELL"),
                        id};
    }
    N6->setText(QStringLiteral("Отобразить только валютную пару ") + ValPar);
    // The first match wins: no sell order, then already sold, then an active trailing stop. A sold
    // row whose id is still in the list is therefore reported as sold.
    if (orderIdSell.isEmpty()) {
        N12->setText(QStringLiteral("Удалить активный TrailingStop (нет ордера продажи)"));
        N12->setEnabled(false);
    } else if (sold) {
        N12->setText(QStringLiteral("Недоступно (ордер продан)"));
        N12->setEnabled(false);
    } else if (SLOrderIDTrailingStopActive.contains(orderIdSell)) {
        N12->setText(QStringLiteral("Удалить активный TrailingStop"));
        N12->setEnabled(true);
        // Set only where N12 is enabled, so N12Click() has the id of the row it was enabled for.
        OrderIDSellTrailingPrice = orderIdSell;
    } else {
        N12->setText(QStringLiteral("Недоступно (нет активного TrailingStop)"));
        N12->setEnabled(false);
    }
    N1->setText(QStringLiteral("Удалить строку ") + id);
    N13->setText(QStringLiteral("Удалить строку ") + id + QStringLiteral(" (не добавлять в БД)"));
    N3->setText(QStringLiteral("Удалить все ордера валютной пары ") + ValPar);
    m_row = {id, t.value(row, u"ORDERID"), ValPar, t.value(row, u"PUMP")};
    CurrentBookmark = id;
}

oh::RowRef TFormBuyOrder::clickedRow() const
{
    return m_row;
}

// Exchange calls of a command give up after the bounded offline checks instead of waiting for the network.
void TFormBuyOrder::runCommand(const std::function<void()>& command)
{
    // The commands that delete rows or a trailing stop come through here and share m_running; the
    // filters and the manual sale do not.
    services::runWindowCommand(m_running, CountRepeatAPI, command);
}

// Checks in turn that the pair is configured, the bot is stopped and a dialog is installed; the
// first failure gives its own box and ends the command. The dialog gets the fields prepared by the
// last click.
void TFormBuyOrder::N14Click()
{
    if (!SLValutnayaParaTrade.get().contains(ValPar)) {
        uiBridge().messageBox(QStringLiteral("Валютная пара ") + ValPar +
                                  QStringLiteral(" не настроена в \"Настройка валютных пар\""),
                              ErrorCaption, UiBridge::Icon::Error);
        return;
    }
    if (BotRunning.load()) {
        uiBridge().messageBox(QStringLiteral("Для данного действия остановите бот"), ErrorCaption,
                              UiBridge::Icon::Error);
        return;
    }
    if (!m_manualSale) {
        uiBridge().messageBox(QStringLiteral("Окно ручного выставления ордера недоступно"), ErrorCaption,
                              UiBridge::Icon::Error);
        return;
    }
    m_manualSale(m_saleFields);
}

// The filter is stored, not just applied: the timer's refreshes keep it until another is chosen or
// the window closes.
void TFormBuyOrder::N6Click()
{
    ViewOrders = oh::View::Pair;
    ValPairFiltr = ValPar;
    UpdateOrdersList();
}

void TFormBuyOrder::N7Click()
{
    ViewOrders = oh::View::Sale;
    UpdateOrdersList();
}

void TFormBuyOrder::N8Click()
{
    ViewOrders = oh::View::NotSale;
    UpdateOrdersList();
}

void TFormBuyOrder::N11Click()
{
    ViewOrders = oh::View::Pump;
    UpdateOrdersList();
}

// Works on the pair and sell order id of the last click. A result other than Done ends it without
// touching the list or the open orders.
void TFormBuyOrder::N12Click()
{
    runCommand([this] {
        if (oh::removeTrailingStop(ValPar, OrderIDSellTrailingPrice, ActiveBirzaName.get()) != oh::Result::Done)
            return;
        // The list is read from the database only in FormShow(). Without removing the id here, the
        // following refreshes would go on marking the order as trailing.
        const qsizetype at = SLOrderIDTrailingStopActive.lastIndexOf(OrderIDSellTrailingPrice);
        if (at >= 0)
            SLOrderIDTrailingStopActive.removeAt(at);
        if (m_home && m_home->openOrdersCommands)
            m_home->openOrdersCommands->UpdateOpenOrdersClick();
        uiBridge().messageBox(QStringLiteral("Активный TrailingStop удален"), QStringLiteral("Успех"),
                              UiBridge::Icon::Information);
    });
}

// Deletes the clicked row, then renews the history and the main window's open orders. The bookmark
// is not looked for, as it names the row just deleted.
void TFormBuyOrder::N1Click()
{
    runCommand([this] {
        if (oh::deleteRow(clickedRow(), OrdersCount, ActiveBirzaName.get()) != oh::Result::Done)
            return;
        reloadAll(false);
        if (!m_home || !m_home->openOrdersGrid)
            return;
        // The history is already reloaded at this point, so a database error here is only logged
        // and does not leave the slot as an exception.
        try {
            m_home->openOrdersGrid->LoadOpenOrdersGrid(ActiveBirzaName.get());
            m_home->openOrdersGrid->SetHomeFormGridColumns();
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {databaseErrorText(error)});
        }
    });
}

// Follows the same path as N1Click() with another delete function, and leaves the main window's
// open orders alone.
void TFormBuyOrder::N13Click()
{
    runCommand([this] {
        if (oh::deleteRowNotBooked(clickedRow(), OrdersCount, ActiveBirzaName.get()) == oh::Result::Done)
            reloadAll(false);
    });
}

// The clicked row may be a sold one that outlives this, so the reload returns to it.
void TFormBuyOrder::N2Click()
{
    runCommand([this] {
        if (oh::deleteUnsold(ActiveBirzaName.get()) == oh::Result::Done)
            reloadAll(true);
    });
}

// Takes the pair from the last click, not from the pair search above the grid.
void TFormBuyOrder::N3Click()
{
    runCommand([this] {
        if (oh::deletePairRows(ValPar, ActiveBirzaName.get()) == oh::Result::Done)
            reloadAll(true);
    });
}

void TFormBuyOrder::N4Click()
{
    runCommand([this] {
        if (oh::deleteAllRows(OrdersCount, ActiveBirzaName.get()) == oh::Result::Done)
            reloadAll(false);
    });
}
