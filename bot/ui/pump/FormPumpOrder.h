#pragma once
// TFormPumpOrder: the read-only list of the active exchange's pump buys (ORDERBUYPUMP), newest exchange time first,
// read anew each time the window shows; Esc closes it. Created once at start and shown, not modal, by the main
// window. GUI thread only.

#include <QWidget>

class QTableView;
class PumpOrdersModel;
struct ActivationRecord;

class TFormPumpOrder final : public QWidget
{
public:
    explicit TFormPumpOrder(QWidget* parent = nullptr);
    ~TFormPumpOrder() override;

    // The caption the activation record gives the window.
    void applyActivationRecord(const ActivationRecord& record);

    void FormShow();

    QTableView* DBGridEhPumpOrder;
    PumpOrdersModel* model;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
