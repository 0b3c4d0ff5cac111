#pragma once
// TFormAutoBuyBNB ("Настройка автопокупки BNB"): which currency pays for the automatic purchase of BNB, how much of it
// one purchase spends, the BNB rest that starts a purchase, and the notices of a purchase. Only currencies with a
// free balance and a pair with BNB are offered, and a deposit must buy at least the pair's minimum quantity.
// Opened by the settings window, to which its closing reports whether a save happened during the run.
// Created at start and reused. GUI thread only.

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormAutoBuyBNB final : public QWidget
{
public:
    explicit TFormAutoBuyBNB(QWidget* parent = nullptr);

    // What the closing tells the settings window: true once a save happened during the run, false otherwise.
    void setSettingsReport(std::function<void(bool saved)> report) { m_report = std::move(report); }

    void FormShow();
    void comboxAutoBuyBNBChange();
    void Button1Click();
    void FormClose();

    // The offered currencies with their free balances, "C;balance"; filled on show, emptied on close.
    QStringList SLBalance;
    // Set by a save, never cleared during the run.
    bool SaveAutoBNB = false;

    QComboBox* comboxAutoBuyBNB;
    QLabel* lblFreeBalance;
    QLabel* lblInfo;
    QLineEdit* edtFreeValuta;
    QLabel* STVal;
    QLineEdit* edtLimitBNB;
    QCheckBox* chkboxNotificationVK;
    QCheckBox* chkboxNotificationTelegram;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void(bool)> m_report;
};
