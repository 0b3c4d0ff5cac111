/*
 * Runs the VK, Telegram and SMS senders against one local server and checks the text each call
 * returns, the log lines it leaves and the request targets that arrive. The fixture points the
 * three host settings at that server, whose handler records requests and answers from a scripted
 * table or, failing that, with a built-in success reply. A typical test writes settings, scripts
 * an answer, sends, and then compares. The handler runs on the server's own thread, so the
 * recorded targets and scripted answers are shared under a mutex. Notification hook, exchange
 * name, test flag and window fields are process-wide, so the fixture's destructor resets them for
 * the next test.
 */
#include "services/notifications/Messengers.h"
#include "LoopbackHttpServer.h"
#include "RecordingUiBridge.h"
#include "http/HttpTestFixture.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/InternetCheck.h"
#include "services/notifications/Notifications.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::LoopbackHttpServer;
namespace section = conf::section;
namespace key = conf::key;

// The fixture stores this token in the settings, and VkTail below repeats it written out, so the
// two have to change together.
const QString VkToken = QStringLiteral("vk0123456789abcdef");
// Ten digits and a colon take up the first 11 characters. The log test relies on that when it
// searches for the part after the colon alone, and BotPath repeats the whole value.
const QString BotToken = QStringLiteral("1234567890:AAbbCCddEEffGGhhIIjjKKllMMnnOOppQQr");

// The update id, message id, sender id and chat id all differ here, so a stored 123456789 proves
// that the chat's id was taken and not, say, the sender's 99.
const std::string UpdatesWithIvan =
    R"({"ok":true,"result":[{"update_id":7,"message":{"message_id":5,"from":{"id":99,"is_bot":false,)"
    R"("first_name":"Ivan","username":"ivan_k"},"chat":{"id":123456789,"first_name":"Ivan","username":"ivan_k",)"
    R"("type":"private"},"date":1,"text":"hi"}}]})";

// A successful Telegram send hands this body back unchanged, so tests compare the returned text
// with the whole string.
const std::string TelegramSent = R"({"ok":true,"result":{"message_id":6,"chat":{"id":777},"date":1,"text":"x"}})";

