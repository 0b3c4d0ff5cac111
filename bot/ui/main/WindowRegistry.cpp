#include "ui/main/WindowRegistry.h"

#include <QEvent>
#include <functional>

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>

#include "database/DataModule.h"
#include "exchanges/ActivationRecord.h"
#include "exchanges/PairTables.h"
#include "services/Globals.h"
#include "services/UrlOpener.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/FormExcel.h"
#include "ui/history/FormOrderBuyChart.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/orders/FormOrdersMinimal.h"
#include "ui/orders/ManualOrderSellForm.h"
#include "ui/orders/ManualStopLossAddForm.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/positions/ManualEditSellOrderForm.h"
#include "ui/positions/ManualEditStopLossForm.h"
#include "ui/startup/AboutForm.h"
#include "ui/startup/CriticalErrorForm.h"
#include "ui/startup/FAQStatusForm.h"
#include "ui/startup/ProgressBarForm.h"
#include "ui/startup/WebFAQForm.h"
// The balance history windows.
#include "ui/history/FormMyBalance.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/OffGuiWork.h"
#include "ui/main/FormAutoBuyBNB.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
// The short windows.
#include "ui/orders/FormManualDisableActiveShort.h"
#include "ui/orders/FormShortOrdersNotBuy.h"
// The pair settings window.
#include "positions/shorts/ShortManualEnd.h"
#include "settings/pairs/SeveralPairState.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/settings/FormEmulationTrailingAndStopLoss.h"
#include "ui/settings/FormMyTemplate.h"
#include "ui/settings/pairs/FormSeveralPair.h"
// The pair window's texts for other windows.
#include "exchanges/ActivationHooks.h"
#include "settings/pairs/SeveralPairTexts.h"
// The settings window and the current-price column chooser it opens.
#include "ui/main/CurrentPriceFormEdit.h"
#include "ui/settings/SettingUnit.h"
// The export and import window and the technical-analysis view.
#include "ui/settings/Controls.h"
#include "ui/settings/FormTechAnaliz.h"
#include "ui/settings/pairs/FormSaveLoadSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"
// The short calculator and its ladder table, the short orders window's fill and the pair window's trailing-stop hints.
#include "positions/shorts/ShortEmulation.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "ui/positions/FormAddDepoShort.h"
#include "ui/positions/FormShortEmulation.h"
#include "ui/positions/FormShortRachetEmulation.h"
#include "ui/settings/TrailingStopView.h"
#include "ui/settings/pairs/SeveralPairWindows.h"
// The running-pair editor.
#include "ui/settings/pairs/FormEditValPairFly.h"
// The pump windows.
#include "ui/pump/FormPumpNow.h"
#include "ui/pump/FormPumpOrder.h"
#include "ui/pump/FormPumpSettingsNotification.h"
// The pump settings window and its ignore-list window.
#include "ui/pump/FormPumpSettings.h"
#include "ui/pump/FormPumpSettingsBlackList.h"
// The active-exchange dialog.
#include "ui/settings/FormActiveBirza.h"

namespace {

// Runs a call each time a window hides; the window owns it.
class HideWatcher final : public QObject
{
public:
    HideWatcher(QWidget& window, std::function<void()> onHide)
        : QObject(&window), m_window(window), m_onHide(std::move(onHide))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Hide)
            m_onHide();
        return false;
    }

private:
    QWidget& m_window;
    std::function<void()> m_onHide;
};

} // namespace

