#pragma once
// TFormSeveralPair: the strategies of the active exchange's pairs: the grid of configured pairs with its colours,
// choosing a pair from the exchange's list (quote-currency filters and search), loading a configured pair into the
// controls, the strategy pages, and closing with the 100 % check of the percent deposits. Created once at start and
// only shown and hidden, while the bot is stopped. The decisions live in settings/SeveralPair*.h; the controls are
// built in SeveralPairControls.cpp, the loader is SeveralPairLoader.cpp, the filters SeveralPairFilters.cpp.
// GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>

#include "services/views/UiBridge.h"
#include "settings/pairs/PairFilters.h"
#include "settings/pairs/PairStrategy.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class SeveralPairGridModel;
class TFormEmulationTrailingAndStopLoss;
class TFormManualDisableActiveShort;
class TFormMyTemplate;
struct ActivationRecord;
struct AddDepoShortView;
namespace pairrecord {
struct ControlsSnapshot;
}
namespace settingskit {
class HourglassCursor;
}

class TFormSeveralPair final : public QWidget
{
public:
    explicit TFormSeveralPair(QWidget* parent = nullptr);
    ~TFormSeveralPair() override;

    // The windows this one opens: the help window with its topic, and the end-of-short dialog it closes.
    void setHelpWindow(std::function<void(int topic)> show) { m_help = std::move(show); }
    void setManualDisableActiveShort(TFormManualDisableActiveShort* dialog) { m_manualDisableActiveShort = dialog; }
    // The mass-edit picker ("Выбор пар") and the TrailingStop and StopLoss calculator.
    void setMassEditPicker(TFormMyTemplate* picker);
    void setEmulationWindow(TFormEmulationTrailingAndStopLoss* window) { m_emulation = window; }

    // Its parts of an exchange activation's record, and the pump block's status.
    void applyActivationRecord(const ActivationRecord& record);
    void applyPumpStatus(const UiBridge::PumpStatus& status);
    // Shown as from the price panel: OpenedFromPricePanel and PricePanelValPair set, then shown.
    void openForPair(const QString& pair);

    // Events and commands.
    void FormShow();
    // False when the close is refused (percent deposits above 100 %); the window then stays open.
    bool FormClose();
    void DBGridEhSettingsValPairCellClick(int row);
    void comboxValParaChange();
    void edtValparClick();
    void PageControlStrategyChange();
    void FormSeveralPairRefreshGrid();
    // The grid and the chosen pair's controls read again from the database (after a command changed them).
    void reloadFromDatabase();
    void SeveralPairColorLegend();
    void CheckShortAvailableSeveralPair();
    void lblAllCountValPairClick();
    void chkboxMassEditValPairClick();
    // The six filters; each of the 40 radio buttons calls its exchange's filter with its code.
    void filterValPair(pairfilters::Filter filter, const QString& code);
    void edtFindValPairChange();

    // The deposit and price texts of the pair (this window applies mode 0; the other windows apply their own
    // modes from severalpair::ViewDepoValPair), and the first-sell hints while "Начинать с продажи" is ticked.
    void ViewDepoValPair(const QString& pair, const QString& exchange, int mode);
    void CurrentBuySellValPairLabel();
    // Fills the mass-edit picker for the loaded pair and enables mass editing, or disables it with no pair loaded.
    void MassEditValPairPrepare();
    // The pair's last buy beside the price limit (mode 0: this window; other modes do nothing here).
    void LastPriceOrderBuyFillingForm(const QString& pair, const QString& exchange, int mode);

    // Option handlers (SeveralPairHandlers.cpp): those of boxes run on every change of the box, by code too.
    void chkboxTrailingStopClick();
    void chkboxFirstSellClick();
    void chkboxShortEnableClick();
    void chkboxShortKoefficientAutoClick();
    void chkboxNotBuyAfterSellClick();
    void chkboxTradingCycleValutnayaParaClick();
    // The total fall of the short ladder into lblEnableProcentAllDownShort.
    void shortProcentDownKursAllLabel();
    void ShortMinProcentDownKursHint(const QString& minimum);
    void edtDepoClick();
    void edtDepoProcentClick();
    void edtDepoChange();
    void edtDepoProcentChange();
    // The quick-fill labels 10, 25, 50, 75 and 100.
    void lblEdtDepoManualProcentClick(int percent);
    void btnAddDepoShortClick();
    void btnShortDisableClick();
    // Saving the strategy and the buttons of the picker and the calculator (SeveralPairSave.cpp).
    void btnADDClick();
    void btnMassEditValPairClick();
    void btnEmulationTrailingAndStopLossClick();
    // The controls as the strategy record's conversion reads them; KeepAutoUnfreeze stays off.
    pairrecord::ControlsSnapshot controlsSnapshot() const;
    // Deleting (SeveralPairDelete.cpp).
    void btnDelClick();
    void btnDelPumpSettingsClick();
    // The texts the add-deposit dialog of a short gets, as the last mode 0 view left them.
    const AddDepoShortView& addDepoShortView() const { return *m_addDepoShort; }