// VK, the Bot API and the SMS gateway on one loopback HTTPS server: every request target is recorded, the answer
// of a path is scripted (200 with a fixed body unless set).
class Messengers : public HttpTest
{
protected:
    // The order matters: the handler is registered before the server starts, and the port is known
    // only after the start, so the host settings come last of the three.
    Messengers()
    {
        // The pattern matches any path, so a GET request to an unexpected address is recorded too
        // and shows up in a comparison of targets.
        m_server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& reply) {
            std::lock_guard lock(m_mutex);
            // The target is kept with its query and still percent-encoded, which lets tests check
            // the encoding exactly as it was sent.
            m_targets.push_back(request.target);
            // The lookup uses the path without the query, and it comes first, so a scripted answer
            // wins over each built-in reply below.
            const auto scripted = m_answers.find(request.path);
            if (scripted != m_answers.end()) {
                reply.status = scripted->second.first;
                reply.set_content(scripted->second.second, "application/json");
            } else if (request.path.find("/getUpdates") != std::string::npos) {
                // The bot's token stands in the path before the method name, so these two branches
                // look for the method name inside the path and don't compare the whole of it.
                reply.set_content(UpdatesWithIvan, "application/json");
            } else if (request.path.find("/sendMessage") != std::string::npos) {
                reply.set_content(TelegramSent, "application/json");
            } else if (request.path == "/method/users.get") {
                reply.set_content(R"({"response":[{"id":5,"first_name":"Иван","last_name":"Петров"}]})",
                                  "application/json");
            } else {
                // VK's messages.send and the SMS gateway both end up here. The body has no "sms"
                // part, so a test that expects a successful SMS has to script its own answer.
                reply.set_content(R"({"response":1})", "application/json");
            }
        });
        m_server.start();
        // One host and port serves all three services, and the path tells them apart.
        const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_server.port());
        setConf(section::vk_notification, key::VKApiHost, host);
        setConf(section::vk_notification, key::VKAccessToken, VkToken);
        setConf(section::telegram_notification, key::TelegramApiHost, host);
        setConf(section::telegram_notification, key::TelegramBotToken, BotToken);
        setConf(section::sms_notification, key::SMSGatewayHost, host);
        setConf(section::sms_notification, key::SMSPartnerId, u"4242");
        // The old name is kept before it is overwritten, for the destructor. BINANCE is the name
        // that the prefix test expects in front of its message.
        m_oldBirza = ActiveBirzaName.get();
        ActiveBirzaName.set(QStringLiteral("BINANCE"));
        // Connects SendNotification to the messengers. The destructor puts an empty hook in its
        // place.
        messengers::installSendNotification();
    }
    ~Messengers() override
    {
        // The hook is emptied and the globals reset because they outlive the fixture. A test flag
        // left at true or a typed id left in a field would otherwise carry over into the next test
        // of the process.
        setSendNotificationHook({});
        ActiveBirzaName.set(m_oldBirza);
        VKTestMode = false;
        SettingUnitMessengerFields.edtVKID.set({});
        SettingUnitMessengerFields.edtTelegramUserName.set({});
        SettingUnitMessengerFields.edtSMSAPIID.set({});
        SettingUnitMessengerFields.edtMyNumberPhone.set({});
    }

    // VK_ID 42, Telegram chat 777 of @ivan_k, the SMS key KEY-1 and number 79991234567.
    void setAllRecipients()
    {
        setConf(section::vk_notification, key::VK_ID, u"42");
        // The dispatcher needs both the chat id and the user name before it sends to Telegram, so
        // a test that wants Telegram traffic stores the two together.
        setConf(section::telegram_notification, key::chat_id, u"777");
        setConf(section::telegram_notification, key::username, u"@ivan_k");
        setConf(section::sms_notification, key::API_ID, u"KEY-1");
        setConf(section::sms_notification, key::Phone, u"79991234567");
    }

    // Scripts the reply for one exact path, given without a query. It stays in force until the
    // same path is scripted again, so a test with several phases has to overwrite it for each
    // phase. The lock allows the change while the server is running.
    void answer(const std::string& path, int status, const std::string& body)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = {status, body};
    }
    std::vector<std::string> targets()
    {
        // The list is copied under the lock, so the caller can walk its copy while the handler
        // appends further requests.
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    // The targets with the VK random id cut off, which changes with every call.
    std::vector<std::string> stableTargets()
    {
        std::vector<std::string> result;
        // Each target is taken by value because it is shortened below, and the recorded list keeps
        // the full text.
        for (std::string target : targets()) {
            // The search for the end starts one character later because the match itself begins
            // with an ampersand: "message=x&random_id=12&access_token=t" becomes
            // "message=x&access_token=t". If the id were the last parameter, the oversized count
            // would simply erase up to the end of the string.
            const std::size_t id = target.find("&random_id=");
            if (id != std::string::npos)
                target.erase(id, target.find('&', id + 1) - id);
            result.push_back(target);
        }
        return result;
    }
    // A port with nothing listening: a server that started and stopped.
    static QString closedHost()
    {
        LoopbackHttpServer gone;
        gone.start();
        // The port is read while the server still runs. After the stop, connections to it are
        // refused, which gives tests a quick network failure without leaving the machine.
        const int port = gone.port();
        gone.stop();
        return QStringLiteral("127.0.0.1:") + QString::number(port);
    }

    // Records the calls made to the user interface, so a test can check that a message box was
    // shown or that none was.
    RecordingUiBridge m_ui;
    QString m_oldBirza;
    // Guards the two containers below, which the test and the server's handler use from different
    // threads.
    std::mutex m_mutex;
    std::vector<std::string> m_targets;
    // Maps a request path to the status and body of its reply. A path without an entry gets the
    // handler's built-in answer.
    std::map<std::string, std::pair<int, std::string>> m_answers;
    // Declared last and therefore destroyed first, while the mutex, the targets and the answers
    // that its handler uses still exist.
    LoopbackHttpServer m_server;
};

// Expected VK targets are put together from this prefix, the recipient, the message and VkTail.
// The random id sits between message and token, so the pieces match a target only after
// stableTargets has removed it.
const std::string VkSendPrefix = "/method/messages.send?user_id=";
const std::string VkTail = "&access_token=vk0123456789abcdef&v=5.92";
const std::string BotPath = "/bot1234567890:AAbbCCddEEffGGhhIIjjKKllMMnnOOppQQr";

