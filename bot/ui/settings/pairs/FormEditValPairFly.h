#pragma once
// TFormEditValPairFly: edits the changeable settings of one pair while the bot trades, opened modally from the
// current-price window. Each showing refills every control from the pair's row (settings/pairs/EditValPairFly.h decides
// the states); the box "Заморозка валютной пары после продажи" stores at once, everything else waits for
// "Редактировать". Created once at start and only shown and hidden. The controls are built in
// FormEditValPairFly.cpp, the filling and the handlers are EditValPairFlyHandlers.cpp. GUI thread only.

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
struct ActivationRecord;
namespace flyeditor {
struct FlyControls;
}
namespace pairrecord {
struct ControlsSnapshot;
}

class TFormEditValPairFly final : public QDialog
{
public:
    explicit TFormEditValPairFly(QWidget* parent = nullptr);
    ~TFormEditValPairFly() override;

    // The help window with its topic (1 to 3: the strategies).
    void setHelpWindow(std::function<void(int topic)> show) { m_help = std::move(show); }
    // Its part of an exchange activation's record: the colours of the last buy and of the freeze label.
    void applyActivationRecord(const ActivationRecord& record);

    // Fills the window for the pair and shows it, modally unless `modal` is false. A pair whose row cannot be read
    // (gone, or a database failure) gets its box and no editor: false then.
    bool open(const QString& pair, bool modal = true);

    // The pair being edited (the trading step's pair is another global); set before showing.
    QString CurrentValPair;
    // Set once the window is filled; cleared when the freeze-after-sell box is ticked and stored.
    bool EditFreezAfterSell = false;
    // The minimal trailing-stop threshold, "." decimals, set by the save's check.
    QString MinimalTrailingStopPorogValue;

    // Showing: the caption, the notification pages, the first pages, the deposit texts, the last buy and the row.
    // False when the row could not be read; the window must not be shown then.
    bool FormShow();
    bool SetEditValPairFlyNotification(const QString& pair, const QString& exchange);
    bool EditValPairFlyFormAdd(const QString& pair, const QString& exchange);
    // Target 1 is this window; other targets do nothing here.
    void LastPriceOrderBuyFillingForm(const QString& pair, const QString& exchange, int target);
    // The deposit texts of the pair (the pair windows' mode 4).
    void ViewDepoValPair(const QString& pair, const QString& exchange);
    void FormClose();

    // Handlers; those of boxes run on every change of the box, by code too.
    void chkboxTrailingStopClick();
    void chkboxNotBuyAfterSellClick();
    void edtDepoClick();
    void edtDepoProcentClick();
    void edtDepoChange();
    void edtDepoProcentChange();
    // The quick-fill labels 10, 25, 50, 75 and 100.
    void lblEdtDepoManualProcentClick(int percent);
    // "Редактировать": the checks, one update of the pair's row, its name colour on the price board, then closed. A
    // refusal or a failed update keeps the window open with what was typed.
    void btnEditClick();
    // The controls as the pair save reads them.
    pairrecord::ControlsSnapshot controlsSnapshot() const;

    QTabWidget* PageBuy;
    QTabWidget* PageControl1;
    QTabWidget* PG;
    QTabWidget* PageControlStrategy;
    QTabWidget* PageControlMore; // " Дополнительная настройка "
    QWidget *StrategyAgressive, *StrategyUmerennaya, *StrategyMaxProfit, *StrategyPamp;
    QLabel* STLastPriceOrderBuyFilling;

    // Deposit.
    QGroupBox* GBDepoView;
    QLineEdit *edtDepoProcent, *edtDepo;
    QLabel *STVal, *lblBuyFAQ, *lblLongProcentValue;
    QLabel* lblEdtDepoManualProcent[5]; // 10, 25, 50, 75, 100

    // Strategy.
    QSpinBox *SPPriceValueStrategyAgressive, *SPPriceValueStrategyUmerennaya, *SPMaxProfitTime;
    QCheckBox* chkboxStategyAgressiveStakan;
    QLabel *lblInfoStrategyAggresive, *lblInfoStrategyUmerennaya, *lblInfoStrategyMaxProfit;
    QLineEdit *edtMaxProfitBuy, *edtMaxProfitSell;

    // Buy.
    QLabel* lblProcentBuy;
    QLineEdit* edtProcentBuy;
    QCheckBox* chkboxProcentBuy;
    QLabel* lblHoldOrder;
    QSpinBox* SpinHold;
    QCheckBox *chkboxNotHoldOrderBuy, *chkboxNotHoldOrderBuyMinProcent;
    QLineEdit* edtNotHoldOrderBuyProcent;
    QCheckBox* chkboxPriceBuyHigh;
    QLineEdit* edtPriceBuyHigh;
    QLabel* STVal2;
    QCheckBox *chkboxAutoBuyFreez, *chkboxAutoBuyFreezTime;
    QLineEdit *edtAutoBuyFreezProcentDown, *edtAutoBuyFreezProcentUp;
    QSpinBox *SPAutoBuyFreezPeriodDown, *SPAutoBuyFreezPeriodUp, *SPAutoBuyFreezPeriodTime;
    QLabel *lblAutoBuyFreezProcentDown, *lblAutoBuyFreezPeriodDown, *lblAutoBuyFreezProcentUp, *lblAutoBuyFreezPeriodUp;

    // Sell.
    QLabel* lblRaznicaCeni;
    QLineEdit* edtRaznicaCeni;
    QCheckBox *chkboxRaznicaCeni, *chkboxNotHoldOrderSell, *chkboxAllowHighProfit, *chkboxNotBuyAfterSell;
    QCheckBox* chkboxTrailingStop;
    QLineEdit *edtPorogTrailingStop, *edtProcentFirstTrailingStop;
    QLabel *lblPorogTrailingStop, *lblProcentFirstTrailingStop, *stProcentFirstTrailingStop,
        *lblProcentFirstTrailingStopInfo;

    // More.
    QCheckBox* chkboxZashitaCeni;
    QLineEdit* edtZashitaCeni;
    QLabel *lblZashitaCeni, *lblEditCountZashitaCeni;
    QSpinBox* SPEditCountZashitaCeni;

    // Short.
    QCheckBox* chkboxEnableTralingActivShort;

    // Notifications: the master box first, then its eight event boxes.
    QLabel* lblSMSNotificationError;
    QGroupBox *GBSMSNotificationUp, *GBSMSNotificationDown;
    QGroupBox *GBVK, *GBTelegram;
    QLabel *lblVKNotificationError, *lblTelegramNotificationError;
    QCheckBox* vk[9];
    QCheckBox* telegram[9];

    // Below the pages.
    QCheckBox* chkboxNotBuy;
    QLabel* lblNotBuy;
    QPushButton* btnEdit;
    QLabel* Label1;

protected:
    void done(int result) override;

private:
    void buildControls();
    void connectHandlers();
    void applyControls(const flyeditor::FlyControls& c);
    void openHelp(int topic);

    std::function<void(int)> m_help;
    // Set while the filling sets the controls: the stored values already equal them.
    bool m_filling = false;
};