    // The active strategy page's kind.
    std::optional<StrategyKind> activeStrategy() const;

    // The grid.
    QTableView* DBGridEhSettingsValPair;
    SeveralPairGridModel* model;
    QMenu* popMenuEditValuta;
    QAction* edtValpar;

    // The pair group.
    QGroupBox* GBValPair;
    QComboBox* comboxValPara;
    QLineEdit* edtFindValPair;
    QLabel* lblAllCountValPair;
    QTabWidget* PageTypeBirza;
    QCheckBox* chkboxTradingCycleValutnayaPara;

    // Pages.
    QTabWidget* PageBuy;
    QTabWidget* PageControl1;
    QTabWidget* PG;
    QTabWidget* PageControlStrategy;
    QWidget *StrategyAgressive, *StrategyUmerennaya, *StrategyMaxProfit, *StrategyPamp;

    // Buttons, mass edit, freeze, legend.
    QPushButton *btnADD, *btnDel, *btnSaveLoad, *btnMassEditValPair, *btnShortOrdersReport,
        *btnEmulationTrailingAndStopLoss, *btnPumpSettings, *btnPythonDownload, *btnDelPumpSettings;
    QCheckBox *chkboxMassEditValPair, *chkboxNotBuy;
    QLabel* lblNotBuy;
    QLabel *ImgValPairTorg, *ImgValPairFreez, *ImgValPairShort, *ImgValPairDisable;
    QLabel *lblInfoStrategyAggresive, *lblInfoStrategyUmerennaya, *lblInfoStrategyMaxProfit, *lblInfoStrategyPump;
    QLabel *lblPriceBuy, *STLastPriceOrderBuyFilling;
    QLabel* lblStrategyAgressive;

    // Deposit, buy and sell.
    QLineEdit *edtDepoProcent, *edtDepo;
    QGroupBox* GBDepoView;
    QLabel *lblBuyFAQ, *STVal, *lblLongProcentValue;
    QLabel* lblEdtDepoManualProcent[5]; // 10, 25, 50, 75, 100
    QLineEdit* edtRaznicaCeni;
    QLabel* lblRaznicaCeni;
    QCheckBox* chkboxRaznicaCeni;
    QLineEdit* edtProcentBuy;
    QLabel* lblProcentBuy;
    QCheckBox* chkboxProcentBuy;
    QSpinBox *SPPriceValueStrategyAgressive, *SPPriceValueStrategyUmerennaya, *SPMaxProfitTime;
    QCheckBox* chkboxStategyAgressiveStakan;
    QLineEdit *edtMaxProfitBuy, *edtMaxProfitSell;
    QLabel *lblHoldOrder, *lblHoldSell;
    QSpinBox *SpinHold, *SpinHoldSell;
    QCheckBox *chkboxNotHoldOrderBuy, *chkboxNotHoldOrderBuyMinProcent, *chkboxNotHoldOrderSell;
    QLineEdit* edtNotHoldOrderBuyProcent;
    QCheckBox* chkboxOrderSellBefore;
    QCheckBox *chkboxFirstSell, *chekboxFirstSellRinok;
    QLabel *lblFirstSellQuantity, *lblFirstSellPrice;
    QLineEdit *edtFirstSellQuantity, *edtFirstSellPrice;
    QCheckBox* CheckBox1; // the disabled twin of chekboxFirstSellRinok
    QLabel *STFirstSellValPair1, *STFirstSellValPair2;
    QCheckBox* chkboxNotBuyAfterSell;
    QRadioButton *RBBuySellLimits, *RBBuySellMarket;

    // Freezing, stop loss, trailing stop, price limit.
    QCheckBox *chkboxAutoBuyFreez, *chkboxAutoBuyFreezTime;
    QSpinBox *SPAutoBuyFreezPeriodTime, *SPAutoBuyFreezPeriodDown, *SPAutoBuyFreezPeriodUp;
    QLineEdit *edtAutoBuyFreezProcentDown, *edtAutoBuyFreezProcentUp;
    QLabel *lblAutoBuyFreezProcentDown, *lblAutoBuyFreezPeriodDown, *lblAutoBuyFreezDisable, *lblAutoBuyFreezProcentUp,
        *lblAutoBuyFreezPeriodUp;
    QCheckBox* chkboxStopLoss;
    QLineEdit *edtProcentStopLoss, *edtFiksStopLoss;
    QLabel *lblProcentStopLoss, *lblILIStop, *lblFiksStopLoss, *STVal2StopLoss;
    QLabel *lblFreezOFFProcent, *lblFreezOFFTime;
    QLabel* STPodderzkaBirzi;
    QCheckBox* chkboxFreezOFF;
    QLineEdit* edtFreezOFFProcent;
    QSpinBox* SPFreezOFFTime;
    QCheckBox* chkboxTrailingStop;
    QLineEdit *edtPorogTrailingStop, *edtProcentFirstTrailingStop;
    QLabel *lblPorogTrailingStop, *lblProcentFirstTrailingStop, *stProcentFirstTrailingStop,
        *lblProcentFirstTrailingStopInfo;
    QFrame* PanelTrailingStop;
    QLabel* lblTrailingStopInfo;
    QCheckBox *chkboxPriceBuyHigh, *chkboxAllowHighProfit;
    QLineEdit* edtPriceBuyHigh;

