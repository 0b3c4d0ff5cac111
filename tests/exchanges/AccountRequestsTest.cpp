/*
 * Runs the program's account, open-order, trade and ticker routines against a fake exchange of the
 * matching dialect and checks what was sent and what came back. The outcome of a call is read in
 * several places: the returned text, the globals RequestError, RequestErrorText and
 * RequestErrorURL, the log, the recorded UI calls and the recorded waits. Most tests walk a table,
 * and each row starts with exchange(), which replaces the fake and resets the shared state; faults
 * are armed after that and before the routine runs. The last tests check the text functions for
 * Kuna's trades and EXMO's maintenance on fixed answers, with no request sent.
 */
#include "ExchangeTestFixture.h"
#include "FakeExchangeLayout.h"

#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/TickerIndex.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/RedactUrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

// Indexed by the numeric value of ExchangeDialect in exchange(), so the order has to follow that
// enum. A new dialect needs its name here, or the index reads past the end.
const char* const ExchangeNames[] = {"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"};

// A missing header and an empty one both give "". The public ticker test leans on this when it
// expects "" for Key and Sign.
std::string header(const testsupport::RecordedRequest& request, const std::string& name)
{
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

// Cuts everything from "&signature=" on, so the signature must be the last parameter:
// "access_key=key&tonce=5&signature=ab" becomes "access_key=key&tonce=5". Without a signature
// find() gives npos and the query comes back whole, which lets one comparison serve signed and
// unsigned routines.
std::string withoutSignature(const std::string& query)
{
    return query.substr(0, query.find("&signature="));
}

// The settings these tests change are process-wide and outlive a test, so what the constructor and
// the tests set is put back in the destructor. Otherwise the next test in the same executable
// would start with this one's key, exchange name or log view.
class Requests : public ExchangeTest
{
protected:
    // The expectations below repeat these two values: "key" as the recorded request's key and
    // inside access_key=key, "secret" as the HMAC key of the expected Sign header. Change them
    // together.
    Requests()
    {
        BirzaAPIKey.set(QStringLiteral("key"));
        BirzaAPISecret.set(QStringLiteral("secret"));
    }
    ~Requests() override
    {
        resetState();
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
        ActiveBirzaName.set({});
        LogViewLines.set(std::nullopt);
        LogViewOn = false;
        HomeForm.MarketSellEnabled = false;
    }

    // Runs between table rows as well as at the end of a test: the rows expect the same nonce,
    // 1613663518000, one after another, so nothing of an earlier row may push it up.
    static void resetState() { resetRequestState(); }

    // The fake of the dialect, the active exchange named after it, the clock at the fake's time.
    testsupport::FakeExchange& exchange(ExchangeDialect dialect)
    {
        // The old fake goes first, so a reference returned by an earlier call must not be used
        // after this one. The exchange name is set before the new fake starts.
        m_fake.reset();
        resetState();
        ActiveBirzaName.set(QString::fromLatin1(ExchangeNames[int(dialect)]));
        testsupport::FakeExchange& fake = startFake(dialect);
        // Clears what the start itself may have recorded, so that the UI calls and waits a test
        // reads afterwards belong to the routine alone.
        m_ui.clear();
        http::clearRecordedWaits();
        return fake;
    }

    // The full address of a recorded request, as the program wrote it.
    static QString addressOf(const Guarded<QString>& endpoint, const testsupport::RecordedRequest& request)
    {
        // HitBTC's requests carry no query, and their address is expected without a trailing '?'.
        // For the others the recorded query is taken as sent, signature included; the caller masks
        // it with redactUrl before comparing.
        if (request.query.empty())
            return endpoint.get();
        return endpoint.get() + u'?' + QString::fromStdString(request.query);
    }
};

// One routine and the single request expected of it. The row is compared field by field in the
// loop below, so a routine that needs an argument is wrapped in a lambda.
struct RoutineCase
{
    const char* name;
    ExchangeDialect dialect;
    std::function<QString()> routine;
    const char* method;
    const char* path;
    const char* query;      // without the signature
    const char* body;       // of a POST
    // nullptr skips the Sign check, an empty string does not: GetCurrencyEXMO's GET must carry the
    // HMAC of an empty text. GetStatValParEXMO and GetStatValParPrice send the same request and
    // differ just in this text.
    const char* signedText; // EXMO and YoBit: the text the Sign line signs
    // A prefix is enough to tell an object from a list, or a ticker from an error text, without
    // tying the row to the fake's amounts.
    const char* answerBegins;
    // True where the routine must switch the monitoring timer off, once, and make no other UI
    // call.
    bool timerOff;
    // The kinds of wait in the order they are taken; an empty list means that the routine must not
    // wait at all.
    std::vector<http::Wait> waits;
};

// Checks the undisturbed road: one request per call, its method, path, parameters and signature,
// and the answer handed back. Parameter order counts too, since query and body are compared as
// whole strings.
TEST_F(Requests, EachRoutineSendsItsRequestAndReturnsTheAnswer)
{
    using W = http::Wait;
    // The nonces and timestamps are the fake's clock. EXMO, Binance and Kuna send milliseconds,
    // 1613663518000; YoBit sends seconds, 1613663518000 / 1000 = 1613663518; HitBTC's rows carry
    // no time in query or body.
    const RoutineCase cases[] = {
        {"GetUserInfoEXMO",
         ExchangeDialect::Exmo,
         GetUserInfoEXMO,
         "POST",
         "/v1/user_info",
         "",
         "nonce=1613663518000",
         "nonce=1613663518000",
         "{\"uid\":",
         true,
         {W::SpeedDelay, W::SpeedDelay, W::SpeedDelay}},
        {"GetUserOpenOrdersEXMO",
         ExchangeDialect::Exmo,
         GetUserOpenOrdersEXMO,
         "POST",
         "/v1/user_open_orders",
         "",
         "nonce=1613663518000",
         "nonce=1613663518000",
         "{",
         false,
         {}},
        {"GetCurrencyEXMO",
         ExchangeDialect::Exmo,
         GetCurrencyEXMO,
         "GET",
         "/v1/currency/",
         "nonce=1613663518000",
         "",
         "",
         "[\"BTC\",",
         false,
         {}},
        {"GetStatValParEXMO",
         ExchangeDialect::Exmo,
         GetStatValParEXMO,
         "GET",
         "/v1/ticker/",
         "nonce=1613663518000",
         "",
         "nonce=1613663518000",
         "{\"LTC_BTC\":{",
         false,
         {}},
        {"GetStatValParPrice",
         ExchangeDialect::Exmo,
         GetStatValParPrice,
         "GET",
         "/v1/ticker/",
         "nonce=1613663518000",
         "",
         "",
         "{\"LTC_BTC\":{",
         false,
         {}},
        {"GetUserInfoBINANCE",
         ExchangeDialect::Binance,
         GetUserInfoBINANCE,
         "GET",
         "/api/v3/account",
         "timestamp=1613663518000&recvWindow=60000",
         "",
         nullptr,
         "{",
         true,
         {W::PauseApi}},
        {"GetUserOpenOrdersBINANCE",
         ExchangeDialect::Binance,
         GetUserOpenOrdersBINANCE,
         "GET",
         "/api/v3/openOrders",
         "timestamp=1613663518000&recvWindow=60000",
         "",
         nullptr,
         "[",
         false,
         {}},
        {"GetMyTradesBINANCE",
         ExchangeDialect::Binance,
         [] { return GetMyTradesBINANCE(QStringLiteral("LTC/BTC")); },
         "GET",
         "/api/v3/myTrades",
         "timestamp=1613663518000&symbol=LTCBTC&recvWindow=60000",
         "",
         nullptr,
         "[",
         true,
         {W::PauseApi}},
        {"GetMyTradesBINANCE of one order",
         ExchangeDialect::Binance,
         [] { return GetMyTradesBINANCE(QStringLiteral("LTC/BTC"), QStringLiteral("5001")); },
         "GET",
         "/api/v3/myTrades",
         "timestamp=1613663518000&symbol=LTCBTC&orderId=5001&recvWindow=60000",
         "",
         nullptr,
         "[",
         true,
         {W::PauseApi}},
        {"GetUserInfoYOBIT",
         ExchangeDialect::Yobit,
         GetUserInfoYOBIT,
         "POST",
         "/tapi",
         "",
         "method=getInfo&nonce=1613663518",
         "method=getInfo&nonce=1613663518",
         "{\"success\":1",
         true,
         {W::PauseApi}},
        {"GetUserOpenOrdersYOBIT",
         ExchangeDialect::Yobit,
         [] { return GetUserOpenOrdersYOBIT(QStringLiteral("LTC/BTC")); },
         "POST",
         "/tapi",
         "",
         "method=ActiveOrders&pair=ltc_btc&nonce=1613663518",
         "method=ActiveOrders&pair=ltc_btc&nonce=1613663518",
         "{\"success\":1",
         false,
         {W::PauseApi}},
        {"GetUserInfoHITBTC",
         ExchangeDialect::Hitbtc,
         GetUserInfoHITBTC,
         "GET",
         "/api/3/spot/balance",
         "",
         "",
         nullptr,
         "[",
         true,
         {}},
        {"GetUserOpenOrdersHITBTC",
         ExchangeDialect::Hitbtc,
         GetUserOpenOrdersHITBTC,
         "GET",
         "/api/3/spot/order",
         "",
         "",
         nullptr,
         "[",
         false,
         {}},
        {"GetUserInfoKUNA",
         ExchangeDialect::Kuna,
         GetUserInfoKUNA,
         "GET",
         "/api/v2/members/me",
         "access_key=key&tonce=1613663518000",
         "",
         nullptr,
         "{",
         true,
         {W::SpeedDelay}},
        {"GetUserOpenOrdersKUNA",
         ExchangeDialect::Kuna,
         [] { return GetUserOpenOrdersKUNA(QStringLiteral("LTC/BTC")); },
         "GET",
         "/api/v2/orders",
         "access_key=key&market=ltcbtc&tonce=1613663518000",
         "",
         nullptr,
         "[",
         false,
         {}},
    };
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        // Set beforehand so that the check after the call proves the routine clears the flag
        // itself; a flag that was already false would prove nothing.
        RequestError = true;
        const QString answer = c.routine();
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answerBegins))) << answer.left(80).toStdString();
        EXPECT_FALSE(RequestError);
        const std::vector<testsupport::RecordedRequest> requests = fake.requests();
        // Stops the test here unless exactly one request came, because the lines below read
        // requests[0]. It also catches a routine that repeats a request which was answered well.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.method);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(withoutSignature(requests[0].query), c.query);
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].key, "key");
        EXPECT_TRUE(fake.signaturesMatched());
        if (c.signedText) {
            EXPECT_EQ(header(requests[0], "Sign"),
                      signing::hmacSha512Hex(QString::fromUtf8(c.signedText), u"secret").toStdString());
        }
        // Where the timer is to stay untouched, this is the one UI call that is ruled out. Where
        // it is switched off, the whole list of calls must be that single entry, with the argument
        // false.
        EXPECT_EQ(m_ui.count(QStringLiteral("setTimerCheckMonitoring")), c.timerOff ? 1 : 0);
        if (c.timerOff) {
            EXPECT_EQ(m_ui.calls(), QStringList({QStringLiteral("setTimerCheckMonitoring|false")}));
        }
        // Compared as a list, so number and order matter: GetUserInfoEXMO has to take SpeedDelay
        // three times.
        EXPECT_EQ(waitKinds(), c.waits);
    }
}

