#pragma once
// The dialog "Ручное редактирование ордера": describes the purchase behind a sell order that the bookkeeping does
// not know (quantity, price, the buy order id when known), so that the trading run gives it a stop loss, a trailing
// stop or a short. The grid's menu fills the opener's fields and shows it modally; the search grid of buy orders
// shows only while the window is wide. GUI thread only.

#include <QDialog>
#include <functional>

#include "trading/commands/GridCommands.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TFormManualStopLossAdd final : public QDialog
{
public:
    static constexpr int NarrowWidth = 250;
    static constexpr int WideWidth = 736;

    explicit TFormManualStopLossAdd(QWidget* parent = nullptr);

    // The opener's fields and captions, from the row click of the open-orders grid.
    void setOpenerFields(const gridcommands::StopLossAddFields& fields);
    // The grid's refresh, run after a save while the bot is stopped.
    void setRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    // The hint of edtPrice with the pair's current buy price (the pair windows' routine, mode 2).
    using PriceHint = std::function<QString(const QString& pair, const QString& birza)>;
    static void setPriceHint(PriceHint hint);

    // Handlers.
    void FormShow();
    void btnSaveClick();
    void chkboxNoOrderIDClick();
    void edtQuantityChange();
    void lblFastFindClick();
    void DBGridManualStopLossAddCellClick(int row);
    void lblPriceOrderIDBuyClick();
    void lblMaxQuantityClick();

    QString Para;
    QString OrderIDSell;
    QString AmountSells;
    double MAXQuantity = 0;
    QString MAXQuantitytmp0;
    QString OrderIDBuy;
    QString Price;
    QString SummaAmount;
    QString StopLoss;
    QString TrailingStop;
    QString Profit;
    int OrderBuyCount = 0;

    QLabel* lblOrderIDBuy = nullptr;
    QLineEdit* edtOrderBuy = nullptr;
    QLabel* lblFastFind = nullptr;
    QCheckBox* chkboxNoOrderID = nullptr;
    QLabel* lblValPair = nullptr;
    QLabel* lblStopLoss = nullptr;
    QLabel* lblTrailingStop = nullptr;
    QLabel* lblProfit = nullptr;
    QGroupBox* GroupBoxBuy = nullptr;
    QLineEdit* edtQuantity = nullptr;
    QLineEdit* edtPrice = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblMaxQuantity = nullptr;
    QLabel* lblPriceOrderIDBuy = nullptr;
    QLabel* STVal1 = nullptr;
    QLabel* STVal2 = nullptr;
    QGroupBox* GroupBoxActivation = nullptr;
    QLabel* lblFirtsTrailingStop = nullptr;
    QLabel* lblFirtsStopLoss = nullptr;
    QLabel* lblShortInfo = nullptr;
    QCheckBox* chkboxShort = nullptr;
    QPushButton* btnSave = nullptr;
    QTableView* DBGridManualStopLossAdd = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize narrowSize();
    void ManualStopLossAddActivationInfo();
    void FormClose();

    QStandardItemModel* m_found = nullptr;
    std::function<void()> m_refresh;
};
