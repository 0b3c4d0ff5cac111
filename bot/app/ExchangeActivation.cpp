/*
 * Takes an exchange through a fixed sequence of set-up steps and collects what the windows must
 * show into ActivationRecords. InitializationActiveBirza drives the sequence through a Steps
 * object, which labels the start-up window, times the calls and lets events through after them.
 * The clock and the pair list come first, because failing either leads to fatal and nothing later
 * runs. ActiveBirzaSettingsView is one of the steps and applies a record of its own; adaptWindows
 * later builds a second one and on the way sets the global fee and trailing-stop percent.
 * RefreshValutnayaParaBirza repeats just the pair and limit calls, for the exchange named in
 * ActiveBirzaName.
 */
#include "app/ExchangeActivation.h"

#include <exception>

#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/accessors/BalanceHistory.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PriceRows.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/TradingCyclePairs.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ActivationRecord.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/Limits.h"
#include "exchanges/PairTables.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/log/LogViews.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "settings/ActiveBirzaChoice.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/BalanceView.h"
#include "trading/openorders/OpenOrdersTable.h"

namespace {

using activation::coreValue;

// A fatal activation ends the program as a failure.
constexpr int ExitActivationFailed = 1;
// An exchange listing this many pairs or fewer is taken as being under maintenance.
constexpr int MinimumPairCount = 10;

const QString DataErrorCaption = QStringLiteral("Ошибка данных");

// Lets the window thread process its pending events (nothing on any other thread).
void processEvents()
{
    // processingEvents gives back a callable, and the second pair of parentheses runs it at once;
    // without them nothing would be processed.
    http::processingEvents({})();
}

// One step of the activation: its label on the start-up window (marks hidden first), the events processed, and
// with [deb] enabled the debug timing lines of the calls.
class Steps
{
public:
    // The debug switch is read once here, so changing the setting during an activation has no
    // effect on the steps still to come. Any text other than exactly "true" leaves the timing
    // lines off.
    explicit Steps(const QString& birza)
        : m_birza(birza), m_debug(GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true")
    {
    }

    // The old marks go and the events run before the new text appears, so marks of the previous
    // step do not stand beside the new label. With no start-up window just the events are
    // processed.
    void label(const QString& step)
    {
        UiBridge& ui = uiBridge();
        if (ui.startupWindowVisible()) {
            ui.hideStartStepStatus();
            processEvents();
            ui.showStartupStep(QStringLiteral("Инициализация биржи ") + m_birza + QStringLiteral(" (") + step +
                               QStringLiteral(") ..."));
        }
        processEvents();
    }

    // Puts OK beside the label shown at this moment, so a mark has to be set before the next
    // label() call. Without a start-up window it does nothing.
    void mark(int step)
    {
        UiBridge& ui = uiBridge();
        if (ui.startupWindowVisible())
            SetStartStepStatus(QStringLiteral("OK"), ui.startupStepLabel(), step);
    }

    // The call runs whether debug is on or not; the switch only decides about the log line, such
    // as "NewCriptovaluta - " followed by the span. An exception from the call passes through and
    // skips both the log line and the event processing.
    template <typename F> void timed(QStringView name, F&& call)
    {
        const qint64 start = core::toNaiveMsecs(core::localNow());
        std::forward<F>(call)();
        if (m_debug) {
            const qint64 end = core::toNaiveMsecs(core::localNow());
            const QString span = QString::fromStdString(core::GetTimeDiff(end, start, 0, 0));
            AddLogFileOnly(name.toString() + QStringLiteral(" - %1"), {span});
        }
        processEvents();
    }

private:
    QString m_birza;
    bool m_debug;
};

// Callers rely on this not returning: they carry on after the call without a return of their own.
// The previous exchange is therefore restored before TerminateBot, as nothing placed after it
// would run.
[[noreturn]] void fatal(const QString& text)
{
    uiBridge().messageBox(text, DataErrorCaption, UiBridge::Icon::Error);
    // A switch that failed here must not leave the next start on the failed exchange.
    activebirza::restoreBeforeSwitch();
    TerminateBot(ExitActivationFailed);
}

// Step 2: the exchange's clock, or the end of the program.
void synchroniseClock(const QString& birza)
{
    // The common start of both failure messages; the exception text or the last request's error is
    // appended to it.
    const QString head = QStringLiteral("ОШИБКА! Не удается получить текущее время биржи ") + birza +
                         QStringLiteral("\rДальнейшая инициализация невозможна\r\r\nОтвет сервера: ");
    bool synced = false;
    // Failure arrives in two ways, as an exception or as a false result, and both must end in
    // fatal.
    try {
        synced = UpdateTimeBirza(birza);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        // The flag is up just for these two log entries. It is lowered before fatal, since control
        // does not come back from there.
        LogErrorWriting = true;
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: %1 процедура: InitializationActiveBirza"), logstyle::Error,
                     {message});
        LogErrorWriting = false;
        fatal(head + message);
    }
    // Reached with false only when the call returned normally, because the catch branch has
    // already ended the program. The reason then comes from the globals holding the last request's
    // error and URL.
    if (!synced)
        fatal(head + RequestErrorText.get() + QStringLiteral("\rЗапрос: ") + RequestErrorURL.get());
}

// Steps 9 to 17 for the windows; the total-balance label, the fee and the trailing-stop percent on the way.
ActivationRecord::Adaptation adaptWindows(const QString& birza)
{
    const QString buyDefault = activation::LogColorBuyDefault(birza);
    const QString sellDefault = activation::LogColorSellDefault(birza);
    const colours::LogKindSettings& freez = colours::logKind(colours::LogKind::Freez);
    const qint64 freezColour = colours::colourSetting(freez.colourKey.toString(), freez.colourDefault);
    // The key ends in the exchange name, so each exchange keeps its own buy colour, with that
    // exchange's default behind it. The value serves both the pair window and the settings window.
    const qint64 buyColour = colours::colourSetting(conf::key::LogColorBuy.toString() + birza, buyDefault);

    ActivationRecord::Adaptation a;
    // 9: the pair window.
    a.EditValpar = false;
    a.lblNotBuyColour = freezColour;
    a.btnADDCaption = QStringLiteral("Добавить пару");
    a.btnDelCaption = QStringLiteral("Удалить пару");
    a.btnDelEnabled = false;
    a.lastPriceOrderBuyFillingColour = buyColour;

    // 10: the short hint.
    if (coreValue(conf::key::MinProcentDownShort.toString(), QStringLiteral("false")) == u"true")
        ShortMinProcentDownKursHint(
            coreValue(conf::key::MinProcentDownShortValue.toString(), QStringLiteral("0.5")).replace(u',', u'.'));

    // 11: what YoBit lacks.
    const bool yobit = birza == u"YOBIT";
    // One test drives the whole group: for YOBIT the stop-loss box is disabled and the notice is
    // visible, for others the reverse. The notice's colour and caption are filled in only for
    // YOBIT, as it stays hidden elsewhere.
    a.chkboxStopLossEnabled = !yobit;
    a.STPodderzkaBirziVisible = yobit;
    if (yobit) {
        a.STPodderzkaBirziColour = 8875373;
        a.STPodderzkaBirziCaption = QStringLiteral("(биржа ") + birza + QStringLiteral(" не поддерживается)");
        a.chekboxFirstSellRinokCaption =
            QStringLiteral("Продавать сразу (биржа ") + birza + QStringLiteral(" не поддерживается)");
    } else {
        a.chekboxFirstSellRinokCaption = QStringLiteral("Продавать сразу");
    }

    // 12: window captions.
    const QString suffix = QStringLiteral(" (") + birza + QStringLiteral(")");
    a.windowCaptions = {
        {QStringLiteral("TFormBuyOrder"), QStringLiteral("История торгов") + suffix},
        {QStringLiteral("TFormOrdersMinimal"), QStringLiteral("Ордера меньше лимита") + suffix},
        {QStringLiteral("TFormShortOrdersNotBuy"), QStringLiteral("Ордера short") + suffix},
        {QStringLiteral("TFormPumpSettingsBlackList"), QStringLiteral("Игнор лист валютных пар") + suffix},
        {QStringLiteral("TFormPumpOrder"), QStringLiteral("Ордера pump") + suffix},
        {QStringLiteral("TFormTechAnaliz"), QStringLiteral("Тех анализ валютных пар") + suffix},
    };

    // 13: the total-balance label; the valuation fills it while the bot is stopped.
    const QString shownCurrency = coreValue(conf::key::MyBalanceView_.toString() + birza, QStringLiteral("BTC"));
    // The saved currency may be missing from this exchange's list. Then the balance label keeps
    // its text and no valuation is started, but the hint is still renewed.
    const bool listed = activation::MyBalanceViewList(birza).contains(shownCurrency);
    QString hint = QStringLiteral("Показать окно с балансом");
    if (birza == u"HITBTC")
        hint += QStringLiteral("\rВ общий подсчет не входит баланс из \"Main Account\"");
    MainStatus.write([&](MainStatusTexts& texts) {
        // No figure before the exchange gave one: "0 BTC" would read as an empty account.
        if (listed)
            texts.lblMyBalanceAll = MainStatusTexts{}.lblMyBalanceAll;
        texts.lblMyBalanceAllHint = hint;
    });
    // Must follow the write above: the other way round, the reset to the default text would wipe
    // out the fresh figure.
    if (listed && !BotRunning)
        GetMyBalanceAll(shownCurrency, ActiveBirzaName.get());
    processEvents();

    // 14: the fee.
    a.feeEditName = QStringLiteral("edtFee_") + birza;
    // The same text goes to the fee edit box and into feeValue, so the box and KomissiyaBirza come
    // from one setting.
    a.feeText = activation::feeSetting(birza);
    KomissiyaBirza = activation::feeValue(birza, a.feeText);

    // 15: the break-even percent of the first trailing-stop raise.
    ProcentFirstTrailingStopValue = activation::procentFirstTrailingStopValue(
        coreValue(conf::key::ProcentFirstTrailingStop.toString(), QStringLiteral("0.2")));

    // 16: the settings window.
    a.buyColour = buyColour;
    a.sellColour = colours::colourSetting(conf::key::LogColorSell.toString() + birza, sellDefault);
    const colours::LogKindSettings& stopLoss = colours::logKind(colours::LogKind::StopLoss);
    a.freezColour = colours::colourSetting(stopLoss.colourKey.toString(), stopLoss.colourDefault);
    a.limitPeriodItems = {QStringLiteral("час"), QStringLiteral("день"), QStringLiteral("месяц")};
    a.chkboxProxyEnableBirzaCaption = QStringLiteral("для биржи ") + birza;

    // 17: the main window.
    const bool logOn = coreValue(conf::key::Log.toString(), QStringLiteral("true")) == u"true";
    // Both auto-scroll boxes follow the log setting, which counts as on when it is not set.
    a.chkboxAutoScrollEnabled = logOn;
    a.chkboxAutoScrollPumpEnabled = logOn;
    a.pumpLogTabCaption = QStringLiteral("Лог (Pump)");
    a.pumpLogTabVisible = GetPumpEnabled(birza);
    return a;
}

} // namespace
void InitializationActiveBirza(const QString& birzaName)
{
    UiBridge& ui = uiBridge();
    Steps steps(birzaName);

    // 1
    const bool ownWindow = !ui.startupWindowVisible();
    // Remembered now so that the end of the routine frees the window only if it was opened here; a
    // start-up window already on screen is left to whoever opened it.
    if (ownWindow)
        ui.showInitializationWindow(QStringLiteral("Инициализация биржи ") + birzaName, 12);
    processEvents();

    // 2
    synchroniseClock(birzaName);
    processEvents();

    // 3, 4
    steps.label(QStringLiteral("поиск валютных пар"));
    steps.timed(u"NewValutnayaPara", [&] { NewValutnayaPara(birzaName); });
    steps.timed(u"BIRZATypeValutnayaPara", [&] { BIRZATypeValutnayaPara(birzaName); });
    // Checked after both pair calls and before anything is built on the list. The limit itself
    // still fails: 10 pairs end the program, 11 go on.
    if (ArrayValutnayaPara.get().size() <= MinimumPairCount)
        fatal(
            QStringLiteral("ОШИБКА! Не удается получить текущие валютные пары биржи ") + birzaName +
            QStringLiteral("\rДальнейшая инициализация невозможна\r\r\nВозможно на бирже ведутся технические работы"));

    // 5
    steps.timed(u"NewCriptovaluta", [&] { NewCriptovaluta(birzaName); });
    steps.timed(u"BIRZATypeCriptovaluta", [&] { BIRZATypeCriptovaluta(birzaName); });
    steps.mark(16);
    steps.timed(u"BIRZATypePumpBalance", [&] { BIRZATypePumpBalance(birzaName); });
    steps.mark(17);

    // 6
    steps.label(QStringLiteral("создание окна баланса"));
    OpenOrdersClear(QString());
    steps.timed(u"ViewMyBalance", [&] { GenerateFormViewBalance(birzaName); });

    // 7
    steps.label(QStringLiteral("создание окна цен"));
    steps.timed(u"FormGenerateCurrentTradePrice", [&] { GenerateCurrentPriceValPair(birzaName); });
    steps.timed(u"ViewMyProfit", [&] { GenerateFormMyBalance(birzaName); });
    steps.mark(18);
    steps.timed(u"MyBalanceActive", [&] { MyBalanceActive(QStringLiteral("add"), birzaName); });

    // 8
    steps.label(QStringLiteral("настройка под биржу"));
    // Applies its own record straight away, and the pair total it shows is read from
    // ArrayValutnayaPara, so it must come after the pair steps.
    steps.timed(u"ActiveBirzaSettingsView", [&] { ActiveBirzaSettingsView(birzaName); });
    steps.timed(u"NoVisibleNullBalance", [] { NoVisibleNullBalance(); });
    steps.timed(u"VirtialValutnayaParaBalance", [&] { InitializationVirtualValPair(birzaName); });
    steps.timed(u"ParsingStatValPar", [&] { ParsingStatValPar(QString(), birzaName, 1); });
    if (coreValue(conf::key::CheckLimitsOrders.toString(), QStringLiteral("true")) == u"true")
        steps.timed(u"LimitsCriptovaluta", [&] { LimitsCriptovaluta(birzaName); });

    // 9 .. 17
    ActivationRecord record;
    record.exchange = birzaName;
    // adaptWindows runs to its end before the record is applied, so the windows receive steps 9 to
    // 17 in one go. The settings view is not set in this record, having been applied in step 8.
    record.adaptation = adaptWindows(birzaName);
    applyActivationRecord(record);
    processEvents();

    // 18
    ZashitaCeniValPairAll(birzaName);
    if (ownWindow)
        ui.freeInitializationWindow();
    // Needs no test of ownWindow, since mark checks for the start-up window itself.
    steps.mark(19);
}

