#pragma once
// One tick group's tab of the pump settings window: its controls carry the group's suffix ("001" .. "000000001")
// in their names. The page shows and reads its values; what they mean is the pump rules' business. GUI thread only.

#include <QWidget>

namespace pump {
struct GroupSettingsInput;
struct StoredGroup;
} // namespace pump

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class PumpGroupPage final : public QWidget
{
public:
    PumpGroupPage(const QString& group, const QString& suffix, QWidget* parent = nullptr);

    const QString& group() const { return m_group; }
    const QString& suffix() const { return m_suffix; }

    QComboBox* comboxDepo;
    QLabel* lblDepoView;
    QLineEdit* edtDepo;
    QPushButton* btnAddDepo;
    QLabel* STDepo;
    QListWidget* chklistboxDepoBalance;
    QLabel* lblDel;
    QLabel* lblDelAll;
    QLabel* lblDelPairNoDepo;
    QPushButton* btnViewValPairGroup;
    QLineEdit* edtRost;
    QLineEdit* edtDelta;
    QLineEdit* edtStopLoss;
    QLineEdit* edtTrailingStop;
    QLabel* lblInfoRost;
    QLabel* lblInfoDelta;
    QLabel* lblStopLoss;
    QLabel* lblTrailingStop;
    QCheckBox* chkboxAutoSetting;
    QCheckBox* chkboxMultiPump;
    QSpinBox* SPMultiDepo;

    QStringList entries() const;
    void addEntry(const QString& entry);
    int tickedCount() const;
    void removeTicked();
    // The delete labels after a change of the list: enabled with the count while it has entries.
    void updateDeleteLabels();
    // "удалить пары если не настроено депо", with the count of pairs or disabled with its plain caption.
    void setPairsWithoutDepo(int count);
    // The four percent fields and their labels, disabled while "Авто" is ticked.
    void applyAutoSetting();
    // The deposit label and the currency beside the amount for the chosen currency.
    void showFreeBalance();

    pump::GroupSettingsInput input(bool shown) const;
    void showStored(const pump::StoredGroup& stored);
    // The deposit list, the amount, the four fields emptied and the multi box cleared.
    void clearControls();
    // The delete labels disabled with their plain captions, the four fields emptied, the multi box cleared (the
    // deposit list keeps its entries).
    void resetForAutomatic();

private:
    QString m_group;
    QString m_suffix;
};