// YoBit's ticker is public: a GET that carries no key, asking YoBit to answer the listed pairs where one named pair
// is not listed (the balance view names BTC/RUR, which YoBit may not list), as its API page documents.
TEST_F(Requests, YobitTickerIsAPublicGetThatAnswersTheListedPairs)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Yobit);
    // With the single pair left empty the routine asks for the pairs of the list. Each name is
    // lower-cased with '/' turned into '_', and the names are joined by '-': BTC/RUR and LTC/BTC
    // give btc_rur-ltc_btc.
    const QString answer = GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {},
                                               {QStringLiteral("BTC/RUR"), QStringLiteral("LTC/BTC")}, 0, 0);
    const std::vector<testsupport::RecordedRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/3/ticker/btc_rur-ltc_btc");
    EXPECT_EQ(requests[0].query, "ignore_invalid=1");
    EXPECT_EQ(header(requests[0], "Key"), "");
    EXPECT_EQ(header(requests[0], "Sign"), "");
    EXPECT_TRUE(answer.startsWith(QStringLiteral("{\"ltc_btc\":{"))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(u"btc_rur"));
    // The shortened answer must still be readable for the pair that is listed, so it goes through
    // the same index that takes prices out of a YoBit ticker.
    EXPECT_TRUE(ticker::Index(ticker::Dialect::Yobit, {answer}).take(QStringLiteral("LTC/BTC")).has_value());
    EXPECT_FALSE(RequestError);
}

