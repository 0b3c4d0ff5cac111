#pragma once
// The program's windows, created once each in the program's order (the main window first, the data module at its
// place) and living for the whole run; later windows take their place in create() as they land. Installs the data
// module and the window bridge, and removes both when it goes. GUI thread only.

#include <QStringList>
#include <memory>

class TDM;
class THomeForm;
class TFormProgressBar;
class TFormViewBalance;
class TFormCurrentPriceValPair;
class TFormFAQStatus;
class TFormAbout;
class TFormWebFAQ;
class WindowBridge;
class TFormCriticalError;
class TFormExcel;
class TFormOrderBuyChart;
class TFormManualStopLossAdd;
class TFormBuyOrder;
class TFormManualOrderSell;
class TFormManualEditSellOrder;
class TFormManualEditStopLoss;
class TFormMyBalance;
class TFormMyBalanceSettings;
class TFormMyBalanceChart;
class TFormBinanceKomissiyaBNB;
class TFormAutoBuyBNB;
class TFormOrdersMinimal;
// The short windows.
class TFormShortOrdersNotBuy;
class TFormManualDisableActiveShort;
// The pair settings window.
class TFormSeveralPair;
// The settings window and the current-price column chooser it opens.
class TSettingUnit;
class TFormActiveBirza;
class TFormCurrentPriceFormEdit;
// The export and import window and the technical-analysis view.
class TFormSaveLoadSeveralPair;
class TFormTechAnaliz;
// The short calculator and its ladder table.
class TFormShortEmulation;
class TFormShortRachetEmulation;
// The running-pair editor.
class TFormEditValPairFly;
class TFormMyTemplate;
class TFormEmulationTrailingAndStopLoss;
// The pump windows: notifications, orders, status.
class TFormPumpSettingsNotification;
class TFormPumpOrder;
class TFormPumpNow;
// The short's add-deposit window and its custom grid.
class TFormAddDepoShort;
class TFormAddDepoShortRandomSetka;
// The pump settings window and its ignore-list window.
class TFormPumpSettings;
class TFormPumpSettingsBlackList;

class WindowRegistry
{
public:
    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The class names of what was created, in creation order.
    const QStringList& createdOrder() const { return m_order; }

