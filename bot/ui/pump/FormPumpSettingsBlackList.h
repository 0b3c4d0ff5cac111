#pragma once
// TFormPumpSettingsBlackList ("Игнор лист валютных пар (" + exchange + ")"): the pairs the pump strategy never
// watches on the active exchange. The list is edited here, may be filled from the remote service's shared list,
// a pair may be contributed to it, and the whole list is stored when the window closes. The pump settings window's
// "Игнор лист" button shows the stored count. GUI thread only.

#include <QDialog>
#include <QStringList>

struct ActivationRecord;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFormPumpSettingsBlackList final : public QDialog
{
public:
    explicit TFormPumpSettingsBlackList(QWidget* parent = nullptr);
    ~TFormPumpSettingsBlackList() override;

    void applyActivationRecord(const ActivationRecord& record);
    // The button whose caption shows the stored count ("Игнор лист (" + count + ")").
    void setCountButton(QPushButton* button) { m_countButton = button; }

    QComboBox* comboxValPara;
    QLineEdit* edtFindValPair;
    QPushButton* btnAddValPairManual;
    QCheckBox* chkboxAddServer;
    QPushButton* btnAddValPairServer;
    QListWidget* chklistboxViewValPairManual;
    QLabel* lblValPairViewDelManual;
    QLabel* lblValPairViewDelAllManual;
    QStringList SLAllValPair;

    // The stored list of the exchange into the view, and the count button's caption.
    void LoadPumpBlackListView(const QString& exchange);
    void FormShow();
    void FormClose();
    void btnAddValPairManualClick();
    void comboxValParaChange();
    void edtFindValPairChange();
    void btnAddValPairServerClick();
    void chklistboxViewValPairManualClick();
    void lblValPairViewDelManualClick();
    void lblValPairViewDelAllManualClick();

    QStringList viewPairs() const;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addToView(const QString& pair);
    void updateLabels();
    void removeFromCombo(const QString& pair);
    void fillCombo();
    void updateServerHint();
    void setCountCaption(int count);

    QPushButton* m_countButton = nullptr;
};
