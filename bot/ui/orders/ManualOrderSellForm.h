#pragma once
// TFormManualOrderSell: puts a bought history row without a sell order up for sale by hand, at the row's profit
// percent or at an own price above the buy price. The checks, the sell and its booking are engine work
// (trading/commands/ManualOrderSell.h). Created at start, shown modally by the history window. GUI thread only.

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormManualOrderSell final : public QDialog
{
public:
    explicit TFormManualOrderSell(QWidget* parent = nullptr);

    // The pair's current buy price for the own-price hint (the pair window's depot view); none installed: the hint
    // says it is not known.
    using CurrentBuyPrice = std::function<QString(const QString& pair, const QString& exchange)>;
    static void setCurrentBuyPriceHook(CurrentBuyPrice hook);
    // What a sale refreshes afterwards: the main window's open-orders grid and its "Обновить", and the history.
    void setRefreshes(std::function<void()> reloadOpenOrdersGrid, std::function<void()> updateOpenOrders,
                      std::function<void()> updateHistory);

    // Set by the opener before each showing.
    QString OrderID, DateT, ValPair, Quantity, Price, Summ, ProcentSell, IDNumber;

    void FormShow();
    void FormClose();
    void chkboxAutoClick();
    void chkboxManualClick();
    void edtManualChange();
    void ManualOrderSellNewPrice(int mode);
    void btnSellClick();

    QGroupBox* infoGroup;
    QLabel *lblOrder, *lblDateTime, *lblValPair, *lblCount, *lblPrice, *lblSumma;
    QGroupBox* sellGroup;
    QCheckBox* chkboxAuto;
    QLabel* lblProcentProfit;
    QCheckBox* chkboxManual;
    QLineEdit* edtManual;
    QLabel* STVal2;
    QLabel* lblPriceNew;
    QPushButton* btnSell;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QString quote() const;
    void paintManualEdit();

    std::function<void()> m_reloadOpenOrdersGrid;
    std::function<void()> m_updateOpenOrders;
    std::function<void()> m_updateHistory;
};
