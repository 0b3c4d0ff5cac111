#pragma once
// TFormPumpSettingsNotification: which pump events go to VK and to Telegram. Loads the exchange's switches when it
// shows and stores all six when it closes; a channel that is not set up shows its notice instead of its boxes,
// which are stored as they stand. Shown modally by the pump settings window. GUI thread only.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTabWidget;

class TFormPumpSettingsNotification final : public QDialog
{
public:
    explicit TFormPumpSettingsNotification(QWidget* parent = nullptr);
    ~TFormPumpSettingsNotification() override;

    void FormShow();
    void FormClose();

    QTabWidget* PageControl;
    QGroupBox* GBVK;
    QCheckBox* chkboxVKOrderBuy;
    QCheckBox* chkboxVKStopLoss;
    QCheckBox* chkboxVKTrailingStop;
    QLabel* lblVKNotificationError;
    QGroupBox* GBTelegram;
    QCheckBox* chkboxTelegramOrderBuy;
    QCheckBox* chkboxTelegramStopLoss;
    QCheckBox* chkboxTelegramTrailingStop;
    QLabel* lblTelegramNotificationError;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};
