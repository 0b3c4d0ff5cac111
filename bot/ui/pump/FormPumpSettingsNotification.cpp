/*
 * Builds a dialog with one tab per channel, VK and Telegram, and moves six switches between its
 * boxes and the settings of the active exchange. Loading hangs on the show event and storing on
 * done(), so neither needs a button. Whether a channel shows its boxes or its notice is decided
 * afresh at each load from the channel's configuration values. The boxes are the only state
 * between the two steps, so FormShow must have filled them before FormClose writes them.
 */
#include "ui/pump/FormPumpSettingsNotification.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

#include "database/accessors/NotificationSwitchAccessors.h"
#include "pump/PumpSettings.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/pumpstate/PumpBands.h"
#include "ui/settings/HourglassCursor.h"

namespace {

// One channel's tab: its group of three boxes and the notice shown instead of it.
QWidget* channelTab(QGroupBox* group, std::array<QCheckBox*, 3> boxes, QLabel* notice)
{
    // The layouts give the parentless widgets their owners: the boxes become children of the
    // group, the group and the notice children of the tab, so deleting the tab deletes them too.
    // Group and notice share the tab, so hiding one and showing the other is enough to switch.
    auto* tab = new QWidget;
    auto* groupLayout = new QVBoxLayout(group);
    for (QCheckBox* box : boxes)
        groupLayout->addWidget(box);
    notice->setAlignment(Qt::AlignCenter);
    // Starts hidden so that group and notice are not both visible before the first load picks one.
    notice->hide();
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(group);
    layout->addWidget(notice);
    layout->addStretch(1);
    return tab;
}

QCheckBox* box(const char* name, const QString& caption)
{
    // Created without a parent; the layout in channelTab gives it one.
    auto* check = new QCheckBox(caption);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

} // namespace

TFormPumpSettingsNotification::TFormPumpSettingsNotification(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormPumpSettingsNotification"));
    setWindowTitle(QStringLiteral("Оповещения"));
    resize(320, 200);

    const QString bought = QStringLiteral("Куплен ордер по рынку");
    const QString stopLoss = QStringLiteral("Сработал StopLoss");
    const QString trailingStop = QStringLiteral("Сработал TrailingStop");

    GBVK = new QGroupBox(QStringLiteral(" Оповещение ВК "));
    GBVK->setObjectName(QStringLiteral("GBVK"));
    chkboxVKOrderBuy = box("chkboxVKOrderBuy", bought);
    chkboxVKStopLoss = box("chkboxVKStopLoss", stopLoss);
    chkboxVKTrailingStop = box("chkboxVKTrailingStop", trailingStop);
    lblVKNotificationError = new QLabel(QStringLiteral("не настроено оповещение\nНастройка\\Оповещение\\ВКонтакте"));
    lblVKNotificationError->setObjectName(QStringLiteral("lblVKNotificationError"));

    GBTelegram = new QGroupBox(QStringLiteral(" Оповещение Телеграм "));
    GBTelegram->setObjectName(QStringLiteral("GBTelegram"));
    chkboxTelegramOrderBuy = box("chkboxTelegramOrderBuy", bought);
    chkboxTelegramStopLoss = box("chkboxTelegramStopLoss", stopLoss);
    chkboxTelegramTrailingStop = box("chkboxTelegramTrailingStop", trailingStop);
    lblTelegramNotificationError =
        new QLabel(QStringLiteral("не настроено оповещение\nНастройка\\Оповещение\\Телеграм"));
    lblTelegramNotificationError->setObjectName(QStringLiteral("lblTelegramNotificationError"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(
        channelTab(GBVK, {chkboxVKOrderBuy, chkboxVKStopLoss, chkboxVKTrailingStop}, lblVKNotificationError),
        QStringLiteral("ВКонтакте"));
    PageControl->addTab(channelTab(GBTelegram,
                                   {chkboxTelegramOrderBuy, chkboxTelegramStopLoss, chkboxTelegramTrailingStop},
                                   lblTelegramNotificationError),
                        QStringLiteral("Телеграм"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
}

TFormPumpSettingsNotification::~TFormPumpSettingsNotification() = default;

void TFormPumpSettingsNotification::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system, such as a restore from minimised, are spontaneous.
    // Loading again then would overwrite ticks that are not stored yet.
    if (!event->spontaneous())
        FormShow();
}

void TFormPumpSettingsNotification::done(int result)
{
    // QDialog routes accept, reject, Esc and the window's close button here, so rejecting stores
    // the boxes just as accepting does.
    FormClose();
    QDialog::done(result);
}

void TFormPumpSettingsNotification::FormShow()
{
    settingskit::HourglassCursor hourglass;
    const bool vk = !GetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"").isEmpty();
    GBVK->setVisible(vk);
    lblVKNotificationError->setVisible(!vk);
    // Telegram counts as set up with both values present; a chat_id without a username still shows
    // the notice.
    const bool telegram = !GetConfValue(conf::section::telegram_notification, conf::key::chat_id, u"").isEmpty() &&
                          !GetConfValue(conf::section::telegram_notification, conf::key::username, u"").isEmpty();
    GBTelegram->setVisible(telegram);
    lblTelegramNotificationError->setVisible(!telegram);

    const QString exchange = ActiveBirzaName.get();
    // The buy switches are read through a pump band's pair: they have no other.
    const QString band = pump::bands().front().threadName.toString();
    // The boxes of a hidden group are loaded too, so closing writes back the values read here
    // instead of resetting the switches of a channel that is not set up.
    chkboxVKOrderBuy->setChecked(GetVKBuyPump(band, exchange));
    chkboxVKStopLoss->setChecked(GetVKStopLossPump(exchange));
    chkboxVKTrailingStop->setChecked(GetVKTrailingStopPump(exchange));
    chkboxTelegramOrderBuy->setChecked(GetTelegramBuyPump(band, exchange));
    chkboxTelegramStopLoss->setChecked(GetTelegramStopLossPump(exchange));
    chkboxTelegramTrailingStop->setChecked(GetTelegramTrailingStopPump(exchange));
}

void TFormPumpSettingsNotification::FormClose()
{
    settingskit::HourglassCursor hourglass;
    // The order is buy, stop loss, trailing stop for VK, then the same for Telegram. The values
    // are plain bools, so a swapped pair would compile and store the wrong switch.
    pump::NotificationPumpSafe({chkboxVKOrderBuy->isChecked(), chkboxVKStopLoss->isChecked(),
                                chkboxVKTrailingStop->isChecked(), chkboxTelegramOrderBuy->isChecked(),
                                chkboxTelegramStopLoss->isChecked(), chkboxTelegramTrailingStop->isChecked()},
                               ActiveBirzaName.get());
}