// One routine met by an HTTP 400 and the traces it must leave: error text, address, log line and
// result. These differ from routine to routine, which is why each row spells them out.
struct StatusCase
{
    const char* name;
    ExchangeDialect dialect;
    std::function<QString()> routine;
    const char* path;
    bool messageOnly;                                                // RequestErrorText is the status line alone
    // A function, since the address can hold a nonce, timestamp or signature known only after the
    // request was recorded.
    std::function<QString(const testsupport::RecordedRequest&)> url; // RequestErrorURL before masking
    // Two more placeholders are filled in the loop: %3 is the row's name, which therefore has to
    // equal the function name the routine logs, and %4 is the expected RequestErrorText.
    const char* logLine; // the line the status writes ("" none); %1 the status line, %2 URL
    bool errorResult;    // "ОШИБКА! " + URL; otherwise ""
};

// The status failure sets RequestError, and the returned text alone does not tell it: most rows
// return an empty string, two YoBit rows return the error text with the address.
TEST_F(Requests, AnErrorStatusLeavesTheRoutinesOwnTextAddressLineAndResult)
{
    // The inner lambda keeps a reference to the endpoint, not a copy, so it may be given only
    // objects that outlive the table, as the EP_ globals do.
    const auto full = [](const Guarded<QString>& endpoint) {
        return [&endpoint](const testsupport::RecordedRequest& request) { return addressOf(endpoint, request); };
    };
    // EXMO's error address is expected with "/?nonce=" appended even when the request was a POST
    // that carried the nonce in its body, so it cannot be built from the recorded query.
    const auto exmo = [](const Guarded<QString>& endpoint) {
        return [&endpoint](const testsupport::RecordedRequest&) {
            return endpoint.get() + QStringLiteral("/?nonce=1613663518000");
        };
    };
    // YoBit's signed calls are POSTs to one address; the error address shows the body after "/?",
    // which is what tells ActiveOrders from getInfo there.
    const auto yobitTapi = [](const testsupport::RecordedRequest& request) {
        return EP_YOBIT_tapi.get() + QStringLiteral("/?") + QString::fromStdString(request.body);
    };
    const char* apiLine = "ОШИБКА API: %1функция: %3\r\nзапрос:\r\n%2";
    const char* protocolLine = "EIdHTTPProtocolException: %4";
    const StatusCase cases[] = {
        {"GetUserInfoEXMO", ExchangeDialect::Exmo, GetUserInfoEXMO, "/v1/user_info", false, exmo(EP_EXMO_user_info), "",
         false},
        {"GetUserOpenOrdersEXMO", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO, "/v1/user_open_orders", false,
         exmo(EP_EXMO_user_open_orders), "", false},
        {"GetCurrencyEXMO", ExchangeDialect::Exmo, GetCurrencyEXMO, "/v1/currency/", false, exmo(EP_EXMO_currency), "",
         false},
        {"GetStatValParPrice", ExchangeDialect::Exmo, GetStatValParPrice, "/v1/ticker/", false, exmo(EP_EXMO_ticker),
         "", false},
        {"GetUserInfoBINANCE", ExchangeDialect::Binance, GetUserInfoBINANCE, "/api/v3/account", false,
         full(EP_BINANCE_account), "", false},
        {"GetMyTradesBINANCE", ExchangeDialect::Binance, [] { return GetMyTradesBINANCE(QStringLiteral("LTC/BTC")); },
         "/api/v3/myTrades", false, full(EP_BINANCE_myTrades), "", false},
        {"GetUserOpenOrdersBINANCE", ExchangeDialect::Binance, GetUserOpenOrdersBINANCE, "/api/v3/openOrders", false,
         full(EP_BINANCE_openOrders), apiLine, false},
        {"GetUserOpenOrdersKUNA", ExchangeDialect::Kuna,
         [] { return GetUserOpenOrdersKUNA(QStringLiteral("LTC/BTC")); }, "/api/v2/orders", false, full(EP_KUNA_orders),
         apiLine, false},
        {"GetUserInfoKUNA", ExchangeDialect::Kuna, GetUserInfoKUNA, "/api/v2/members/me", false,
         full(EP_KUNA_members_me), "", false},
        {"GetUserInfoHITBTC", ExchangeDialect::Hitbtc, GetUserInfoHITBTC, "/api/3/spot/balance", false,
         full(EP_HITBTC_balance), "", false},
        {"GetUserOpenOrdersHITBTC", ExchangeDialect::Hitbtc, GetUserOpenOrdersHITBTC, "/api/3/spot/order", false,
         full(EP_HITBTC_order), "", false},
        {"GetUserInfoYOBIT", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", true, yobitTapi, protocolLine, false},
        {"GetUserOpenOrdersYOBIT", ExchangeDialect::Yobit,
         [] { return GetUserOpenOrdersYOBIT(QStringLiteral("LTC/BTC")); }, "/tapi", false, yobitTapi, protocolLine,
         true},
        {"GetStatValPairYOBIT", ExchangeDialect::Yobit,
         [] {
             // The two pairs must appear in the path in the order of the list, ltc_btc-btc_usdt,
             // both in the armed fault's path and in the expected address.
             return GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {},
                                        {QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT")}, 0, 0);
         },
         "/api/3/ticker/ltc_btc-btc_usdt", true,
         [](const testsupport::RecordedRequest&) {
             return EP_YOBIT_ticker.get() + QStringLiteral("/ltc_btc-btc_usdt?ignore_invalid=1");
         },
         protocolLine, true},
    };
    const QString statusLine = QStringLiteral("HTTP/1.1 400 Bad Request");
    const QString body = QStringLiteral("{\"code\":-1100,\"msg\":\"refused\"}");
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        // The fault is armed for this path and for one request. A routine that asked another path
        // would get a normal answer, and the RequestError check would fail.
        fake.failNext(c.path, 1, {FakeFault::Kind::Status, 400, body.toStdString(), {}});
        // The log grows over the rows, so the lines written before the call are counted and
        // skipped later.
        const int logBefore = int(logLines().size());

        const QString result = c.routine();
        const std::vector<testsupport::RecordedRequest> requests = fake.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The expected address passes through the same masking as the program's. This shows that
        // RequestErrorURL holds the masked form; it does not test what the masking hides.
        const QString url = http::redactUrl(c.url(requests[0]));
        // Normally the status line and the body joined by " / ", as in HTTP/1.1 400 Bad Request /
        // {"code":-1100,"msg":"refused"}. The two messageOnly rows keep the status line and drop
        // the body.
        const QString text = c.messageOnly ? statusLine : statusLine + QStringLiteral(" / ") + body;
        EXPECT_TRUE(RequestError);
        EXPECT_EQ(RequestErrorText.get(), text);
        EXPECT_EQ(RequestErrorURL.get(), url);
        EXPECT_EQ(result, c.errorResult ? QStringLiteral("ОШИБКА! ") + url : QString());
        const QStringList lines = logLines().mid(logBefore);
        // An empty logLine demands that nothing at all was logged during the call, not merely that
        // a certain line is absent.
        if (*c.logLine == 0) {
            EXPECT_EQ(lines, QStringList());
        } else {
            const QString line = QString::fromUtf8(c.logLine)
                                     .replace(QStringLiteral("%1"), statusLine)
                                     .replace(QStringLiteral("%2"), url)
                                     .replace(QStringLiteral("%3"), QString::fromUtf8(c.name))
                                     .replace(QStringLiteral("%4"), text);
            EXPECT_EQ(lines, QStringList({line}));
        }
    }
}

// Here the exchange refuses inside a 200 answer. The routine puts its own text before the body and
// leaves RequestError false, so a caller has to look at the returned text; the HitBTC and YoBit
// rows return the body untouched.
TEST_F(Requests, AnswersHoldingAnErrorBecomeTheRoutinesErrorTexts)
{
    struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        std::function<QString()> routine;
        const char* path;
        const char* errorText; // "" : the answer as received
    };
    // The account routines of EXMO and YoBit are not in this table because they repeat the request
    // on such an answer; AccountErrorsAreRepeatedResynchronisedOrReportedAtStartUp covers them.
    const Case cases[] = {
        {"GetUserOpenOrdersEXMO", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO, "/v1/user_open_orders",
         "ОШИБКА! не удается проверить кол-во открытых ордеров\r\n"},
        {"GetCurrencyEXMO", ExchangeDialect::Exmo, GetCurrencyEXMO, "/v1/currency/",
         "ОШИБКА! не удается проверить список валют биржи EXMO\r\n"},
        {"GetStatValParEXMO", ExchangeDialect::Exmo, GetStatValParEXMO, "/v1/ticker/",
         "ОШИБКА! не удается проверить статистику цен\r\n"},
        {"GetStatValParPrice", ExchangeDialect::Exmo, GetStatValParPrice, "/v1/ticker/",
         "ОШИБКА! не удается проверить статистику цен\r\n"},
        {"GetUserInfoBINANCE", ExchangeDialect::Binance, GetUserInfoBINANCE, "/api/v3/account",
         "ОШИБКА! не удается проверить текущий баланс\r\n"},
        {"GetUserOpenOrdersBINANCE", ExchangeDialect::Binance, GetUserOpenOrdersBINANCE, "/api/v3/openOrders",
         "ОШИБКА! не удается проверить открытые ордера \r\n"},
        {"GetMyTradesBINANCE", ExchangeDialect::Binance, [] { return GetMyTradesBINANCE(QStringLiteral("LTC/BTC")); },
         "/api/v3/myTrades", "ОШИБКА! не удается проверить список сделок\r\n"},
        {"GetUserInfoKUNA", ExchangeDialect::Kuna, GetUserInfoKUNA, "/api/v2/members/me",
         "ОШИБКА! не удается проверить текущий баланс\r\n"},
        {"GetUserOpenOrdersKUNA", ExchangeDialect::Kuna,
         [] { return GetUserOpenOrdersKUNA(QStringLiteral("LTC/BTC")); }, "/api/v2/orders",
         "ОШИБКА! не удается проверить открытые ордера \r\n"},
        {"GetUserInfoHITBTC", ExchangeDialect::Hitbtc, GetUserInfoHITBTC, "/api/3/spot/balance", ""},
        {"GetUserOpenOrdersHITBTC", ExchangeDialect::Hitbtc, GetUserOpenOrdersHITBTC, "/api/3/spot/order", ""},
        {"GetUserOpenOrdersYOBIT", ExchangeDialect::Yobit,
         [] { return GetUserOpenOrdersYOBIT(QStringLiteral("LTC/BTC")); }, "/tapi", ""},
        {"GetStatValPairYOBIT", ExchangeDialect::Yobit,
         [] { return GetStatValPairYOBIT(EP_YOBIT_ticker.get(), QStringLiteral("LTC/BTC"), {}, 0, 0); },
         "/api/3/ticker/ltc_btc", ""},
    };
    const std::string body = "{\"error\":\"refused\"}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        // A fault of kind Status with code 200 serves this body as an ordinary answer, so the
        // routine sees no transport failure, just the content.
        fake.failNext(c.path, 1, {FakeFault::Kind::Status, 200, body, {}});
        EXPECT_EQ(c.routine(), QString::fromUtf8(c.errorText) + QString::fromStdString(body));
        EXPECT_FALSE(RequestError);
    }
}