    THomeForm& home() const { return *m_home; }
    TDM& dataModule() const { return *m_dataModule; }
    TFormProgressBar& progressBar() const { return *m_progressBar; }
    TFormViewBalance& viewBalance() const { return *m_viewBalance; }
    TFormCurrentPriceValPair& currentPrice() const { return *m_currentPrice; }
    WindowBridge& bridge() const { return *m_bridge; }
    TFormCriticalError& criticalError() const { return *m_criticalError; }
    TFormFAQStatus& faqStatus() const { return *m_faqStatus; }
    TFormAbout& about() const { return *m_about; }
    TFormWebFAQ& webFAQ() const { return *m_webFAQ; }
    TFormExcel& formExcel() const { return *m_formExcel; }
    TFormOrderBuyChart& orderBuyChart() const { return *m_orderBuyChart; }
    TFormManualStopLossAdd& manualStopLossAdd() const { return *m_manualStopLossAdd; }
    TFormBuyOrder& formBuyOrder() const { return *m_formBuyOrder; }
    TFormManualOrderSell& manualOrderSell() const { return *m_manualOrderSell; }
    TFormManualEditSellOrder& manualEditSellOrder() const { return *m_manualEditSellOrder; }
    TFormManualEditStopLoss& manualEditStopLoss() const { return *m_manualEditStopLoss; }
    // The balance history and its settings and chart windows.
    TFormMyBalance& formMyBalance() const { return *m_formMyBalance; }
    TFormMyBalanceSettings& formMyBalanceSettings() const { return *m_formMyBalanceSettings; }
    TFormMyBalanceChart& formMyBalanceChart() const { return *m_formMyBalanceChart; }
    // The Binance BNB fee windows, opened by the settings window.
    TFormBinanceKomissiyaBNB& binanceKomissiyaBNB() const { return *m_binanceKomissiyaBNB; }
    TFormAutoBuyBNB& autoBuyBNB() const { return *m_autoBuyBNB; }
    TFormOrdersMinimal& ordersMinimal() const { return *m_ordersMinimal; }
    // The short windows.
    TFormShortOrdersNotBuy& shortOrdersNotBuy() const { return *m_shortOrdersNotBuy; }
    TFormManualDisableActiveShort& manualDisableActiveShort() const { return *m_manualDisableActiveShort; }
    // The pair settings window.
    TFormSeveralPair& formSeveralPair() const { return *m_formSeveralPair; }
    // The settings window and the current-price column chooser it opens.
    TSettingUnit& settingUnit() const { return *m_settingUnit; }
    TFormCurrentPriceFormEdit& currentPriceFormEdit() const { return *m_currentPriceFormEdit; }
    // The export and import window and the technical-analysis view.
    TFormSaveLoadSeveralPair& formSaveLoadSeveralPair() const { return *m_formSaveLoadSeveralPair; }
    TFormTechAnaliz& formTechAnaliz() const { return *m_formTechAnaliz; }
    // The short calculator and its ladder table.
    TFormShortEmulation& formShortEmulation() const { return *m_formShortEmulation; }
    TFormShortRachetEmulation& formShortRachetEmulation() const { return *m_formShortRachetEmulation; }
    // The running-pair editor, opened by a left click on a pair of the current-price window.
    TFormEditValPairFly& formEditValPairFly() const { return *m_formEditValPairFly; }
    TFormMyTemplate& formMyTemplate() const { return *m_formMyTemplate; }
    TFormEmulationTrailingAndStopLoss& formEmulationTrailingAndStopLoss() const { return *m_formEmulation; }
    // The pump windows.
    TFormPumpSettingsNotification& pumpSettingsNotification() const { return *m_pumpSettingsNotification; }
    TFormPumpOrder& pumpOrder() const { return *m_pumpOrder; }
    TFormPumpNow& pumpNow() const { return *m_pumpNow; }
    // The short's add-deposit window, opened by the pair editor's "Добавить депо ", and its custom grid.
    TFormAddDepoShort& formAddDepoShort() const { return *m_formAddDepoShort; }
    TFormAddDepoShortRandomSetka& formAddDepoShortRandomSetka() const { return *m_formAddDepoShortRandomSetka; }
    // The active-exchange dialog, shown by the start-up and the settings window's exchange switch.
    TFormActiveBirza& activeBirza() const { return *m_activeBirza; }
    // The pump settings window, opened by the pair window's "Настройка", and its ignore-list window.
    TFormPumpSettings& pumpSettings() const { return *m_pumpSettings; }
    TFormPumpSettingsBlackList& pumpSettingsBlackList() const { return *m_pumpSettingsBlackList; }

private:
    QStringList m_order;
    std::unique_ptr<THomeForm> m_home;
    std::unique_ptr<TDM> m_dataModule;
    std::unique_ptr<TFormProgressBar> m_progressBar;
    std::unique_ptr<TFormViewBalance> m_viewBalance;
    std::unique_ptr<TFormCurrentPriceValPair> m_currentPrice;
    std::unique_ptr<TFormCriticalError> m_criticalError;
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<TFormFAQStatus> m_faqStatus;
    std::unique_ptr<TFormAbout> m_about;
    std::unique_ptr<TFormWebFAQ> m_webFAQ;
    std::unique_ptr<TFormOrderBuyChart> m_orderBuyChart;
    std::unique_ptr<TFormExcel> m_formExcel;
    std::unique_ptr<TFormManualStopLossAdd> m_manualStopLossAdd;
    std::unique_ptr<TFormBuyOrder> m_formBuyOrder;
    std::unique_ptr<TFormManualOrderSell> m_manualOrderSell;
    std::unique_ptr<TFormManualEditSellOrder> m_manualEditSellOrder;
    std::unique_ptr<TFormManualEditStopLoss> m_manualEditStopLoss;
    // The balance history and its settings and chart windows.
    std::unique_ptr<TFormMyBalance> m_formMyBalance;
    std::unique_ptr<TFormMyBalanceSettings> m_formMyBalanceSettings;
    std::unique_ptr<TFormMyBalanceChart> m_formMyBalanceChart;
    std::unique_ptr<TFormBinanceKomissiyaBNB> m_binanceKomissiyaBNB;
    std::unique_ptr<TFormAutoBuyBNB> m_autoBuyBNB;
    std::unique_ptr<TFormOrdersMinimal> m_ordersMinimal;
    // The short windows.
    std::unique_ptr<TFormShortOrdersNotBuy> m_shortOrdersNotBuy;
    std::unique_ptr<TFormManualDisableActiveShort> m_manualDisableActiveShort;
    // The pair settings window.
    std::unique_ptr<TFormSeveralPair> m_formSeveralPair;
    // The settings window and the current-price column chooser it opens.
    std::unique_ptr<TSettingUnit> m_settingUnit;
    std::unique_ptr<TFormCurrentPriceFormEdit> m_currentPriceFormEdit;
    // The export and import window and the technical-analysis view.
    std::unique_ptr<TFormSaveLoadSeveralPair> m_formSaveLoadSeveralPair;
    std::unique_ptr<TFormTechAnaliz> m_formTechAnaliz;
    // The short calculator and its ladder table.
    std::unique_ptr<TFormShortEmulation> m_formShortEmulation;
    std::unique_ptr<TFormShortRachetEmulation> m_formShortRachetEmulation;
    // The running-pair editor.
    std::unique_ptr<TFormEditValPairFly> m_formEditValPairFly;
    // The pair window's mass-edit picker and TrailingStop and StopLoss calculator.
    std::unique_ptr<TFormMyTemplate> m_formMyTemplate;
    std::unique_ptr<TFormEmulationTrailingAndStopLoss> m_formEmulation;
    // The pump windows.
    std::unique_ptr<TFormPumpSettingsNotification> m_pumpSettingsNotification;
    std::unique_ptr<TFormPumpOrder> m_pumpOrder;
    std::unique_ptr<TFormPumpNow> m_pumpNow;
    // The short's add-deposit window and its custom grid.
    std::unique_ptr<TFormAddDepoShortRandomSetka> m_formAddDepoShortRandomSetka;
    std::unique_ptr<TFormAddDepoShort> m_formAddDepoShort;
    // The active-exchange dialog.
    std::unique_ptr<TFormActiveBirza> m_activeBirza;
    // The pump settings window and its ignore-list window.
    std::unique_ptr<TFormPumpSettings> m_pumpSettings;
    std::unique_ptr<TFormPumpSettingsBlackList> m_pumpSettingsBlackList;
};
