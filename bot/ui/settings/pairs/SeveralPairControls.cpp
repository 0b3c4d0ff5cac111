// The controls of TFormSeveralPair, each with its name as objectName.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "settings/pairs/SeveralPairRules.h"
#include "ui/WindowFit.h"
#include "ui/main/CoinIcons.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/PairControls.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QLineEdit* edit(QWidget* parent, const char* name, settingskit::KeyFamily family = settingskit::KeyFamily::Decimal)
{
    auto* e = named(new QLineEdit(parent), name);
    // No length limit: the edit would cut a longer pasted number silently; the save refuses one its column cannot
    // hold.
    settingskit::installKeyFilter(e, family);
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QCheckBox(caption, parent), name);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QLabel(caption, parent), name);
}

QSpinBox* spin(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// A page of a tab control with a vertical layout.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* w = named(new QWidget(tabs), name);
    new QVBoxLayout(w);
    tabs->addTab(w, caption);
    return w;
}

void add(QWidget* page, QWidget* widget)
{
    page->layout()->addWidget(widget);
}

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        widget->setParent(w);
        l->addWidget(widget);
    }
    l->addStretch();
    return w;
}

// The grid's first column stays in place while the others scroll: a second view over the same model and selection
// shows that column alone above the grid's own, follows its vertical scroll and its column width.
class FrozenFirstColumn final : public QObject
{
public:
    explicit FrozenFirstColumn(QTableView* grid) : QObject(grid), m_grid(grid), m_frozen(new QTableView(grid))
    {
        m_frozen->setObjectName(QStringLiteral("DBGridEhSettingsValPairFrozen"));
        m_frozen->setModel(grid->model());
        m_frozen->setSelectionModel(grid->selectionModel());
        m_frozen->setSelectionBehavior(grid->selectionBehavior());
        m_frozen->setSelectionMode(grid->selectionMode());
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->horizontalHeader()->setFixedHeight(grid->horizontalHeader()->height());
        m_frozen->horizontalHeader()->setDefaultAlignment(grid->horizontalHeader()->defaultAlignment());
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollMode(grid->verticalScrollMode());
        m_frozen->viewport()->installEventFilter(grid->parent());
        for (int c = 1; c < grid->model()->columnCount(); ++c)
            m_frozen->setColumnHidden(c, true);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section == 0) {
                m_frozen->setColumnWidth(0, size);
                place();
            }
        });
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, grid->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(grid->verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen, &QTableView::clicked, grid, &QTableView::clicked);
        connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] {
            for (int c = 1; c < m_grid->model()->columnCount(); ++c)
                m_frozen->setColumnHidden(c, true);
        });
        grid->installEventFilter(this);
        m_frozen->setColumnWidth(0, grid->columnWidth(0));
        place();
    }

    QTableView* view() const { return m_frozen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The grid lays its viewport out after this filter ran: placed at once, the column took the old height.
        if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        const int frame = m_grid->frameWidth();
        m_frozen->setGeometry(frame, frame, m_grid->columnWidth(0) + frame,
                              m_grid->viewport()->geometry().bottom() + 1 - frame);
        m_frozen->raise();
    }

    QTableView* m_grid;
    QTableView* m_frozen;
};

} // namespace

