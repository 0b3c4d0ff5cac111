#include "../services/http/HttpTestFixture.h"

#include "FakeExchangeLayout.h"
#include "RecordingUiBridge.h"
#include "TextLiteral.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/http/Waits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using exchanges::birzaOf;
using testsupport::S;

// The failed pass's text with its JSON laid out as the exchanges' documentation allows (a blank after ':' and ',',
// members in another order); the text itself when it holds no whole JSON.
QString relaid(const char* errorText, const testsupport::FakeLayout& layout)
{
    const std::string text = errorText;
    const std::size_t start = text.find_first_of("{[");
    if (start == std::string::npos)
        return QString::fromStdString(text);
    const std::optional<std::string> json = testsupport::relaidJson(std::string_view(text).substr(start), layout);
    return QString::fromStdString(json ? text.substr(0, start) + *json : text);
}

const testsupport::FakeLayout Layouts[] = {{}, {true, false, false}, {false, true, false}, {true, true, false}};

class ApiResend : public HttpTest
{
protected:
    ApiResend() { http::setInstantWaits(true); }
    ~ApiResend() override
    {
        http::setInstantWaits(false);
        ActiveBirzaName.set({});
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        CountErrorAPIPump = 0;
    }
};

TEST_F(ApiResend, PassesAreResentUntilSuccessTheLimitOrTheRunningCheck)
{
    struct Case
    {
        const char* name;
        int failures;  // passes that fail before one succeeds
        int stopAfter; // the running check fires once this many passes ran (0: never)
        bool pump;
        bool order; // CountErrorAPIOrder, not reset by a success
        bool succeeded;
        int passes;
        int counterAfter;
    };
    const Case cases[] = {
        {"success at once", 0, 0, false, false, true, 1, 0},       {"two failures", 2, 0, false, false, true, 3, 0},
        {"failing for good", 100, 0, false, false, false, 10, 0},  {"stopped", 100, 3, false, false, false, 3, 0},
        {"order loop in pump mode", 2, 0, true, true, true, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        http::clearRecordedWaits();
        const int mainBefore = int(logLines().size());
        const int pumpBefore = int(pumpLogLines().size());
        int passes = 0;
        exchanges::ResendLoop loop;
        loop.pass = [&] {
            ++passes;
            return exchanges::PassOutcome{passes > c.failures, QStringLiteral("<b>refused</b>"),
                                          QStringLiteral("https://127.0.0.1/api?apikey=K&x=1")};
        };
        loop.pause = http::Wait::SpeedDelay;
        loop.stop = [&] { return c.stopAfter > 0 && passes >= c.stopAfter; };
        loop.counter = c.order ? &CountErrorAPIOrder : &CountErrorAPI;
        loop.resetOnSuccess = !c.order;
        loop.pump = c.pump;

        EXPECT_EQ(exchanges::resendApi(loop), c.succeeded);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ((c.order ? CountErrorAPIOrder : CountErrorAPI).load(), c.counterAfter);
        const int failed = c.succeeded ? c.passes - 1 : c.passes;
        const QStringList lines = (c.pump ? pumpLogLines().mid(pumpBefore) : logLines().mid(mainBefore));
        EXPECT_EQ(lines.count(QStringLiteral("ОШИБКА API! Отправка повторного запроса. Ответ сервера: <b>refused</b> "
                                             "Запрос: https://127.0.0.1/api?apikey=***&x=1")),
                  failed);
        EXPECT_EQ(int(http::recordedWaits().size()), c.succeeded ? failed : std::max(0, failed - 1));
    }
}

TEST_F(ApiResend, VariantsOfPrefixStopTestCounterAndOwnBound)
{
    struct Case
    {
        const char* name;
        QString prefix;
        bool stopAtStart;       // the stop test is true from the beginning
        bool stopBeforeFirst;
        bool resetOnGiveUp;
        bool othersSucceed;     // another thread's success resets the shared counter after each of this loop's tries
        int passes;
        int counterAfter;
    };
    const Case cases[] = {
        {"pump prefix, counter taken back", QStringLiteral("Pump0_100. "), false, false, false, false, 10, 0},
        {"counter reset at give-up", QStringLiteral("Pump300_400 "), false, false, true, false, 10, 0},
        {"stop asked before the first try", {}, true, true, false, false, 0, 0},
        {"stop asked only after a try", {}, true, false, false, false, 1, 0},
        {"own bound while other threads succeed", {}, false, false, false, true, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountErrorAPIPump = 0;
        http::clearRecordedWaits();
        const int pumpBefore = int(pumpLogLines().size());
        int passes = 0;
        exchanges::ResendLoop loop;
        loop.pass = [&] {
            ++passes;
            if (c.othersSucceed)
                CountErrorAPIPump = 0;
            return exchanges::PassOutcome{false, QStringLiteral("no"), QStringLiteral("https://127.0.0.1/x")};
        };
        loop.pause = http::Wait::SpeedDelay;
        loop.stop = [&] { return c.stopAtStart; };
        loop.counter = &CountErrorAPIPump;
        loop.pump = true;
        loop.linePrefix = c.prefix;
        loop.stopBeforeFirst = c.stopBeforeFirst;
        loop.resetOnGiveUp = c.resetOnGiveUp;

        EXPECT_FALSE(exchanges::resendApi(loop));
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(CountErrorAPIPump.load(), c.counterAfter);
        // A pause between two tries only: none before the first, none after the last.
        EXPECT_EQ(int(http::recordedWaits().size()), std::max(0, c.passes - 1));
        const QStringList lines = pumpLogLines().mid(pumpBefore);
        EXPECT_EQ(lines.count(c.prefix + QStringLiteral("ОШИБКА API! Отправка повторного запроса. Ответ сервера: no "
                                                        "Запрос: https://127.0.0.1/x")),
                  c.passes);
    }
}

// A loop that ends without a success takes back what it added to the shared counter; what other loops counted
// stays there but takes no try from this loop or the next: each request has its full tries.
TEST_F(ApiResend, AGiveUpLeavesTheNextLoopItsFullTries)
{
    struct Case
    {
        const char* name;
        int counterBefore; // what other loops counted before this one began
        int stopAfter;     // the running check fires once this many passes ran (0: never)
        int passes;
    };
    const Case cases[] = {
        {"given up from 0", 0, 0, 10},
        {"given up with another loop's count in the counter", 4, 0, 10},
        {"given up with the counter past its limit", CountRepeatAPI + 3, 0, 10},
        {"stopped", 2, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountErrorAPI = c.counterBefore;
        int passes = 0;
        exchanges::ResendLoop failing;
        failing.pass = [&] {
            ++passes;
            return exchanges::PassOutcome{false, QStringLiteral("502 Bad Gateway"), QStringLiteral("https://x/")};
        };
        failing.pause = http::Wait::SpeedDelay;
        failing.stop = [&] { return c.stopAfter > 0 && passes >= c.stopAfter; };
        failing.counter = &CountErrorAPI;
        EXPECT_FALSE(exchanges::resendApi(failing));
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(CountErrorAPI.load(), c.counterBefore);

        // The next loop fails nine times and succeeds at its tenth try, as it would after no give-up.
        int tries = 0;
        exchanges::ResendLoop next;
        next.pass = [&] { return exchanges::PassOutcome{++tries == CountRepeatAPI, {}, {}}; };
        next.counter = &CountErrorAPI;
        EXPECT_TRUE(exchanges::resendApi(next));
        EXPECT_EQ(CountErrorAPI.load(), 0);
    }
}

// An exchange's refusal of the request itself (its parameters, the account) comes back the same on every resend: the
// loop ends at the first with one line of the answer. Rate limits, server errors and other codes are resent.
// The loop judges a refusal by the table of the active exchange: HitBTC's 400 of a quantity too low, with or without
// its "description" (which HitBTC may leave out), was resent 318 times in 68 s; the same code from Kuna is no such
// refusal.
TEST_F(ApiResend, ARefusalNoResendCanChangeEndsTheLoopWithOneLine)
{
    const struct
    {
        const char16_t* birza;
        const char* errorText;
        bool forGood;
    } cases[] = {
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1117,\"msg\":\"Invalid side.\"}", true},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1100,\"msg\":\"Illegal characters found in a parameter.\"}",
         true},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1199,\"msg\":\"x\"}", true},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2010,\"msg\":\"Account has insufficient balance.\"}", true},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1099,\"msg\":\"x\"}", false},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1200,\"msg\":\"x\"}", false},
        {u"BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the "
         "recvWindow.\"}",
         false},
        {u"BINANCE", "HTTP/1.1 429 Too Many Requests / {\"code\":-1003,\"msg\":\"Too much request weight used\"}",
         false},
        {u"BINANCE", "HTTP/1.1 418 I'm a teapot / {\"code\":-1117,\"msg\":\"x\"}", false},
        {u"BINANCE", "HTTP/1.1 500 Internal Server Error / {\"code\":-1117,\"msg\":\"x\"}", false},
        {u"BINANCE", "HTTP/1.1 400 Bad Request", false},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1117,", false},
        {u"BINANCE", "{\"code\":-1117,\"msg\":\"Invalid side.\"}", false},
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2011,\"message\":\"Quantity too low\"}}", true},
        {u"HITBTC",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2011,\"message\":\"Quantity too low\",\"description\":"
         "\"Minimum quantity 0.001\"}}",
         true},
        {u"KUNA", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2011,\"message\":\"Quantity too low\"}}", false},
        // Another exchange's codes mean nothing here.
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"code\":-1117,\"msg\":\"Invalid side.\"}", false},
        {u"KUNA", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2004,\"message\":\"Order#5 doesn't exist.\"}}",
         true},
        // EXMO's "not found" ends a loop as the others' do: a read that takes it as "no trades yet" gets it as its
        // answer, never as a failed pass.
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50304: Order was not found '900'\"}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + ": " + c.errorText);
        ActiveBirzaName.set(QString::fromUtf16(c.birza));
        const QString errorText = QString::fromUtf8(c.errorText);
        EXPECT_EQ(exchanges::refusedForGood(errorText), c.forGood);
        CountErrorAPI = 0;
        const qsizetype before = logLines().size();
        int passes = 0;
        exchanges::ResendLoop loop;
        loop.pass = [&] {
            ++passes;
            return exchanges::PassOutcome{false, errorText, QStringLiteral("https://127.0.0.1/api/v3/order?x=1")};
        };
        loop.counter = &CountErrorAPI;
        EXPECT_FALSE(exchanges::resendApi(loop));
        EXPECT_EQ(passes, c.forGood ? 1 : CountRepeatAPI);
        if (c.forGood) {
            EXPECT_EQ(logLines().mid(before),
                      QStringList{QStringLiteral("ОШИБКА API! Биржа отклонила запрос, повторный запрос не отправляется. "
                                                 "Ответ сервера: ") +
                                  errorText + QStringLiteral(" Запрос: https://127.0.0.1/api/v3/order?x=1")});
        }
    }
}

