#pragma once
// TFormBuyOrder: the order history of the active exchange in a grid coloured by each order's outcome, its view
// filters, timer refresh, pair search, statistics and legend, and the popup menu that edits the history. Reads,
// outcomes and commands are engine work (trading/history/OrderHistory.h); the statistics are
// trading/history/HistoryStatistics.h. Created at start and only shown, not modal. GUI thread only.

#include <QWidget>

#include <functional>

#include "trading/history/OrderHistory.h"

class OrderHistoryModel;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableView;
class QTimer;
class THomeForm;
class TFormExcel;
class TFormOrderBuyChart;
struct ActivationRecord;
struct HistoryStatistic;

class TFormBuyOrder final : public QWidget
{
public:
    explicit TFormBuyOrder(QWidget* parent = nullptr);
    ~TFormBuyOrder() override;

    // The fields of the manual sale dialog that a row click prepares.
    struct ManualSaleFields
    {
        QString OrderID, DateT, ValPair, Quantity, Price, Summ, ProcentSell, IDNumber;
    };
    // The manual sale dialog, shown modally (none installed: the command says so in an error box).
    using ManualSaleDialog = std::function<void(const ManualSaleFields&)>;
    void setManualSaleDialog(ManualSaleDialog dialog) { m_manualSale = std::move(dialog); }
    // The windows the buttons and the commands reach.
    void setWindows(THomeForm* home, TFormExcel* excel, TFormOrderBuyChart* chart);
    // The caption the activation record gives the window.
    void applyActivationRecord(const ActivationRecord& record);

    void FormShow();
    void FormClose();
    void UpdateOrdersList();
    // Fills the window's pair list (and SLValPairFindList) with the history's pairs of `exchange`; `historyWindow`
    // false gives them back for the BNB fee window instead.
    QStringList FormBuyOrder_FindValPairAll(bool historyWindow, const QString& exchange);
    void SetFormBuyOrderLegend();
    void TimerUpdateOrdersTimer();
    void chkboxAutoUpdateClick();
    void SpinUpdateChange();
    void edtValPairFindChange();
    void btnValPairFindClick();
    void btnExcelClick();
    void btnChartClick();
    void btnProfitInRazrezClick();
    void DBGridOrderBuyEhCellClick(int row);
    void N14Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N11Click();
    void N12Click();
    void N1Click();
    void N13Click();
    void N2Click();
    void N3Click();
    void N4Click();

    // Window fields.
    int OrdersCount = 0;
    QString CurrentBookmark; // IDNUMBER of the row last clicked
    orderhistory::View ViewOrders = orderhistory::View::All;
    QString ValPar;
    QString ValPairFiltr;
    QStringList SLOrderIDTrailingStopActive;
    QString OrderIDSellTrailingPrice;
    QString ExceptID;
    QStringList SLProfitRazrez;
    QStringList SLValPairFindList;

    QTableView* DBGridOrderBuyEh;
    OrderHistoryModel* model;
    QGroupBox* GBStat;
    QStatusBar* STBar;
    QList<QLabel*> panels; // the four panels of STBar
    QList<QLabel*> legendSwatches;
    QList<QLabel*> legendLabels;
    QCheckBox* chkboxAutoUpdate;
    QSpinBox* SpinUpdate;
    QTimer* TimerUpdateOrders;
    QLineEdit* edtValPairFind;
    QComboBox* comboxValParaFind;
    QPushButton* btnValPairFind;
    QPushButton* btnExcel;
    QPushButton* btnChart;
    QPushButton* btnProfitInRazrez;
    QMenu* popmenuOrders;
    QAction *N14, *N6, *N7, *N8, *N11, *N12, *N1, *N13, *N2, *N3, *N4;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Loads the view into the grid; `all` sets OrdersCount. False after a failed read (the grid keeps its load).
    bool load(orderhistory::View view, bool all);
    // The reload after a command: the whole history, OrdersCount, the statistics; `toBookmark` returns to the row.
    void reloadAll(bool toBookmark);
    void goToBookmark();
    void showStatistic();
    void setGridColumns();
    void runCommand(const std::function<void()>& command);
    orderhistory::RowRef clickedRow() const;

    THomeForm* m_home = nullptr;
    TFormExcel* m_excel = nullptr;
    TFormOrderBuyChart* m_chart = nullptr;
    ManualSaleDialog m_manualSale;
    ManualSaleFields m_saleFields;
    orderhistory::RowRef m_row;
    bool m_running = false;
    QString m_wholeHistoryOf; // the exchange whose whole history the grid holds since its last load, else empty
};
