#pragma once
// TFormPumpSettings ("Настройка стратегии памп"): the pairs the pump strategy watches, chosen automatically or by
// hand, and per tick group the deposits, rise, delta, stop loss, trailing stop and simultaneous pumps. Loads the
// active exchange's stored configuration when it shows; "Сохранить и закрыть" hands the groups to the pump rules'
// save and shows its answer; closing refreshes the pump status of the pair and main windows. Opened modally by the
// pair settings window; usable while the bot runs. GUI thread only.

#include <QDialog>
#include <QStringList>

#include <array>

class PumpGroupPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TFormPumpSettingsBlackList;
class TFormPumpSettingsNotification;

class TFormPumpSettings final : public QDialog
{
public:
    explicit TFormPumpSettings(QWidget* parent = nullptr);
    ~TFormPumpSettings() override;

    void setCompanions(TFormPumpSettingsNotification* notification, TFormPumpSettingsBlackList* blackList);

    // Pair choice.
    QTabWidget* PageControlSettingPump;
    QWidget* TabAuto;
    QWidget* TabManual;
    QLabel* lblCountValPairAutoInfo;
    QCheckBox* chkboxAutoAddValPair;
    QComboBox* comboxValPara;
    QLineEdit* edtFindValPair;
    QLabel* lblRazryadnostManualInfo;
    QPushButton* btnAddValPairManual;
    QComboBox* comboxManualRazryadnost;
    QPushButton* btnAddValPairRazryadnostManual;
    QComboBox* comboxManualDepo;
    QPushButton* btnAddValPairDepoManual;
    QListWidget* chklistboxViewValPairManual;
    QLabel* lblValPairViewDelManual;
    QLabel* lblValPairViewDelAllManual;
    // Groups.
    QTabWidget* PCSettingsDepo;
    std::array<PumpGroupPage*, 7> groupPages{};
    QLabel* lblInfo;
    QPushButton* btnSave;
    QPushButton* bntNotification;
    QPushButton* btnBlackList;

    QStringList SLAllValPair;
    QStringList SLViewGroup;

    void FormShow();
    void LoadSettingsPump(const QString& exchange);
    void FormClose();

    // The group handlers: each acts on the group of the active group tab.
    void AddDepo();
    void DelDepo();
    void DelAllDepo();
    void DepoBalanceClick();
    void DepoComboChange();
    void MultiPumpClick();
    void AutoSettingClick();
    void ViewValPairGroup();
    void DelPairNoDepo();

    void comboxValParaChange();
    void edtFindValPairChange();
    void btnAddValPairManualClick();
    void btnAddValPairRazryadnostManualClick();
    void btnAddValPairDepoManualClick();
    void lblValPairViewDelManualClick();
    void lblValPairViewDelAllManualClick();
    void chklistboxViewValPairManualClick();
    void PageControlSettingPumpChange();
    void bntNotificationClick();
    void btnBlackListClick();
    // True when the save wrote the configuration (the window then closes).
    bool btnSaveClick();

    PumpGroupPage* activePage() const;
    PumpGroupPage* pageOfGroup(const QString& group) const;
    bool groupTabShown(const PumpGroupPage* page) const;
    QStringList monitoredPairs() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool lastGroupEnabled() const;
    void addMonitoredPair(const QString& pair);
    void updateMonitoredLabels();
    void removeFromCombo(const QString& pair);
    void fillPairCombo();
    void showGroupTabs();
    void rebuildGroupTabs();
    void clearGroupControls();
    void setGroupTabVisible(const QString& group, bool visible);
    void setAllGroupTabsVisible();
    void loadGroup(PumpGroupPage* page);
    QString groupOfPair(const QString& pair) const;
    void errorBox(const QString& text);

    QStringList SLDelValPairNoDepo;
    QString m_exchange;
    TFormPumpSettingsNotification* m_notification = nullptr;
    TFormPumpSettingsBlackList* m_blackList = nullptr;
};
