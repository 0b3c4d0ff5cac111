#pragma once
// TFormBinanceKomissiyaBNB ("Настройка комиссии BNB"): the taker and maker fee percents that Binance charges in BNB,
// the clearing of the BNB fees booked per order, and their recalculation from the exchange while the bot is stopped.
// Opened by the settings window, to which its closing reports whether a save happened during the run.
// Created at start and reused. GUI thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TFormBuyOrder;

class TFormBinanceKomissiyaBNB final : public QWidget
{
public:
    // `history` lists the pairs of the trade history for the recalculation.
    explicit TFormBinanceKomissiyaBNB(TFormBuyOrder& history, QWidget* parent = nullptr);

    // What the closing tells the settings window: true once a save happened during the run (its option is then
    // ticked and no longer asks to open this window), false otherwise (the option is unticked).
    void setSettingsReport(std::function<void(bool saved)> report) { m_report = std::move(report); }

    void FormShow();
    void btnSaveClick();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void lblLevelKomissiyaClick();

    // Set by a save, never cleared during the run.
    bool SaveKomissiya = false;

    QLineEdit* edtTaker;
    QLineEdit* edtMaker;
    QPushButton* btnSave;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* lblLevelKomissiya;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormBuyOrder& m_history;
    std::function<void(bool)> m_report;
    bool m_running = false;
};

// The exchange's public page of fee levels, in Russian.
inline constexpr char16_t BinanceFeeLevelPage[] = u"https://www.binance.com/ru/fee/schedule";
