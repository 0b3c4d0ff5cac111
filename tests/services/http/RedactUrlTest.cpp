#include "services/http/RedactUrl.h"

#include "services/Globals.h"
#include "services/log/LogText.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* url;
    const char* expected;
};

TEST(RedactUrl, MasksSecretsAndKeepsEverythingElse)
{
    const Case cases[] = {
        {"https://api.binance.com/api/v3/account?timestamp=1700000000000&signature=9f86d081884c",
         "https://api.binance.com/api/v3/account?timestamp=1700000000000&signature=***"},
        {"https://yobit.net/tapi/?apikey=K1&nonce=5&sign=S1", "https://yobit.net/tapi/?apikey=***&nonce=5&sign=***"},
        {"https://h/x?Access_Key=a&API-KEY=b&secret_key=c&token=d&password=e&AuthPwd=f",
         "https://h/x?Access_Key=***&API-KEY=***&secret_key=***&token=***&password=***&AuthPwd=***"},
        {"https://h/x?api%5Fkey=a&key=", "https://h/x?api%5Fkey=***&key=***"},
        {"https://api.telegram.org/bot123456:ABC-def_9/sendMessage?chat_id=1&text=hi",
         "https://api.telegram.org/bot***/sendMessage?chat_id=1&text=hi"},
        {"https://api.telegram.org/bot123456%3AABC/getMe", "https://api.telegram.org/bot***/getMe"},
        {"https://user:pa55@proxy.example/x", "https://user:***@proxy.example/x"},
        {"https://h/cb#access_token=t&state=1", "https://h/cb#access_token=***&state=1"},
        // Nothing secret: unchanged, byte for byte.
        {"https://api.hitbtc.com/api/2/public/ticker?symbols=BTCUSD&limit=5",
         "https://api.hitbtc.com/api/2/public/ticker?symbols=BTCUSD&limit=5"},
        {"https://h/robot/botany/bot?flag&x=%20", "https://h/robot/botany/bot?flag&x=%20"},
        {"not a url at all", "not a url at all"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(http::redactUrl(QString::fromUtf8(c.url)).toStdString(), c.expected);
    }
}

} // namespace

// The SMS gateway's key travels as "api_id" in the query; it is the user's secret like any API key.
TEST(RedactUrl, RedactUrlMasksTheSmsGatewayKey)
{
    const QString redacted =
        http::redactUrl(QStringLiteral("https://sms.example/sms/send?api_id=A1B2-SECRET&to=79001234567&msg=hi&json=1"));
    EXPECT_FALSE(redacted.contains(QLatin1String("A1B2-SECRET"))) << redacted.toStdString();
}

namespace {

// The active account's key and secret, as the signing code reads them, for one test.
class RedactSecrets : public ::testing::Test
{
protected:
    RedactSecrets()
    {
        BirzaAPIKey.set(QStringLiteral("e2eKeyQ7w9Rt3Zp"));
        BirzaAPISecret.set(QStringLiteral("e2eSecretM4n8Bv2Lx"));
    }
    ~RedactSecrets() override
    {
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
    }
};

TEST_F(RedactSecrets, MasksEachShapeOfASecretAndKeepsOrdinaryText)
{
    const Case cases[] = {
        // Kuna's answer to a reused tonce names the access key in its prose.
        {R"({"error":{"code":2006,"message":"The tonce 1613663518000 has already been used by access key e2eKeyQ7w9Rt3Zp."}})",
         R"({"error":{"code":2006,"message":"The tonce 1613663518000 has already been used by access key ***."}})"},
        {"Invalid secret e2eSecretM4n8Bv2Lx!", "Invalid secret ***!"},
        // Query strings and form bodies.
        {"access_key=AK1&market=btcuah&tonce=1613663518000&signature=9f86d0",
         "access_key=***&market=btcuah&tonce=***&signature=***"},
        {"method=getInfo&nonce=5&apikey=K1&Sign=S%2B1", "method=getInfo&nonce=5&apikey=***&Sign=***"},
        {"Запрос: POST /tapi body key=K1&sign=S1 ответ 200", "Запрос: POST /tapi body key=***&sign=*** ответ 200"},
        // JSON members, text and bare values.
        {R"({"apiKey":"K1","key": 12345,"signature":"a\"b","price":"0.1","keys":["k"]})",
         R"({"apiKey":"***","key": ***,"signature":"***","price":"0.1","keys":["k"]})"},
        {R"({"access_key":null,"tonce":1613663518000})", R"({"access_key":***,"tonce":***})"},
        // Header-like lines.
        {"Key: K1\r\nSign: S1\r\nContent-Type: application/x-www-form-urlencoded",
         "Key: ***\r\nSign: ***\r\nContent-Type: application/x-www-form-urlencoded"},
        {"X-MBX-APIKEY: K1; Authorization: Basic dXNlcjpw", "X-MBX-APIKEY: ***; Authorization: ***"},
        // Addresses inside a text.
        {"Ошибка https://api.telegram.org/bot123:ABC/sendMessage?chat_id=1 (proxy https://u:p@h/)",
         "Ошибка https://api.telegram.org/bot***/sendMessage?chat_id=1 (proxy https://u:***@h/)"},
        // Nothing secret: unchanged.
        {R"({"result":false,"error":"50277: Price is too low"})", R"({"result":false,"error":"50277: Price is too low"})"},
        {"HTTP/1.1 500 Internal Server Error / {} Запрос: https://h/api/3/ticker/eth_btc?limit=5",
         "HTTP/1.1 500 Internal Server Error / {} Запрос: https://h/api/3/ticker/eth_btc?limit=5"},
        {"Invalid API-key, IP, or permissions for action.", "Invalid API-key, IP, or permissions for action."},
        {"Цена: 0.001; pair=LTC/BTC", "Цена: 0.001; pair=LTC/BTC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(http::redactSecrets(QString::fromUtf8(c.url)).toStdString(), c.expected);
    }
}

TEST_F(RedactSecrets, AShortKeyOrSecretMasksNoOrdinaryText)
{
    BirzaAPIKey.set(QStringLiteral("key"));
    BirzaAPISecret.set(QStringLiteral("12345"));
    const QString text = QStringLiteral("monkey 123456 key");
    EXPECT_EQ(http::redactSecrets(text), text);
}

// Every outside fragment of a log line is redacted where it is put into the line: the day file, the plain text
// and the messages made from it.
TEST_F(RedactSecrets, LogFragmentsAreRedactedInEveryForm)
{
    const QString answer = QStringLiteral(
        R"({"error":{"code":2006,"message":"The tonce 5 has already been used by access key e2eKeyQ7w9Rt3Zp."}})");
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html);
        const QString line =
            logtext::withOutside(QStringLiteral("ОШИБКА API: %1 %2"), {answer, QStringLiteral("x?sign=S1")}, html);
        EXPECT_FALSE(line.contains(QStringLiteral("e2eKeyQ7w9Rt3Zp"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("S1"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("access key ***."))) << line.toStdString();
    }
}

} // namespace
