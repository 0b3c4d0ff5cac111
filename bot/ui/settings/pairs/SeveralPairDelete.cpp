// Deleting a configured pair and the pump settings from TFormSeveralPair.

#include <QCoreApplication>
#include <QPushButton>
#include <QTableView>

#include "database/DatabaseError.h"
#include "database/accessors/TradingCyclePairs.h"
#include "exchanges/ActivationHooks.h"
#include "positions/ManualOrderEdits.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/VersionStatus.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "settings/pairs/SeveralPairTexts.h"
#include "trading/openorders/BalanceValuation.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"

namespace {

using namespace conf;

// Shown when cancelling the buys throws and when the delete reports failure. The box carries no
// cause; on the cancel path the exception text is logged just before it.
const QString InternalError = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

} // namespace

// Works in stages: take the selected pair, settle whether to delete, cancel its buys if
// configured, delete it, then refresh the dependent views. The local remove carries the decision
// through, and a later stage can turn it back to false. Answering anything but Yes only skips the
// cancel and delete stages; the refresh still runs.
void TFormSeveralPair::btnDelClick()
{
    // A local copy, because the selection in the shared state is cleared further down.
    const QString pair = FormSeveralPair().get().GridValPair;
    if (pair.isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не выбрана строка с валютной парой"), QStringLiteral("Ошибка удаления"),
                              UiBridge::Icon::Error);
        return;
    }
    // Only "false" deletes without asking; "true" and a value edited by hand ask.
    bool remove = GetConfValue(section::core, key::ConfirmValPairDel, u"true") == u"false";
    // With "false" stored, remove starts as true and the box is skipped. With "true" or, say, "no"
    // stored, it starts as false and only a Yes sets it.
    if (!remove) {
        const UiBridge::CheckedAnswer answer =
            settingskit::rememberedBox({.text = QStringLiteral("Вы точно хотите удалить валютную пару ") + pair + u'?',
                                        .caption = QStringLiteral("Уточнение удаления из БД"),
                                        .key = key::ConfirmValPairDel,
                                        .writeOn = UiBridge::Answer::Yes});
        remove = answer.answer == UiBridge::Answer::Yes;
    }

    // The exchange calls below run on the window thread: an offline machine ends them after one check.
    services::runWindowCommand(m_deleteRunning, 1, [&] {
        // Whatever the delete did (a kept pair is frozen), the window then shows what the database holds: a save
        // from controls of before would undo it.
        struct Reload
        {
            TFormSeveralPair& window;
            // A destructor, so the reload also happens on the early returns below, which leave
            // only the lambda.
            ~Reload() { window.reloadFromDatabase(); }
        } reload{*this};
        settingskit::HourglassCursor hourglass;
        // Read once so that each step works on the same exchange, even though events are processed
        // in between.
        const QString exchange = ActiveBirzaName.get();
        // A buy of the pair not confirmed cancelled keeps the pair, frozen (the routine said so in its box).
        if (remove && GetConfValue(section::core, key::AutoCancelOrderBuyDelValPair, u"true") == u"true") {
            // The cancels ask the exchange: off the window's thread, the window busy and painting meanwhile.
            try {
                // The result replaces remove: false means the pair stays and the delete below is
                // skipped. This has to finish before the delete.
                remove = uiwork::busyOffGui(
                    this, [&] { return manualedits::AutoCancelOrderBuyDelValPair(pair, exchange); });
            } catch (const std::exception& error) {
                AddLog(QStringLiteral("ОШИБКА! Не удается отменить ордера buy валютной пары %1. %2"),
                       {pair, databaseErrorText(error)});
                // The busy cursor is dropped before the box opens, since the box waits for the
                // user.
                hourglass.restore();
                uiBridge().messageBox(InternalError, settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
                return;
            }
            if (!remove)
                FormSeveralPairRefreshGrid();
        }
        if (remove) {
            // Failure arrives here as a false result, unlike the cancels above, which report it by
            // throwing.
            if (!severalpair::deleteValPair(pair, exchange)) {
                hourglass.restore();
                uiBridge().messageBox(InternalError, settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
                return;
            }
            UpdateSLValutnayaParaTrade(exchange);
            FormSeveralPairRefreshGrid();
            // With the selection emptied, the closing reload finds no pair to reopen, and another
            // click on delete would stop at the empty check.
            FormSeveralPair().with([](SeveralPairState& s) { s.GridValPair.clear(); });
            btnADD->setText(QStringLiteral("Добавить пару"));
            btnDel->setText(QStringLiteral("Удалить пару"));
            btnDel->setEnabled(false);
        }

        // The views that depend on the configured pairs.
        InitializationVirtualValPair(exchange);
        GenerateCurrentPriceValPair(exchange);
        QCoreApplication::processEvents();

        {
            // Ties the wait window to this block: it closes once the prices are done or have
            // failed, before the open orders are loaded.
            struct WaitWindow
            {
                WaitWindow()
                {
                    uiBridge().showInitializationWindow(QStringLiteral("Обновление текущих цен"), 12);
                    QCoreApplication::processEvents();
                }
                ~WaitWindow() { uiBridge().freeInitializationWindow(); }
            } wait;
            try {
                uiwork::busyOffGui(this, [&] { severalpair::refreshCurrentPrices(exchange); });
            } catch (const std::exception& error) {
                AddLog(QStringLiteral("ОШИБКА! Не удается обновить текущие цены. %1"), {databaseErrorText(error)});
            }
        }

        // Has its own try, so a failure in either refresh is logged and the remaining steps still
        // run.
        try {
            uiBridge().loadOpenOrdersGrid(exchange);
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"),
                   {QString::fromUtf8(error.what())});
        }

        ClearStatusBarOffline(exchange);
        hourglass.restore();
    });
}

// Rereads the grid first, then reopens the selected pair by name. It is called from a destructor,
// where an escaping exception would terminate the program, so errors are logged here.
void TFormSeveralPair::reloadFromDatabase()
{
    try {
        FormSeveralPairRefreshGrid();
        const QString pair = FormSeveralPair().get().GridValPair;
        // An empty selection gives -1, and any negative row leaves the controls untouched.
        const int row = pair.isEmpty() ? -1 : model->rowOf(pair);
        if (row >= 0)
            DBGridEhSettingsValPairCellClick(row);
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается перечитать настройки валютных пар. %1"), {databaseErrorText(error)});
    }
}

// Acts on the active exchange as a whole; the pair selected in the grid plays no part.
void TFormSeveralPair::btnDelPumpSettingsClick()
{
    if (!uiBridge().askYesNo(QStringLiteral("Точно удалить настройку?"), settingskit::CaptionQuestion.toString(),
                             UiBridge::Icon::Question))
        return;
    // The routine is a hook that may not be set, so it is tested before the call.
    const auto deleteSettings = severalPairRoutineHooks().deletePumpSettings;
    if (!deleteSettings) {
        AddLog(QStringLiteral("ОШИБКА! Удаление настройки %1 недоступно"), {QStringLiteral("Pump")});
        uiBridge().messageBox(QStringLiteral("Удаление настройки недоступно"), settingskit::CaptionError.toString(),
                              UiBridge::Icon::Error);
        return;
    }
    settingskit::HourglassCursor hourglass;
    // Must come before the status refresh, which would otherwise show the state from before the
    // deletion.
    deleteSettings(ActiveBirzaName.get());
    refreshPumpStatus();
}