// One SendNotification call yields two requests, VK first and then Telegram, and the separate SMS
// call yields the third. The comparison covers their order as well as their content. The prefix is
// the active exchange name, a point and a space, and the space arrives as %20.
TEST_F(Messengers, MultiExchangePrefixGoesToVkAndTelegramButNotToSms)
{
    setConf(section::core, key::MultiBirza, u"true");
    setAllRecipients();

    SendNotification(QStringLiteral("Hello"));
    // With false as the second argument the key and the number come from the saved settings, not
    // from the window's fields.
    SendMessageSMS(QStringLiteral("Hello"), false);

    EXPECT_EQ(stableTargets(), (std::vector<std::string>{
                                   VkSendPrefix + "42&message=BINANCE.%20Hello" + VkTail,
                                   BotPath + "/sendMessage?chat_id=777&text=BINANCE.%20Hello",
                                   "/sms/send?api_id=KEY-1&to=79991234567&msg=Hello&json=1&partner_id=4242",
                               }));
}

// Each row sets a different combination of recipients and lists the paths that must be called.
// Telegram stays silent when either the chat id or the user name is missing, and VK depends on its
// id alone.
TEST_F(Messengers, DispatcherSendsOnlyToTheMessengersThatAreSetUp)
{
    struct Case
    {
        const char* name;
        QString vkId, chatId, userName;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"VK_ID alone", u"42"_qs, {}, {}, {"/method/messages.send"}},
        {"chat_id without username", {}, u"777"_qs, {}, {}},
        {"username without chat_id", {}, {}, u"@ivan_k"_qs, {}},
        {"both", u"42"_qs, u"777"_qs, u"@ivan_k"_qs, {"/method/messages.send", BotPath + "/sendMessage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Requests of the row before are dropped, so that each row is compared with its own
            // traffic.
            std::lock_guard lock(m_mutex);
            m_targets.clear();
        }
        // All three settings are written in each row, the empty ones too. Otherwise the 42 of the
        // first row would still be stored in the second and cause a VK request there.
        setConf(section::vk_notification, key::VK_ID, c.vkId);
        setConf(section::telegram_notification, key::chat_id, c.chatId);
        setConf(section::telegram_notification, key::username, c.userName);
        SendNotification(QStringLiteral("x"));
        // Cuts each target at the question mark, so "/method/messages.send?user_id=42" counts as
        // "/method/messages.send". The message and the random id play no part in this test.
        std::vector<std::string> paths;
        for (const std::string& target : targets())
            paths.push_back(target.substr(0, target.find('?')));
        EXPECT_EQ(paths, c.paths);
    }
}

// The recipients and the key contain an ampersand and an equals sign. Sent raw, "42&user_id=666"
// would reach the service as two parameters; encoded, it arrives as the single value
// "42%26user_id%3D666".
TEST_F(Messengers, ValuesAreEncodedSoTheyCannotAddParameters)
{
    const QString text = QStringLiteral("a&b=c#d?e Привет");
    setConf(section::vk_notification, key::VK_ID, u"42&user_id=666");
    setConf(section::telegram_notification, key::chat_id, u"777&chat_id=666");
    setConf(section::telegram_notification, key::username, u"@ivan_k");
    setConf(section::sms_notification, key::API_ID, u"K&to=666");
    setConf(section::sms_notification, key::Phone, u"79991234567");

    SendMessageVK(text);
    // Mode 1 sends straight to the stored chat id, hence no getUpdates request in the expected
    // list. Mode 0, used further down, looks the chat up first.
    SendMessageTelegram(text, 1);
    SendMessageSMS(text, false);

    // VK and Telegram get UTF-8, where each Cyrillic letter takes two bytes. The SMS text uses
    // Windows-1251 with one byte per letter, so the first letter is %D0%9F here and %CF in the SMS
    // target.
    const std::string utf8 = "a%26b%3Dc%23d%3Fe%20%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82";
    EXPECT_EQ(stableTargets(),
              (std::vector<std::string>{
                  VkSendPrefix + "42%26user_id%3D666&message=" + utf8 + VkTail,
                  BotPath + "/sendMessage?chat_id=777%26chat_id%3D666&text=" + utf8,
                  "/sms/send?api_id=K%26to%3D666&to=79991234567&msg=a%26b%3Dc%23d%3Fe%20%CF%F0%E8%E2%E5%F2"
                  "&json=1&partner_id=4242",
              }));
}