void ActiveBirzaSettingsView(const QString& birzaName)
{
    ActivationRecord::SettingsView view;
    view.shownTabCaption = birzaName;

    const QString shown = coreValue(conf::key::MyBalanceView_.toString() + birzaName, QStringLiteral("BTC"));
    // Builds one button name per currency, for example RBMyBalance_EXMO_BTC. If the saved currency
    // is not in the list, no button is named as checked.
    for (const QString& currency : activation::MyBalanceViewList(birzaName)) {
        const QString radio = QStringLiteral("RBMyBalance_") + birzaName + u'_' + currency;
        view.balanceRadioNames.append(radio);
        if (currency == shown)
            view.checkedBalanceRadio = radio;
    }

    view.balanceCommaSpinName = QStringLiteral("SPEditBalanceComma_") + birzaName;
    // The flag tells a saved 0 from unreadable text, for which toInt also returns 0: " 4 " gives
    // 4, "0" stays 0, and "abc" falls back to 8.
    bool ok = false;
    const int comma =
        coreValue(conf::key::MyBalanceViewComma_.toString() + birzaName, QStringLiteral("8")).trimmed().toInt(&ok);
    view.balanceCommaSpinValue = ok ? comma : 8;

    // While the bot runs, the pair window's fields stay unset and the trade list is not updated;
    // the rest of the view is still applied.
    if (!BotRunning) {
        view.pairWindowUpdate = true;
        view.pairPageTab = birzaName;
        UpdateSLValutnayaParaTrade(birzaName);
        view.pairGridExchange = birzaName;
        view.lblAllCountValPair = QString::number(ArrayValutnayaPara.get().size());
    }

    view.hiddenMainTabsContaining = QStringLiteral("SheetManualTrade_");
    view.mainCaptionExchange = birzaName;

    ActivationRecord record;
    record.exchange = birzaName;
    record.settingsView = view;
    applyActivationRecord(record);
}

