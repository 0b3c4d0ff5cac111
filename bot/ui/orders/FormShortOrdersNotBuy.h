#pragma once
// TFormShortOrdersNotBuy: the ladder orders of the active exchange's shorts in a grid, red when bought or sold and
// green otherwise, with a pair filter and search, "скрыть исполненные", and the popup menu of hand repairs. Reads and
// repairs are engine work (positions/shorts/ShortOrderRepairs.h). Created at start and only shown, not modal. GUI
// thread only.

#include <QWidget>

#include <optional>

#include "positions/shorts/ShortOrderRepairs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class ShortOrdersModel;
struct ActivationRecord;

class TFormShortOrdersNotBuy final : public QWidget
{
public:
    explicit TFormShortOrdersNotBuy(QWidget* parent = nullptr);
    ~TFormShortOrdersNotBuy() override;

    // The caption the activation record gives the window.
    void applyActivationRecord(const ActivationRecord& record);

    void FormShow();
    void FormClose();
    void ShortOrdersNotBuyFillPairs();
    void ShortOrdersNotBuyViewPair(const QString& pair, bool hideFilled, const QString& exchange);
    void comboxValParaFindChange();
    void btnValPairFindClick();
    void chkboxNoFillingOrdersClick();
    void edtValPairFindChange();
    void DBGridShortOrderNotBuyEhCellClick(int row);
    void N1Click();
    void buy1Click();
    void N3Click();
    void N4Click();
    void long1Click();

    // Window fields.
    int OrdersCount = 0;
    QString IDShort, OrderID, ValPar, TypeOrder, Vistavlen;
    QString CurrentBookmark; // IDSHORT + "|" + ORDERID of the row last clicked
    QStringList SLValPairFindList;

    QTableView* DBGridShortOrderNotBuyEh;
    ShortOrdersModel* model;
    QComboBox* comboxValParaFind;
    QLineEdit* edtValPairFind;
    QLabel* STFind;
    QPushButton* btnValPairFind;
    QCheckBox* chkboxNoFillingOrders;
    QLabel* lblProfitShort;
    QMenu* popmenuShort;
    QAction *N1, *buy1, *N3, *N4, *long1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The full load: every row of the exchange, OrdersCount.
    void fullLoad();
    // The full load after a repair: back to the bookmarked row, and the main window's open orders reloaded.
    void reloadAfterRepair();
    void showRows(shortorders::Rows rows);
    void applyMenu(const shortorders::Menu& menu);
    void runRepair(const std::function<void()>& repair);

    shortorders::Menu m_menu;
    shortorders::RowRef m_row;
    bool m_running = false;
};