TEST_F(Messengers, VkRepliesAndTestMode)
{
    // Without a saved id the call returns an empty string, writes a log line and sends no request,
    // so callers can't take the empty result for a reply.
    EXPECT_EQ(SendMessageVK(QStringLiteral("x")), QString());
    EXPECT_TRUE(logLines().contains(QStringLiteral("ОШИБКА VK! отсутствует VK_ID")));
    EXPECT_TRUE(targets().empty());

    setConf(section::vk_notification, key::VK_ID, u"42");
    VKTestMode = true;
    // The saved id is 42 and the window's field holds 5, so the number in a target tells which of
    // the two was used.
    SettingUnitMessengerFields.edtVKID.set(QStringLiteral("5"));
    EXPECT_EQ(GetVKUserFirstName(QStringLiteral("5")), QStringLiteral("Иван"));
    EXPECT_EQ(SendMessageVK(QStringLiteral("Привет"), QStringLiteral("5")), QStringLiteral("{\"response\":1}"));
    // A notification sent meanwhile still goes to the saved id, whatever the test flag says.
    EXPECT_EQ(SendMessageVK(QStringLiteral("trading")), QStringLiteral("{\"response\":1}"));
    // The status is 200 here, so the failure has to be read from the body. It comes back as text,
    // the error heading followed by the raw reply, and not as an exception.
    answer("/method/messages.send", 200, R"({"error":{"error_code":5}})");
    EXPECT_EQ(SendMessageVK(QStringLiteral("x")), QStringLiteral("ОШИБКА VK!\r\n{\"error\":{\"error_code\":5}}"));

    const std::vector<std::string> sent = targets();
    // Stops the test when the count is wrong, because the lines below index into the list. The
    // four are the name lookup and three messages, the one answered with an error included.
    ASSERT_EQ(sent.size(), 4u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. The full target can't be compared because its random id changes.
    EXPECT_EQ(sent[0].rfind("/method/users.get?user_ids=5&fields=first_name&random_id=", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1].rfind(VkSendPrefix + "5&", 0), 0u) << sent[1];
    EXPECT_EQ(sent[2].rfind(VkSendPrefix + "42&", 0), 0u) << sent[2];
    // Each message has an id larger than the one before.
    const auto randomId = [](const std::string& target) {
        // Ten is the length of "random_id=", so the number starts right behind it and runs to the
        // next ampersand.
        const std::size_t at = target.find("random_id=") + 10;
        return std::stoll(target.substr(at, target.find('&', at) - at));
    };
    // The first target is the name lookup and not a message, so the comparison begins with the
    // second.
    EXPECT_LT(randomId(sent[1]), randomId(sent[2]));
    EXPECT_LT(randomId(sent[2]), randomId(sent[3]));
}

// An HTTP failure leaves SendMessageVK as an exception, unlike an error member in a 200 reply,
// which is returned as text. The dispatcher catches the exception, logs it and carries on with
// Telegram.
TEST_F(Messengers, VkFailureReachesTheCallerAndTheDispatcherLogsIt)
{
    setAllRecipients();
    answer("/method/messages.send", 500, "down");
    EXPECT_THROW(SendMessageVK(QStringLiteral("x")), messengers::SendError);

    SendNotification(QStringLiteral("x"));
    // The count of one also shows that the direct call above threw without writing this line
    // itself. The logged reason joins the status line and the body with a slash.
    EXPECT_EQ(
        logCount(QStringLiteral("ОШИБКА VK! Уведомление не отправлено: HTTP/1.1 500 Internal Server Error / down")), 1);
    // Telegram still gets its message after the VK failure.
    EXPECT_EQ(targets().back().rfind(BotPath + "/sendMessage", 0), 0u);
}

// In mode 0 the chat is found from the name typed in the window: ask for updates, find that user's
// message, store chat id and user name, then send. When no message matches, the call ends after
// the first request and no chat id is stored.
TEST_F(Messengers, TelegramTestFindsTheChatOfTheTypedUserName)
{
    struct Case
    {
        QString typed;
        QString result; // empty: the reply of the send
        QString storedChat;
    };
    // The first character of the typed name is dropped before the search, so "@petr" is looked up
    // as "petr" and "ivan_k" as "van_k".
    const std::vector<Case> cases = {
        {u"@ivan_k"_qs, {}, u"123456789"_qs},
        {u"ivan_k"_qs, u"ОШИБКА Telegram! не найден username:van_k, отправьте боту любое сообщение"_qs, {}},
        {u"@petr"_qs, u"ОШИБКА Telegram! не найден username:petr, отправьте боту любое сообщение"_qs, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Both settings are emptied for each row, so the chat id stored by the first row can't
        // show up in the checks of the next two.
        setConf(section::telegram_notification, key::chat_id, u"");
        setConf(section::telegram_notification, key::username, u"");
        {
            std::lock_guard lock(m_mutex);
            m_targets.clear();
        }
        SettingUnitMessengerFields.edtTelegramUserName.set(c.typed);
        const QString result = SendMessageTelegram(QStringLiteral("Тест"), 0);
        EXPECT_EQ(result, c.result.isEmpty() ? QString::fromStdString(TelegramSent) : c.result);
        EXPECT_EQ(GetConfValue(section::telegram_notification, key::chat_id, u""), c.storedChat);
        if (c.result.isEmpty()) {
            EXPECT_EQ(GetConfValue(section::telegram_notification, key::username, u""), QStringLiteral("@ivan_k"));
            // The order is part of the check: the chat id in the second request comes from the
            // reply to the first.
            EXPECT_EQ(targets(), (std::vector<std::string>{BotPath + "/getUpdates",
                                                           BotPath + "/sendMessage?chat_id=123456789&text=%D0%A2%D0"
                                                                     "%B5%D1%81%D1%82"}));
        } else {
            // A name that isn't found must not lead to a message, so the lookup is the sole
            // request.
            EXPECT_EQ(targets(), (std::vector<std::string>{BotPath + "/getUpdates"}));
        }
    }
    // With nothing typed there is no name to look up. The result is an empty string, and the
    // reason goes to the log.
    SettingUnitMessengerFields.edtTelegramUserName.set({});
    EXPECT_EQ(SendMessageTelegram(QStringLiteral("x"), 0), QString());
    EXPECT_TRUE(logLines().contains(QStringLiteral("ОШИБКА Telegram! отсутствует username")));
}

// Goes through three kinds of failure: a 200 reply that says "ok" is false, an HTTP error status
// and a refused connection. In each case SendMessageTelegram returns a text with the error heading
// and, unlike the VK sender, doesn't throw.
TEST_F(Messengers, TelegramFailuresAreNeverTakenForASentNotice)
{
    setConf(section::telegram_notification, key::chat_id, u"777");
    setConf(section::telegram_notification, key::username, u"@ivan_k");

    answer(BotPath + "/getUpdates", 200, R"({"ok":false,"description":"timed out"})");
    SettingUnitMessengerFields.edtTelegramUserName.set(QStringLiteral("@ivan_k"));
    EXPECT_EQ(SendMessageTelegram(QStringLiteral("x"), 0),
              QStringLiteral("ОШИБКА Telegram!\r\nПровайдер блокирует запрос - используйте Velmora\r\r\n"
                             "{\"ok\":false,\"description\":\"timed out\"}"));

    // For an HTTP error the text holds the status line and the body, because the body carries the
    // service's own error code.
    answer(BotPath + "/sendMessage", 400, R"({"ok":false,"error_code":400})");
    EXPECT_EQ(SendMessageTelegram(QStringLiteral("x"), 1),
              QStringLiteral("ОШИБКА Telegram!\r\nHTTP/1.1 400 Bad Request / {\"ok\":false,\"error_code\":400}"));

    setConf(section::telegram_notification, key::TelegramApiHost, closedHost());
    const QString refused = SendMessageTelegram(QStringLiteral("x"), 1);
    // The words for a refused connection come from the network layer and can differ between
    // systems, so just the heading is compared.
    EXPECT_TRUE(refused.startsWith(QStringLiteral("ОШИБКА Telegram!\r\n"))) << refused.toStdString();
    // The heading with its line break is 18 characters long, so a longer text means that a reason
    // follows it.
    EXPECT_GT(refused.size(), 18);
}

// The services' answers read by member in each documented layout: a sent notice is Telegram's "ok" whatever words
// the echoed notice holds, the chat is the "chat" "id" of the user's message, VK's first name its member.
TEST_F(Messengers, AnswersAreReadByMemberInEveryLayout)
{
    setConf(section::telegram_notification, key::chat_id, u"777");
    setConf(section::telegram_notification, key::username, u"@ivan_k");
    // The echoed text contains the word "error", and there are blanks after the colons. Neither
    // may turn a reply whose "ok" is true into a failure.
    const std::string sentWithWord = R"({"ok": true, "result": {"message_id": 6, "text": "error: LTC/BTC stop loss"}})";
    answer(BotPath + "/sendMessage", 200, sentWithWord);
    EXPECT_EQ(SendMessageTelegram(QStringLiteral("error: LTC/BTC stop loss"), 1), QString::fromStdString(sentWithWord));
    // The deciding member stands at the end here, behind the result, and must still be found.
    answer(BotPath + "/sendMessage", 200, R"({"result":{"message_id":6},"ok":false})");
    EXPECT_TRUE(SendMessageTelegram(QStringLiteral("x"), 1).startsWith(QStringLiteral("ОШИБКА Telegram!\r\n")));
    // Puts the plain success reply back, since the lookups below go on to send and would otherwise
    // receive the "ok": false answer.
    answer(BotPath + "/sendMessage", 200, TelegramSent);

    struct Update
    {
        const char* name;
        std::string body;
        const char* chat; // "" : not found
    };
    // The rows vary blanks, the order of members and the sign of the id. In the first, 4455 must
    // be picked from among 7, 5 and 99; in the second, -1001 comes after the chat's type and
    // before the sender.
    const Update updates[] = {
        {"spaced",
         "{ \"ok\": true, \"result\": [ { \"update_id\": 7, \"message\": { \"message_id\": 5, \"from\": "
         "{ \"id\": 99, \"username\": \"ivan_k\" }, \"chat\": { \"id\": 4455, \"type\": \"private\" } } } ] }",
         "4455"},
        {"chat before from, ok last",
         R"({"result":[{"message":{"chat":{"type":"private","id":-1001},"from":{"username":"ivan_k","id":99}},)"
         R"("update_id":7}],"ok":true})",
         "-1001"},
        // Another user's chat is never the user's, even where his message was forwarded from the user.
        {"another user forwards the user's message",
         R"({"ok":true,"result":[{"update_id":7,"message":{"from":{"id":98,"username":"petr"},)"
         R"("forward_from":{"id":99,"username":"ivan_k"},"chat":{"id":31,"username":"petr"},"text":"hi"}}]})",
         ""},
    };
    for (const Update& u : updates) {
        SCOPED_TRACE(u.name);
        // Without this, the last row would still find the -1001 stored by the row before it and
        // the check for an empty chat id would fail.
        setConf(section::telegram_notification, key::chat_id, u"");
        answer(BotPath + "/getUpdates", 200, u.body);
        SettingUnitMessengerFields.edtTelegramUserName.set(QStringLiteral("@ivan_k"));
        const QString result = SendMessageTelegram(QStringLiteral("Тест"), 0);
        EXPECT_EQ(GetConfValue(section::telegram_notification, key::chat_id, u""), QString::fromLatin1(u.chat));
        // An empty expected chat means that the user isn't found, so the returned text is checked
        // as well. For the other rows the stored id is the proof.
        if (*u.chat == 0) {
            EXPECT_EQ(result, u"ОШИБКА Telegram! не найден username:ivan_k, отправьте боту любое сообщение"_qs);
        }
    }

    // The last name comes first here, the other way round from the fixture's built-in reply, so a
    // reader that takes the first name-like value would return the wrong one.
    answer("/method/users.get", 200, R"({ "response": [ { "id": 5, "last_name": "Петров", "first_name": "Иван" } ] })");
    EXPECT_EQ(GetVKUserFirstName(QStringLiteral("5")), QStringLiteral("Иван"));
    setConf(section::vk_notification, key::VK_ID, u"42");
    answer("/method/messages.send", 200, R"({ "response": 17 })");
    // The word "error" in the message has no influence: the reply has a "response" member and
    // comes back unchanged as a success.
    EXPECT_EQ(SendMessageVK(QStringLiteral("error in pair")), QStringLiteral("{ \"response\": 17 }"));
    answer("/method/messages.send", 200, R"({ "error": { "error_code": 5, "error_msg": "auth" } })");
    EXPECT_TRUE(SendMessageVK(QStringLiteral("x")).startsWith(QStringLiteral("ОШИБКА VK!\r\n")));
}

// The proxy list begins with an address that refuses connections. A failed send through it returns
// an error, takes that entry out of the list and logs the removal. Mode 0 also tells the user in a
// box, while mode 1 stays quiet.
TEST_F(Messengers, DeadListProxyLeavesTheListAndOnlyTheTestShowsABox)
{
    setAllRecipients();
    setConf(section::proxy, key::ProxyList, u"true");
    const QString dead = closedHost();
    const QString port = dead.mid(dead.indexOf(u':') + 1);
    const QString box = QStringLiteral("messageBox|Информация|Прокси сервер 127.0.0.1 недоступен, удален из "
                                       "прокси-листа. Попробуйте еще раз отправить тестовое сообщение");
    struct Case
    {
        int mode;
        QStringList calls;
    };
    for (const Case& c : {Case{0, {box}}, Case{1, {}}}) {
        SCOPED_TRACE(c.mode);
        m_ui.clear();
        // The list is written again for each mode because the send removes its first entry. The
        // second entry has to survive, which shows that one failure costs one proxy and not the
        // whole list.
        writeProxyList(QStringLiteral("127.0.0.1;%1;Socks5\r\n10.0.0.1;1080;Socks5\r\n").arg(port).toUtf8());
        SettingUnitMessengerFields.edtTelegramUserName.set(QStringLiteral("@ivan_k"));
        EXPECT_TRUE(
            SendMessageTelegram(QStringLiteral("x"), c.mode).startsWith(QStringLiteral("ОШИБКА Telegram!\r\n")));
        EXPECT_EQ(readProxyList(), QByteArray("10.0.0.1;1080;Socks5\r\n"));
        EXPECT_EQ(m_ui.calls(), c.calls);
    }
    // Two lines, one for each mode: the removal is logged even where no box is shown.
    EXPECT_EQ(
        logCount(QStringLiteral("ОШИБКА! Прокси сервер 127.0.0.1:%1 недоступен, удаление из прокси-листа").arg(port)),
        2);
    // The local server saw no request, so a dead proxy doesn't make the sender fall back to a
    // direct connection.
    EXPECT_TRUE(targets().empty());
}

// The result depends on the code in the number's own part of the reply, even if the reply as a
// whole reports 100. Where the reply has no such part, as in the row with 200, the overall code
// decides.
TEST_F(Messengers, SmsStatusesOfTheGateway)
{
    setConf(section::sms_notification, key::API_ID, u"KEY-1");
    setConf(section::sms_notification, key::Phone, u"79991234567");
    struct Case
    {
        int status;
        std::string body;
        QString result;
    };
    const QString unknown = QStringLiteral("ОШИБКА отправки SMS! Неизвестная ошибка");
    // In the first row the overall code is 100 but the number's is 207, so the result is the
    // missing route and not success. Codes without a text of their own, codes that aren't numbers,
    // an empty body and an HTTP error all end in the same general error text, without an
    // exception.
    const std::vector<Case> cases = {
        {200,
         R"({"status":"OK","status_code": 100,"sms":{"79991234567":{"status":"ERROR","status_code": 207,)"
         R"("status_text":"no route"}},"balance":1})",
         u"ОШИБКА отправки SMS! На этот номер нет маршрута для доставки сообщений"_qs},
        {200,
         R"({"status":"OK","status_code": 100,"sms":{"79991234567":{"status":"OK","status_code": 100,)"
         R"("sms_id":"1"}},"balance":1})",
         u"ОК"_qs},
        {200, R"({"status":"OK","sms":{"79991234567":{"status_code":100,"sms_id":"1"}}})", u"ОК"_qs},
        {200, R"({"status":"ERROR","status_code":200,"status_text":"bad api_id"})",
         u"ОШИБКА отправки SMS! Неправильный api_id"_qs},
        // The number's own part, whatever comes after it or how the numbers are written.
        {200, R"({"sms":{"79991234567":{"status_code":207}},"status_code":100})",
         u"ОШИБКА отправки SMS! На этот номер нет маршрута для доставки сообщений"_qs},
        {200, R"({ "status_code" : 100, "sms" : { "79991234567" : { "status_code" : "100" } } })", u"ОК"_qs},
        {200, R"({"sms":{"79991234567":{"status_code": 777,"x":1}}})", unknown},
        {200, R"({"sms":{"79991234567":{"status_code": "x","x":1}}})", unknown},
        {200, "", unknown},
        {503, "busy", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer("/sms/send", c.status, c.body);
        EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), false), c.result);
    }
}