void RefreshValutnayaParaBirza(const QString& birzaName)
{
    (void)birzaName; // the refresh works on the active exchange, whatever the caller names
    UiBridge& ui = uiBridge();
    ui.showInitializationWindow(QStringLiteral("Обновление валютных пар"), 10);
    processEvents();
    AddLog(QStringLiteral("Ручное обновление валютных пар"));

    // Copied once, so every step below works on the same exchange even if an event processed in
    // between changes the active one.
    const QString active = ActiveBirzaName.get();
    // The old pairs are cleared before the new ones are loaded. Unlike the activation, this path
    // has no minimum pair count, so a short list does not end the program.
    ClearValutnayaPara(active);
    processEvents();
    NewValutnayaPara(active);
    processEvents();
    BIRZATypeValutnayaPara(active);
    processEvents();
    LimitsCriptovaluta(active);

    ui.freeInitializationWindow();
    // An open pair settings window is closed after the message, so the user has to open it again
    // and it is built from the refreshed pairs.
    if (FormSeveralPairVisible) {
        ui.messageBox(QStringLiteral("Валютные пары обновлены. Для применения изменений необходимо переоткрыть окно "
                                     "\"Настройка валютных пар\""),
                      QStringLiteral("Успех"), UiBridge::Icon::Information);
        ui.closeFormSeveralPair();
    }
}
