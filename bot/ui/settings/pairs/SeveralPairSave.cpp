// Saving the strategy shown in TFormSeveralPair (insert, update, mass edit) with the refreshes that follow it, mass
// editing's preparation, and the buttons that open the picker and the TrailingStop and StopLoss calculator.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

#include "database/DatabaseError.h"
#include "database/accessors/PriceRows.h"
#include "database/accessors/TradingCyclePairs.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/VersionStatus.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"
#include "settings/pairs/PairRecordForm.h"
#include "settings/pairs/SeveralPairState.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/Controls.h"
#include "ui/settings/FormEmulationTrailingAndStopLoss.h"
#include "ui/settings/FormMyTemplate.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/PairControls.h"
#include "ui/settings/pairs/PairWaitWindow.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"

namespace {

using Icon = UiBridge::Icon;

const QString InternalError = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
const QString MassEditCaption = QStringLiteral("Массовое редактирование валютных пар");

} // namespace

void TFormSeveralPair::setMassEditPicker(TFormMyTemplate* picker)
{
    m_picker = picker;
    if (m_picker)
        m_picker->setMassEditBox(chkboxMassEditValPair);
}

pairrecord::ControlsSnapshot TFormSeveralPair::controlsSnapshot() const
{
    pairrecord::ControlsSnapshot c;
    c.pair = comboxValPara->currentText();
    c.exchange = ActiveBirzaName.get();
    c.kind = activeStrategy();
    settingskit::readSharedControls(*this, c);
    c.holdSell = SpinHoldSell->value();
    c.market = RBBuySellMarket->isChecked();
    c.orderSellBefore = chkboxOrderSellBefore->isChecked();
    c.freezOff = chkboxFreezOFF->isChecked();
    c.freezOffProcent = edtFreezOFFProcent->text();
    c.freezOffTime = SPFreezOFFTime->value();
    c.stopLoss = chkboxStopLoss->isChecked();
    c.procentStopLoss = edtProcentStopLoss->text();
    c.fiksStopLoss = edtFiksStopLoss->text();
    for (std::size_t i = 0; i < 2; ++i) {
        c.smsTime[i] = sms[i].time->value();
        c.smsOneSms[i] = sms[i].oneSms->isChecked();
    }
    c.shortEnable = chkboxShortEnable->isChecked();
    c.shortProcentDownKurs = edtShortProcentDownKurs->text();
    c.shortProcentDownKursAuto = chkboxShortProcentDownKursAuto->isChecked();
    c.shortProfit = edtShortProfit->text();
    c.shortProfitAuto = chkboxShortProfitAuto->isChecked();
    c.shortOrdersCount = SPShortOrdersCount->value();
    c.shortAllOrders = chkboxShortOrdersSetkaEnable->isChecked();
    c.shortDepo = edtShortDepo->text();
    c.shortKoefficient = edtShortKoefficient->text();
    c.firstSell = chkboxFirstSell->isChecked();
    c.firstSellQuantity = edtFirstSellQuantity->text();
    c.firstSellPrice = edtFirstSellPrice->text();
    c.firstSellNow = chekboxFirstSellRinok->isChecked();
    return c;
}

void TFormSeveralPair::btnADDClick()
{
    // The exchange calls of the refreshes run on the window thread: offline, each gives up after one check.
    services::runWindowCommand(m_saveRunning, 1, [this] { saveStrategy(); });
}

void TFormSeveralPair::saveStrategy()
{
    settingskit::HourglassCursor hourglass;
    UiBridge& ui = uiBridge();
    const QString exchange = ActiveBirzaName.get();
    const QString pair = comboxValPara->currentText();
    // What the user pressed: an edit stays an edit whatever the window meets while the save waits.
    const bool loaded = PairLoaded.load();
    pairrecord::ControlsSnapshot snapshot;
    // Nothing is written unless every check passed; the checks take the snapshot and fill its deposit figures.
    if (!validateBeforeSave(snapshot, hourglass))
        return;
    const pairrecord::Formed formed = pairrecord::PairRecordFromControls(snapshot);
    if (!formed.record) {
        hourglass.restore();
        FormSeveralPairRefreshGrid();
        ui.messageBox(formed.refusal, settingskit::CaptionAddError.toString(), Icon::Error);
        return;
    }

    bool written = false;
    if (!loaded) {
        written = pairrecord::insertPair(*formed.record);
    } else {
        const bool mass = chkboxMassEditValPair->isChecked();
        QStringList pairs;
        if (mass && m_picker && m_picker->chlistboxViewMassedtValPair->count() > 0)
            pairs = pairrecord::massEditPairs(pair, m_picker->tickedPairs(), m_picker->chkboxSaveFreez->isChecked(),
                                              exchange);
        written = pairrecord::updatePair(*formed.record, mass, pairs);
    }
    // A failed write ends here, insert or update: the controls and the mode keep what the user entered.
    if (!written) {
        hourglass.restore();
        ui.messageBox(InternalError, settingskit::CaptionDataError.toString(), Icon::Error);
        return;
    }
    if (!refreshAfterSave(loaded, pair, exchange))
        return;

    // Back to the add state.
    FormSeveralPair().with([](SeveralPairState& s) { s.ValPairListReload = true; });
    FormSeveralPairRefreshGrid();
    ClearStatusBarOffline(exchange);
    UpdateSLValutnayaParaTrade(exchange);
    FormSeveralPair().with([](SeveralPairState& s) { s.GridValPair.clear(); });
    PairLoaded.store(false);
    btnADD->setText(QStringLiteral("Добавить пару"));
    btnDel->setText(QStringLiteral("Удалить пару"));
    btnDel->setEnabled(false);
    // The grid shows the saved pair chosen: the buttons and the controls follow it, as after a click on its row.
    if (const int row = model->rowOf(pair); row >= 0)
        DBGridEhSettingsValPairCellClick(row);
}