// A caller that knows its order traded (a sale just made, whose trades may not show yet) resends the exchange's "no
// such order" like any failure; any other refusal still ends its loop at once.
TEST_F(ApiResend, ACallerThatKnowsItsOrderResendsItsNotFound)
{
    const struct
    {
        const char16_t* birza;
        const char* errorText;
        int passes;
    } cases[] = {
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50304: Order was not found '900'\"}", CountRepeatAPI},
        {u"KUNA", "HTTP/1.1 404 Not Found / {\"error\":{\"code\":2004,\"message\":\"Order#5 doesn't exist.\"}}",
         CountRepeatAPI},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50277: Quantity by order is less than permissible minimum\"}",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + ": " + c.errorText);
        ActiveBirzaName.set(QString::fromUtf16(c.birza));
        CountErrorAPI = 0;
        int passes = 0;
        exchanges::ResendLoop loop;
        loop.pass = [&] {
            ++passes;
            return exchanges::PassOutcome{false, QString::fromUtf8(c.errorText), QStringLiteral("https://127.0.0.1/x")};
        };
        loop.counter = &CountErrorAPI;
        loop.resendUnknownOrder = true;
        EXPECT_FALSE(exchanges::resendApi(loop));
        EXPECT_EQ(passes, c.passes);
    }
}