// The refusal is the answer's "error" member in any layout; the word elsewhere (a user's client id, an e-mail) is none.
TEST_F(Requests, OnlyTheErrorMemberMakesAnAnswerARefusal)
{
    struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        std::function<QString()> routine;
        const char* path;
        std::string body;
        const char* errorText; // "" : the answer as received
    };
    // An "error" member counts as a refusal whether it is a text or an object, and blanks or a
    // byte-order mark before the brace do not hide it. An empty text in it does not count, nor
    // does the word inside another member's value.
    const Case cases[] = {
        {"Binance open orders, a client id holding the word", ExchangeDialect::Binance, GetUserOpenOrdersBINANCE,
         "/api/v3/openOrders",
         R"([{"symbol":"LTCBTC","orderId":7,"clientOrderId":"web_error_retry","price":"0.1","origQty":"1",)"
         R"("executedQty":"0","status":"NEW","type":"LIMIT","side":"BUY"}])",
         ""},
        {"Kuna account, an e-mail holding the word", ExchangeDialect::Kuna, GetUserInfoKUNA, "/api/v2/members/me",
         R"({"email":"terror@example.com","activated":true,"accounts":[{"currency":"btc","balance":"1","locked":"0"}]})",
         ""},
        {"EXMO open orders, spaced refusal", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO, "/v1/user_open_orders",
         "{\"result\": false, \"error\": \"refused\"}", "ОШИБКА! не удается проверить кол-во открытых ордеров\r\n"},
        {"EXMO open orders, an empty error member", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO,
         "/v1/user_open_orders", R"({"error":""})", ""},
        {"Kuna open orders, nested refusal", ExchangeDialect::Kuna,
         [] { return GetUserOpenOrdersKUNA(QStringLiteral("LTC/BTC")); }, "/api/v2/orders",
         R"({"error":{"code":2002,"message":"Failed"}})", "ОШИБКА! не удается проверить открытые ордера \r\n"},
        {"EXMO open orders, a refusal after blanks", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO,
         "/v1/user_open_orders", "\r\n\t {\"error\":\"refused\"}",
         "ОШИБКА! не удается проверить кол-во открытых ордеров\r\n"},
        {"Binance open orders, a refusal after a byte-order mark", ExchangeDialect::Binance, GetUserOpenOrdersBINANCE,
         "/api/v3/openOrders", "\xEF\xBB\xBF{\"error\":\"refused\"}",
         "ОШИБКА! не удается проверить открытые ордера \r\n"},
        {"Binance open orders, a list after blanks", ExchangeDialect::Binance, GetUserOpenOrdersBINANCE,
         "/api/v3/openOrders", " \n[]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        fake.failNext(c.path, 1, {FakeFault::Kind::Status, 200, c.body, {}});
        // The routine's text is put before the answer and nothing is trimmed: the blanks ahead of
        // the brace or bracket are expected in the result too.
        EXPECT_EQ(c.routine(), QString::fromUtf8(c.errorText) + QString::fromStdString(c.body));
    }
}