// A send needs a key, a number and a gateway host. The cases follow one another, and each builds
// on the settings and fields left by the one before.
TEST_F(Messengers, SmsWithoutKeyNumberOrGatewayIsNotSent)
{
    const QString missing = QStringLiteral("ОШИБКА отправки SMS! Не заполнен API_ID или номер телефона");
    setConf(section::sms_notification, key::API_ID, u"KEY-1");
    EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), false), missing);
    // Test mode takes the window's fields only when both are filled.
    SettingUnitMessengerFields.edtSMSAPIID.set(QStringLiteral("KEY-2"));
    // The window has a key but no number, so the saved pair is used, and that has no number
    // either.
    EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), true), missing);
    SettingUnitMessengerFields.edtMyNumberPhone.set(QStringLiteral("70000000000"));
    // The reply must name the number that was written to, since the status is looked up under it.
    answer("/sms/send", 200, R"({"sms":{"70000000000":{"status_code": 100}}})");
    EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), true), QStringLiteral("ОК"));
    EXPECT_EQ(targets().back(), "/sms/send?api_id=KEY-2&to=70000000000&msg=x&json=1&partner_id=4242");

    // With no host the call reports the general error and makes no request, which the count below
    // confirms: it stays at the one message sent with KEY-2.
    setConf(section::sms_notification, key::SMSGatewayHost, u"");
    EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), true), QStringLiteral("ОШИБКА отправки SMS! Неизвестная ошибка"));
    EXPECT_EQ(targets().size(), 1u);
    // Two, for the two calls with an incomplete pair; the missing host isn't reported with this
    // text.
    EXPECT_EQ(logCount(missing), 2);
}