// Each exchange's answer is read once, by its documented code or member: what a resend cannot change (the key, the
// request) and what it can (a stale nonce, the rate, the server, an order without trades yet).
TEST_F(ApiResend, AnAnswerIsClassifiedByTheExchangesOwnCode)
{
    using exchanges::RefusalKind;
    const struct
    {
        const char16_t* birza; // the exchange that answered
        const char* errorText;
        RefusalKind kind;
        const char* words;
    } cases[] = {
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1022,\"msg\":\"Signature for this request is not valid.\"}",
         RefusalKind::Key, "Signature for this request is not valid."},
        {u"BINANCE", "HTTP/1.1 401 Unauthorized / {\"code\":-2014,\"msg\":\"API-key format invalid.\"}",
         RefusalKind::Key, "API-key format invalid."},
        {u"BINANCE",
         "HTTP/1.1 401 Unauthorized / {\"code\":-2015,\"msg\":\"Invalid API-key, IP, or permissions for action.\"}",
         RefusalKind::Key, "Invalid API-key, IP, or permissions for action."},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2010,\"msg\":\"Account has insufficient balance.\"}",
         RefusalKind::Request, "Account has insufficient balance."},
        {u"BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the "
         "recvWindow.\"}",
         RefusalKind::None, "Timestamp for this request is outside of the recvWindow."},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1013,\"msg\":\"Filter failure: LOT_SIZE\"}",
         RefusalKind::Request, "Filter failure: LOT_SIZE"},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50277: Quantity by order is less than permissible minimum\"}",
         RefusalKind::Request, "Error 50277: Quantity by order is less than permissible minimum"},
        {u"HITBTC",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2011,\"message\":\"Quantity too low\",\"description\":"
         "\"\"}}",
         RefusalKind::Request, "Quantity too low"},
        {u"HITBTC",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2001,\"message\":\"Symbol not found\",\"description\":"
         "\"Try get /api/3/public/symbol, to get list of all available symbols.\"}}",
         RefusalKind::Request, "Symbol not found"},
        // HitBTC may leave its "description" out.
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2011,\"message\":\"Quantity too low\"}}",
         RefusalKind::Request, "Quantity too low"},
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2001,\"message\":\"Symbol not found\"}}",
         RefusalKind::Request, "Symbol not found"},
        // Kuna's 2001 is a failed placement of any cause with a 400, its failed authorisation with a 401.
        {u"KUNA", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2001,\"message\":\"Failed to create order.\"}}",
         RefusalKind::None, ""},
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":20001,\"message\":\"Insufficient funds\"}}",
         RefusalKind::None, ""},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 40005: Wrong signature\"}", RefusalKind::Key,
         "Error 40005: Wrong signature"},
        {u"EXMO", "{\"result\":false,\"error\":\"40017: Wrong api key\"}", RefusalKind::Key, "40017: Wrong api key"},
        {u"EXMO",
         "ОШИБКА! не удается проверить текущий баланс\r\n{\"result\":false,\"error\":\"Error 40032: Access is "
         "denied for this API key\"}",
         RefusalKind::Key, "Error 40032: Access is denied for this API key"},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 40016: Maintenance work in progress\"}", RefusalKind::None, ""},
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 40009: The nonce parameter is less or equal than what was used "
         "before\"}",
         RefusalKind::None, ""},
        // Each exchange's word that it knows no such order.
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50304: Order was not found '900'\"}", RefusalKind::NoSuchOrder,
         "Error 50304: Order was not found '900'"},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2013,\"msg\":\"Order does not exist.\"}",
         RefusalKind::NoSuchOrder, "Order does not exist."},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2011,\"msg\":\"Unknown order sent.\"}",
         RefusalKind::NoSuchOrder, "Unknown order sent."},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2011,\"msg\":\"Market is closed.\"}", RefusalKind::None,
         ""},
        {u"HITBTC", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":20002,\"message\":\"Order not found\"}}",
         RefusalKind::NoSuchOrder, "Order not found"},
        {u"KUNA", "HTTP/1.1 404 Not Found / {\"error\":{\"code\":2004,\"message\":\"Order#405 doesn't exist.\"}}",
         RefusalKind::NoSuchOrder, "Order#405 doesn't exist."},
        {u"YOBIT", "{\"success\":0,\"error\":\"invalid order id\"}", RefusalKind::NoSuchOrder, "invalid order id"},
        // One exchange's codes in another's numbers: Kuna's 2004 from HitBTC, HitBTC's 20002 from Kuna.
        {u"HITBTC", "HTTP/1.1 404 Not Found / {\"error\":{\"code\":2004,\"message\":\"x\"}}", RefusalKind::None, ""},
        {u"KUNA", "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":20002,\"message\":\"x\"}}", RefusalKind::None, ""},
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 50277: Quantity by order is less than permissible minimum for this "
         "pair\"}",
         RefusalKind::Request, "Error 50277: Quantity by order is less than permissible minimum for this pair"},
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 50319: Price by order is less than permissible minimum for this "
         "pair\"}",
         RefusalKind::Request, "Error 50319: Price by order is less than permissible minimum for this pair"},
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 50321: Price by order is more than permissible maximum for this "
         "pair\"}",
         RefusalKind::Request, "Error 50321: Price by order is more than permissible maximum for this pair"},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50052: Insufficient funds\"}", RefusalKind::None, ""},
        {u"YOBIT", "{\"success\":0,\"error\":\"invalid sign\"}", RefusalKind::Key, "invalid sign"},
        {u"YOBIT", "{\"success\":0,\"error\":\"Total transaction amount is less than minimal total: 0.00010000\"}",
         RefusalKind::Request, "Total transaction amount is less than minimal total: 0.00010000"},
        {u"YOBIT", "{\"success\":0,\"error\":\"Total order amount is less than minimal amount: 0.00010000\"}",
         RefusalKind::Request, "Total order amount is less than minimal amount: 0.00010000"},
        {u"YOBIT", "{\"success\":0,\"error\":\"Invalid pair name: btc_eth\"}", RefusalKind::Request,
         "Invalid pair name: btc_eth"},
        {u"YOBIT", "{\"success\":0,\"error\":\"Insufficient funds in wallet of the first currency of the pair\"}",
         RefusalKind::None, ""},
        // The words count in the refusal's own member only.
        {u"YOBIT",
         "{\"success\":0,\"error\":\"invalid nonce\",\"note\":\"Total transaction amount is less than minimal "
         "total\"}",
         RefusalKind::None, ""},
        {u"YOBIT", "{\"success\":1,\"return\":{\"error\":\"Total transaction amount is less than minimal total\"}}",
         RefusalKind::None, ""},
        {u"YOBIT", "{\"success\":0,\"error\":\"invalid key\"}", RefusalKind::Key, "invalid key"},
        {u"YOBIT", "{\"success\":0,\"error\":\"invalid nonce (has already been used)\"}", RefusalKind::None, ""},
        {u"KUNA", "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2005,\"message\":\"Signature is incorrect.\"}}",
         RefusalKind::Key, "Signature is incorrect."},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2006,\"message\":\"The tonce 5 has already been used "
         "by access key ***.\"}}",
         RefusalKind::None, ""},
        {u"HITBTC",
         "HTTP/1.1 403 Forbidden / {\"error\":{\"code\":1003,\"message\":\"Action is forbidden for this API "
         "key\"}}",
         RefusalKind::Key, "Action is forbidden for this API key"},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2008,\"message\":\"The access key k does not exist.\"}}",
         RefusalKind::Key, "The access key k does not exist."},
        // Kuna's failed placement names its reason in the message (funds among them): the next pass may pass.
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: "
         "cannot lock funds\"}}",
         RefusalKind::None, ""},
        {u"BINANCE", "HTTP/1.1 401 Unauthorized", RefusalKind::None, ""},
        {u"BINANCE", "HTTP/1.1 429 Too Many Requests / {\"code\":-1003,\"msg\":\"Too much request weight used\"}",
         RefusalKind::None, ""},
        {u"BINANCE", "HTTP/1.1 502 Bad Gateway / {\"code\":-2015,\"msg\":\"x\"}", RefusalKind::None, ""},
        {u"BINANCE", "Connection refused", RefusalKind::None, ""},
    };
    for (const auto& c : cases) {
        for (const testsupport::FakeLayout& layout : Layouts) {
            const QString errorText = relaid(c.errorText, layout);
            SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + ": " + errorText.toStdString());
            const exchanges::Refusal refusal = exchanges::refusalOf(birzaOf(c.birza), errorText);
            EXPECT_EQ(refusal.kind, c.kind);
            if (c.kind != RefusalKind::None) {
                EXPECT_EQ(refusal.words, QString::fromUtf8(c.words));
            }
        }
    }
}

