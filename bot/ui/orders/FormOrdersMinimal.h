#pragma once
// TFormOrdersMinimal: the active exchange's orders kept below the exchange minimum (MINIMAL), with the explanation of
// how they are sold and the popup menu that deletes one of them or all. Reads and deletes are engine work
// (trading/commands/MinimalOrders.h). Created at start and only shown, not modal. GUI thread only.

#include <QWidget>

#include "database/accessors/TextRows.h"

class QAction;
class QLabel;
class QMenu;
class QTableView;
class MinimalOrdersModel;
struct ActivationRecord;

class TFormOrdersMinimal final : public QWidget
{
public:
    explicit TFormOrdersMinimal(QWidget* parent = nullptr);
    ~TFormOrdersMinimal() override;

    // The caption the activation record gives the window.
    void applyActivationRecord(const ActivationRecord& record);

    void FormShow();
    void DBGridShortOrderNotBuyEhCellClick(int row);
    void N1Click();
    void N2Click();

    // The ORDERID of the row last clicked; kept between showings, and after its row was deleted.
    QString SelectedOrderID;

    QLabel* lblInfo;
    QTableView* DBGridShortOrderNotBuyEh;
    MinimalOrdersModel* model;
    QMenu* PopupMenuMinimal;
    QAction* N1;
    QAction* N2;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Loads the rows and sets MinimalOrdersRowCount; a failed read keeps the last load.
    void load();

    bool m_running = false;
};