// A host setting may hold a name or address with a port and nothing more. The value here adds a
// path and an open query, which would push the real path of each request into a parameter, so the
// senders must refuse it before connecting.
TEST_F(Messengers, HostsOtherThanABareHostAreRefused)
{
    setAllRecipients();
    const QString evil = QStringLiteral("127.0.0.1:") + QString::number(m_server.port()) + QStringLiteral("/x?y=");
    setConf(section::vk_notification, key::VKApiHost, evil);
    setConf(section::telegram_notification, key::TelegramApiHost, evil);
    setConf(section::sms_notification, key::SMSGatewayHost, evil);

    SendNotification(QStringLiteral("x"));
    EXPECT_TRUE(SendMessageTelegram(QStringLiteral("x"), 1).startsWith(QStringLiteral("ОШИБКА Telegram!\r\n")));
    EXPECT_EQ(SendMessageSMS(QStringLiteral("x"), false), QStringLiteral("ОШИБКА отправки SMS! Неизвестная ошибка"));
    EXPECT_TRUE(targets().empty());
    // Four refusals: VK and Telegram from the dispatcher, then the direct Telegram call and the
    // SMS.
    EXPECT_EQ(logCount(QStringLiteral("не является именем хоста")), 4) << logLines().join(u'\n').toStdString();
}

