#include "services/notifications/Messengers.h"

#include "core/Clock.h"
#include "platform/Cp1251.h"
#include "services/Globals.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"
#include "services/http/Client.h"
#include "services/http/Proxy.h"
#include "services/http/Request.h"
#include "services/log/Log.h"
#include "services/notifications/Notifications.h"
#include "services/views/UiBridge.h"

#include <QtCore/qurl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <optional>

MessengerTestFields SettingUnitMessengerFields;
std::atomic<bool> VKTestMode{false};

namespace messengers {

SendError::SendError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

constexpr QStringView VKApiVersion = u"5.92";
constexpr QStringView TelegramError = u"ОШИБКА Telegram!\r\n";
constexpr QStringView SmsUnknownError = u"ОШИБКА отправки SMS! Неизвестная ошибка";

std::mutex g_nonceMutex;
NonceHook g_nonceHook;
std::atomic<qint64> g_lastNonce{0};

// The clock's milliseconds, or one more than the last value when the clock has not moved on (or went back).
QString counterNonce()
{
    qint64 last = g_lastNonce.load();
    qint64 next = 0;
    do {
        next = std::max<qint64>(last + 1, core::clock::utcMsecs());
    } while (!g_lastNonce.compare_exchange_weak(last, next));
    return QString::number(next);
}

// "https://" + the host of the setting, or the reason it is refused: only a bare host[:port] may receive the
// message and the service's access data.
struct ServiceHost
{
    std::optional<QString> base;
    QString refusal;
};

ServiceHost serviceHost(QStringView section, QStringView key, QStringView defaultHost)
{
    const QString host = GetConfValue(section, key, defaultHost);
    if (http::isBareHost(host))
        return {QStringLiteral("https://") + host, {}};
    return {std::nullopt,
            QStringLiteral("адрес в настройке [%1] %2 не является именем хоста: %3").arg(section, key, host)};
}

QString withExchangePrefix(const QString& text)
{
    if (GetConfValue(conf::section::core, conf::key::MultiBirza, u"false") == u"true")
        return ActiveBirzaName.get() + QStringLiteral(". ") + text;
    return text;
}

QString latin(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QString enc(const QString& value)
{
    return latin(encodeUtf8(value));
}

QString failureText(const http::Response& response)
{
    if (response.failure == http::FailureKind::HttpStatus)
        return response.statusLine + QStringLiteral(" / ") + QString::fromUtf8(response.body);
    return response.message;
}

// One VK API call: the reply text; throws SendError when the request fails or the host is refused.
QString vkGet(const QString& methodAndQuery)
{
    const ServiceHost host =
        serviceHost(conf::section::vk_notification, conf::key::VKApiHost, conf::key::VKApiHostDefault);
    if (!host.base)
        throw SendError(host.refusal);
    const QString token = GetConfValue(conf::section::vk_notification, conf::key::VKAccessToken, u"");
    http::Client client;
    http::setSettingsTimeouts(client);
    const http::Response response = client.get(*host.base + methodAndQuery + QStringLiteral("&access_token=") +
                                               enc(token) + QStringLiteral("&v=") + VKApiVersion.toString());
    if (!response.ok())
        throw SendError(failureText(response));
    return QString::fromUtf8(response.body);
}

// The services' answers read as JSON by their documented members (the exchanges' reader lies a layer above this one).
using Json = nlohmann::json;

// The answer as JSON; a discarded value for anything that is not whole JSON.
Json parsed(const QString& answer)
{
    return Json::parse(answer.toStdString(), nullptr, false);
}

// The member `key` of an object; null when absent or `value` is no object.
const Json* member(const Json& value, const char* key)
{
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// A scalar as its text: a string without quotes, a number as written; none for anything else.
std::optional<QString> scalarText(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number())
        return QString::fromStdString(value->dump());
    return std::nullopt;
}

// A whole number, quoted or bare; none for anything else.
std::optional<int> wholeNumber(const Json* value)
{
    const std::optional<QString> text = scalarText(value);
    bool ok = false;
    const int number = text ? text->trimmed().toInt(&ok) : 0;
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The Bot API's answer {"ok":true,"result":...}: its "ok" member is true.
bool telegramOk(const Json& answer)
{
    const Json* ok = member(answer, "ok");
    return ok && ok->is_boolean() && ok->get<bool>();
}

struct TelegramReply
{
    bool ok = false;
    QString text; // the reply, or what went wrong
};

// One Bot API call through the proxy of the settings (whatever TypeProxy says). A failed list proxy leaves the list;
// `testBox` then tells the user of the settings window's test, unless the server behind the proxy answered.
TelegramReply telegramGet(const QString& base, const QString& method, bool testBox)
{
    const QString token = GetConfValue(conf::section::telegram_notification, conf::key::TelegramBotToken, u"");
    const std::optional<http::ChosenProxy> proxy = http::chooseProxy(http::ProxyUse::Always);
    http::Client client;
    http::setSettingsTimeouts(client);
    if (proxy)
        client.setProxy(proxy->settings);
    const http::Response response =
        client.get(base + QStringLiteral("/bot") + latin(QUrl::toPercentEncoding(token, ":")) + method);
    if (response.ok())
        return {true, QString::fromUtf8(response.body)};
    const bool removed = http::pruneFailedListProxy(response, proxy);
    if (removed && testBox && response.failure != http::FailureKind::HttpStatus)
        uiBridge().messageBox(QStringLiteral("Прокси сервер %1 недоступен, удален из прокси-листа. Попробуйте еще раз "
                                             "отправить тестовое сообщение")
                                  .arg(proxy->settings.host),
                              QStringLiteral("Информация"), UiBridge::Icon::Information);
    return {false, failureText(response)};
}

QString telegramToChat(const QString& base, const QString& Text, const QString& chatId)
{
    const TelegramReply reply = telegramGet(base,
                                            QStringLiteral("/sendMessage?chat_id=") + enc(chatId) +
                                                QStringLiteral("&text=") + enc(withExchangePrefix(Text)),
                                            false);
    // A failure is never a sent notice, whatever words its message holds; a sent one is the answer's "ok" (the notice
    // it echoes may hold any word).
    if (reply.ok && telegramOk(parsed(reply.text)))
        return reply.text;
    return TelegramError.toString() + reply.text;
}

QString telegramFindChat(const QString& base, const QString& Text, const QString& userName)
{
    const TelegramReply reply = telegramGet(base, QStringLiteral("/getUpdates"), true);
    const Json answer = reply.ok ? parsed(reply.text) : Json(Json::value_t::discarded);
    if (!telegramOk(answer)) {
        // The provider's time-out, in the failure's text or the answer's "description".
        const bool timed =
            (reply.ok ? scalarText(member(answer, "description")).value_or(QString()) : reply.text).contains(u"timed");
        if (timed)
            return TelegramError.toString() + QStringLiteral("Провайдер блокирует запрос - используйте Velmora\r\r\n") +
                   reply.text;
        return TelegramError.toString() + reply.text;
    }
    // The first update whose message comes from (or is the chat of) the user: that message's "chat" "id".
    std::optional<QString> chatId;
    const Json* updates = member(answer, "result");
    if (updates && updates->is_array()) {
        for (const Json& update : *updates) {
            const Json* message = member(update, "message");
            const Json* chat = message ? member(*message, "chat") : nullptr;
            const Json* from = message ? member(*message, "from") : nullptr;
            const auto named = [&](const Json* party) {
                return party && scalarText(member(*party, "username")) == userName;
            };
            if (!named(from) && !named(chat))
                continue;
            chatId = scalarText(chat ? member(*chat, "id") : nullptr);
            break;
        }
    }
    if (!chatId || chatId->isEmpty())
        return QStringLiteral("ОШИБКА Telegram! не найден username:") + userName +
               QStringLiteral(", отправьте боту любое сообщение");
    SetConfValue(conf::section::telegram_notification, conf::key::chat_id, *chatId);
    SetConfValue(conf::section::telegram_notification, conf::key::username, QStringLiteral("@") + userName);
    return telegramToChat(base, Text, *chatId);
}

QString exceptionText(const std::exception& error)
{
    if (const auto* send = dynamic_cast<const SendError*>(&error))
        return send->message();
    if (const auto* setting = dynamic_cast<const http::SettingError*>(&error))
        return setting->message();
    return QString::fromUtf8(error.what());
}

struct SmsStatus
{
    int code;
    QStringView text;
};

constexpr SmsStatus SmsStatuses[] = {
    {100, u"ОК"},
    {101, u"ОШИБКА отправки SMS!\tСообщение передается оператору"},
    {102, u"ОШИБКА отправки SMS!\tСообщение отправлено (в пути)"},
    {103, u"ОШИБКА отправки SMS! Сообщение доставлено"},
    {104, u"ОШИБКА отправки SMS! Не может быть доставлено: время жизни истекло"},
    {105, u"ОШИБКА отправки SMS! Не может быть доставлено: удалено оператором"},
    {106, u"ОШИБКА отправки SMS! Не может быть доставлено: сбой в телефоне"},
    {107, u"ОШИБКА отправки SMS! Не может быть доставлено: неизвестная причина"},
    {108, u"ОШИБКА отправки SMS!\tНе может быть доставлено: отклонено"},
    {110, u"ОШИБКА отправки SMS! Сообщение прочитано"},
    {150, u"ОШИБКА отправки SMS! Не может быть доставлено: не найден маршрут на данный номер"},
    {200, u"ОШИБКА отправки SMS! Неправильный api_id"},
    {201, u"ОШИБКА отправки SMS! Не хватает средств на лицевом счету"},
    {202, u"ОШИБКА отправки SMS! Неправильно указан номер телефона получателя, либо на него нет маршрута"},
    {203, u"ОШИБКА отправки SMS! Нет текста сообщения"},
    {204, u"ОШИБКА отправки SMS! Имя отправителя не согласовано с администрацией"},
    {205, u"ОШИБКА отправки SMS!\tСообщение слишком длинное (превышает 8 СМС)"},
    {206, u"ОШИБКА отправки SMS! Будет превышен или уже превышен дневной лимит на отправку сообщений"},
    {207, u"ОШИБКА отправки SMS! На этот номер нет маршрута для доставки сообщений"},
    {208, u"ОШИБКА отправки SMS! Параметр time указан неправильно"},
    {209, u"ОШИБКА отправки SMS! Вы добавили этот номер (или один из номеров) в стоп-лист"},
    {210, u"ОШИБКА отправки SMS! Используется GET, где необходимо использовать POST"},
    {211, u"ОШИБКА отправки SMS! Метод не найден"},
    {212, u"ОШИБКА отправки SMS! Текст сообщения необходимо передать в кодировке UTF-8 (вы передали в другой "
          u"кодировке)"},
    {213, u"ОШИБКА отправки SMS! Указано более 100 номеров в списке получателей"},
    {220, u"ОШИБКА отправки SMS! Сервис временно недоступен, попробуйте чуть позже"},
    {230, u"ОШИБКА отправки SMS! Превышен общий лимит количества сообщений на этот номер в день"},
    {231, u"ОШИБКА отправки SMS! Превышен лимит одинаковых сообщений на этот номер в минуту"},
    {232, u"ОШИБКА отправки SMS! Превышен лимит одинаковых сообщений на этот номер в день"},
    {300, u"ОШИБКА отправки SMS! Неправильный token (возможно истек срок действия, либо ваш IP изменился)"},
    {301, u"ОШИБКА отправки SMS! Неправильный пароль, либо пользователь не найден"},
    {302, u"ОШИБКА отправки SMS! Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, "
          u"присланный в регистрационной смс)"},
    {303, u"ОШИБКА отправки SMS! Код подтверждения неверен"},
    {304, u"ОШИБКА отправки SMS! Отправлено слишком много кодов подтверждения. Пожалуйста, повторите запрос позднее"},
    {305, u"ОШИБКА отправки SMS! Слишком много неверных вводов кода, повторите попытку позднее"},
    {500, u"ОШИБКА отправки SMS! Ошибка на сервере. Повторите запрос"},
    {901, u"ОШИБКА отправки SMS! Callback: URL неверный (не начинается на http://)"},
    {902, u"ОШИБКА отправки SMS! Callback: Обработчик не найден (возможно был удален ранее)"},
};

// The gateway's answer to an SMS, {"status_code":100,"sms":{"<phone>":{"status_code":<code>,...}}}: the status of the
// phone's own part, else the answer's.
QString smsReplyText(const QString& reply, const QString& phone)
{
    const Json answer = parsed(reply);
    const Json* sms = member(answer, "sms");
    const Json* own = sms ? member(*sms, phone.toStdString().c_str()) : nullptr;
    const std::optional<int> code = wholeNumber(member(own ? *own : answer, "status_code"));
    return code ? smsStatusText(*code) : SmsUnknownError.toString();
}

} // namespace

void setNonceHook(NonceHook hook)
{
    std::lock_guard lock(g_nonceMutex);
    g_nonceHook = std::move(hook);
}

QString nextNonce(const QString& timeText)
{
    NonceHook hook;
    {
        std::lock_guard lock(g_nonceMutex);
        hook = g_nonceHook;
    }
    return hook ? hook(timeText) : counterNonce();
}

QByteArray encodeUtf8(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray encodeCp1251(const QString& text)
{
    return codec::toCp1251(text).toPercentEncoding();
}

QString smsStatusText(int code)
{
    const auto* found = std::find_if(std::begin(SmsStatuses), std::end(SmsStatuses),
                                     [code](const SmsStatus& status) { return status.code == code; });
    return found == std::end(SmsStatuses) ? SmsUnknownError.toString() : found->text.toString();
}

void installSendNotification()
{
    setSendNotificationHook(SendNotificationToMessengers);
}

} // namespace messengers

void SendNotificationToMessengers(const QString& Text)
{
    const auto dropped = [](QStringView service, const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА %1! Уведомление не отправлено: %2"),
               {service.toString(), messengers::exceptionText(error)});
    };
    if (!GetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"").isEmpty()) {
        try {
            SendMessageVK(Text);
        } catch (const std::exception& error) {
            dropped(u"VK", error);
        }
    }
    if (!GetConfValue(conf::section::telegram_notification, conf::key::chat_id, u"").isEmpty() &&
        !GetConfValue(conf::section::telegram_notification, conf::key::username, u"").isEmpty()) {
        try {
            SendMessageTelegram(Text, 1);
        } catch (const std::exception& error) {
            dropped(u"Telegram", error);
        }
    }
}

