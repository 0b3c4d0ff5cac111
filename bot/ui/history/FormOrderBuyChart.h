#pragma once
// TFormOrderBuyChart: the running profit of an exchange's sold orders in one quote currency as a line, over the
// whole history or a period in exchange or local time, the total in the chart's title; a click copies the total.
// The points and texts are engine work (trading/history/ProfitChart.h). Created at start, shown not modal. GUI thread
// only.

#include <QWidget>

#include "ui/history/ReportWidgets.h"

class QComboBox;
class QDateTime;
class QLabel;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

class TFormOrderBuyChart final : public QWidget
{
public:
    explicit TFormOrderBuyChart(QWidget* parent = nullptr);
    ~TFormOrderBuyChart() override;

    void FormShow();
    void FormClose();
    void comboxBirzaChange();
    void comboxValutaChange();
    void DateTimeNachaloChange();
    void DateTimeConecChange();
    void chkboxTimeAllClick();
    void chkboxLocatTimeClick();
    void OrderHistoryChartClick();
    void ChartValutaFill(const QString& exchange);
    void ChartProfitGenerate(const QString& currency, const QString& exchange, bool wholePeriod, const QDateTime& start,
                             const QDateTime& end, bool localTime);

    // The total and its currency as drawn last; empty before the first drawing and after the window closes.
    QString Profit;

    QComboBox* comboxBirza;
    QComboBox* comboxValuta;
    QLabel* lblNoOrders;
    reportwidgets::PeriodGroup period; // GBTime with its labels, edits and check boxes
    QChartView* OrderHistoryChart;
    QLabel* lblNoOrdersView;
    QChart* chart;
    QLineSeries* series;
    QValueAxis* axisX;
    QValueAxis* axisY;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The redraw rule of every change handler.
    void redraw();
};
