#pragma once
// TFormViewBalance: the current balance of the active exchange, one row per currency (picture, code, free amount,
// amount in orders) in the scroll box ScrollBoxViewBalance. The engine computes the rows, where they stand and the
// sizes (trading/openorders/BalanceView.h) and hands them over through the window bridge; the amounts come from the
// balance store. Generated rows carry Tag 1, the hidden design-time row Tag 0. GUI thread only.

#include <QHash>
#include <QList>
#include <QWidget>

#include "services/views/UiBridge.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QTimer;

class TFormViewBalance : public QWidget
{
    Q_OBJECT

public:
    explicit TFormViewBalance(QWidget* parent = nullptr);
    ~TFormViewBalance() override;

    // What the engine hands over (WindowBridge).
    void rebuildRows(const QList<UiBridge::BalanceRow>& rows);
    void layoutRows(const QString& caption, const QList<UiBridge::BalanceRow>& rows);
    void setHeights(int scrollBox, int client);
    // The amounts of the balance store into the rows, when it changed since the last look.
    void showAmounts();

    // The check box's handler: stores the choice and lays the rows out again.
    void chkboxNoVisibleNullBalanceClick();

    QCheckBox* chkboxNoVisibleNullBalance = nullptr;
    QScrollArea* ScrollBoxViewBalance = nullptr;

    // The Tag of a component: 1 for a generated row's parts, 0 for the rest.
    static int tagOf(const QObject* object);

protected:
    // The scroll box takes the focus under the mouse and scrolls 20 px per wheel step.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The four parts of one row inside the scroll box; the picture only when given a file.
    void createRow(const UiBridge::BalanceRow& row, int tag);
    QLabel* rowLabel(const QString& name) const;
    // The scroll box's content as high as the shown rows reach.
    void fitContent();
    // The amount columns widen to the widest amount shown (never narrower than designed, never narrowing again),
    // and the window with them.
    void fitAmounts();
    int clientWidth() const;
    int amountLeft(int column) const;

    QWidget* m_rows = nullptr; // the scroll box's content
    // The generated rows' labels by their case-folded names (the first made wins): a window of hundreds of
    // currencies looks each one up per row and per refresh.
    QHash<QString, QLabel*> m_rowLabels;
    QTimer* m_amountTimer = nullptr;
    QList<QLabel*> m_headings;
    int m_amountWidth = 0;
    quint64 m_shownRevision = 0;
    bool m_amountsShown = false;
};