bool TFormSeveralPair::refreshAfterSave(bool loaded, const QString& pair, const QString& exchange)
{
    FormSeveralPairRefreshGrid();
    const bool stopLoss = loaded && chkboxStopLoss->isChecked();
    // The refreshes ask the exchange: off the window's thread, the window busy and painting meanwhile.
    const auto refresh = [&] {
        if (loaded) {
            if (stopLoss) {
                PairWaitWindow wait(QStringLiteral("Обновление StopLoss"));
                AddLog(QStringLiteral("Ручное обновление данных StopLoss по валютной паре %1"), {pair});
                // With the pair still loaded the parse recomputes the stop loss of this pair only.
                const openorders::AskedReloadEnd end = openorders::reloadOpenOrdersAsking(
                    exchange,
                    {.pair = pair,
                     .skipStopLoss = false,
                     .errorStyleLine = true,
                     .ask = [](const QString& errorText, const QString&) {
                         return uiBridge().askYesNo(
                             QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") + errorText,
                             settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
                     }});
                if (end == openorders::AskedReloadEnd::GaveUp)
                    return false;
            }
            ZashitaCeniValPair(pair, exchange, QStringLiteral("delete"), 0);
        }
        // Said before the lists are rebuilt: those take their time too.
        PairWaitWindow wait(QStringLiteral("Обновление текущих цен"));
        UpdateSLValutnayaParaTrade(exchange);
        InitializationVirtualValPair(exchange);
        GenerateCurrentPriceValPair(exchange);
        severalpair::refreshCurrentPrices(exchange);
        return true;
    };
    try {
        if (!uiwork::busyOffGui(this, refresh))
            return false;
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить данные после сохранения пары %1. %2"),
               {pair, databaseErrorText(error)});
        uiBridge().messageBox(InternalError, settingskit::CaptionDataError.toString(), Icon::Error);
        return false;
    }
    // Still in the edit state for an edited pair: the picker is refilled and its ticks cleared.
    MassEditValPairPrepare();
    return true;
}

void TFormSeveralPair::MassEditValPairPrepare()
{
    const QStringList configured = SLValutnayaParaTrade.get();
    if (configured.isEmpty() || !PairLoaded.load() || !m_picker) {
        chkboxMassEditValPair->setEnabled(false);
        chkboxMassEditValPair->setChecked(false);
        chkboxMassEditValPair->setText(MassEditCaption);
        btnMassEditValPair->setEnabled(false);
        if (m_picker)
            m_picker->chkboxSaveFreez->setChecked(false);
        return;
    }
    const QString edited = FormSeveralPair().get().EditedValPair;
    chkboxMassEditValPair->setEnabled(true);
    chkboxMassEditValPair->setText(MassEditCaption);
    m_picker->lblInfoValPair->setText(
        QStringLiteral("Необходимо выбрать пары к которым будет применены такие же настройки как для пары ") + edited +
        QStringLiteral(", после ее редактирования"));
    m_picker->GBValPair->setTitle(QStringLiteral(" Валютные пары кроме ") + edited + u' ');
    QStringList others;
    for (const QString& pair : configured) {
        if (pair != edited)
            others << pair;
    }
    m_picker->fill(others);
}

void TFormSeveralPair::btnMassEditValPairClick()
{
    if (!m_picker) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormMyTemplate")});
        return;
    }
    m_picker->exec();
}

void TFormSeveralPair::btnEmulationTrailingAndStopLossClick()
{
    if (!m_emulation) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormEmulationTrailingAndStopLoss")});
        return;
    }
    // Over this window, kept there while the pair window's other windows come and go; it takes the keys (Esc closes
    // it).
    settingskit::showOver(m_emulation, this, Qt::NonModal);
    FormSeveralPairRefreshGrid();
}