// VK carries its token in the query and Telegram in the path, so an error text that quotes the
// address would reveal it. The first round fails with an HTTP status and the second with a refused
// connection, which cover two different sources of error text.
TEST_F(Messengers, NoTokenReachesTheLog)
{
    setAllRecipients();
    answer("/method/messages.send", 401, "denied");
    answer(BotPath + "/sendMessage", 401, "denied");
    SendNotification(QStringLiteral("x"));
    setConf(section::vk_notification, key::VKApiHost, closedHost());
    setConf(section::telegram_notification, key::TelegramApiHost, closedHost());
    SendNotification(QStringLiteral("x"));

    // The dispatcher drops Telegram's replies; the two VK failures are logged.
    const QStringList lines = logLines();
    EXPECT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(VkToken)) << line.toStdString();
        // Cuts off the digits and the colon, so a line that holds just the rest of the token is
        // caught as well.
        EXPECT_FALSE(line.contains(BotToken.mid(11))) << line.toStdString();
    }
}

// Stands in for the network echo and fails at once with a socket error, ignoring the timeout, so
// the test doesn't wait for real replies.
class FailingEcho final : public http::Echo
{
public:
    explicit FailingEcho(std::atomic<int>& sends) : m_sends(sends) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        ++m_sends;
        return {http::EchoReply::Failed, http::FailureKind::Socket, QStringLiteral("sendmsg: No buffer space")};
    }

private:
    // Refers to a counter owned by the test, so the count goes on across all echo objects that the
    // factory makes and must outlive them.
    std::atomic<int>& m_sends;
};

// With the check switched on, a send first waits for an echo reply. After 11 failures in a row it
// gives up waiting and sends the message all the same, so a network that blocks echoes can't hold
// back notifications.
TEST_F(Messengers, OnlineWaitGivesUpAfterItsCountAndTheMessageGoesOut)
{
    std::atomic<int> sends{0};
    http::setEchoFactory([&sends](const QString&) { return std::make_unique<FailingEcho>(sends); });
    setConf(section::core, key::checkinternet, u"true");
    setConf(section::vk_notification, key::VK_ID, u"42");

    EXPECT_EQ(SendMessageVK(QStringLiteral("x")), QStringLiteral("{\"response\":1}"));
    // Eleven attempts match the log: each of the first ten failures announces a repeat, and the
    // eleventh writes the line about giving up.
    EXPECT_EQ(sends, 11);
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Отправка повторного запроса. Ответ сервера: sendmsg: No buffer space")),
              10);
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Проверка интернет подключения не удалась 11 раз подряд")), 1);
    EXPECT_EQ(targets().size(), 1u);
}

} // namespace
