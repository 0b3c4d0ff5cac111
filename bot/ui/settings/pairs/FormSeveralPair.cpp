/*
 * Fills the pair settings window each time it is shown, loads the pair of the chosen grid row, and
 * decides whether the window may close. A show event leads to FormShow, which applies the last
 * activation record, refreshes the grid and ends by loading a row through the same steps a click
 * takes. The chosen pair, the bookmark and the pair lists live in the shared SeveralPairState,
 * reached through FormSeveralPair(), while PairLoaded and FormSeveralPairVisible are separate
 * flags. FormClose clears most of that state again, so whatever must be known on opening has to be
 * stored before the window is shown.
 */
#include "ui/settings/pairs/FormSeveralPair.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "app/ExchangeActivation.h"
#include "database/DatabaseError.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationRecord.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"
#include "settings/pairs/EditValPairFly.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairRules.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/OffGuiWork.h"
#include "ui/orders/FormManualDisableActiveShort.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/PairControls.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using namespace conf;

// The hooks sit in a function-local static, built on first use, so a caller can set them whatever
// the order in which other static objects are initialised.
SeveralPairWindowHooks& windowHooks()
{
    static SeveralPairWindowHooks hooks;
    return hooks;
}

// Changes one role on a copy of the label's own palette and sets it back, so the label's other
// colours stay as they were.
void fill(QLabel* image, const QColor& colour)
{
    QPalette palette = image->palette();
    palette.setColor(QPalette::Window, colour);
    image->setPalette(palette);
}

// Stands in for a window whose hook was not set: calling an empty std::function would throw, so
// the click handlers test the hook and log here instead. The name is read as Latin-1, so pass
// plain ASCII.
void notConnected(const char* window)
{
    AddLog(QStringLiteral("Окно %1 не подключено"), {QString::fromLatin1(window)});
}

// The captions for the state with no pair chosen. With a pair chosen, DelCaption gets a line break
// and the pair's name, and the add button changes to "Редактировать" plus the pair; FormClose and
// comboxValParaChange put these back.
const QString AddCaption = QStringLiteral("Добавить пару");
const QString DelCaption = QStringLiteral("Удалить пару");

} // namespace

// Replaces the whole set at once: a hook left empty in the argument becomes empty here too, even
// if an earlier call had set it.
void setSeveralPairWindowHooks(SeveralPairWindowHooks hooks)
{
    windowHooks() = std::move(hooks);
}

const SeveralPairWindowHooks& severalPairWindowHooks()
{
    return windowHooks();
}

TFormSeveralPair::TFormSeveralPair(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormSeveralPair"));
    setWindowTitle(QStringLiteral("Настройка валютных пар (для справки нажмите F1)"));
    // The designed size; the layout grows it where the font needs more, and the window can be enlarged.
    resize(1218, 623);
    // Comes before the connections, which use the controls' pointers and would fail on controls
    // not yet built.
    buildControls();
    connectOptionHandlers();

    // The table's mouse and paint events arrive at its viewport, not at the view, so the filter
    // has to sit there for eventFilter to see them.
    DBGridEhSettingsValPair->viewport()->installEventFilter(this);
    connect(DBGridEhSettingsValPair, &QTableView::clicked, this,
            [this](const QModelIndex& index) { DBGridEhSettingsValPairCellClick(index.row()); });
    connect(edtValpar, &QAction::triggered, this, &TFormSeveralPair::edtValparClick);
    // The signal activated comes from the user's choice alone, also when the same entry is picked
    // again. Setting the box from code does not run comboxValParaChange.
    connect(comboxValPara, &QComboBox::activated, this, &TFormSeveralPair::comboxValParaChange);
    connect(edtFindValPair, &QLineEdit::textChanged, this, &TFormSeveralPair::edtFindValPairChange);
    // m_loading keeps tab changes made while a pair is being loaded from counting as the user's
    // choice of a strategy.
    connect(PageControlStrategy, &QTabWidget::currentChanged, this, [this] {
        if (!m_loading)
            PageControlStrategyChange();
    });
    settingskit::onClick(chkboxMassEditValPair, this, [this] { chkboxMassEditValPairClick(); });
    settingskit::onClick(chkboxStategyPumpDisabled, this, [this] { chkboxMassEditValPairClick(); });
    // A QLabel has no clicked signal, so clicks on these labels are taken from the mouse release
    // in eventFilter.
    for (QLabel* l : {lblAllCountValPair, lblInfoStrategyAggresive, lblInfoStrategyUmerennaya, lblInfoStrategyMaxProfit,
                      lblInfoStrategyPump})
        l->installEventFilter(this);
    // The hook is looked up at the click and not at construction, so hooks set after this window
    // was built still work.
    connect(btnShortOrdersReport, &QPushButton::clicked, this, [] {
        if (const auto& show = windowHooks().showShortEmulation)
            show();
        else
            notConnected("TFormShortEmulation");
    });
    connect(btnPumpSettings, &QPushButton::clicked, this, [] {
        if (const auto& show = windowHooks().showPumpSettings)
            show();
        else
            notConnected("TFormPumpSettings");
    });
    connect(btnPythonDownload, &QPushButton::clicked, this, [] { PythonDownload(); });
    connect(btnADD, &QPushButton::clicked, this, &TFormSeveralPair::btnADDClick);
    connect(btnMassEditValPair, &QPushButton::clicked, this, &TFormSeveralPair::btnMassEditValPairClick);
    connect(btnEmulationTrailingAndStopLoss, &QPushButton::clicked, this,
            &TFormSeveralPair::btnEmulationTrailingAndStopLossClick);
}

