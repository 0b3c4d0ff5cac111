#pragma once
// TFormExcel: the choices of the history export (exchange, ticked pairs, period, filters) and its two buttons; the
// export itself and the workbook are engine work (trading/history/HistoryExport.h). Created at start and only shown and
// hidden; the filters keep their state between showings. GUI thread only.

#include <QWidget>

#include "ui/history/ReportWidgets.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TFormOrderBuyChart;

class TFormExcel final : public QWidget
{
public:
    explicit TFormExcel(QWidget* parent = nullptr);

    // The chart window that "В виде графика" shows.
    void setChartWindow(TFormOrderBuyChart* chart) { m_chart = chart; }

    void FormShow();
    void FormClose();
    void comboxBirzaChange();
    void chkboxPairAllClick();
    void chkboxTimeAllClick();
    void chkboxLocatTimeClick();
    void btnExcelClick();
    void btnShowChartClick();
    // Fills the pair list with the pairs that have history rows on `exchange`, all unticked.
    void FormExcel_LoadValPairList(const QString& exchange);

    QListWidget* chklistboxAllPair;
    QCheckBox* chkboxPairAll;
    reportwidgets::PeriodGroup period; // GBTime with its labels, edits and check boxes
    QCheckBox* chkboxVisibleKomissiyaBirzi;
    QCheckBox* chkboxManualTradeOrders;
    QCheckBox* chkboxOnlySellYes;
    QGroupBox* RGTypePosition;
    QList<QRadioButton*> typePositionItems; // "long", "short", "stoploss", "minimal", "pump", "все"
    QComboBox* comboxBirza;
    QPushButton* btnExcel;
    QPushButton* btnShowChart;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown

private:
    // The file the user picks for the export (".xlsx" added when missing); empty when cancelled.
    QString chooseExportFile();
    TFormOrderBuyChart* m_chart = nullptr;
};

// The one opener of the export window for the buttons of other windows: a box when no spreadsheet writer is
// available, otherwise the window shown, not modal.
void openFormExcel(TFormExcel& window);
