#pragma once
// The window "Поднятие ордера sell": raises an open sell order's price by a percent of the list or to an own price.
// Created once with the windows, filled from the grid's row and shown modally. GUI thread only.

#include <QDialog>
#include <QString>
#include <functional>

#include "trading/commands/GridCommands.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TFormManualEditSellOrder final : public QDialog
{
public:
    explicit TFormManualEditSellOrder(QWidget* parent = nullptr);

    // The grid's refresh, run after a raise while the bot is stopped.
    void setRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    // The fields of the clicked row.
    void fill(const gridcommands::EditSellFields& fields);

    double MaxPriceCurrentR = 0;
    QString ValPair2;
    QString OrderIDSell, DateTimeSell, Para, CountSell, PriceSell, AmountSell, NumberBD;
    bool OrderShort = false;

    QGroupBox* GroupBox1 = nullptr;
    QLabel *lblOrder = nullptr, *lblDateTime = nullptr, *lblValPair = nullptr, *lblCount = nullptr, *lblPrice = nullptr,
           *lblSumma = nullptr;
    QLabel* STShortOrderInfo = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* chkboxProcentUp = nullptr;
    QComboBox* comboxProcent = nullptr;
    QCheckBox* chkboxManual = nullptr;
    QLineEdit* edtManual = nullptr;
    QLabel* STVal2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* lblNewPrice = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerShort = nullptr;

    void FormShow();
    void FormClose();
    void chkboxProcentUpClick();
    void chkboxManualClick();
    void ManualEditSellOrderNewPrice();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    std::function<void()> m_refresh;
};