void TFormSeveralPair::buildControls()
{
    const auto S = [](const char16_t* text) { return QString::fromUtf16(text); };

    // The grid and its menu command.
    DBGridEhSettingsValPair = named(new QTableView(this), "DBGridEhSettingsValPair");
    model = new SeveralPairGridModel(this);
    DBGridEhSettingsValPair->setModel(model);
    DBGridEhSettingsValPair->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEhSettingsValPair->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEhSettingsValPair->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEhSettingsValPair->verticalHeader()->hide();
    DBGridEhSettingsValPair->horizontalHeader()->setFixedHeight(70);
    DBGridEhSettingsValPair->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    for (int c = 0; c < SeveralPairGridModel::ColumnCount; ++c)
        DBGridEhSettingsValPair->setColumnWidth(c, SeveralPairGridModel::width(c));
    m_frozenColumn = (new FrozenFirstColumn(DBGridEhSettingsValPair))->view();
    popMenuEditValuta = named(new QMenu(this), "popMenuEditValuta");
    edtValpar = popMenuEditValuta->addAction(S(u"Редактирование валюты"));
    edtValpar->setObjectName(QStringLiteral("edtValpar"));

    // The pair group.
    GBValPair = named(new QGroupBox(S(u" Валютная пара "), this), "GBValPair");
    auto* pairLayout = new QGridLayout(GBValPair);
    comboxValPara = named(new QComboBox(GBValPair), "comboxValPara");
    comboxValPara->setMaxVisibleItems(20);
    CoinIcons::instance().registerComboBox(comboxValPara);
    edtFindValPair = named(new QLineEdit(GBValPair), "edtFindValPair");
    settingskit::installKeyFilter(edtFindValPair, settingskit::KeyFamily::Latin, settingskit::ControlKeys::Pass, 5);
    lblAllCountValPair = label(GBValPair, "lblAllCountValPair", QString());
    lblAllCountValPair->setToolTip(S(u"Обновить список валютных пар"));
    lblAllCountValPair->setCursor(Qt::PointingHandCursor);
    PageTypeBirza = named(new QTabWidget(GBValPair), "PageTypeBirza");
    buildFilterTabs();
    chkboxTradingCycleValutnayaPara =
        check(GBValPair, "chkboxTradingCycleValutnayaPara", S(u"Начинать торговлю с данной валютной пары"));
    edtFindValPair->setMaximumWidth(80);
    pairLayout->setColumnStretch(1, 1);
    pairLayout->addWidget(edtFindValPair, 0, 0);
    pairLayout->addWidget(comboxValPara, 0, 1);
    pairLayout->addWidget(lblAllCountValPair, 0, 2);
    pairLayout->addWidget(PageTypeBirza, 1, 0, 1, 3);
    pairLayout->addWidget(chkboxTradingCycleValutnayaPara, 2, 0, 1, 3);

    // Deposits.
    edtDepoProcent = edit(this, "edtDepoProcent");
    edtDepo = edit(this, "edtDepo");

    // The pages.
    PageBuy = named(new QTabWidget(this), "PageBuy");
    QWidget* longPage = page(PageBuy, "LONG", S(u"LONG (рост)"));
    QWidget* shortPage = page(PageBuy, "TabSheet4", S(u"SHORT (падение)"));
    QWidget* notifyPage = page(PageBuy, "TabSheet3", S(u"Оповещение"));
    PageControl1 = named(new QTabWidget(longPage), "PageControl1");
    add(longPage, PageControl1);
    QWidget* buyPage = page(PageControl1, "TabSheetBuy", S(u"Покупка"));
    QWidget* sellPage = page(PageControl1, "TabSheetSell", S(u"Продажа"));
    QWidget* morePage = page(PageControl1, "TabSheetMore", S(u"Дополнительно"));

    // Buy: deposits, strategy, buy percent, hold, price limit.
    GBDepoView = named(new QGroupBox(S(u" Депо "), buyPage), "GBDepoView");
    new QVBoxLayout(GBDepoView);
    lblBuyFAQ = label(GBDepoView, "lblBuyFAQ", QString());
    lblBuyFAQ->setWordWrap(true);
    STVal = label(this, "STVal", QString());
    lblLongProcentValue = label(GBDepoView, "lblLongProcentValue", S(u"Будет использоваться депо: "));
    const char* const quickNames[5] = {"lblEdtDepoManualProcent10", "lblEdtDepoManualProcent25",
                                       "lblEdtDepoManualProcent50", "lblEdtDepoManualProcent75",
                                       "lblEdtDepoManualProcent100"};
    const QString quickHints[5] = {S(u"добавить 10% от депо"), S(u"добавить 25% от депо"), S(u"добавить 50% от депо"),
                                   S(u"добавить 75% от депо"), S(u"добавить 100% депо")};
    const int quickPercents[5] = {10, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i) {
        lblEdtDepoManualProcent[i] = label(this, quickNames[i], QString::number(quickPercents[i]));
        lblEdtDepoManualProcent[i]->setToolTip(quickHints[i]);
        lblEdtDepoManualProcent[i]->setCursor(Qt::PointingHandCursor);
    }
    add(GBDepoView, lblBuyFAQ);
    add(GBDepoView, row(GBDepoView, {label(this, "lblDepoProcent", S(u"% от депо")), edtDepoProcent,
                                     label(this, "lblDepo", S(u"фикс. депо")), edtDepo, STVal}));
    add(GBDepoView, row(GBDepoView, {lblEdtDepoManualProcent[0], lblEdtDepoManualProcent[1], lblEdtDepoManualProcent[2],
                                     lblEdtDepoManualProcent[3], lblEdtDepoManualProcent[4]}));
    add(GBDepoView, lblLongProcentValue);
    add(buyPage, GBDepoView);
    auto* strategyGroup = named(new QGroupBox(S(u" Тип стратегии "), buyPage), "GBStrategy");
    new QVBoxLayout(strategyGroup);
    PageControlStrategy = named(new QTabWidget(strategyGroup), "PageControlStrategy");
    add(strategyGroup, PageControlStrategy);
    add(buyPage, strategyGroup);
    StrategyAgressive = page(PageControlStrategy, "StrategyAgressive", S(u"Агрессивная"));
    StrategyUmerennaya = page(PageControlStrategy, "Умеренная", S(u"Умеренная"));
    StrategyMaxProfit = page(PageControlStrategy, "StrategyMaxProfit", S(u"Макс.профит"));
    StrategyPamp = page(PageControlStrategy, "StrategyPamp", S(u"Памп"));
    lblStrategyAgressive = label(this, "lblStrategyAgressive", S(u"промежуток времени"));
    SPPriceValueStrategyAgressive = spin(this, "SPPriceValueStrategyAgressive", 1, 20, 10);
    chkboxStategyAgressiveStakan =
        check(this, "chkboxStategyAgressiveStakan", S(u"Брать закупочную цену по краям стаканов"));
    lblInfoStrategyAggresive = label(this, "lblInfoStrategyAggresive", S(u"инфо стратегии"));
    add(StrategyAgressive, row(StrategyAgressive, {lblStrategyAgressive, SPPriceValueStrategyAgressive,
                                                   chkboxStategyAgressiveStakan, lblInfoStrategyAggresive}));
    SPPriceValueStrategyUmerennaya = spin(this, "SPPriceValueStrategyUmerennaya", 21, 1440, 180);
    lblInfoStrategyUmerennaya = label(this, "lblInfoStrategyUmerennaya", S(u"инфо стратегии"));
    add(StrategyUmerennaya, row(StrategyUmerennaya, {SPPriceValueStrategyUmerennaya, lblInfoStrategyUmerennaya}));
    edtMaxProfitBuy = edit(this, "edtMaxProfitBuy");
    edtMaxProfitBuy->setText(QStringLiteral("35"));
    edtMaxProfitSell = edit(this, "edtMaxProfitSell");
    edtMaxProfitSell->setText(QStringLiteral("10"));
    SPMaxProfitTime = spin(this, "SPMaxProfitTime", 30, 1440, 720);
    lblInfoStrategyMaxProfit = label(this, "lblInfoStrategyMaxProfit", S(u"инфо стратегии"));
    add(StrategyMaxProfit, row(StrategyMaxProfit, {label(this, "lblMaxProfitBuy", S(u"% закупки")), edtMaxProfitBuy,
                                                   label(this, "lblMaxProfitSell", S(u"% продажи")), edtMaxProfitSell,
                                                   label(this, "lblMaxProfitTime", S(u"промежуток времени")),
                                                   SPMaxProfitTime, lblInfoStrategyMaxProfit}));
    lblInfoStrategyPump = label(this, "lblInfoStrategyPump", S(u"инфо стратегии"));
    PanelPump = named(new QFrame(StrategyPamp), "PanelPump");
    lblPumpInfo = label(PanelPump, "lblPumpInfo", QString());
    chkboxStategyPumpDisabled = check(PanelPump, "chkboxStategyPumpDisabled", S(u"Отключить стратегию"));
    btnPumpSettings = named(new QPushButton(S(u"Настройка"), PanelPump), "btnPumpSettings");
    btnDelPumpSettings = named(new QPushButton(S(u"Удалить настройку"), PanelPump), "btnDelPumpSettings");
    auto* pumpLayout = new QHBoxLayout(PanelPump);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblPumpInfo, chkboxStategyPumpDisabled, btnPumpSettings, btnDelPumpSettings})
        pumpLayout->addWidget(w);
    lblPumpInfo0 = label(StrategyPamp, "lblPumpInfo0", S(u"Отключено"));
    btnPythonDownload = named(new QPushButton(S(u"Скачать"), StrategyPamp), "btnPythonDownload");
    add(StrategyPamp, PanelPump);
    add(StrategyPamp, row(StrategyPamp, {lblPumpInfo0, btnPythonDownload, lblInfoStrategyPump}));

    lblProcentBuy = label(this, "lblProcentBuy", S(u"% от стоимости ордера"));
    edtProcentBuy = edit(this, "edtProcentBuy");
    chkboxProcentBuy = check(this, "chkboxProcentBuy", S(u"Авто"));
    add(buyPage, row(buyPage, {lblProcentBuy, edtProcentBuy, chkboxProcentBuy}));
    lblHoldOrder = label(this, "lblHoldOrder", S(u"Держать ордер на покупку не более"));
    SpinHold = spin(this, "SpinHold", 1, 1440, 1);
    chkboxNotHoldOrderBuy = check(this, "chkboxNotHoldOrderBuy", S(u"Cледить за изменением цен в стакане"));
    chkboxNotHoldOrderBuyMinProcent = check(this, "chkboxNotHoldOrderBuyMinProcent", S(u"минимальный %"));
    edtNotHoldOrderBuyProcent = edit(this, "edtNotHoldOrderBuyProcent");
    add(buyPage, row(buyPage, {lblHoldOrder, SpinHold, chkboxNotHoldOrderBuy, chkboxNotHoldOrderBuyMinProcent,
                               edtNotHoldOrderBuyProcent}));
    chkboxPriceBuyHigh = check(this, "chkboxPriceBuyHigh", S(u"Не покупать если цена покупки по боту выше"));
    edtPriceBuyHigh = edit(this, "edtPriceBuyHigh");
    add(buyPage, row(buyPage, {chkboxPriceBuyHigh, edtPriceBuyHigh}));
    lblPriceBuy = label(this, "lblPriceBuy", QString());
    lblPriceBuy->hide();
    STLastPriceOrderBuyFilling = label(this, "STLastPriceOrderBuyFilling", QString());
    STLastPriceOrderBuyFilling->hide();
    add(buyPage, row(buyPage, {lblPriceBuy, STLastPriceOrderBuyFilling}));
    RBBuySellLimits = named(new QRadioButton(S(u"по лимиту"), buyPage), "RBBuySellLimits");
    RBBuySellLimits->setChecked(true);
    RBBuySellLimits->hide();
    RBBuySellMarket = named(new QRadioButton(S(u"по рынку"), buyPage), "RBBuySellMarket");
    RBBuySellMarket->hide();
    buyPage->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Sell: profit, hold, stop loss, trailing stop, first sell, high profit.
    lblRaznicaCeni = label(this, "lblRaznicaCeni", S(u"Профит"));
    edtRaznicaCeni = edit(this, "edtRaznicaCeni");
    chkboxRaznicaCeni = check(this, "chkboxRaznicaCeni", S(u"Авто"));
    add(sellPage, row(sellPage, {lblRaznicaCeni, edtRaznicaCeni, chkboxRaznicaCeni}));
    lblHoldSell = label(this, "lblHoldSell", S(u"Держать ордер на продажу не более (НЕ ИСПОЛЬЗУЕТСЯ)"));
    SpinHoldSell = spin(this, "SpinHoldSell", 1, 1440, 1);
    SpinHoldSell->setEnabled(false);
    chkboxNotHoldOrderSell = check(this, "chkboxNotHoldOrderSell", S(u"Продавать сразу как только куплен ордер"));
    chkboxNotHoldOrderSell->setChecked(true);
    chkboxNotHoldOrderSell->setEnabled(false);
    add(sellPage, row(sellPage, {lblHoldSell, SpinHoldSell, chkboxNotHoldOrderSell}));
    chkboxOrderSellBefore = check(sellPage, "chkboxOrderSellBefore", S(u"Продавать ранее купленные ордера ОТКЛЮЧЕНО"));
    chkboxOrderSellBefore->hide();
    chkboxStopLoss = check(this, "chkboxStopLoss", S(u" StopLoss "));
    edtProcentStopLoss = edit(this, "edtProcentStopLoss");
    edtFiksStopLoss = edit(this, "edtFiksStopLoss");
    STPodderzkaBirzi = label(this, "STPodderzkaBirzi", QString());
    STPodderzkaBirzi->hide();
    lblProcentStopLoss = label(this, "lblProcentStopLoss", S(u"допустимый % падения цены"));
    lblILIStop = label(this, "lblILIStop", S(u"или"));
    lblFiksStopLoss = label(this, "lblFiksStopLoss", S(u"предельная граница падения цены"));
    STVal2StopLoss = label(this, "STVal2StopLoss", QString());
    // Two lines, so that the page stays narrow enough for the grid beside it.
    add(sellPage, row(sellPage, {chkboxStopLoss, lblProcentStopLoss, edtProcentStopLoss, lblILIStop}));
    add(sellPage, row(sellPage, {lblFiksStopLoss, edtFiksStopLoss, STVal2StopLoss, STPodderzkaBirzi}));
    sellPage->layout()->itemAt(sellPage->layout()->count() - 1)->widget()->layout()->setContentsMargins(24, 0, 0, 0);
    chkboxTrailingStop = check(this, "chkboxTrailingStop", S(u"TrailingStop"));
    edtPorogTrailingStop = edit(this, "edtPorogTrailingStop");
    edtProcentFirstTrailingStop = edit(this, "edtProcentFirstTrailingStop");
    PanelTrailingStop = named(new QFrame(sellPage), "PanelTrailingStop");
    auto* trailingLayout = new QHBoxLayout(PanelTrailingStop);
    trailingLayout->addWidget(chkboxTrailingStop);
    lblPorogTrailingStop = label(this, "lblPorogTrailingStop", S(u"порог включения"));
    lblProcentFirstTrailingStop = label(this, "lblProcentFirstTrailingStop", S(u"безубыток при первом поднятии"));
    stProcentFirstTrailingStop = label(this, "stProcentFirstTrailingStop", S(u"%"));
    lblProcentFirstTrailingStopInfo = label(this, "lblProcentFirstTrailingStopInfo", QString());
    lblProcentFirstTrailingStopInfo->setToolTip(
        S(u"Используется общий % из настройки бота\r\nЧтобы указать свой % для этой пары, отключите общий % в "
          u"настройке бота"));
    lblProcentFirstTrailingStopInfo->hide();
    trailingLayout->addWidget(lblPorogTrailingStop);
    trailingLayout->addWidget(edtPorogTrailingStop);
    trailingLayout->addWidget(lblProcentFirstTrailingStop);
    trailingLayout->addWidget(edtProcentFirstTrailingStop);
    trailingLayout->addWidget(stProcentFirstTrailingStop);
    trailingLayout->addWidget(lblProcentFirstTrailingStopInfo);
    lblTrailingStopInfo = label(this, "lblTrailingStopInfo", QString());
    add(sellPage, PanelTrailingStop);
    add(sellPage, lblTrailingStopInfo);
    btnEmulationTrailingAndStopLoss = named(new QPushButton(S(u"Расчет цен    TrailingStop и StopLoss"), sellPage),
                                            "btnEmulationTrailingAndStopLoss");
    add(sellPage, btnEmulationTrailingAndStopLoss);
    chkboxFirstSell = check(this, "chkboxFirstSell", S(u"Начинать с продажи"));
    lblFirstSellQuantity = label(this, "lblFirstSellQuantity", S(u"кол-во"));
    edtFirstSellQuantity = edit(this, "edtFirstSellQuantity");
    chekboxFirstSellRinok =
        check(this, "chekboxFirstSellRinok", S(u"Продовать сразу (ОТКЛЮЧЕНО, может потом пригодится)"));
    lblFirstSellPrice = label(this, "lblFirstSellPrice", S(u"стоимость "));
    edtFirstSellPrice = edit(this, "edtFirstSellPrice");
    STFirstSellValPair1 = label(this, "STFirstSellValPair1", QString());
    STFirstSellValPair2 = label(this, "STFirstSellValPair2", QString());
    CheckBox1 = check(sellPage, "CheckBox1", S(u"Продовать сразу (ОТКЛЮЧЕНО, может потом пригодится)"));
    CheckBox1->setEnabled(false);
    CheckBox1->hide();
    add(sellPage, row(sellPage, {chkboxFirstSell, lblFirstSellQuantity, edtFirstSellQuantity, STFirstSellValPair1}));
    add(sellPage, row(sellPage, {chekboxFirstSellRinok, lblFirstSellPrice, edtFirstSellPrice, STFirstSellValPair2}));
    sellPage->layout()->itemAt(sellPage->layout()->count() - 1)->widget()->layout()->setContentsMargins(24, 0, 0, 0);
    chkboxAllowHighProfit =
        check(sellPage, "chkboxAllowHighProfit", S(u"Продажа купленных ордеров (long и short) выше заданного профита"));
    add(sellPage, chkboxAllowHighProfit);
    sellPage->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // More: freezing, unfreezing, price protection.
    chkboxNotBuyAfterSell = check(morePage, "chkboxNotBuyAfterSell", S(u"Заморозка валютной пары после продажи"));
    add(morePage, chkboxNotBuyAfterSell);
    chkboxAutoBuyFreez = check(this, "chkboxAutoBuyFreez", S(u"Автозаморозка "));
    edtAutoBuyFreezProcentDown = edit(this, "edtAutoBuyFreezProcentDown");
    SPAutoBuyFreezPeriodDown = spin(this, "SPAutoBuyFreezPeriodDown", 1, 1440, 30);
    edtAutoBuyFreezProcentUp = edit(this, "edtAutoBuyFreezProcentUp");
    SPAutoBuyFreezPeriodUp = spin(this, "SPAutoBuyFreezPeriodUp", 1, 1440, 30);
    lblAutoBuyFreezProcentDown = label(this, "lblAutoBuyFreezProcentDown", S(u"% падения цены"));
    lblAutoBuyFreezPeriodDown = label(this, "lblAutoBuyFreezPeriodDown", S(u"период"));
    lblAutoBuyFreezDisable = label(this, "lblAutoBuyFreezDisable", S(u"Авторазморозка"));
    lblAutoBuyFreezProcentUp = label(this, "lblAutoBuyFreezProcentUp", S(u"% роста цены"));
    lblAutoBuyFreezPeriodUp = label(this, "lblAutoBuyFreezPeriodUp", S(u"период"));
    add(morePage, row(morePage, {chkboxAutoBuyFreez, lblAutoBuyFreezProcentDown, edtAutoBuyFreezProcentDown,
                                 lblAutoBuyFreezPeriodDown, SPAutoBuyFreezPeriodDown}));
    add(morePage, row(morePage, {lblAutoBuyFreezDisable, lblAutoBuyFreezProcentUp, edtAutoBuyFreezProcentUp,
                                 lblAutoBuyFreezPeriodUp, SPAutoBuyFreezPeriodUp}));
    chkboxAutoBuyFreezTime =
        check(this, "chkboxAutoBuyFreezTime", S(u"Отсроченный ордер на покупку после авторазморозки"));
    SPAutoBuyFreezPeriodTime = spin(this, "SPAutoBuyFreezPeriodTime", 1, 180, 5);
    add(morePage, row(morePage, {chkboxAutoBuyFreezTime, SPAutoBuyFreezPeriodTime}));
    chkboxFreezOFF = check(this, "chkboxFreezOFF", S(u"Авторазморозка"));
    edtFreezOFFProcent = edit(this, "edtFreezOFFProcent");
    SPFreezOFFTime = spin(this, "SPFreezOFFTime", 1, 1440, 30);
    lblFreezOFFProcent = label(this, "lblFreezOFFProcent", S(u"% роста цены"));
    lblFreezOFFTime = label(this, "lblFreezOFFTime", S(u"период"));
    add(morePage,
        row(morePage, {chkboxFreezOFF, lblFreezOFFProcent, edtFreezOFFProcent, lblFreezOFFTime, SPFreezOFFTime}));
    chkboxZashitaCeni = check(this, "chkboxZashitaCeni", S(u"Защита от резкого изменения цены покупки "));
    lblZashitaCeni = label(this, "lblZashitaCeni", S(u"Разница цены"));
    edtZashitaCeni = edit(this, "edtZashitaCeni");
    edtZashitaCeni->setMaxLength(3);
    lblEditCountZashitaCeni = label(this, "lblEditCountZashitaCeni", S(u"Кол-во проверок"));
    SPEditCountZashitaCeni = spin(this, "SPEditCountZashitaCeni", 1, 60, 3);
    add(morePage, row(morePage, {chkboxZashitaCeni, lblZashitaCeni, edtZashitaCeni, lblEditCountZashitaCeni,
                                 SPEditCountZashitaCeni}));
    morePage->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Short.
    PanelShort = named(new QFrame(shortPage), "PanelShort");
    auto* shortLayout = new QGridLayout(PanelShort);
    chkboxShortEnable = check(PanelShort, "chkboxShortEnable", S(u"Депо Short"));
    GBShortDepo = named(new QGroupBox(PanelShort), "GBShortDepo");
    // The explanation above its edit, as in the long deposit's group: beside it, it wraps into a narrow column.
    new QVBoxLayout(GBShortDepo);
    lblShortFAQ = label(GBShortDepo, "lblShortFAQ", QString());
    lblShortFAQ->setWordWrap(true);
    edtShortDepo = edit(GBShortDepo, "edtShortDepo");
    STValShort = label(GBShortDepo, "STValShort", QString());
    add(GBShortDepo, lblShortFAQ);
    add(GBShortDepo, row(GBShortDepo, {edtShortDepo, STValShort}));
    lblShortProcentDownKurs = label(PanelShort, "lblShortProcentDownKurs", S(u"% падения курса"));
    edtShortProcentDownKurs = edit(PanelShort, "edtShortProcentDownKurs");
    chkboxShortProcentDownKursAuto = check(PanelShort, "chkboxShortProcentDownKursAuto", S(u"Авто"));
    lblShortProfit = label(PanelShort, "lblShortProfit", S(u"Профит"));
    edtShortProfit = edit(PanelShort, "edtShortProfit");
    chkboxShortProfitAuto = check(PanelShort, "chkboxShortProfitAuto", S(u"Авто"));
    lblShortKoefficient = label(PanelShort, "lblShortKoefficient", S(u"Коэффициент"));
    edtShortKoefficient = edit(PanelShort, "edtShortKoefficient");
    chkboxShortKoefficientAuto = check(PanelShort, "chkboxShortKoefficientAuto", S(u"Авто"));
    SPShortOrdersCount = spin(PanelShort, "SPShortOrdersCount", 1, 1001, 5);
    chkboxShortOrdersSetkaEnable =
        check(PanelShort, "chkboxShortOrdersSetkaEnable", S(u"Выставлять сразу всю сетку ордеров"));
    chkboxShortOrdersSetkaEnable->setChecked(true);
    chkboxEnableTralingActivShort = check(PanelShort, "chkboxEnableTralingActivShort", S(u"Переключение short в long"));
    lblEnableProcentAllDownShort = label(PanelShort, "lblEnableProcentAllDownShort", QString());
    btnShortOrdersReport = named(new QPushButton(S(u"Эмулятор short"), PanelShort), "btnShortOrdersReport");
    shortLayout->addWidget(chkboxShortEnable, 0, 0);
    shortLayout->addWidget(GBShortDepo, 0, 1, 1, 2);
    shortLayout->addWidget(lblShortProcentDownKurs, 1, 0);
    shortLayout->addWidget(edtShortProcentDownKurs, 1, 1);
    shortLayout->addWidget(chkboxShortProcentDownKursAuto, 1, 2);
    shortLayout->addWidget(lblShortProfit, 2, 0);
    shortLayout->addWidget(edtShortProfit, 2, 1);
    shortLayout->addWidget(chkboxShortProfitAuto, 2, 2);
    shortLayout->addWidget(lblShortKoefficient, 3, 0);
    shortLayout->addWidget(edtShortKoefficient, 3, 1);
    shortLayout->addWidget(chkboxShortKoefficientAuto, 3, 2);
    lblShortOrdersCount = label(PanelShort, "lblShortOrdersCount", S(u"Количество уровней (ордеров)"));
    shortLayout->addWidget(lblShortOrdersCount, 4, 0);
    shortLayout->addWidget(SPShortOrdersCount, 4, 1);
    shortLayout->addWidget(chkboxShortOrdersSetkaEnable, 5, 0, 1, 3);
    shortLayout->addWidget(chkboxEnableTralingActivShort, 6, 0, 1, 3);
    shortLayout->addWidget(lblEnableProcentAllDownShort, 7, 0, 1, 3);
    shortLayout->addWidget(btnShortOrdersReport, 8, 0);
    lblShortError = label(shortPage, "lblShortError", severalpair::ShortErrorText.toString());
    lblShortError->setWordWrap(true);
    GBShortEnable = named(new QGroupBox(S(u"ВНИМАНИЕ! на паре активирован short"), shortPage), "GBShortEnable");
    GBShortEnable->hide();
    auto* activeShortLayout = new QHBoxLayout(GBShortEnable);
    btnAddDepoShort = named(new QPushButton(S(u"Добавить депо "), GBShortEnable), "btnAddDepoShort");
    btnShortDisable = named(new QPushButton(S(u"Отключение"), GBShortEnable), "btnShortDisable");
    activeShortLayout->addWidget(btnAddDepoShort);
    activeShortLayout->addWidget(btnShortDisable);
    add(shortPage, PanelShort);
    add(shortPage, lblShortError);
    add(shortPage, GBShortEnable);
    shortPage->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Notifications.
    PG = named(new QTabWidget(notifyPage), "PG");
    add(notifyPage, PG);
    QWidget* smsPage = page(PG, "TabSheetSMS", S(u"SMS"));
    PG->setTabVisible(0, false);
    QWidget* vkPage = page(PG, "TabSheetVK", S(u"ВКонтакте"));
    QWidget* telegramPage = page(PG, "TabSheetTelegram", S(u"Телеграм"));
    lblSMSNotificationError = label(smsPage, "lblSMSNotificationError", S(u"не настроено оповещение"));
    add(smsPage, lblSMSNotificationError);
    const char* const smsNames[2][8] = {
        {"GBSMSNotificationUp", "chkboxSMSNotificationEnableUP", "edSMSNotificationProcentUP",
         "chkboxSMSNotificationProcentAutoUP", "SPSMSNotificationTimeUP", "chkboxSMSNotification1SMSUP",
         "radiobtnSMSNotificationMonitoringBuyUP", "radiobtnSMSNotificationMonitoringSellUP"},
        {"GBSMSNotificationDown", "chkboxSMSNotificationEnableDOWN", "edSMSNotificationProcentDOWN",
         "chkboxSMSNotificationProcentAutoDOWN", "SPSMSNotificationTimeDOWN", "chkboxSMSNotification1SMSDOWN",
         "radiobtnSMSNotificationMonitoringBuyDOWN", "radiobtnSMSNotificationMonitoringSellDOWN"},
    };
    for (int i = 0; i < 2; ++i) {
        SmsControls& c = sms[i];
        c.group = named(new QGroupBox(smsPage), smsNames[i][0]);
        // Two lines: in one, the page is wider than a laptop's screen.
        auto* l = new QGridLayout(c.group);
        const QString side = i == 0 ? S(u"UP") : S(u"DOWN");
        const auto smsLabel = [&](const char* prefix, const QString& caption) {
            auto* l = new QLabel(caption, c.group);
            l->setObjectName(QString::fromLatin1(prefix) + side);
            return l;
        };
        c.enable = check(c.group, smsNames[i][1], S(u"Оповещать"));
        c.lblProcent = smsLabel("lblSMSNotificationProcent", S(u"изменение цены на"));
        c.procent = edit(c.group, smsNames[i][2]);
        c.stProcent = smsLabel("STSMSNotificationProcent", S(u"%"));
        c.procentAuto = check(c.group, smsNames[i][3], S(u"Авто"));
        c.lblTime = smsLabel("lblSMSNotificationTime", S(u"за период"));
        c.time = spin(c.group, smsNames[i][4], 1, 1440, 10);
        c.stTime = smsLabel("STSMSNotificationTime", S(u"мин."));
        c.oneSms = check(c.group, smsNames[i][5], S(u"Оповещать 1 раз в 24 часа"));
        c.oneSms->setChecked(true);
        c.lblMonitoring = smsLabel("lblSMSNotificationMonitoring", S(u"следить за ценой"));
        c.monitoringBuy = named(new QRadioButton(S(u"покупка"), c.group), smsNames[i][6]);
        c.monitoringSell = named(new QRadioButton(S(u"продажа"), c.group), smsNames[i][7]);
        int column = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{c.enable, c.lblProcent, c.procent, c.stProcent, c.procentAuto,
                                                          c.lblTime, c.time, c.stTime})
            l->addWidget(w, 0, column++);
        auto* second = new QHBoxLayout;
        for (QWidget* w : std::initializer_list<QWidget*>{c.oneSms, c.lblMonitoring, c.monitoringBuy, c.monitoringSell})
            second->addWidget(w);
        second->addStretch();
        l->addLayout(second, 1, 0, 1, column);
        l->setColumnStretch(column, 1);
        add(smsPage, c.group);
    }
    GBVK = named(new QGroupBox(vkPage), "GBVK");
    GBTelegram = named(new QGroupBox(telegramPage), "GBTelegram");
    new QVBoxLayout(GBVK);
    new QVBoxLayout(GBTelegram);
    vk[0] = check(vkPage, settingskit::VkBoxNames[0], S(u"Оповещение ВК"));
    telegram[0] = check(telegramPage, settingskit::TelegramBoxNames[0], S(u"Оповещение Telergam"));
    for (int i = 1; i < 9; ++i) {
        vk[i] = check(GBVK, settingskit::VkBoxNames[i], S(settingskit::NotificationEventCaptions[i]));
        add(GBVK, vk[i]);
        telegram[i] = check(GBTelegram, settingskit::TelegramBoxNames[i], S(settingskit::NotificationEventCaptions[i]));
        add(GBTelegram, telegram[i]);
    }
    lblVKNotificationError =
        label(vkPage, "lblVKNotificationError", S(u"не настроено оповещение\r\nНастройка\\Оповещение\\ВКонтакте"));
    lblTelegramNotificationError = label(telegramPage, "lblTelegramNotificationError", S(u"не настроено оповещение"));
    for (QWidget* w : std::initializer_list<QWidget*>{vk[0], GBVK, lblVKNotificationError})
        add(vkPage, w);
    for (QWidget* w : std::initializer_list<QWidget*>{telegram[0], GBTelegram, lblTelegramNotificationError})
        add(telegramPage, w);

    // Buttons, mass edit, freeze and the legend.
    btnADD = named(new QPushButton(S(u"Добавить пару"), this), "btnADD");
    btnDel = named(new QPushButton(S(u"Удалить пару"), this), "btnDel");
    btnDel->setEnabled(false);
    // Room for the second line of the edit-mode captions ("Редактировать\r\n" + pair).
    btnADD->setMinimumHeight(40);
    btnDel->setMinimumHeight(40);
    btnSaveLoad = named(new QPushButton(S(u"Импорт/Экспорт"), this), "btnSaveLoad");
    chkboxMassEditValPair = check(this, "chkboxMassEditValPair", QString());
    chkboxMassEditValPair->setEnabled(false);
    btnMassEditValPair = named(new QPushButton(S(u"Выбор пар"), this), "btnMassEditValPair");
    btnMassEditValPair->setEnabled(false);
    chkboxNotBuy = check(this, "chkboxNotBuy", QString());
    lblNotBuy = label(this, "lblNotBuy", S(u"Заморозка (запрет любых действий с валютной парой)"));
    const auto legend = [&](QLabel*& image, const char* name, const char* captionName, const QString& caption) {
        image = label(this, name, QString());
        image->setFixedSize(12, 12);
        image->setAutoFillBackground(true);
        return row(this, {image, label(this, captionName, caption)});
    };
    auto* legendBox = new QWidget(this);
    auto* legendLayout = new QVBoxLayout(legendBox);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->addWidget(
        legend(ImgValPairTorg, "ImgValPairTorg", "lblValPairTorg", S(u"по валютной паре идут торги")));
    legendLayout->addWidget(
        legend(ImgValPairFreez, "ImgValPairFreez", "lblValPairFreez", S(u"валютная пара заморожена (тоги не идут)")));
    legendLayout->addWidget(
        legend(ImgValPairShort, "ImgValPairShort", "lblValPairShort", S(u"по валютной паре активен short")));
    legendLayout->addWidget(
        legend(ImgValPairDisable, "ImgValPairDisable", "lblValPairDisable", S(u"валютная пара отключена на бирже")));

    // The window: the grid and the legend on the left, the editor on the right.
    auto* left = new QVBoxLayout;
    left->addWidget(DBGridEhSettingsValPair, 1);
    left->addWidget(legendBox);
    // The editor scrolls where the screen is smaller than it; its buttons stay in sight below it.
    auto* editor = new QWidget(this);
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(GBValPair);
    editorLayout->addWidget(row(editor, {chkboxNotBuy, lblNotBuy}));
    editorLayout->addWidget(PageBuy, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(ui::scrollingPart(editor, this), 1);
    right->addWidget(row(this, {btnADD, btnDel, btnSaveLoad, chkboxMassEditValPair, btnMassEditValPair}));
    auto* layout = new QHBoxLayout(this);
    // The editor takes the width it asks for (up to the screen's); the grid takes the rest.
    layout->addLayout(left, 1);
    layout->addLayout(right, 0);
}