// A 401 or 403 is a refused key only by the exchange's own code: Binance answers 403 from its web application firewall,
// and a proxy or a CDN in front of any exchange may answer either with a page of its own. Those are failures on the
// way, resent (a Retry-After honoured), never a stop of trading; so is a stale nonce. The exchange's own refusal of
// any other code is its word on the request, which a cancel meets again.
TEST_F(ApiResend, AKeyIsRefusedOnlyByTheExchangesOwnCode)
{
    using exchanges::RefusalKind;
    const struct
    {
        const char16_t* birza; // the exchange that answered
        const char* errorText;
        RefusalKind kind;
        bool byExchange; // refusedByExchange: the exchange judged the request
    } cases[] = {
        // Binance: -1022, -2014, -2015 at any status; its firewall's 403 carries none.
        {u"BINANCE",
         "HTTP/1.1 401 Unauthorized / {\"code\":-2015,\"msg\":\"Invalid API-key, IP, or permissions for action.\"}",
         RefusalKind::Key, true},
        {u"BINANCE", "HTTP/1.1 403 Forbidden", RefusalKind::None, false},
        {u"BINANCE",
         "HTTP/1.1 403 Forbidden / <html><head><title>403 Forbidden</title></head><body>Request blocked</body></html>",
         RefusalKind::None, false},
        {u"BINANCE", "HTTP/1.1 401 Unauthorized / {\"message\":\"Unauthorized\"}", RefusalKind::None, false},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-2011,\"msg\":\"Market is closed.\"}", RefusalKind::None,
         true},
        {u"BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\":-1021,\"msg\":\"Timestamp for this request was 1000ms ahead of the "
         "server's time.\"}",
         RefusalKind::None, false},
        // HitBTC: 1001 to 1004 with their 401 or 403.
        {u"HITBTC",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":1001,\"message\":\"Authorization required\","
         "\"description\":\"\"}}",
         RefusalKind::Key, true},
        {u"HITBTC", "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":1002,\"message\":\"Authorization failed\"}}",
         RefusalKind::Key, true},
        {u"HITBTC",
         "HTTP/1.1 403 Forbidden / {\"error\":{\"code\":1003,\"message\":\"Action is forbidden for this API "
         "key\"}}",
         RefusalKind::Key, true},
        {u"HITBTC",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":1004,\"message\":\"Unsupported authorization "
         "method\"}}",
         RefusalKind::Key, true},
        {u"HITBTC",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":20002,\"message\":\"Order not found\",\"description\":"
         "\"\"}}",
         RefusalKind::NoSuchOrder, true},
        // Kuna's key codes from HitBTC name no key.
        {u"HITBTC", "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2008,\"message\":\"x\"}}", RefusalKind::None,
         false},
        {u"HITBTC", "HTTP/1.1 429 Too Many Requests / {\"error\":{\"code\":429,\"message\":\"Too many requests\"}}",
         RefusalKind::None, false},
        // Kuna: 2001, 2005, 2008 to 2011 with their 401; 2006 and 2007 are a stale tonce.
        {u"KUNA", "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2001,\"message\":\"Authorization failed.\"}}",
         RefusalKind::Key, true},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2009,\"message\":\"The access key k is disabled.\"}}",
         RefusalKind::Key, true},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2010,\"message\":\"The access key k has expired.\"}}",
         RefusalKind::Key, true},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2011,\"message\":\"Requested API is out of access key "
         "scopes.\"}}",
         RefusalKind::Key, true},
        {u"KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"code\":2007,\"message\":\"The tonce 5 is invalid, current "
         "timestamp is 9.\"}}",
         RefusalKind::None, false},
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2003,\"message\":\"Failed to cancel order. Reason: "
         "cannot cancel\"}}",
         RefusalKind::None, true},
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: "
         "volume is less than minimum\"}}",
         RefusalKind::Request, true},
        // EXMO's and YoBit's words, should a proxy pass them on with a 401 or 403.
        {u"YOBIT", "HTTP/1.1 403 Forbidden / {\"success\":0,\"error\":\"invalid key\"}", RefusalKind::Key, true},
        {u"EXMO", "HTTP/1.1 401 Unauthorized / {\"result\":false,\"error\":\"Error 40017: Wrong api key\"}",
         RefusalKind::Key, true},
        // No answer of the exchange at all.
        {u"BINANCE", "HTTP/1.1 503 Service Unavailable / {\"code\":-1001,\"msg\":\"Internal error.\"}",
         RefusalKind::None, false},
        {u"BINANCE", "HTTP/1.1 408 Request Timeout", RefusalKind::None, false},
        {u"BINANCE", "Operation timed out after 30000 milliseconds", RefusalKind::None, false},
    };
    for (const auto& c : cases) {
        for (const testsupport::FakeLayout& layout : Layouts) {
            const QString errorText = relaid(c.errorText, layout);
            SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + ": " + errorText.toStdString());
            EXPECT_EQ(exchanges::refusalOf(birzaOf(c.birza), errorText).kind, c.kind);
            EXPECT_EQ(exchanges::refusedByExchange(birzaOf(c.birza), errorText), c.byExchange);
        }
    }
}

