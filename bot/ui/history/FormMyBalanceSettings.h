#pragma once
// TFormMyBalanceSettings ("Настройка"): the coins whose balance history is kept for the active exchange, with the
// deletion of checked coins and the addition of a coin found by search. Each change rebuilds the history window's
// rows. Created at start and shown, not modal, where its opener places it. GUI thread only.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFormMyBalance;

class TFormMyBalanceSettings final : public QWidget
{
public:
    explicit TFormMyBalanceSettings(QWidget* parent = nullptr);

    // The history window whose rows follow every change.
    void setHistoryWindow(TFormMyBalance* history) { m_history = history; }

    void FormShow();
    void FormClose();
    void btnAddClick();
    void chklistboxMyBalanceTypeClick();
    void chkboxCheckAllClick();
    void lblDeleteCheckedClick();
    void edtFindChange();

    // Every coin that can still be added, behind the searchable coin list.
    QStringList SLValPairFindList;

    QListWidget* chklistboxMyBalanceType;
    QCheckBox* chkboxCheckAll;
    QLabel* lblDeleteChecked;
    QComboBox* comboxTypeValuta;
    QLineEdit* edtFind;
    QPushButton* btnAdd;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tracks the coin as "Добавить" does: stored, listed, and out of the coins that can be added.
    void track(const QString& coin);
    int checkedCount() const;
    void showCheckedCount();
    void rebuildHistory();

    TFormMyBalance* m_history = nullptr;
};
