#pragma once
// TFormEmulationTrailingAndStopLoss: tries a pair's profit, StopLoss and TrailingStop on example prices before they
// are saved: the first sell, TrailingStop and StopLoss prices from a buy price, and the next TrailingStop and
// StopLoss from a later buy price. Opened modeless from the pair settings window, whose edits it starts from; every
// edit recalculates, nothing is stored. Created once at start. GUI thread only.

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TFormSeveralPair;

class TFormEmulationTrailingAndStopLoss final : public QWidget
{
public:
    explicit TFormEmulationTrailingAndStopLoss(TFormSeveralPair& pairWindow, QWidget* parent = nullptr);

    void FormShow();
    void FormClose();
    void comboxValParaEmulationChange();
    void UpdateEmulationTrailingAndStopLoss();
    // The results into the labels: the first trigger (`first`) or the next one. A text that does not convert leaves
    // the labels as they were.
    void EmulationTrailingStopAndStopLoss(const QString& pair, const QString& exchange, const QString& buyPrice,
                                          const QString& trailingStop, const QString& stopLoss, const QString& profit,
                                          const QString& buyPriceNext, bool first);

    QGroupBox *GBSettings, *GBCalculation;
    QComboBox* comboxValParaEmulation;
    QLineEdit *edtRaznicaCeniEmulation, *edtPriceBuy, *edtProcentStopLossEmulation, *edtFiksStopLossEmulation,
        *edtPorogTrailingStopEmulation, *edtPriceBuyNext;
    QLabel *STVal2Price, *STVal2StopLoss, *STVal2PriceNext;
    QLabel *lblFirtsPriceSell, *lblFirtsTrailingStop, *lblFirtsStopLoss, *lblNextTrailingStop, *lblNextStopLoss;

    // The fields rebuilt from the controls before every calculation; StopLoss keeps its value while both of its
    // edits are empty.
    QString ValPair, StopLoss, TrailingStop, Profit, BuyPrice, BuyPriceNext;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDepo(const QString& pair);

    TFormSeveralPair& m_pairWindow;
};