// A refusal that holds the pair: the exchange's filters and symbol, never a balance too small (money comes in).
TEST_F(ApiResend, OnlyARefusalNoPassCanChangeHoldsThePair)
{
    const struct
    {
        const char16_t* birza; // the exchange that answered
        const char* errorText;
        bool holds;
    } cases[] = {
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1013,\"msg\":\"Filter failure: MIN_NOTIONAL\"}", true},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1121,\"msg\":\"Invalid symbol.\"}", true},
        {u"BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\":-2010,\"msg\":\"Account has insufficient balance for requested "
         "action.\"}",
         false},
        {u"BINANCE", "HTTP/1.1 400 Bad Request / {\"code\":-1022,\"msg\":\"Signature for this request is not valid.\"}",
         false},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50277: Quantity by order is less than permissible minimum\"}",
         true},
        // A buy's price is set anew from the market at the next pass, which may bring it inside the limits.
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 50319: Price by order is less than permissible minimum for this "
         "pair\"}",
         false},
        {u"EXMO",
         "{\"result\":false,\"error\":\"Error 50321: Price by order is more than permissible maximum for this "
         "pair\"}",
         false},
        {u"EXMO", "{\"result\":false,\"error\":\"Error 50052: Insufficient funds\"}", false},
        {u"YOBIT", "{\"success\":0,\"error\":\"Total transaction amount is less than minimal total: 0.00010000\"}",
         true},
        {u"YOBIT", "{\"success\":0,\"error\":\"Invalid pair name: btc_eth\"}", true},
        {u"YOBIT", "{\"success\":0,\"error\":\"Insufficient funds in wallet of the first currency of the pair\"}",
         false},
        {u"YOBIT", "{\"success\":0,\"error\":\"invalid sign\"}", false},
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: "
         "cannot lock funds\"}}",
         false},
        // Kuna's failed placement that names the order's volume or price is refused again, as the others' filters.
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: "
         "volume is less than minimum\"}}",
         true},
        {u"KUNA",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":2002,\"message\":\"Failed to create order. Reason: "
         "Validation failed: Price must be greater than 0\"}}",
         true},
        {u"BINANCE", "HTTP/1.1 502 Bad Gateway", false},
    };
    for (const auto& c : cases) {
        for (const testsupport::FakeLayout& layout : Layouts) {
            const QString errorText = relaid(c.errorText, layout);
            SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + ": " + errorText.toStdString());
            EXPECT_EQ(exchanges::holdsPair(exchanges::refusalOf(birzaOf(c.birza), errorText)), c.holds);
        }
    }
}