// Unlike the refusals above, a refused nonce must raise RequestError. The second call runs on the
// same fake with no reset in between, because the mending depends on what the first call left
// behind.
TEST_F(Requests, NonceRefusalOfOpenOrdersIsAFailureThatTheNextNonceMends)
{
    // Both refuse inside a 200 answer: read as a list, the refusal would show the pair's standing orders gone. EXMO's
    // next nonce reads the exchange's clock again; YoBit's rises above the refused one instead, which no clock tells.
    const struct
    {
        const char* name;
        ExchangeDialect dialect;
        std::function<QString()> routine;
        // YoBit's path carries the method after '#', as getInfo and ActiveOrders share /tapi.
        std::string path;
        std::string refusal;
        const char* resultStart; // of the failed call's result; "": empty
        std::string timePath;    // where the resynchronisation reads the exchange's time
        bool resynchronises;
    } cases[] = {
        {"EXMO", ExchangeDialect::Exmo, GetUserOpenOrdersEXMO, "/v1/user_open_orders",
         "40009: The nonce parameter is less or equal than what was used before", "", "/v1/trades/", true},
        {"YOBIT", ExchangeDialect::Yobit, [] { return GetUserOpenOrdersYOBIT(QStringLiteral("LTC/BTC")); },
         "/tapi#ActiveOrders", "invalid nonce (has already been used)", "ОШИБКА! ", "/api/3/info", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        fake.failNext(c.path, 1, {FakeFault::Kind::ExchangeError, 200, c.refusal, {}});
        const QString failed = c.routine();
        if (*c.resultStart == 0)
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        else
            EXPECT_TRUE(failed.startsWith(QString::fromUtf8(c.resultStart))) << failed.toStdString();
        EXPECT_TRUE(RequestError);
        EXPECT_TRUE(RequestErrorText.get().contains(QString::fromStdString(c.refusal)));

        // Drops the waits of the failed call, so that a NonceResync found below belongs to the
        // second call.
        http::clearRecordedWaits();
        // The time address may have been read before this point, so the check compares growth: one
        // more read for EXMO, none for YoBit.
        const std::size_t timeReads = fake.requestsTo(c.timePath).size();
        EXPECT_FALSE(c.routine().contains(QStringLiteral("ОШИБКА")));
        EXPECT_FALSE(RequestError);
        const std::vector<http::Wait> waits = waitKinds();
        EXPECT_EQ(std::count(waits.begin(), waits.end(), http::Wait::NonceResync), c.resynchronises ? 1 : 0);
        EXPECT_EQ(fake.requestsTo(c.timePath).size(), timeReads + (c.resynchronises ? 1 : 0));
        // Looks at the whole run: the nonce of the second call has to be above the refused one for
        // both exchanges.
        EXPECT_TRUE(fake.noncesRose());
    }
}

TEST_F(Requests, OpenOrdersOfNoPairAskNothing)
{
    // An empty pair and "0" both mean that no pair is chosen. These two exchanges name the pair in
    // the request (pair=ltc_btc, market=ltcbtc), so without one the routines return an empty text
    // and send nothing.
    for (const QString& pair : {QString(), QStringLiteral("0")}) {
        SCOPED_TRACE(pair.toStdString());
        testsupport::FakeExchange& yobit = exchange(ExchangeDialect::Yobit);
        RequestError = true;
        EXPECT_EQ(GetUserOpenOrdersYOBIT(pair), QString());
        EXPECT_TRUE(yobit.requests().empty());
        // Replaces the YoBit fake, so the checks on the yobit reference have to stand above this
        // line.
        testsupport::FakeExchange& kuna = exchange(ExchangeDialect::Kuna);
        EXPECT_EQ(GetUserOpenOrdersKUNA(pair), QString());
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(kuna.requests().empty());
    }
}

TEST_F(Requests, TheOpenOrderCheckLineGoesToTheFileAndTheViewAsConfigured)
{
    struct Case
    {
        const char* deb;
        const char* onScreen;
        bool inFile;
        bool inView;
    };
    // The file follows the first setting alone; the view needs both. With "true" and "false" the
    // line is in the file and stays out of the view, with "false" and "true" it is in neither.
    const Case cases[] = {
        {"false", "true", false, false}, {"true", "true", true, true}, {"true", "false", true, false}};
    const QString line = QStringLiteral("Проверка текущих открытых ордеров");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deb) + " " + c.onScreen);
        exchange(ExchangeDialect::Binance);
        setConf(conf::section::deb, conf::key::enabled, QString::fromLatin1(c.deb));
        setConf(conf::section::log, conf::key::LogCurrentOpenOrders, QString::fromLatin1(c.onScreen));
        // An engaged, empty list starts the collecting of view lines afresh for each row; the
        // destructor sets it back to nullopt.
        LogViewLines.set(QStringList());
        LogViewOn = true;
        const int before = logCount(line);
        EXPECT_FALSE(GetUserOpenOrdersBINANCE().isEmpty());
        EXPECT_EQ(logCount(line) - before, c.inFile ? 1 : 0);
        EXPECT_EQ(LogViewLines.get()->filter(line).size(), c.inView ? 1 : 0);
        // The call must leave the view switched on even in the row where its line is kept out of
        // it, or later lines would be lost from the view.
        EXPECT_TRUE(LogViewOn);
    }
}

