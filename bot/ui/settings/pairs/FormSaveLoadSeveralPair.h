#pragma once
// TFormSaveLoadSeveralPair: the export of pair settings and database tables into a "botvalpair" file and the import
// of such a file, shown modally from the pair window's "Импорт/Экспорт". The import's two boxes are the engine's
// model FormSaveLoadSeveralPair(), which every import reads. Created once at start. GUI thread only.

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFormSaveLoadSeveralPair final : public QDialog
{
public:
    explicit TFormSaveLoadSeveralPair(QWidget* parent = nullptr);
    ~TFormSaveLoadSeveralPair() override;

    // What the window refreshes in the others: the pair window's grid, the pairs that grid shows (in its order),
    // and the main window's open-orders command "Обновить". A missing one is logged, never skipped silently.
    struct Refreshes
    {
        std::function<void()> pairGrid;
        std::function<QStringList()> pairGridPairs;
        std::function<void()> openOrders;
    };
    void setRefreshes(Refreshes refreshes) { m_refreshes = std::move(refreshes); }

    void FormShow();
    void chkboxAllClick();
    void chkboxExportAllClick();
    void chkboxImportAllClick();
    void btnADDClick();  // export
    void BitBtn1Click(); // import

    // The ticked pairs of the list, in list order.
    QStringList tickedPairs() const;

    QListWidget* chklistboxValPair;
    QCheckBox* chkboxAll;
    QGroupBox* GroupBox1;
    QCheckBox* chkboxExportAll;
    QCheckBox* chkboxExportDinamicPrice;
    QGroupBox* GroupBox2;
    QCheckBox* chkboxImportAll;
    QCheckBox* chkboxImportDinamicPrice;
    QCheckBox* chkboxImportNotDeleteValPair;
    QCheckBox* chkboxImportNoDeleteOrderHistory;
    QPushButton* btnSave;
    QPushButton* btnLoad;
    QLabel* Label1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The export of the ticked pairs or of everything into the lines of one file; false when a section stayed
    // unfinished (its writer reported why).
    bool exportLines(QStringList& lines) const;
    void importAll(const QStringList& lines);
    void refreshPairGrid();
    // The import's last step, also after a cancelled dialog: the price window and the open orders.
    void refreshPricesAndOrders();
    void setClientHeight(int height);

    Refreshes m_refreshes;
};