// Refusals of the key are counted by action: a key without the right to trade still reads the account, and those
// reads' successes between the refused placements must not clear the placements' count. The third refused placement
// stops trading with one box however many reads passed between; a success of the placement itself starts it anew.
TEST_F(ApiResend, KeyRefusalsCountPerActionWhateverTheOtherActionsAnswer)
{
    const QString refused =
        S(u"HTTP/1.1 401 Unauthorized / {\"code\":-2015,\"msg\":\"Invalid API-key, IP, or permissions for action.\"}");
    const QString placement = S(u"POST /api/v3/order");
    const QString read = S(u"GET /api/v3/account");
    ActiveBirzaName.set(S(u"BINANCE"));
    const struct
    {
        const char* what;
        std::vector<std::pair<bool, bool>> answers; // (placement, refused) in their order
        bool stopped;
    } cases[] = {
        {"a read passes between the refused placements", {{true, true}, {false, false}, {true, true}, {false, false},
                                                          {true, true}}, true},
        {"the reads refused too, each action two", {{true, true}, {false, true}, {true, true}, {false, true}}, false},
        {"a placement that passed starts its count anew", {{true, true}, {true, true}, {true, false}, {true, true},
                                                           {true, true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUiBridge ui;
        BotRunning = true;
        exchanges::beginWorkingPeriod();
        for (const auto& [isPlacement, isRefused] : c.answers)
            exchanges::noteSignedAnswer(isPlacement ? placement : read, isRefused ? 401 : 200,
                                        isRefused ? refused : S(u"{}"));
        EXPECT_EQ(exchanges::tradingStoppedForKey(), c.stopped);
        EXPECT_EQ(ui.calls().filter(S(u"stopTradingWithBox|")).size(), c.stopped ? 1 : 0)
            << ui.calls().join(u'\n').toStdString();
        BotRunning = false;
        exchanges::beginWorkingPeriod();
    }
}

// A pass of several requests is judged by what this thread's own requests left, never by another thread's write.
TEST_F(ApiResend, AnOwnPassIgnoresOtherThreadsRequests)
{
    struct Case
    {
        const char* name;
        bool pump;
        bool ownFailure;    // this thread's last request failed
        bool othersFailure; // another thread wrote the flag afterwards: failed (else cleared it)
    };
    const Case cases[] = {
        {"own success, another thread failed", false, false, true},
        {"own failure, another thread succeeded", false, true, false},
        {"pump: own success, another thread failed", true, false, true},
        {"pump: own failure, another thread succeeded", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestErrorFlag& flag = c.pump ? RequestErrorPump : RequestError;
        Guarded<QString>& text = c.pump ? RequestErrorTextPump : RequestErrorText;
        const exchanges::PassOutcome outcome = exchanges::ownPass(
            [&] {
                flag = c.ownFailure;
                text.set(c.ownFailure ? QStringLiteral("own 502") : QString());
                std::thread([&] { flag = c.othersFailure; }).join();
            },
            c.pump);
        EXPECT_EQ(outcome.ok, !c.ownFailure);
        if (c.ownFailure) {
            EXPECT_EQ(outcome.errorText, QStringLiteral("own 502"));
        }
        // The program-wide flag still says what was written last.
        EXPECT_EQ(flag.load(), c.othersFailure);
        flag = false;
    }
}

} // namespace