// The account routines answer an error in three ways. After start-up an ordinary error is asked
// again; a nonce error ends the call with an empty text, in two rows after a time read; at
// start-up the first error ends it with RequestError set.
TEST_F(Requests, AccountErrorsAreRepeatedResynchronisedOrReportedAtStartUp)
{
    struct Case
    {
        const char* name;
        ExchangeDialect dialect;
        QString (*routine)();
        const char* path;
        const char* error;
        // Past this number the fake answers normally, which shows where the repeating ends: two
        // errors take three requests and succeed, while twelve errors take twelve requests, so the
        // routine gives up before the thirteenth that would have succeeded.
        int errors; // answers with the error before a normal one
        bool startup;
        int requests;     // account requests sent
        // YoBit's exact words "invalid nonce" cause no time read, while "nonce too small" causes
        // one; for EXMO the refused nonce causes one as well.
        int timeRequests; // time reads of a resynchronisation
        bool requestError;
        const char* resultBegins; // "" : empty
    };
    const Case cases[] = {
        {"EXMO, twelve errors after start-up", ExchangeDialect::Exmo, GetUserInfoEXMO, "/v1/user_info", "refused", 12,
         false, 12, 0, false,
         "ОШИБКА! не удается проверить текущий баланс\r\n{\"result\":false,\"error\":\"refused\"}"},
        {"EXMO, two errors after start-up", ExchangeDialect::Exmo, GetUserInfoEXMO, "/v1/user_info", "refused", 2,
         false, 3, 0, false, "{\"uid\":"},
        {"EXMO, an error at start-up", ExchangeDialect::Exmo, GetUserInfoEXMO, "/v1/user_info", "refused", 1, true, 1,
         0, true, ""},
        {"EXMO, the nonce refused", ExchangeDialect::Exmo, GetUserInfoEXMO, "/v1/user_info",
         "40009: The nonce parameter is less or equal than what was used before", 1, false, 1, 1, false, ""},
        {"YoBit, twelve errors after start-up", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", "refused", 12, false,
         12, 0, false, "ОШИБКА! не удается проверить текущий баланс\r\n{\"success\":0,\"error\":\"refused\"}"},
        {"YoBit, an error at start-up", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", "refused", 1, true, 1, 0,
         true, ""},
        {"YoBit, an invalid nonce at start-up", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", "invalid nonce", 1,
         true, 1, 0, true, ""},
        {"YoBit, an invalid nonce after start-up", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", "invalid nonce",
         1, false, 1, 0, false, ""},
        {"YoBit, another nonce word", ExchangeDialect::Yobit, GetUserInfoYOBIT, "/tapi", "nonce too small", 1, false, 1,
         1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(c.dialect);
        // Set in every row, false included, so that a start-up row does not carry its state into
        // the next one.
        m_ui.setStartupWindowVisible(c.startup);
        fake.failNext(c.path, c.errors, {FakeFault::Kind::ExchangeError, 200, c.error, {}});
        const QString result = c.routine();
        if (*c.resultBegins == 0)
            EXPECT_EQ(result, QString());
        else
            EXPECT_TRUE(result.startsWith(QString::fromUtf8(c.resultBegins))) << result.toStdString();
        EXPECT_EQ(fake.requestsTo(c.path).size(), std::size_t(c.requests));
        // Each exchange's time comes from a public address of its own, the same ones as in the
        // nonce test above.
        const char* timePath = c.dialect == ExchangeDialect::Exmo ? "/v1/trades/" : "/api/3/info";
        EXPECT_EQ(fake.requestsTo(timePath).size(), std::size_t(c.timeRequests));
        EXPECT_EQ(RequestError.load(), c.requestError);
        // This leaves the row of YoBit's invalid nonce after start-up: the call reports no
        // RequestError there, yet the refusal's words must still be found in RequestErrorText.
        if (c.errors == 1 && !c.startup && c.timeRequests == 0) {
            EXPECT_TRUE(RequestErrorText.get().contains(QString::fromUtf8(c.error)));
        }
    }
}

// Leaves other UI calls out, so the tests can count the switches and look at the last one whatever
// else was called.
QStringList timerSwitches(const QStringList& calls)
{
    return calls.filter(QStringLiteral("setTimerCheckMonitoring|"));
}

// Two maintenance answers mean two log lines, two waits and a third request that succeeds. The
// timer goes on for each wait and must be off at the end, as after an undisturbed call.
TEST_F(Requests, ExmoMaintenanceIsWaitedOutWithTheHeartbeatOn)
{
    const QString line =
        QStringLiteral("ОШИБКА! На бирже ведутся технические работы, бот продолжит свою работу автоматически");
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
    fake.failNext("/v1/user_info", 2, {FakeFault::Kind::ExchangeError, 200, "work in progress", {}});
    const QString answer = GetUserInfoEXMO();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("{\"uid\":")));
    EXPECT_EQ(logCount(line), 2);
    EXPECT_EQ(fake.requestsTo("/v1/user_info").size(), 3u);
    const std::vector<http::Wait> waits = waitKinds();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), http::Wait::Maintenance), 2);
    const QStringList switches = timerSwitches(m_ui.calls());
    EXPECT_EQ(switches.count(QStringLiteral("setTimerCheckMonitoring|true")), 2);
    EXPECT_EQ(switches.back(), QStringLiteral("setTimerCheckMonitoring|false"));
}

