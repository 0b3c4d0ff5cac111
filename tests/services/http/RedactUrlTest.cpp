#include "services/http/RedactUrl.h"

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
