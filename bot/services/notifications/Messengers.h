#pragma once
// The user's messengers: a VK message, a Telegram message and an SMS, each one HTTPS GET to the service's host
// (a setting, taken only as a bare host[:port]), and the dispatcher behind SendNotification. No sender resends.
// Any thread; each call reads the settings anew and builds its own client. The settings window's fields and the
// VK test flag below are shared with the window and guarded each on its own.

#include <QtCore/qstring.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "services/Guarded.h"

// The settings window's fields that the senders read in test mode; the window keeps them filled.
struct MessengerTestFields
{
    Guarded<QString> edtVKID;
    Guarded<QString> edtTelegramUserName; // with the leading "@"
    Guarded<QString> edtSMSAPIID;
    Guarded<QString> edtMyNumberPhone;
};
extern MessengerTestFields SettingUnitMessengerFields;

// Raised by the settings window while its VK test runs. The senders do not read it: the test names its recipient
// itself, so notifications of the trading threads keep going to the saved VK_ID meanwhile.
extern std::atomic<bool> VKTestMode;

namespace messengers {

// A VK request that failed on the network or with an error status; the VK senders pass it to their caller.
class SendError : public std::runtime_error
{
public:
    explicit SendError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The random id of a VK message for the exchange time (TimeBirza): larger than every id given before. Until the
// exchange requests install the exchange's nonce, a counter of the clock's milliseconds serves.
using NonceHook = std::function<QString(const QString& timeText)>;
void setNonceHook(NonceHook hook); // empty restores the counter
QString nextNonce(const QString& timeText);

// Every byte of the text's UTF-8 (or, for SMS, windows-1251) form but letters, digits and "-._~" as %XX, so a
// message can never add or replace a parameter of the query.
QByteArray encodeUtf8(const QString& text);
QByteArray encodeCp1251(const QString& text);

// The text of an SMS gateway status code; codes that the table lacks give the unknown-error text.
QString smsStatusText(int code);

// Installs the dispatcher below as the hook of SendNotification (main does it once at start).
void installSendNotification();

} // namespace messengers

// Sends Text by VK when [vk_notification] VK_ID is set and by Telegram (mode 1) when [telegram_notification]
// chat_id and username are both set, VK first. Replies are dropped; a VK failure is logged and dropped.
void SendNotificationToMessengers(const QString& Text);

// To the saved [vk_notification] VK_ID: the VK reply, "ОШИБКА VK!\r\n" + reply when it holds "error", "" when no
// recipient is set. Throws
// messengers::SendError when the request itself fails.
QString SendMessageVK(const QString& Text);
// The same to `recipient` (the settings window's test, with the id typed in its field).
QString SendMessageVK(const QString& Text, const QString& recipient);
// The first name of a VK user ("" when the reply has none). Throws messengers::SendError as SendMessageVK.
QString GetVKUserFirstName(const QString& UserId);
// Mode 1: to the stored chat. Mode 0 (the settings window's test): finds the chat of the user name typed in the
// window in the bot's updates, stores chat_id and username, then sends as mode 1. The service's reply, or a text
// that starts with "ОШИБКА Telegram!"; "" when no user name is set.
QString SendMessageTelegram(const QString& Text, int Mode);
// "ОК" when the gateway accepted the SMS, else a text that starts with "ОШИБКА отправки SMS!". Test: the key and
// the number come from the settings window's fields.
QString SendMessageSMS(const QString& Text, bool Test);