    // Notifications: index 0 is UP, 1 is DOWN.
    struct SmsControls
    {
        QGroupBox* group;
        QCheckBox* enable;
        QLineEdit* procent;
        QCheckBox* procentAuto;
        QSpinBox* time;
        QCheckBox* oneSms;
        QRadioButton* monitoringBuy;
        QRadioButton* monitoringSell;
        QLabel *lblProcent, *stProcent, *lblTime, *stTime, *lblMonitoring;
    };
    SmsControls sms[2];
    QLabel* lblSMSNotificationError;
    QGroupBox *GBVK, *GBTelegram;
    QLabel *lblVKNotificationError, *lblTelegramNotificationError;
    // chkboxVKNotification, chkboxVKOrderBuy, ... chkboxVKPriceLimit, in the order of the loader's table; likewise
    // the Telegram boxes.
    QCheckBox* vk[9];
    QCheckBox* telegram[9];

    // Short.
    QFrame* PanelShort;
    QLabel* lblShortError;
    QLineEdit *edtShortKoefficient, *edtShortProfit, *edtShortDepo, *edtShortProcentDownKurs;
    QLabel *lblShortKoefficient, *lblShortProfit, *lblShortProcentDownKurs, *lblEnableProcentAllDownShort;
    QCheckBox *chkboxShortKoefficientAuto, *chkboxShortProfitAuto, *chkboxShortProcentDownKursAuto;
    QSpinBox* SPShortOrdersCount;
    QCheckBox *chkboxShortOrdersSetkaEnable, *chkboxEnableTralingActivShort, *chkboxShortEnable;
    QGroupBox* GBShortEnable;
    QPushButton *btnAddDepoShort, *btnShortDisable;
    QGroupBox* GBShortDepo;
    QLabel *lblShortFAQ, *lblShortOrdersCount, *STValShort;

    // Price protection.
    QCheckBox* chkboxZashitaCeni;
    QLineEdit* edtZashitaCeni;
    QLabel *lblZashitaCeni, *lblEditCountZashitaCeni;
    QSpinBox* SPEditCountZashitaCeni;

    // Pump page.
    QFrame* PanelPump;
    QLabel *lblPumpInfo, *lblPumpInfo0;
    QCheckBox* chkboxStategyPumpDisabled;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Connects the option handlers (SeveralPairHandlers.cpp).
    void connectOptionHandlers();
    // SelectedValPair from the combo and lblPriceBuy hidden without a pair or a buy percent.
    void selectedPairStep();
    QWidget* buildPairGroup();
    void buildFilterTabs();
    // The row of the grid's current index, -1 when none.
    int currentRow() const;
    void selectRow(int row);
    // The long options by the active exchange (the rule of the percent strategies).
    void longOptionsRule();
    void maxProfitOptions();
    void loadRow(const PairStrategyRecord& row);
    void showPage(std::optional<StrategyKind> kind);
    void openHelp(int topic);
    void saveStrategy();
    // The checks in front of a save, with their boxes, filling `snapshot` from the controls; false when one refused
    // or the user stopped (grid reloaded).
    bool validateBeforeSave(pairrecord::ControlsSnapshot& snapshot, settingskit::HourglassCursor& hourglass);
    // The refreshes after a write; false when the user ended them at the stop-loss refresh.
    bool refreshAfterSave(bool loaded, const QString& pair, const QString& exchange);

    std::function<void(int)> m_help;
    TFormManualDisableActiveShort* m_manualDisableActiveShort = nullptr;
    std::unique_ptr<AddDepoShortView> m_addDepoShort;
    bool m_deleteRunning = false;
    bool m_saveRunning = false;
    TFormMyTemplate* m_picker = nullptr;
    TFormEmulationTrailingAndStopLoss* m_emulation = nullptr;
    QTableView* m_frozenColumn = nullptr; // the grid's first column, kept in place while the others scroll
    QString m_gridExchange;
    bool m_refreshRunning = false;
    bool m_loading = false;
    bool m_centred = false;
};