// A maintenance wait must not hold the program once the bot is stopped or a market sale by hand is
// enabled. The call then ends with an empty text and RequestError set.
TEST_F(Requests, ExmoMaintenanceWaitEndsWhenTheBotStopsOrAManualActionBegins)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"Stop", [] { BotRunning = false; }},
        {"manual action", [] { HomeForm.MarketSellEnabled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = exchange(ExchangeDialect::Exmo);
        // Far more faults than the test can use up, so the loop cannot end through a good answer,
        // only through the action.
        fake.failNext("/v1/user_info", 100, {FakeFault::Kind::ExchangeError, 200, "work in progress", {}});
        // Both flags start in the state that the actions flip, so each row ends by its own action
        // and not by what the row before left.
        BotRunning = true;
        HomeForm.MarketSellEnabled = false;
        // The third switch on comes in the third wait.
        int onCount = 0;
        // Request, wait, request, wait, request, and the action falls into the third wait: hence
        // exactly three requests below, with no fourth after the wait is broken off.
        m_ui.setTimerSwitchAction([&](bool on) {
            if (on && ++onCount == 3)
                c.action();
        });
        const int before = int(logLines().size());
        EXPECT_EQ(GetUserInfoEXMO(), QString());
        // The callback refers to onCount and c, which live only in this pass of the loop, so it is
        // taken out before they go.
        m_ui.setTimerSwitchAction({});
        EXPECT_TRUE(RequestError);
        EXPECT_EQ(fake.requestsTo("/v1/user_info").size(), 3u);
        // The timer has to be switched off on this way out too, although the wait was cut short.
        EXPECT_EQ(timerSwitches(m_ui.calls()).back(), QStringLiteral("setTimerCheckMonitoring|false"));
        // The waiting is announced once for the whole maintenance, not once per wait, of which
        // there were three.
        EXPECT_EQ(logLines().mid(before).filter(QStringLiteral("Ожидание окончания технических работ")).size(), 1);
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
    }
}

TEST_F(Requests, YobitTickersAskEveryListedPairOnceInBatchesOf45)
{
    testsupport::FakeExchange& fake = exchange(ExchangeDialect::Yobit);
    QStringList listed;
    // Padded to three digits, C000/BTC to C099/BTC, so the hundred names are distinct and of equal
    // length.
    for (int i = 0; i < 100; ++i)
        listed.push_back(QStringLiteral("C%1/BTC").arg(i, 3, 10, QLatin1Char('0')));

    // The caller's batches: two full ones by start index, then the rest from the end.
    EXPECT_FALSE(GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {}, listed, 0, 0).startsWith(u"ОШИБКА"));
    // The start index 45 takes the pairs 45 to 89, the first call having taken 0 to 44.
    EXPECT_FALSE(GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {}, listed, 45, 0).startsWith(u"ОШИБКА"));
    // A last argument of 10 takes the ten pairs at the end, 90 to 99, so that 45 + 45 + 10 = 100
    // covers the list without overlap.
    EXPECT_FALSE(GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {}, listed, 0, 10).startsWith(u"ОШИБКА"));
    const std::vector<testsupport::RecordedRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 3u);
    // A multiset and not a set: a pair asked in two batches would stay hidden in a set, but here
    // it makes the comparison fail.
    std::multiset<QString> asked;
    const std::size_t expectedSizes[] = {45, 45, 10};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const QString path = QString::fromStdString(requests[i].path);
        ASSERT_TRUE(path.startsWith(u"/api/3/ticker/"));
        // 14 is the length of "/api/3/ticker/", checked just above; the rest of the path is the
        // names joined by '-'.
        const QStringList names = path.mid(14).split(u'-');
        EXPECT_EQ(std::size_t(names.size()), expectedSizes[i]);
        asked.insert(names.begin(), names.end());
        EXPECT_EQ(requests[i].body, "");
    }
    std::multiset<QString> expected;
    for (const QString& pair : listed)
        expected.insert(pair.toLower().replace(u'/', u'_'));
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(fake.signaturesMatched());
    // None took a nonce it does not carry: on YoBit each such nonce ran the key's nonces ahead of the clock, and past
    // a minute ahead every signed request waited a second.
    EXPECT_EQ(LastNonce.load(), 0);

    // Nothing to ask: an empty list, or one shorter than the start index.
    EXPECT_EQ(GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {}, {}, 0, 0), QString());
    // Forty pairs with a start index of 45 leave nothing to take, and the result is empty as for
    // an empty list; the count of three requests below shows that neither call went out.
    EXPECT_EQ(GetStatValPairYOBIT(EP_YOBIT_ticker.get(), {}, listed.mid(0, 40), 45, 0), QString());
    EXPECT_EQ(fake.requests().size(), 3u);
}

