#pragma once
// TFormManualDisableActiveShort: the three ways to end a pair's active short by hand (and the market sale, shown
// disabled). The ways are engine work (positions/shorts/ShortManualEnd.h); the dialog asks, holds the hourglass and
// closes when a way ended. Created at start, opened by the pair settings window while the bot is stopped. GUI thread
// only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormManualDisableActiveShort final : public QDialog
{
public:
    explicit TFormManualDisableActiveShort(QWidget* parent = nullptr);

    // Set by the opener before each showing.
    QString CurrentValPair;
    QString ProfitShortCurrentValPair;
    // The way chosen in this showing: 0 none, 1..4 as the buttons.
    int ManualShortDisableParam = 0;

    void FormShow();
    void FormClose();
    void btnTransformationShortToLongClick();
    void btnDisableShortNotBDClick();
    void btnOnlyDisableShortClick();

    QLabel* lblQuestion;
    QCheckBox* chkboxDoesNotMatter;
    QPushButton* btnTransformationShortToLong;
    QPushButton* btnDisableShortNotBD;
    QPushButton* btnOnlyDisableShort;
    QPushButton* btnOrderShortMarket;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void runWay(int way);

    bool m_running = false;
};
