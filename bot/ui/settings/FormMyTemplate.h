#pragma once
// TFormMyTemplate: the picker of mass editing: the other configured pairs of the active exchange with check boxes,
// which the pair settings window's save of an edited pair writes too. Filled by the pair window's
// MassEditValPairPrepare, shown modally by its "Выбор пар", read by its save. Created once at start.
// GUI thread only.

#include <QDialog>
#include <QtCore/qstringlist.h>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;

class TFormMyTemplate final : public QDialog
{
public:
    explicit TFormMyTemplate(QWidget* parent = nullptr);

    // The pair window's mass-edit box, whose caption the close sets to the number of ticked pairs.
    void setMassEditBox(QCheckBox* box) { m_massEditBox = box; }

    // The list refilled with `pairs`, unticked, and the select-all box unticked with the count in its caption.
    void fill(const QStringList& pairs);
    // The ticked entries in list order.
    QStringList tickedPairs() const;

    void chkboxMassAllClick();
    void FormClose();
    void FormShow();
    void lblSafeFreezClick();

    QLabel* lblInfoValPair;
    QGroupBox* GBValPair;
    QListWidget* chlistboxViewMassedtValPair;
    QCheckBox* chkboxMassAll;
    QCheckBox* chkboxSaveFreez;
    QLabel* lblSafeFreez;
    QCheckBox* chkboxOnlyFreezValPair;
    QLabel* lblInfo;
    QLabel* Label1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_massEditBox = nullptr;
};