// An order filled in several trades is folded into one object: volumes are summed, the price is
// averaged by volume, and the remaining members come from the order's last trade.
TEST_F(Requests, KunaOrderVolumeIsTheSumOfItsOwnTrades)
{
    // Order 12 has three trades with a trade of order 123 between them. The last one has order_id
    // at its end, and the result keeps that member order.
    const QString trades =
        QStringLiteral("[{\"id\":1,\"price\":\"10\",\"volume\":\"0.1\",\"order_id\":12,\"side\":\"ask\"},"
                       "{\"id\":2,\"price\":\"10\",\"volume\":\"7\",\"order_id\":123,\"side\":\"ask\"},"
                       "{\"id\":3,\"price\":\"10\",\"volume\":\"0.25\",\"order_id\":12,\"side\":\"ask\"},"
                       "{\"id\":4,\"price\":\"11\",\"volume\":\"0.05\",\"side\":\"ask\",\"order_id\":12}]");
    struct Case
    {
        const char* order;
        const char* result;
    };
    // For order 12 the volume is 0.1 + 0.25 + 0.05 = 0.40 and the price (1 + 2.5 + 0.55) / 0.40 =
    // 10.125. Order "1" finds nothing, though it is the start of 12 and 123 and also a trade's id:
    // whole order ids are compared.
    const Case cases[] = {
        // Three trades at 10, 10 and 11: the order's price is their volume-weighted average.
        {"12", "{\"id\":4,\"price\":\"10.125\",\"volume\":\"0.40000000\",\"side\":\"ask\",\"order_id\":12}"},
        {"123", "{\"id\":2,\"price\":\"10\",\"volume\":\"7.00000000\",\"order_id\":123,\"side\":\"ask\"}"},
        {"1", ""},
        {"99", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(GetSummVolumeOrder(trades, QString::fromLatin1(c.order)), QString::fromUtf8(c.result));
    }
    // The documented members in their order, the volume a bare number, the order id a string (a virtual order).
    EXPECT_EQ(GetSummVolumeOrder(
                  QStringLiteral("[{\"id\":5,\"price\":\"10\",\"volume\":0.5,\"funds\":\"5\",\"market\":\"ltcbtc\","
                                 "\"created_at\":\"2021-02-18T15:51:58Z\",\"side\":\"bid\",\"order_id\":\"b7\"},"
                                 "{\"id\":6,\"price\":\"10\",\"volume\":0.25,\"funds\":\"2.5\",\"market\":\"ltcbtc\","
                                 "\"created_at\":\"2021-02-18T15:51:59Z\",\"side\":\"bid\",\"order_id\":\"b7\"}]"),
                  QStringLiteral("b7")),
              QStringLiteral("{\"id\":6,\"price\":\"10\",\"volume\":\"0.75000000\",\"funds\":\"7.5\",\"market\":"
                             "\"ltcbtc\",\"created_at\":\"2021-02-18T15:51:59Z\",\"side\":\"bid\",\"order_id\":\"b7\"}"));
    // A refusal is an object and not a list of trades; it gives an empty text, the same as an
    // order without trades.
    EXPECT_EQ(GetSummVolumeOrder(QStringLiteral("{\"error\":{\"code\":2005,\"message\":\"x\"}}"), QStringLiteral("1")),
              QString());
}

} // namespace

// EXMO's maintenance is its "error" member's words (40016) in any layout, or a text that is no JSON (its page); the
// words inside an answer's other members say nothing.
TEST(ExmoMaintenance, ReadsTheErrorMemberOrThePage)
{
    // Needs no fixture, as exmoMaintenance works on the text alone. The page counts even behind a
    // status line, as a failed request's error text holds it, whereas the same words in a JSON
    // list do not.
    const struct Case
    {
        const char* name;
        std::string answer;
        bool maintenance;
    } cases[] = {
        {"the documented error", R"({"result":false,"error":"Error 40016: Maintenance work in progress"})", true},
        {"the words alone", R"({"result":false,"error":"work in progress"})", true},
        {"the maintenance page", "<html><body><h1>Maintenance work in progress</h1></body></html>", true},
        {"a failed pass with the page", "HTTP/1.1 503 Service Unavailable / <html>Maintenance work in progress</html>",
         true},
        {"another refusal", R"({"result":false,"error":"Error 40005: Wrong signature"})", false},
        {"the words in a list of currencies", R"(["BTC","work in progress","USD"])", false},
        {"the words in another member", R"({"balances":{"work in progress":"0"},"reserved":{}})", false},
        {"no answer", "", false},
    };
    for (const Case& c : cases) {
        // Each answer is tried in several layouts and must get the same verdict in all of them;
        // the trace names the layout, so a failure shows which spacing or order was misread.
        for (const testsupport::AnswerLayout& laidOut : testsupport::answerLayouts(c.answer)) {
            const std::string& answer = laidOut.answer;
            SCOPED_TRACE(std::string(c.name) + " (" + laidOut.name + "): " + answer);
            EXPECT_EQ(exmoMaintenance(QString::fromStdString(answer)), c.maintenance);
        }
    }
}
