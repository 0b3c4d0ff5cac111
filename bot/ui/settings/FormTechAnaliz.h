#pragma once
// TFormTechAnaliz: the technical-analysis ratings (5m, 1h, 4h, 1d) of the active exchange's pairs for a boundary the
// user chooses, from the analysis service through table TA; a double click opens the pair's trading page. Created
// once at start. GUI thread only.

#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QStatusBar;
class QTableView;
struct ActivationRecord;

class TFormTechAnaliz final : public QWidget
{
public:
    explicit TFormTechAnaliz(QWidget* parent = nullptr);
    ~TFormTechAnaliz() override;

    // Whether the pair settings window shows (a request then shows its wait window). Logged when not set.
    void setPairWindowShowing(std::function<bool()> showing) { m_pairWindowShowing = std::move(showing); }
    void applyActivationRecord(const ActivationRecord& record);

    void FormShow();
    void btnUpdateClick();
    void TechAnalizRequest(const QString& boundary, const QString& exchange);
    void DBGridTACellClick(int row);
    void DBGridTADblClick();
    void chkboxAutoUpdateClick();

    int ValPairTACount = 0;
    QString ValPairTradeBirza;

    QLineEdit* edtTA;
    QPushButton* btnUpdate;
    QFrame* PanelGrid;
    QTableView* DBGridTA;
    QStandardItemModel* model;
    QLabel* STNoValPair;
    QStatusBar* StatusBarResponse;
    QLabel* StatusText;
    QCheckBox* chkboxAutoUpdate;
    QLabel* lblNoAutoUpdateInfo;
    QFrame* PanelAutoUpdate;
    QLineEdit* edtFindValPair;
    QLabel* lblNotification;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadGrid(const QString& exchange);
    bool pairWindowShowing();

    std::function<bool()> m_pairWindowShowing;
};