TFormSeveralPair::~TFormSeveralPair()
{
    // Destroying a visible window sends it no close event, so closeEvent cannot lower the flag in
    // that case.
    if (isVisible())
        FormSeveralPairVisible.store(false);
}

// ------------------------------------------------------------------ events

void TFormSeveralPair::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormSeveralPairVisible.store(true);
    // Runs at every show event, not once per window, so each step of FormShow must bear repeating.
    // The first placing is held to one run by m_centred.
    FormShow();
}

void TFormSeveralPair::closeEvent(QCloseEvent* event)
{
    // A close under the save (Esc, the title bar's X, the window manager's close) would drop the pair the save
    // still writes: the window stays until the save ends.
    if (m_saveRunning || !FormClose()) {
        // m_saveRunning is tested before FormClose is called, so a close during a save also leaves
        // the shared state untouched. Had FormClose run first, the pair would be cleared even
        // though the window stays.
        event->ignore();
        return;
    }
    // Lowered only once the close is certain; after a refusal the window is still open and the
    // flag must stay up.
    FormSeveralPairVisible.store(false);
    QWidget::closeEvent(event);
}

void TFormSeveralPair::keyPressEvent(QKeyEvent* event)
{
    // Drops every key that reaches this handler during a save, so that neither Delete nor Escape
    // starts another action on the pair being written.
    if (m_saveRunning)
        return;
    if (event->key() == Qt::Key_F1) {
        openHelp(0);
        return;
    }
    if (event->key() == Qt::Key_Delete && PairLoaded.load()) {
        // Goes through the button rather than its handler: click() does nothing on a disabled
        // button, so the key obeys btnDel's state as well as PairLoaded.
        btnDel->click();
        return;
    }
    // Escape closes the window only while btnSaveLoad has the focus; elsewhere it goes on to
    // QWidget. The close still passes through closeEvent and can be refused there.
    if (event->key() == Qt::Key_Escape && focusWidget() == btnSaveLoad) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormSeveralPair::eventFilter(QObject* watched, QEvent* event)
{
    // Finds which of the two tables the event belongs to. m_frozenColumn may be null, so it is
    // tested before its viewport is asked for.
    QTableView* view = watched == DBGridEhSettingsValPair->viewport()            ? DBGridEhSettingsValPair
                       : m_frozenColumn && watched == m_frozenColumn->viewport() ? m_frozenColumn
                                                                                 : nullptr;
    if (view) {
        // The colour settings are read once per repaint, before the rows are painted.
        if (event->type() == QEvent::Paint)
            model->readColours();
        // A right press selects the row as a left one does.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // The index may come from the frozen column's view but is set on the main grid
                // below, so both views must share one model: Qt ignores or misreads an index of
                // another model.
                const QModelIndex index = view->indexAt(mouse->position().toPoint());
                if (index.isValid()) {
                    DBGridEhSettingsValPair->setCurrentIndex(index);
                    DBGridEhSettingsValPairCellClick(index.row());
                }
                // The right press ends here, also on empty space below the rows, so the view does
                // not handle it a second time.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblAllCountValPair) {
            lblAllCountValPairClick();
            return true;
        }
        const QLabel* infos[] = {lblInfoStrategyAggresive, lblInfoStrategyUmerennaya, lblInfoStrategyMaxProfit,
                                 lblInfoStrategyPump};
        // The label's place in the array picks the help topic: lblInfoStrategyMaxProfit is at i =
        // 2 and opens topic 3. Topic 0 is the one F1 opens, so a reordering of the array changes
        // the help shown.
        for (int i = 0; i < 4; ++i) {
            if (watched == infos[i]) {
                openHelp(i + 1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormSeveralPair::openHelp(int topic)
{
    if (m_help)
        m_help(topic);
    else
        notConnected("TFormWebFAQ");
}

// ------------------------------------------------------------------ activation and pump status

void TFormSeveralPair::applyActivationRecord(const ActivationRecord& record)
{
    // The record's two parts are optional and applied independently: a record may carry the tabs
    // and the grid's exchange, the button and colour changes, both or neither.
    if (record.settingsView && record.settingsView->pairWindowUpdate) {
        const ActivationRecord::SettingsView& view = *record.settingsView;
        // Tabs are matched by their caption, so it must equal pairPageTab exactly; with no match
        // every tab is hidden.
        for (int i = 0; i < PageTypeBirza->count(); ++i)
            PageTypeBirza->setTabVisible(i, PageTypeBirza->tabText(i) == view.pairPageTab);
        for (int i = 0; i < PageTypeBirza->count(); ++i) {
            if (PageTypeBirza->isTabVisible(i))
                PageTypeBirza->setCurrentIndex(i);
        }
        m_gridExchange = view.pairGridExchange;
        lblAllCountValPair->setText(view.lblAllCountValPair);
    }
    if (record.adaptation) {
        const ActivationRecord::Adaptation& a = *record.adaptation;
        // PairLoaded also arms the Delete key in keyPressEvent, so it is set together with the
        // button captions that tell the user what is loaded.
        PairLoaded.store(a.EditValpar);
        settingskit::setTextColour(lblNotBuy, settingskit::colourOfStored(a.lblNotBuyColour));
        btnADD->setText(a.btnADDCaption);
        btnDel->setText(a.btnDelCaption);
        btnDel->setEnabled(a.btnDelEnabled);
        settingskit::setTextColour(STLastPriceOrderBuyFilling,
                                   settingskit::colourOfStored(a.lastPriceOrderBuyFillingColour));
        chkboxStopLoss->setEnabled(a.chkboxStopLossEnabled);
        STPodderzkaBirzi->setVisible(a.STPodderzkaBirziVisible);
        settingskit::setTextColour(STPodderzkaBirzi, settingskit::colourOfStored(a.STPodderzkaBirziColour));
        STPodderzkaBirzi->setText(a.STPodderzkaBirziCaption);
        chekboxFirstSellRinok->setText(a.chekboxFirstSellRinokCaption);
    }
}

void TFormSeveralPair::applyPumpStatus(const UiBridge::PumpStatus& status)
{
    PanelPump->setVisible(status.pumpExchange);
    if (!status.pumpExchange) {
        lblPumpInfo0->setText(QStringLiteral("Стратегия доступна для биржи\r\nBINANCE"));
        lblPumpInfo0->show();
        return;
    }
    lblPumpInfo0->hide();
    lblPumpInfo->setText(status.enabled ? QStringLiteral("НАСТРОЕНО") : QStringLiteral("НЕ НАСТРОЕНО"));
    settingskit::setTextColour(lblPumpInfo, settingskit::colourOfStored(status.enabled ? 32768 : 128));
    btnDelPumpSettings->setEnabled(status.enabled);
    // The enabled state has a second use: FormClose stores the box's value only when the box is
    // enabled, so nothing is written for a pump that is not set up.
    chkboxStategyPumpDisabled->setEnabled(status.enabled);
    chkboxStategyPumpDisabled->setChecked(status.enabled && status.tempDisabled);
}

void TFormSeveralPair::openForPair(const QString& pair)
{
    // The request is stored before show(), because showing runs FormShow, which reads it to choose
    // the row. FormClose withdraws it, so the next ordinary opening is not tied to this pair.
    FormSeveralPair().with([&](SeveralPairState& s) {
        s.OpenedFromPricePanel = true;
        s.PricePanelValPair = pair;
    });
    show();
    raise();
    activateWindow();
}

// ------------------------------------------------------------------ showing and closing

void TFormSeveralPair::FormShow()
{
    settingskit::HourglassCursor hourglass;
    const QString exchange = ActiveBirzaName.get();
    // 1. The exchange's tab, the configured pairs, the grid and the pair count.
    ActiveBirzaSettingsView(exchange);
    applyActivationRecord(lastActivationRecord());
    if (m_gridExchange.isEmpty())
        m_gridExchange = exchange;
    // 2.
    FormSeveralPair().with([](SeveralPairState& s) { s.ValPairListBD = SLValutnayaParaTrade.get(); });
    // 3. The border; the window stays centred.
    const bool sizeable =
        GetConfValue(section::core, key::EnabledManualResizeSeveralPairForm, u"false") == u"true";
    // Only lifts the size limits; turning the setting off does not bring them back in this block.
    if (sizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Sized and centred when first shown: the designed size, or all of the content where the font needs more, cut to
    // the screen as it shows. Later showings keep the size and place it had, the user's own too.
    if (!m_centred) {
        // expandedTo takes the larger value for width and height separately: a hint of 1300 by 600
        // gives 1300 by 623.
        if (!sizeable)
            resize(QSize(1218, 623).expandedTo(sizeHint()));
        // Works on the area left free by panels and taskbars. With 1920 by 1040 free from (0, 0)
        // and a window of 1218 by 623, the centres are (959, 519) and (608, 311), so the window
        // moves to (351, 208).
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
        m_centred = true;
    }
    // 4. The notification pages.
    const flyeditor::NotificationsSet set = flyeditor::configuredNotifications();
    // Each notification channel shows either its controls or its error label, never both; the same
    // flag drives the two opposite ways.
    const bool smsSet = set.sms;
    lblSMSNotificationError->setVisible(!smsSet);
    sms[0].group->setVisible(smsSet);
    sms[1].group->setVisible(smsSet);
    const bool vkSet = set.vk;
    GBVK->setVisible(vkSet);
    vk[0]->setVisible(vkSet);
    lblVKNotificationError->setVisible(!vkSet);
    const bool telegramSet = set.telegram;
    GBTelegram->setVisible(telegramSet);
    telegram[0]->setVisible(telegramSet);
    lblTelegramNotificationError->setVisible(!telegramSet);
    // 5. The trailing stop's minimum-profit notice.
    TrailingStopMinProfitInfo(QString(), 1);
    // 6.
    lblEnableProcentAllDownShort->setVisible(GetConfValue(section::core, key::EnableProcentAllDownShort, u"true") ==
                                             u"true");
    // 7. The pump page.
    PanelPump->hide();
    btnPythonDownload->hide();
    lblPumpInfo0->setText(QStringLiteral("Отключено"));
    // Where the pump trades, its block with "Настройка" shows at once: the pump is set up from this page.
    if (exchange == u"BINANCE")
        refreshPumpStatus();
    // 8.
    SeveralPairColorLegend();
    // 9. The pairs with an active short.
    rebuildActiveShortValPairList([&](const QString& pair) { return GetExistOrderShortForm(pair, exchange); });
    // Must follow the rebuilding of the active shorts, since the refresh hands
    // ActiveShortValPairList to the model and FormClose emptied that list.
    FormSeveralPairRefreshGrid();
    // 10.
    PageBuy->setCurrentIndex(0);
    PageControl1->setCurrentIndex(0);
    // 11. Opened from the price panel: the pair's row, when it has one, is chosen and loaded; a pair without one is
    // added, no row chosen. Otherwise the row the grid stands on (the last one chosen, or the first) is loaded: the
    // form, the grid and the buttons name one pair.
    const SeveralPairState state = FormSeveralPair().get();
    if (state.OpenedFromPricePanel) {
        const int row = model->rowOf(state.PricePanelValPair);
        if (row >= 0) {
            selectRow(row);
            FormSeveralPair().with([&](SeveralPairState& s) {
                s.GridValPair = state.PricePanelValPair;
                s.GridBookmark = state.PricePanelValPair;
            });
            btnDel->setText(DelCaption + QStringLiteral("\r\n") + state.PricePanelValPair);
            btnDel->setEnabled(true);
            btnADD->setText(QStringLiteral("Редактировать\r\n") + state.PricePanelValPair);
            // Loads the pair last, after GridValPair and the captions are set, in the same order
            // as DBGridEhSettingsValPairCellClick.
            edtValparClick();
        } else {
            DBGridEhSettingsValPair->clearSelection();
            // Clearing the selection leaves the current index in place, and currentRow() would go
            // on reporting the old row; the invalid index makes it return -1.
            DBGridEhSettingsValPair->setCurrentIndex(QModelIndex());
        }
    } else if (const int row = currentRow(); row >= 0) {
        DBGridEhSettingsValPairCellClick(row);
    }
    // 12.
    chkboxTradingCycleValutnayaPara->setEnabled(GetConfValue(section::core, key::ResetTradingCycle, u"true") !=
                                                u"true");
    // Unticked at every showing, so a tick left from the previous one does not carry over to
    // another pair.
    chkboxTradingCycleValutnayaPara->setChecked(false);
}

bool TFormSeveralPair::FormClose()
{
    // The check comes before anything is cleared. When it finds pairs, they are listed one per
    // line, the grid is refreshed and false keeps the window open with its state whole.
    const QStringList excess = severalpair::GetCheckValPairProcentLong(ActiveBirzaName.get());
    if (!excess.isEmpty()) {
        uiBridge().messageBox(excess.join(QStringLiteral("\r\n")), settingskit::CaptionError.toString(),
                              UiBridge::Icon::Error);
        FormSeveralPairRefreshGrid();
        return false;
    }
    if (m_manualDisableActiveShort && m_manualDisableActiveShort->isVisible())
        m_manualDisableActiveShort->close();
    // Unlike the buttons, a missing hook is passed over without a log line here: with no such
    // window connected there is nothing to close.
    if (const auto& close = windowHooks().closeAddDepoShort)
        close();
    if (const auto& close = windowHooks().closeAddDepoShortRandomSetka)
        close();
    if (chkboxStategyPumpDisabled->isEnabled()) {
        PumpTempDisabled(chkboxStategyPumpDisabled->isChecked() ? QStringLiteral("да") : QStringLiteral("нет"),
                         ActiveBirzaName.get());
    }
    edtFirstSellPrice->setToolTip(QString());
    PairLoaded.store(false);
    STLastPriceOrderBuyFilling->hide();
    // GridBookmark is left out on purpose of this clearing: FormSeveralPairRefreshGrid uses it at
    // the next opening to return to the row last chosen.
    FormSeveralPair().with([](SeveralPairState& s) {
        s.ValPairListReload = false;
        s.OpenedFromPricePanel = false;
        s.PricePanelValPair.clear();
        s.ActiveShortValPairList.clear();
        s.GridValPair.clear();
    });
    lblPriceBuy->hide();
    btnADD->setText(AddCaption);
    btnDel->setText(DelCaption);
    btnDel->setEnabled(false);
    return true;
}

// ------------------------------------------------------------------ the grid

int TFormSeveralPair::currentRow() const
{
    const QModelIndex index = DBGridEhSettingsValPair->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TFormSeveralPair::selectRow(int row)
{
    DBGridEhSettingsValPair->selectRow(row);
    // Puts the current cell in column 0 of the row, which is what currentRow() later reads back.
    DBGridEhSettingsValPair->setCurrentIndex(model->index(row, 0));
}

void TFormSeveralPair::FormSeveralPairRefreshGrid()
{
    const QString exchange = m_gridExchange.isEmpty() ? ActiveBirzaName.get() : m_gridExchange;
    std::optional<std::vector<PairStrategyRecord>> rows = severalpair::readPairGrid(exchange);
    if (FormSeveralPair().get().ValPairListReload) {
        // The list is read before entering the callback, so the shared state is not held during
        // the read. The new list and the lowered reload flag are then stored in one step.
        const QStringList pairs = GetCurrentValPairBD(exchange);
        FormSeveralPair().with([&](SeveralPairState& s) {
            s.ValPairListBD = pairs;
            s.ValPairListReload = false;
        });
    }
    // The exchange tables are asked once per run, when the grid is first filled; never while it paints.
    const QStringList missing =
        ensureMissingValPairList([&](const QString& pair) { return GetExistValPairBD(pair, exchange); });
    model->setLists(FormSeveralPair().get().ActiveShortValPairList, missing);
    // When the read gave no result the grid is emptied rather than left with the rows of an
    // earlier refresh.
    model->setRows(rows ? std::move(*rows) : std::vector<PairStrategyRecord>{});
    // The bookmark is a pair's name, not a row number, so the choice survives a change of order: a
    // pair that moves from row 5 to row 6 stays selected. If it is gone, row 0 is taken. This only
    // selects; the pair's settings are loaded by the cell click handler.
    const int row = model->rowOf(FormSeveralPair().get().GridBookmark);
    if (model->rowCount() > 0)
        selectRow(row >= 0 ? row : 0);
}

void TFormSeveralPair::SeveralPairColorLegend()
{
    // Two of the swatches are fixed and two come from the settings, so FormShow calls this at each
    // showing to pick up changed colours.
    fill(ImgValPairTorg, Qt::black);
    fill(ImgValPairFreez, settingskit::settingColour(key::LogColorFreez));
    fill(ImgValPairDisable, Qt::red);
    fill(ImgValPairShort, settingskit::settingColour(key::LogColorOrderSellShort));
    settingskit::setTextColour(lblPriceBuy, settingskit::exchangeColour(colours::Side::Buy, ActiveBirzaName.get()));
}

void TFormSeveralPair::DBGridEhSettingsValPairCellClick(int row)
{
    // Also covers calls from FormShow, not just clicks. The range check must stay ahead of the
    // unsigned cast below, where -1 would become a huge index.
    if (ValPairTradeCount.load() == 0 || row < 0 || row >= model->rowCount())
        return;
    const QString pair = model->rows()[std::size_t(row)][PairColumn::VALPAIR].value_or(QString());
    selectRow(row);
    FormSeveralPair().with([&](SeveralPairState& s) {
        s.GridValPair = pair;
        s.GridBookmark = pair;
    });
    edtValpar->setText(QStringLiteral("Редактирование валюты ") + pair);
    btnDel->setText(DelCaption + QStringLiteral("\r\n") + pair);
    btnDel->setEnabled(true);
    btnADD->setText(QStringLiteral("Редактировать\r\n") + pair);
    edtValparClick();
}

// ------------------------------------------------------------------ the pair list

void TFormSeveralPair::comboxValParaChange()
{
    const QString pair = comboxValPara->currentText();
    ViewDepoValPair(pair, ActiveBirzaName.get(), 0);
    CurrentBuySellValPairLabel();
    GBShortEnable->hide();
    PairLoaded.store(false);
    // Choosing from the list ends the editing of a grid row. GridBookmark stays, so the refresh
    // below keeps a row highlighted although the buttons name no pair.
    FormSeveralPair().with([](SeveralPairState& s) { s.GridValPair.clear(); });
    MassEditValPairPrepare();
    FormSeveralPairRefreshGrid();
    selectedPairStep();
    LastPriceOrderBuyFillingForm(pair, ActiveBirzaName.get(), 0);
    btnADD->setText(AddCaption);
    btnDel->setText(DelCaption);
    btnDel->setEnabled(false);
}

void TFormSeveralPair::lblAllCountValPairClick()
{
    // The pairs come from the exchange: off the window's thread, the window busy and painting meanwhile.
    services::runWindowCommand(m_refreshRunning, 1, [this] {
        const QString exchange = ActiveBirzaName.get();
        try {
            // The exchange name is read beforehand on the window's thread and captured by
            // reference, so busyOffGui must not return before the work has ended.
            uiwork::busyOffGui(this, [&] { RefreshValutnayaParaBirza(exchange); });
        } catch (const std::exception& error) {
            // The details go to the log and the box shows only a general message. Catching here
            // keeps the failure from leaving the window command.
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить валютные пары. %1"), {databaseErrorText(error)});
            uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                  settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        }
    });
}

void TFormSeveralPair::chkboxMassEditValPairClick()
{
    btnMassEditValPair->setEnabled(chkboxMassEditValPair->isChecked());
}

void TFormSeveralPair::LastPriceOrderBuyFillingForm(const QString& pair, const QString& exchange, int mode)
{
    // Target 0 is this window; the running-pair editor fills its own controls.
    if (mode == 0)
        settingskit::showLastOrderBuy(STLastPriceOrderBuyFilling, edtPriceBuyHigh, pair, exchange);
}

// ------------------------------------------------------------------ filled by later work