WindowRegistry::WindowRegistry()
{
    // The order: THomeForm, TSettingUnit, TDM, TFormBuyOrder, TFormSeveralPair, TFormFAQStatus, TFormProgressBar,
    // TFormMyBalance, ... (each window takes its place here when it exists).
    m_home = std::make_unique<THomeForm>();
    m_order << QStringLiteral("THomeForm");
    // The settings window; the windows it opens are set once they exist.
    m_settingUnit = std::make_unique<TSettingUnit>(m_home.get());
    m_order << QStringLiteral("TSettingUnit");
    m_dataModule = std::make_unique<TDM>();
    setDataModule(m_dataModule.get());
    m_order << QStringLiteral("TDM");
    // The order history window; the windows its buttons reach are set once they exist.
    m_formBuyOrder = std::make_unique<TFormBuyOrder>(m_home.get());
    m_order << QStringLiteral("TFormBuyOrder");
    // The pair settings window; the windows it reaches are set once they exist.
    m_formSeveralPair = std::make_unique<TFormSeveralPair>(m_home.get());
    m_order << QStringLiteral("TFormSeveralPair");
    m_faqStatus = std::make_unique<TFormFAQStatus>(m_home.get());
    m_order << QStringLiteral("TFormFAQStatus");
    m_progressBar = std::make_unique<TFormProgressBar>(m_home.get());
    m_order << QStringLiteral("TFormProgressBar");
    // The balance history, opened by the main window; the windows it reaches are set once they exist.
    m_formMyBalance = std::make_unique<TFormMyBalance>(m_home.get());
    m_order << QStringLiteral("TFormMyBalance");
    m_viewBalance = std::make_unique<TFormViewBalance>(m_home.get());
    m_order << QStringLiteral("TFormViewBalance");
    m_about = std::make_unique<TFormAbout>(m_home.get());
    m_order << QStringLiteral("TFormAbout");
    m_webFAQ = std::make_unique<TFormWebFAQ>(m_home.get());
    m_order << QStringLiteral("TFormWebFAQ");
    m_currentPrice = std::make_unique<TFormCurrentPriceValPair>(m_home.get());
    m_currentPrice->setCurrentPriceButton(m_home->btnCurrentPrice);
    m_currentPrice->setKeepClear(m_home->Panel3, m_home->PriceBoardRoom);
    m_order << QStringLiteral("TFormCurrentPriceValPair");
    // The column chooser of the current-price window, opened by the settings window.
    m_currentPriceFormEdit = std::make_unique<TFormCurrentPriceFormEdit>(m_home.get());
    m_order << QStringLiteral("TFormCurrentPriceFormEdit");
    m_manualStopLossAdd = std::make_unique<TFormManualStopLossAdd>(m_home.get());
    m_manualStopLossAdd->setRefresh([home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); });
    m_home->openOrdersCommands->setStopLossAddDialog(m_manualStopLossAdd.get());
    m_order << QStringLiteral("TFormManualStopLossAdd");
    // The raise of a sell order's price, shown by the grid's menu.
    m_manualEditSellOrder = std::make_unique<TFormManualEditSellOrder>(m_home.get());
    m_manualEditSellOrder->setRefresh([home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); });
    OpenOrdersCommands::setEditSellDialog([window = m_manualEditSellOrder.get()](const gridcommands::EditSellFields& f) {
        window->fill(f);
        window->exec();
    });
    m_order << QStringLiteral("TFormManualEditSellOrder");
    m_criticalError = std::make_unique<TFormCriticalError>();
    m_order << QStringLiteral("TFormCriticalError");
    // The history export and the profit chart; the export window's second button shows the chart.
    m_orderBuyChart = std::make_unique<TFormOrderBuyChart>(m_home.get());
    m_order << QStringLiteral("TFormOrderBuyChart");
    m_formExcel = std::make_unique<TFormExcel>(m_home.get());
    m_formExcel->setChartWindow(m_orderBuyChart.get());
    m_order << QStringLiteral("TFormExcel");
    m_formBuyOrder->setWindows(m_home.get(), m_formExcel.get(), m_orderBuyChart.get());
    // The manual sale of a history row, opened by the history window.
    m_manualOrderSell = std::make_unique<TFormManualOrderSell>(m_home.get());
    m_order << QStringLiteral("TFormManualOrderSell");
    m_manualOrderSell->setRefreshes(
        [home = m_home.get()] {
            home->openOrdersGrid->LoadOpenOrdersGrid(ActiveBirzaName.get());
        },
        [home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); },
        [history = m_formBuyOrder.get()] { history->UpdateOrdersList(); });
    m_formBuyOrder->setManualSaleDialog([dialog = m_manualOrderSell.get()](const TFormBuyOrder::ManualSaleFields& f) {
        dialog->OrderID = f.OrderID;
        dialog->DateT = f.DateT;
        dialog->ValPair = f.ValPair;
        dialog->Quantity = f.Quantity;
        dialog->Price = f.Price;
        dialog->Summ = f.Summ;
        dialog->ProcentSell = f.ProcentSell;
        dialog->IDNumber = f.IDNumber;
        dialog->exec();
    });
    // The stop-loss and trailing-stop edit of a sell order, shown by the grid's menu.
    m_manualEditStopLoss = std::make_unique<TFormManualEditStopLoss>(m_home.get());
    m_manualEditStopLoss->setRefresh([home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); });
    OpenOrdersCommands::setEditStopLossDialog(
        [window = m_manualEditStopLoss.get()](const gridcommands::EditStopLossFields& f) {
            window->fill(f);
            window->exec();
        });
    m_order << QStringLiteral("TFormManualEditStopLoss");
    // The balance history's settings and chart windows.
    m_formMyBalanceSettings = std::make_unique<TFormMyBalanceSettings>(m_home.get());
    m_order << QStringLiteral("TFormMyBalanceSettings");
    m_formMyBalanceChart = std::make_unique<TFormMyBalanceChart>(m_home.get());
    m_order << QStringLiteral("TFormMyBalanceChart");
    m_formMyBalance->setWindows(m_formMyBalanceSettings.get(), m_formExcel.get(), m_formMyBalanceChart.get());
    m_formMyBalanceSettings->setHistoryWindow(m_formMyBalance.get());
    installMyBalanceHooks(m_formMyBalance.get());
    // The BNB fee windows; the settings window sets their reports when it exists.
    m_autoBuyBNB = std::make_unique<TFormAutoBuyBNB>(m_home.get());
    m_order << QStringLiteral("TFormAutoBuyBNB");
    m_binanceKomissiyaBNB = std::make_unique<TFormBinanceKomissiyaBNB>(*m_formBuyOrder, m_home.get());
    m_order << QStringLiteral("TFormBinanceKomissiyaBNB");
    // The main window's commands: the windows its buttons, its balance label and F1 show. The pair and settings
    // windows install theirs when they exist.
    m_ordersMinimal = std::make_unique<TFormOrdersMinimal>(m_home.get());
    m_order << QStringLiteral("TFormOrdersMinimal");
    const auto shower = [](QWidget* window) {
        return [window] {
            window->show();
            window->raise();
            window->activateWindow();
        };
    };
    m_home->setWindowOpener(THomeForm::Window::BuyOrder, shower(m_formBuyOrder.get()));
    m_home->setWindowOpener(THomeForm::Window::OrdersMinimal, shower(m_ordersMinimal.get()));
    // Without a help site there is no page: F1 opens nothing rather than an empty window.
    m_home->setWindowOpener(THomeForm::Window::WebFAQ,
                            [window = m_webFAQ.get()] { window->openTopic(window->TypeOpenWeb); });
    m_home->setWindowOpener(THomeForm::Window::MyBalance, shower(m_formMyBalance.get()));
    m_home->setHelpTopic([window = m_webFAQ.get()](int topic) { window->TypeOpenWeb = topic; });
    m_home->setViewBalanceWindow(m_viewBalance.get());
    // The short windows: the short orders window and the dialog the pair settings window opens to end a short.
    m_shortOrdersNotBuy = std::make_unique<TFormShortOrdersNotBuy>(m_home.get());
    m_order << QStringLiteral("TFormShortOrdersNotBuy");
    m_manualDisableActiveShort = std::make_unique<TFormManualDisableActiveShort>(m_home.get());
    m_order << QStringLiteral("TFormManualDisableActiveShort");
    m_home->setWindowOpener(THomeForm::Window::ShortOrdersNotBuy, shower(m_shortOrdersNotBuy.get()));
    // The pair settings window: opened by the main window and the price panel; the end-of-short dialog reaches it.
    m_formSeveralPair->setHelpWindow([window = m_webFAQ.get()](int topic) { window->openTopic(topic); });
    m_formSeveralPair->setManualDisableActiveShort(m_manualDisableActiveShort.get());
    m_home->setWindowOpener(THomeForm::Window::SeveralPair, shower(m_formSeveralPair.get()));
    {
        CurrentPriceWindowHooks hooks = currentPriceWindowHooks();
        hooks.openPairWindow = [window = m_formSeveralPair.get()](const QString& pair) { window->openForPair(pair); };
        setCurrentPriceWindowHooks(std::move(hooks));
    }
    shortend::setPairWindowHooks({
        // The short's end may run off the window's thread (the window waits for it): the grid is the window's own.
        [window = m_formSeveralPair.get()] { uiwork::onGuiThread([window] { window->FormSeveralPairRefreshGrid(); }); },
        [](const QString& pair) {
            FormSeveralPair().with([&](SeveralPairState& s) {
                const qsizetype last = s.ActiveShortValPairList.lastIndexOf(pair);
                if (last >= 0)
                    s.ActiveShortValPairList.removeAt(last);
            });
        },
        [] { ShortDisableCancelled.store(true); },
    });

    CoinIcons::instance().setBalanceIconLabel(m_home->ImgBalanceIco);
    installCoinIconHook();
    m_bridge = std::make_unique<WindowBridge>(*m_home);
    m_bridge->registerProgressWindow(m_progressBar.get());
    m_bridge->registerBalanceWindow(m_viewBalance.get());
    m_bridge->registerCriticalErrorWindow([window = m_criticalError.get()] { window->FormShow(); });
    m_bridge->registerStartupWindow(m_faqStatus.get());
    m_bridge->registerPumpStatusView([home = m_home.get()](const UiBridge::PumpStatus& status) {
        home->applyPumpStatus(status.pumpExchange, status.enabled);
    });
    m_faqStatus->setVisibilityListener(
        [bridge = m_bridge.get()](bool visible) { bridge->setStartupWindowVisible(visible); });
    m_bridge->registerActivationView(
        [window = m_formBuyOrder.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_formBuyOrder->applyActivationRecord(lastActivationRecord());
    m_bridge->registerActivationView(
        [window = m_ordersMinimal.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_ordersMinimal->applyActivationRecord(lastActivationRecord());
    // The short windows.
    m_bridge->registerActivationView([window = m_shortOrdersNotBuy.get()](const ActivationRecord& record) {
        window->applyActivationRecord(record);
    });
    m_shortOrdersNotBuy->applyActivationRecord(lastActivationRecord());
    // The pair settings window.
    m_bridge->registerActivationView(
        [window = m_formSeveralPair.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_formSeveralPair->applyActivationRecord(lastActivationRecord());
    m_bridge->registerPairWindowCloser([window = m_formSeveralPair.get()] { window->close(); });
    m_bridge->registerPumpStatusView(
        [window = m_formSeveralPair.get()](const UiBridge::PumpStatus& status) { window->applyPumpStatus(status); });
    // The pair window's texts for other windows: the short fall hint (from the exchange activation, on any thread)
    // and the current buy price of the stop-loss and manual sale dialogs.
    setShortMinProcentDownKursHintHook([window = m_formSeveralPair.get()](const QString& minimum) {
        QMetaObject::invokeMethod(window, [window, minimum] { window->ShortMinProcentDownKursHint(minimum); });
    });
    TFormManualStopLossAdd::setPriceHint([](const QString& pair, const QString& birza) {
        return severalpair::ViewDepoValPair(pair, birza).currentBuyHint();
    });
    TFormManualOrderSell::setCurrentBuyPriceHook(
        [](const QString& pair, const QString& birza) { return severalpair::ViewDepoValPair(pair, birza).buy; });
    // The settings window: its companions, its part of the activation record, and the main window's button.
    m_settingUnit->setCompanions({.columns = m_currentPriceFormEdit.get(),
                                  .balanceSettings = m_formMyBalanceSettings.get(),
                                  .webFAQ = m_webFAQ.get(),
                                  .about = m_about.get(),
                                  .bnbFee = m_binanceKomissiyaBNB.get(),
                                  .autoBuyBNB = m_autoBuyBNB.get()});
    // Its emulation box is stored as it closes: the main window's caption follows.
    new HideWatcher(*m_settingUnit, [home = m_home.get()] { home->refreshEmulationCaption(); });
    m_bridge->registerActivationView(
        [window = m_settingUnit.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_settingUnit->applyActivationRecord(lastActivationRecord());
    m_home->setSettingsOpener([window = m_settingUnit.get()](bool modal) { window->open(modal); });
    // The export and import window, shown modally by the pair window's "Импорт/Экспорт".
    m_formSaveLoadSeveralPair = std::make_unique<TFormSaveLoadSeveralPair>(m_home.get());
    m_order << QStringLiteral("TFormSaveLoadSeveralPair");
    m_formSaveLoadSeveralPair->setRefreshes({
        .pairGrid = [window = m_formSeveralPair.get()] { window->FormSeveralPairRefreshGrid(); },
        .pairGridPairs =
            [window = m_formSeveralPair.get()] {
                QStringList pairs;
                for (const PairStrategyRecord& row : window->model->rows())
                    pairs << row[PairColumn::VALPAIR].value_or(QString());
                return pairs;
            },
        .openOrders = [home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); },
    });
    QObject::connect(m_formSeveralPair->btnSaveLoad, &QPushButton::clicked, m_formSaveLoadSeveralPair.get(),
                     [window = m_formSaveLoadSeveralPair.get()] { window->exec(); });
    // The technical-analysis view.
    m_formTechAnaliz = std::make_unique<TFormTechAnaliz>(m_home.get());
    m_order << QStringLiteral("TFormTechAnaliz");
    m_formTechAnaliz->setPairWindowShowing([window = m_formSeveralPair.get()] { return window->isVisible(); });
    m_bridge->registerActivationView(
        [window = m_formTechAnaliz.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_formTechAnaliz->applyActivationRecord(lastActivationRecord());
    // No window of the system opens it: the settings window's menu of useful links offers it.
    QAction* techAnaliz = m_settingUnit->PopupMenuSupport->addAction(QStringLiteral("Тех анализ валютных пар"));
    techAnaliz->setObjectName(QStringLiteral("NTechAnaliz"));
    // Over the settings window, which may be modal: shown as its own, it would stand behind it and take no click.
    QObject::connect(techAnaliz, &QAction::triggered, m_formTechAnaliz.get(),
                     [window = m_formTechAnaliz.get(), settings = m_settingUnit.get()] {
                         settingskit::showOver(window, settings);
                     });
    // The short calculator, opened modally by the pair window's "Эмулятор short", and its ladder table.
    m_formShortEmulation = std::make_unique<TFormShortEmulation>(m_home.get());
    m_order << QStringLiteral("TFormShortEmulation");
    m_formShortRachetEmulation = std::make_unique<TFormShortRachetEmulation>(*m_formShortEmulation, m_home.get());
    m_order << QStringLiteral("TFormShortRachetEmulation");
    m_formShortEmulation->setPairEditor(m_formSeveralPair.get());
    m_formShortEmulation->setRachetWindow(m_formShortRachetEmulation.get());
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showShortEmulation = [window = m_formShortEmulation.get()] { window->exec(); };
        setSeveralPairWindowHooks(std::move(hooks));
        SeveralPairRoutineHooks routines = severalPairRoutineHooks();
        routines.trailingStopMinProfitInfo = [window = m_formSeveralPair.get()](const QString& profit, int mode) {
            applyTrailingStopMinProfit(*window, profit, mode);
        };
        setSeveralPairRoutineHooks(std::move(routines));
    }
    shortorders::setViewFillHook(&shortcalc::ShortOrdersNotBuyViewFill);
    // The running-pair editor, shown modally by a left click on a pair of the current-price window.
    m_formEditValPairFly = std::make_unique<TFormEditValPairFly>(m_home.get());
    m_order << QStringLiteral("TFormEditValPairFly");
    m_formEditValPairFly->setHelpWindow([window = m_webFAQ.get()](int topic) { window->openTopic(topic); });
    m_bridge->registerActivationView([window = m_formEditValPairFly.get()](const ActivationRecord& record) {
        window->applyActivationRecord(record);
    });
    m_formEditValPairFly->applyActivationRecord(lastActivationRecord());
    {
        CurrentPriceWindowHooks hooks = currentPriceWindowHooks();
        hooks.openFlyEditor = [window = m_formEditValPairFly.get()](const QString& pair) { window->open(pair); };
        setCurrentPriceWindowHooks(std::move(hooks));
    }
    // The pair window's mass-edit picker and TrailingStop and StopLoss calculator.
    m_formMyTemplate = std::make_unique<TFormMyTemplate>(m_home.get());
    m_order << QStringLiteral("TFormMyTemplate");
    m_formSeveralPair->setMassEditPicker(m_formMyTemplate.get());
    m_formEmulation = std::make_unique<TFormEmulationTrailingAndStopLoss>(*m_formSeveralPair, m_home.get());
    m_order << QStringLiteral("TFormEmulationTrailingAndStopLoss");
    m_formSeveralPair->setEmulationWindow(m_formEmulation.get());
    // The pump windows: the notification window (opened by the pump settings window), the orders window (the
    // main window's btnOrdersPumpClick) and the status window (shown by the pump start).
    m_pumpSettingsNotification = std::make_unique<TFormPumpSettingsNotification>(m_home.get());
    m_order << QStringLiteral("TFormPumpSettingsNotification");
    m_pumpOrder = std::make_unique<TFormPumpOrder>(m_home.get());
    m_order << QStringLiteral("TFormPumpOrder");
    m_pumpNow = std::make_unique<TFormPumpNow>(m_home.get());
    m_order << QStringLiteral("TFormPumpNow");
    m_home->setWindowOpener(THomeForm::Window::OrdersPump, shower(m_pumpOrder.get()));
    m_bridge->registerActivationView(
        [window = m_pumpOrder.get()](const ActivationRecord& record) { window->applyActivationRecord(record); });
    m_pumpOrder->applyActivationRecord(lastActivationRecord());
    m_bridge->registerPumpNowWindow([window = m_pumpNow.get()](int height) { window->showAtScreenBottom(height); });
    // The short's add-deposit window and its custom grid, shown and closed by the pair editor.
    m_formAddDepoShortRandomSetka = std::make_unique<TFormAddDepoShortRandomSetka>(m_home.get());
    m_formAddDepoShort = std::make_unique<TFormAddDepoShort>(*m_formAddDepoShortRandomSetka, m_home.get());
    m_order << QStringLiteral("TFormAddDepoShort") << QStringLiteral("TFormAddDepoShortRandomSetka");
    m_formAddDepoShort->setPairEditor(m_formSeveralPair.get());
    m_formAddDepoShort->setHelpWindow([window = m_webFAQ.get()](int topic) {
        window->TypeOpenWeb = topic;
        window->show();
        window->raise();
    });
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showAddDepoShort = [window = m_formAddDepoShort.get()](const AddDepoShortView& view, QPoint topLeft) {
            window->applyView(view);
            window->move(topLeft);
            window->show();
            window->raise();
        };
        hooks.closeAddDepoShort = [window = m_formAddDepoShort.get()] {
            if (window->isVisible())
                window->close();
        };
        hooks.closeAddDepoShortRandomSetka = [window = m_formAddDepoShortRandomSetka.get()] {
            if (window->isVisible())
                window->close();
        };
        setSeveralPairWindowHooks(std::move(hooks));
    }
    // The active-exchange dialog, shown modally by the settings window's exchange switch.
    m_activeBirza = std::make_unique<TFormActiveBirza>(m_home.get());
    m_order << QStringLiteral("TFormActiveBirza");
    m_settingUnit->setExchangeDialog([window = m_activeBirza.get()] { window->exec(); });
    // The pump settings window, modal from the pair window's pump block, and its ignore-list window.
    m_pumpSettings = std::make_unique<TFormPumpSettings>(m_home.get());
    m_order << QStringLiteral("TFormPumpSettings");
    m_pumpSettingsBlackList = std::make_unique<TFormPumpSettingsBlackList>(m_home.get());
    m_order << QStringLiteral("TFormPumpSettingsBlackList");
    m_pumpSettings->setCompanions(m_pumpSettingsNotification.get(), m_pumpSettingsBlackList.get());
    m_bridge->registerActivationView([window = m_pumpSettingsBlackList.get()](const ActivationRecord& record) {
        window->applyActivationRecord(record);
    });
    m_pumpSettingsBlackList->applyActivationRecord(lastActivationRecord());
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showPumpSettings = [window = m_pumpSettings.get()] { window->exec(); };
        setSeveralPairWindowHooks(std::move(hooks));
    }
    setUiBridge(m_bridge.get());
    setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

WindowRegistry::~WindowRegistry()
{
    setUrlOpener({});
    setUiBridge(nullptr);
    setLoadImageListIconHook({});
    setDataModule(nullptr);
    m_faqStatus->setVisibilityListener({});
    m_bridge.reset();
    // The pump settings window and its ignore-list window.
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showPumpSettings = {};
        setSeveralPairWindowHooks(std::move(hooks));
    }
    m_pumpSettings->setCompanions(nullptr, nullptr);
    m_pumpSettings.reset();
    m_pumpSettingsBlackList.reset();
    // The active-exchange dialog.
    m_settingUnit->setExchangeDialog({});
    m_activeBirza.reset();
    // The pump windows.
    m_home->setWindowOpener(THomeForm::Window::OrdersPump, {});
    m_pumpNow.reset();
    m_pumpOrder.reset();
    m_pumpSettingsNotification.reset();
    // The pair window's picker and calculator, before the pair window they point into.
    m_formSeveralPair->setEmulationWindow(nullptr);
    m_formSeveralPair->setMassEditPicker(nullptr);
    m_formEmulation.reset();
    m_formMyTemplate.reset();
    // The short's add-deposit window and its custom grid.
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showAddDepoShort = {};
        hooks.closeAddDepoShort = {};
        hooks.closeAddDepoShortRandomSetka = {};
        setSeveralPairWindowHooks(std::move(hooks));
    }
    m_formAddDepoShort.reset();
    m_formAddDepoShortRandomSetka.reset();
    // The short calculator and its ladder table, and the hooks they and the pair window filled.
    shortorders::setViewFillHook({});
    {
        SeveralPairWindowHooks hooks = severalPairWindowHooks();
        hooks.showShortEmulation = {};
        setSeveralPairWindowHooks(std::move(hooks));
        SeveralPairRoutineHooks routines = severalPairRoutineHooks();
        routines.trailingStopMinProfitInfo = {};
        setSeveralPairRoutineHooks(std::move(routines));
    }
    m_formShortRachetEmulation.reset();
    m_formShortEmulation.reset();
    // The running-pair editor.
    {
        CurrentPriceWindowHooks hooks = currentPriceWindowHooks();
        hooks.openFlyEditor = {};
        setCurrentPriceWindowHooks(std::move(hooks));
    }
    m_formEditValPairFly.reset();
    // The export and import window and the technical-analysis view.
    m_formTechAnaliz.reset();
    m_formSaveLoadSeveralPair.reset();
    for (const auto window : {THomeForm::Window::BuyOrder, THomeForm::Window::OrdersMinimal, THomeForm::Window::WebFAQ,
                              THomeForm::Window::MyBalance, THomeForm::Window::ShortOrdersNotBuy})
        m_home->setWindowOpener(window, {});
    // The pair settings window.
    m_home->setWindowOpener(THomeForm::Window::SeveralPair, {});
    {
        CurrentPriceWindowHooks hooks = currentPriceWindowHooks();
        hooks.openPairWindow = {};
        setCurrentPriceWindowHooks(std::move(hooks));
    }
    shortend::setPairWindowHooks({});
    setShortMinProcentDownKursHintHook({});
    TFormManualStopLossAdd::setPriceHint({});
    TFormManualOrderSell::setCurrentBuyPriceHook({});
    m_formSeveralPair.reset();
    m_home->setHelpTopic({});
    m_home->setViewBalanceWindow(nullptr);
    // The settings window goes before the windows it opens.
    m_home->setSettingsOpener({});
    m_settingUnit.reset();
    m_currentPriceFormEdit.reset();
    m_ordersMinimal.reset();
    // The short windows.
    m_manualDisableActiveShort.reset();
    m_shortOrdersNotBuy.reset();
    m_manualOrderSell.reset();
    installMyBalanceHooks(nullptr);
    m_binanceKomissiyaBNB.reset();
    m_autoBuyBNB.reset();
    m_formMyBalanceSettings.reset();
    m_formMyBalance.reset();
    m_formMyBalanceChart.reset();
    m_formBuyOrder.reset();
    OpenOrdersCommands::setEditStopLossDialog({});
    m_manualEditStopLoss.reset();
    OpenOrdersCommands::setEditSellDialog({});
    m_manualEditSellOrder.reset();
    m_formExcel.reset();
    m_orderBuyChart.reset();
    m_webFAQ.reset();
    m_about.reset();
    m_faqStatus.reset();
    m_home->openOrdersCommands->setStopLossAddDialog(nullptr);
    m_manualStopLossAdd.reset();
    m_currentPrice.reset();
    m_criticalError.reset();
    m_viewBalance.reset();
    m_progressBar.reset();
    m_dataModule.reset();
    m_home.reset();
}
