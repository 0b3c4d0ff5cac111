/*
 * Deletes stored data at the user's request, either the user tables or the price history. Both
 * handlers refuse while the bot runs, ask for consent, hold a wait window open during the deletion
 * and report its result. The clearing of the tables then goes on to a refresh off the GUI thread,
 * which renews the pair data and the open orders for the exchange that was active at the click.
 */
#include "ui/settings/SettingUnitClearing.h"

#include <QCoreApplication>

#include <exception>

#include "app/ExchangeActivation.h"
#include "database/DatabaseError.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/TradingCyclePairs.h"
#include "database/upkeep/DatabaseClearing.h"
#include "database/upkeep/Housekeeping.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "services/TextHelpers.h"
#include "services/http/RedactUrl.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/threads/ClockThread.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/SettingsKit.h"

namespace settingunit {

namespace {

using Icon = UiBridge::Icon;

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

const QString ClearCaption = QStringLiteral("Уточнение удаления из БД");

// An error is logged and goes no further, so a grid that cannot be filled does not stop the
// refresh steps that follow it.
void loadOpenOrdersGrid(const QString& exchange)
{
    try {
        uiBridge().loadOpenOrdersGrid(exchange);
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
    }
}

// The exchange's open orders read again after the clearing: a failed request asks whether to resend, waits SpeedDelay
// between tries and gives up after CountRepeatAPI failures.
void reloadOpenOrders(const QString& exchange)
{
    openorders::reloadOpenOrdersAsking(
        exchange, {.beforePass =
                       [] {
                           QCoreApplication::processEvents();
                           uiBridge().setInitializationWindowText(S(u"Обновление открытых ордеров ..."));
                           QCoreApplication::processEvents();
                       },
                   .ask =
                       [](const QString& errorText, const QString& errorUrl) {
                           // The answer decides whether the request is sent again; the server's
                           // error text and the redacted address are shown so that the user can
                           // judge.
                           return uiBridge().askYesNo(S(u"ОШИБКА API! Ответ сервера: ") + errorText + S(u" Запрос: ") +
                                                          http::redactUrl(errorUrl) + u'\r' +
                                                          S(u"Отправить повторный запрос?"),
                                                      settingskit::CaptionQuestion.toString(), Icon::Question);
                       }});
}

// Runs on the worker thread that btnClaerBDClick starts; whatever it throws is logged there. The
// pair data is renewed first, then the pair count and the order table are emptied before the
// orders are requested. The grid is loaded twice: once to show the emptied table, and again after
// the reload to show what was read.
void refreshAfterClearing(const QString& exchange)
{
    // Offline, each request gives up after one check, so that the loop's question comes instead of an endless wait.
    services::WindowCommandScope scope(1);
    RefreshValutnayaParaBirza(exchange);
    // The pair refresh shows and frees a wait window of its own in the one place both use.
    uiBridge().showInitializationWindow(QStringLiteral("Обнуление БД"), 10);
    UpdateSLValutnayaParaTrade(exchange);
    InitializationVirtualValPair(exchange);
    GenerateCurrentPriceValPair(exchange);
    QCoreApplication::processEvents();
    ValPairTradeCount.store(0);
    OpenOrdersClear(QString());
    loadOpenOrdersGrid(exchange);
    reloadOpenOrders(exchange);
    loadOpenOrdersGrid(exchange);
}

} // namespace

// Asks twice: a refusal of the first question ends the handler with nothing deleted, while the
// second decides just which tables are spared.
void btnClaerBDClick()
{
    if (settingskit::refuseWhileBotRunning())
        return;
    UiBridge& ui = uiBridge();
    if (!ui.askYesNo(S(u"Бот будет очищен от всех записей\r\rВы точно хотите обнулить БД?"), ClearCaption,
                     Icon::Question))
        return;
    // Read once and kept, so that the pump check and the whole refresh work on the same exchange
    // even if the active one changes meanwhile.
    const QString exchange = ActiveBirzaName.get();
    // The clearing runs while the bot is stopped, when the trading read of the switch always says no.
    const bool pump = pumpEnabledStored(exchange);
    const QString question =
        pump ? S(u"Оставить настройку валютных пар и настройку стратегии \"") + UpperFirstChar(S(u"памп")) + S(u"\"?")
             : S(u"Оставить настройку валютных пар?");
    const UiBridge::Answer keep = ui.buttonBox(question, ClearCaption, Icon::Question, UiBridge::Buttons::YesNo,
                                               {settingskit::ButtonYes.toString(), settingskit::ButtonNo.toString()});
    // Any answer but No keeps the pairs, so doubt falls on the side of keeping data. The pump
    // settings are spared together with the pairs: Yes with pump on passes (true, true), Yes with
    // pump off (true, false), and No passes (false, false).
    const bool keepPairs = keep != UiBridge::Answer::No;

    ui.showInitializationWindow(S(u"Обнуление БД"), 10);
    const bool cleared = dbclearing::clearUserTables(dbclearing::sparedTables(keepPairs, keepPairs && pump));
    // The refresh asks the exchange: off the window's thread, the windows painting meanwhile.
    if (cleared) {
        // Caught here so that a failed refresh still reaches the freeing of the wait window and
        // the closing message. The lambda borrows the local exchange name, so the call must not
        // return before the work has ended.
        try {
            uiwork::awaitOffGui([&] { refreshAfterClearing(exchange); });
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить данные после обнуления БД. %1"),
                   {databaseErrorText(error)});
        }
    }
    ui.freeInitializationWindow();
    // Reports the deletion alone: if the refresh failed after a successful clearing, the user
    // still sees the success box and the refresh error is in the log.
    if (cleared)
        ui.messageBox(S(u"БД стерта"), settingskit::CaptionSuccess.toString(), Icon::Information);
    else
        ui.messageBox(S(u"В процессе удаления произошли ошибки. Подробности в логе"),
                      settingskit::CaptionError.toString(), Icon::Information);
}

// The count serves for the early exit and for the wording of the question; it is not passed to the
// deletion, which chooses its records itself.
void btnClearDynamicPriceClick()
{
    if (settingskit::refuseWhileBotRunning())
        return;
    // Until the clock thread has written its panel, the same count is read at once.
    const qint64 count = dbclearing::panelRecordCount(MainStatus.get().panels[4])
                             .value_or(TheadBotWorkingTime::GetCountPriceChangeOverTime());
    UiBridge& ui = uiBridge();
    // With nothing to remove the handler ends here, before the question and the wait window.
    if (count == 0) {
        ui.messageBox(S(u"В БД нет записей"), settingskit::CaptionError.toString(), Icon::Error);
        return;
    }
    if (!ui.askYesNo(S(u"Будет удалено ") + QString::number(count) + u' ' + housekeeping::staleRecordsNoun(count) +
                         S(u"\r\r") + S(u"Вы точно хотите их удалить?"),
                     ClearCaption, Icon::Question))
        return;
    ui.showInitializationWindow(S(u"Очистка БД"), 10);
    const bool ok = dbclearing::clearPriceHistory();
    ui.freeInitializationWindow();
    if (ok)
        ui.messageBox(S(u"БД очищена"), settingskit::CaptionSuccess.toString(), Icon::Information);
    else
        ui.messageBox(S(u"Ошибка при удалении из БД"), settingskit::CaptionError.toString(), Icon::Error);
}

} // namespace settingunit