QString SendMessageVK(const QString& Text)
{
    return SendMessageVK(Text, GetConfValue(conf::section::vk_notification, conf::key::VK_ID, u""));
}

QString SendMessageVK(const QString& Text, const QString& recipient)
{
    services::waitOnline();
    if (recipient.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА VK! отсутствует VK_ID"));
        return {};
    }
    const QString reply =
        messengers::vkGet(QStringLiteral("/method/messages.send?user_id=") + messengers::enc(recipient) +
                          QStringLiteral("&message=") + messengers::enc(messengers::withExchangePrefix(Text)) +
                          QStringLiteral("&random_id=") + messengers::enc(messengers::nextNonce(TimeBirza.get())));
    // VK refuses with {"error":{"error_code":..,"error_msg":..}}; a sent message is {"response":<id>}.
    if (messengers::member(messengers::parsed(reply), "error"))
        return QStringLiteral("ОШИБКА VK!\r\n") + reply;
    return reply;
}

QString GetVKUserFirstName(const QString& UserId)
{
    services::waitOnline();
    const QString reply = messengers::vkGet(QStringLiteral("/method/users.get?user_ids=") + messengers::enc(UserId) +
                                            QStringLiteral("&fields=first_name&random_id=") +
                                            messengers::enc(messengers::nextNonce(TimeBirza.get())));
    // {"response":[{"id":..,"first_name":..,"last_name":..}]}.
    const messengers::Json answer = messengers::parsed(reply);
    const messengers::Json* users = messengers::member(answer, "response");
    if (!users || !users->is_array() || users->empty())
        return {};
    return messengers::scalarText(messengers::member(users->front(), "first_name")).value_or(QString());
}

