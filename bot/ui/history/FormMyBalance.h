#pragma once
// TFormMyBalance: per tracked coin, the balance at the run's start, now, and the change in numbers and percent, for
// the current run or for a period of runs; and TFormMyBalanceChart, the empty chart window behind the disabled
// "График" button. The reads and figures are engine work (database/accessors/BalanceHistoryReads.h).
// Created at start and only shown, not modal. GUI thread only.

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TFormExcel;
class TFormMyBalanceSettings;
struct MyBalancePeriod;

class TFormMyBalanceChart final : public QDialog
{
public:
    explicit TFormMyBalanceChart(QWidget* parent = nullptr);
};

class TFormMyBalance final : public QWidget
{
public:
    explicit TFormMyBalance(QWidget* parent = nullptr);
    ~TFormMyBalance() override;

    // The windows the buttons reach.
    void setWindows(TFormMyBalanceSettings* settings, TFormExcel* excel, TFormMyBalanceChart* chart);

    // Rebuilds the per-coin rows for the exchange's tracked coins (BTC tracked when none is) and sizes the window.
    void GenerateFormMyBalance(const QString& exchange);
    // Fills the figures of every tracked coin: "NOW" for the current run, "PERIOD" for the chosen period.
    void UpdateMyBalanceLabels(const QString& mode);
    // After the history was cleared: both period lists emptied, the figures of the current run, "Отобразить" off.
    void resetAfterClear();

    void FormShow();
    void FormClose();
    void chkboxManualDateClick();
    void btnPeriodClick();
    void Button1Click();
    void btnExcelClick();
    void btnDelClick();
    void btnShowChartClick();

    QGroupBox* GBProfit;
    QScrollArea* ScrollBoxViewBalance;
    QWidget* rowsArea; // the scroll box's contents: the per-coin rows
    QComboBox* chkboxAutoTimeStart;
    QComboBox* chkboxAutoTimeStop;
    QDateTimeEdit* DateTimeStart;
    QDateTimeEdit* DateTimeStop;
    QCheckBox* chkboxManualDate;
    QPushButton* btnPeriod;
    QPushButton* Button1;
    QPushButton* btnExcel;
    QPushButton* btnDel;
    QPushButton* btnShowChart;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MyBalancePeriod period() const;
    void sizeToRows(int rows);

    TFormMyBalanceSettings* m_settings = nullptr;
    TFormExcel* m_excel = nullptr;
    TFormMyBalanceChart* m_chart = nullptr;
    QList<QWidget*> m_rows; // the widgets of the last build, removed before the next one
};

// Installs the balance-history hooks of the exchange activation and of the history's clearing on `window` (any
// thread; the work runs on the GUI thread), and removes them for nullptr.
void installMyBalanceHooks(TFormMyBalance* window);
