#pragma once
// The window "Редактирование StopLoss_TrailingStop": a new StopLoss, or a new TrailingStop that moves the StopLoss
// with it, by a signed percent of the list or to an own value. Created once with the windows, filled from the
// grid's row and shown modally. GUI thread only.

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
class QTabWidget;
class QWidget;

class TFormManualEditStopLoss final : public QDialog
{
public:
    explicit TFormManualEditStopLoss(QWidget* parent = nullptr);

    // The grid's refresh, run after an edit while the bot is stopped.
    void setRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    // The fields of the clicked row; the currency captions show the quote currency.
    void fill(const gridcommands::EditStopLossFields& fields);

    QString NewPriceSellStopLoss, OldPriceSellStopLoss, NewPriceTrailingStop, OldPriceTrailingStop;
    QString OrderIDSell, DateTimeSell, Para, CountSell, PriceSell, AmountSell, NumberBD;
    QString StopLossForm, TrailingStopForm;

    QGroupBox* GroupBox1 = nullptr;
    QLabel *lblOrder = nullptr, *lblDateTime = nullptr, *lblValPair = nullptr, *lblCount = nullptr, *lblPrice = nullptr,
           *lblSumma = nullptr, *lblStopLoss = nullptr, *lblTrailingStop = nullptr;
    QTabWidget* PageControlType = nullptr;
    QWidget *PStopLoss = nullptr, *PTrailingStop = nullptr;
    QGroupBox *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    QCheckBox *chkboxProcentStopLoss = nullptr, *chkboxProcentTrailing = nullptr;
    QComboBox *comboxProcentStopLoss = nullptr, *comboxProcentTrailing = nullptr;
    QCheckBox *chkboxManualStopLoss = nullptr, *chkboxManualTrailing = nullptr;
    QLineEdit *edtManualStopLoss = nullptr, *edtManualTrailing = nullptr;
    QLabel *STVal2StopLoss = nullptr, *STVal2Trailing = nullptr;
    QLabel *lblType = nullptr, *lblNewPrice = nullptr;
    QPushButton* Button1 = nullptr;

    void FormShow();
    void FormClose();
    void PageControlTypeChange();
    void ManualEditStopLossNewPrice();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // One page's controls.
    struct Page
    {
        QCheckBox* percent;
        QComboBox* list;
        QCheckBox* own;
        QLineEdit* edit;
        QLabel* currency;
    };
    Page page(bool trailing) const;
    bool trailingPage() const;
    void percentClick(bool trailing);
    void ownClick(bool trailing);
    void clearPage(bool trailing);

    std::function<void()> m_refresh;
};