QString SendMessageTelegram(const QString& Text, int Mode)
{
    services::waitOnline();
    QString userName = Mode == 0 ? SettingUnitMessengerFields.edtTelegramUserName.get()
                                 : GetConfValue(conf::section::telegram_notification, conf::key::username, u"");
    if (userName.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА Telegram! отсутствует username"));
        return {};
    }
    userName.remove(0, 1);
    const messengers::ServiceHost host = messengers::serviceHost(
        conf::section::telegram_notification, conf::key::TelegramApiHost, conf::key::TelegramApiHostDefault);
    if (!host.base) {
        AddLog(QStringLiteral("ОШИБКА Telegram! %1"), {host.refusal});
        return messengers::TelegramError.toString() + host.refusal;
    }
    if (Mode == 0)
        return messengers::telegramFindChat(*host.base, Text, userName);
    return messengers::telegramToChat(*host.base, Text,
                                      GetConfValue(conf::section::telegram_notification, conf::key::chat_id, u""));
}

QString SendMessageSMS(const QString& Text, bool Test)
{
    QString key;
    QString phone;
    if (Test) {
        const QString fieldKey = SettingUnitMessengerFields.edtSMSAPIID.get();
        const QString fieldPhone = SettingUnitMessengerFields.edtMyNumberPhone.get();
        if (!fieldKey.isEmpty() && !fieldPhone.isEmpty()) {
            key = fieldKey;
            phone = fieldPhone;
        }
    } else {
        key = GetConfValue(conf::section::sms_notification, conf::key::API_ID, u"");
        phone = GetConfValue(conf::section::sms_notification, conf::key::Phone, u"");
    }
    if (key.isEmpty() || phone.isEmpty()) {
        const QString text = QStringLiteral("ОШИБКА отправки SMS! Не заполнен API_ID или номер телефона");
        AddLog(text);
        return text;
    }
    const QString gateway = GetConfValue(conf::section::sms_notification, conf::key::SMSGatewayHost, u"");
    if (gateway.isEmpty())
        return messengers::SmsUnknownError.toString();
    const messengers::ServiceHost host =
        messengers::serviceHost(conf::section::sms_notification, conf::key::SMSGatewayHost, u"");
    if (!host.base) {
        AddLog(QStringLiteral("ОШИБКА отправки SMS! %1"), {host.refusal});
        return messengers::SmsUnknownError.toString();
    }
    const QString partner = GetConfValue(conf::section::sms_notification, conf::key::SMSPartnerId, u"");
    QString reply;
    try {
        http::Client client;
        http::setSettingsTimeouts(client);
        const http::Response response = client.get(
            *host.base + QStringLiteral("/sms/send?api_id=") + messengers::enc(key) + QStringLiteral("&to=") +
            messengers::enc(phone) + QStringLiteral("&msg=") + messengers::latin(messengers::encodeCp1251(Text)) +
            QStringLiteral("&json=1&partner_id=") + messengers::enc(partner));
        if (response.ok())
            reply = QString::fromUtf8(response.body);
    } catch (const http::SettingError&) {
        // A time-out setting that is no number fails the request like any other failure.
    }
    if (reply.isEmpty())
        return messengers::SmsUnknownError.toString();
    return messengers::smsReplyText(reply, phone);
}
