/*
 * Exercises the exchange request layer end to end against a local fake exchange: public reads
 * through the GetResponceToServer routines and signed calls through exchanges::sendSigned. A
 * typical test starts the fake in one exchange's dialect, arms faults with failNext, makes the
 * call, and then checks the returned outcome, the global error state, the log lines, the recorded
 * waits and the requests the fake received. Much of that state is global and outlives a table row,
 * so rows measure the log from a starting index and clear the recorded requests or waits where a
 * count matters. Tests that set BotRunning, ExitRequested or the exchange hosts depend on the
 * order in which those are set and put back.
 */
#include "ExchangeTestFixture.h"

#include "SocksPeers.h"
#include "WaitFor.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Yobit.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Client.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"

#include "core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;
using testsupport::FakeFault;

using PublicRoutine = QString (*)(const QString&, http::RequestOutcome*);

class Transport : public ExchangeTest
{
};

// The expected texts fix spacing, key order and number format, because an answer that is equal as
// JSON but laid out differently would fail a reader that searches for substrings. The rows share
// one instant: 1613663518 s is 1613663518000 ms, and is 2021-02-18T15:51:58.000Z in the trade row.
TEST_F(Transport, PublicAnswersComeInTheFormsTheReadersSearch)
{
    struct Case
    {
        ExchangeDialect dialect;
        PublicRoutine routine;
        // The address of the guarded endpoint is kept, not its text, so get() in the loop reads
        // the address after startFake has run for that row's dialect.
        const Guarded<QString>* endpoint;
        const char* expected;
        bool whole; // the answer is exactly `expected`; otherwise it begins with it
    };
    const Case cases[] = {
        {ExchangeDialect::Binance, GetResponceToServerBINANCE, &EP_BINANCE_time, "{\"serverTime\":1613663518000}",
         true},
        {ExchangeDialect::Binance, GetResponceToServerBINANCE, &EP_BINANCE_exchangeInfo, "{\"timezone\":\"UTC\"",
         false},
        {ExchangeDialect::Yobit, GetResponceToServerYOBIT, &EP_YOBIT_info, "{\"server_time\":1613663518,", false},
        {ExchangeDialect::Hitbtc, GetResponceToServerHITBTC, &EP_HITBTC_trades_btcusdt,
         "[{\"id\":1,\"price\":\"50000.10\",\"qty\":\"0.01\",\"side\":\"buy\",\"timestamp\":\"2021-02-18T15:51:58."
         "000Z\"}]",
         true},
        {ExchangeDialect::Hitbtc, GetResponceToServerHITBTC, &EP_HITBTC_symbol,
         "{\"LTCBTC\":{\"type\":\"spot\",\"base_currency\":\"LTC\",\"quote_currency\":\"BTC\",\"status\":\"working\","
         "\"tick_size\":\"0.00000100\",\"quantity_increment\":\"0.00100000\"",
         false},
        {ExchangeDialect::Kuna, GetResponceToServerKUNA, &EP_KUNA_timestamp, "{\"timestamp\":1613663518,", false},
        {ExchangeDialect::Kuna, GetResponceToServerKUNA, &EP_KUNA_tickers, "[[\"btcusdt\",50000.10,1,50001.20,", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        startFake(c.dialect);
        // The null outcome pointer is a valid argument here: a caller that needs just the body
        // passes none.
        const QString body = c.routine(c.endpoint->get(), nullptr);
        if (c.whole)
            EXPECT_EQ(body, QString::fromUtf8(c.expected));
        else
            EXPECT_TRUE(body.startsWith(QString::fromUtf8(c.expected))) << body.toStdString();
        EXPECT_FALSE(RequestError);
    }
    // The record of one Binance symbol runs from "symbol" to "quotePrecision"; its filters close with "]}".
    startFake(ExchangeDialect::Binance);
    const QString info = GetResponceToServerBINANCE(EP_BINANCE_exchangeInfo.get());
    EXPECT_TRUE(info.contains(QStringLiteral("{\"symbol\":\"LTCBTC\",\"status\":\"TRADING\",\"baseAsset\":\"LTC\","
                                             "\"baseAssetPrecision\":8,\"quoteAsset\":\"BTC\",\"quotePrecision\":8,")));
    EXPECT_TRUE(info.contains(QStringLiteral("\"avgPriceMins\":5}]}")));
    startFake(ExchangeDialect::Yobit);
    EXPECT_TRUE(GetResponceToServerYOBIT(EP_YOBIT_info.get()).contains(QStringLiteral("\"hidden\":0,")));
    // Checked once at the end, so it covers the table's reads as well as the Binance and YoBit
    // ones after it: a successful read writes nothing to the log.
    EXPECT_TRUE(logLines().isEmpty());
}

// One row of the start-up test: the settings before the request, then what the request must do
// about the error status.
struct StatusCase
{
    const char* name;
    bool startupVisible;
    const char* autorun;
    // The answer queued for the question. The rows that expect no question queue No, so a question
    // asked by mistake would not quietly be answered with Yes.
    bool answerYes;
    bool asks;
    // Whether a SpeedDelay wait follows the Resend wait. Both start-up rows expect it, whether the
    // question was asked or autorun stood in for the answer.
    bool pauses;
};

TEST_F(Transport, AnErrorStatusAtStartUpAsksWhetherToGoOn)
{
    const StatusCase cases[] = {
        {"start-up, autorun false, Yes", true, "false", true, true, true},
        {"start-up, autorun true", true, "true", false, false, true},
        {"after start-up", false, "false", false, false, false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = startFake(ExchangeDialect::Hitbtc);
        setConf(conf::section::core, conf::key::autorun, QString::fromUtf8(c.autorun));
        m_ui.clear();
        m_ui.setStartupWindowVisible(c.startupVisible);
        m_ui.queueAnswer(c.answerYes);
        http::clearRecordedWaits();
        // The log grows across the rows, so its length is taken here and just the lines added
        // after it are compared.
        const int logBefore = int(logLines().size());
        // Two failures are armed because a public read makes a second try by itself. With one, the
        // resend would be answered and no error would be left to report.
        fake.failNext("/api/3/public/ticker", 2, {FakeFault::Kind::Status, 400, "{\"error\":{}}", {}});

        http::RequestOutcome outcome;
        EXPECT_EQ(GetResponceToServerHITBTC(EP_HITBTC_ticker.get(), &outcome), QString());
        EXPECT_TRUE(RequestError);
        EXPECT_EQ(RequestErrorText.get(), QStringLiteral("HTTP/1.1 400 Bad Request"));
        // The address of a public read is reported in full, unlike that of a signed request, whose
        // parameter values are masked.
        EXPECT_EQ(RequestErrorURL.get(), EP_HITBTC_ticker.get());
        EXPECT_EQ(logLines().mid(logBefore),
                  QStringList({QStringLiteral("EIdHTTPProtocolException: HTTP/1.1 400 Bad Request")}));
        const QStringList expectedCalls =
            c.asks ? QStringList({QStringLiteral("askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный запрос?\r"
                                                 "Ответ сервера: HTTP/1.1 400 Bad Request")})
                   : QStringList();
        EXPECT_EQ(m_ui.calls(), expectedCalls);
        // The Resend wait lies between the two tries, so it is expected in all three rows; the
        // SpeedDelay comes after the second failure.
        std::vector<http::Wait> expectedWaits{http::Wait::Resend};
        if (c.pauses)
            expectedWaits.push_back(http::Wait::SpeedDelay);
        EXPECT_EQ(waitKinds(), expectedWaits);
        // Two requests even in the row that answers Yes: the answer lets the program go on, but
        // this call does not send a third request itself.
        EXPECT_EQ(fake.requests().size(), 2u);
    }
}

TEST_F(Transport, NoToTheQuestionEndsTheProgram)
{
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // in a bare fork, where threads of the parent would be absent while their locks might still be
    // held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fake, the visible start-up window and the queued No are all set up inside the statement,
    // so they exist in the child that makes the request. Exit code 1 is the whole expectation; the
    // empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
            fake.failNext("/v3/tickers", 2, {FakeFault::Kind::Status, 403, "{}", {}});
            m_ui.setStartupWindowVisible(true);
            m_ui.queueAnswer(false);
            GetResponceToServerKUNA(EP_KUNA_tickers.get());
        },
        ::testing::ExitedWithCode(1), "");
}

// The first failure of a public read is silent, and what the second try meets decides the failure
// kind and the log line. The faults are therefore armed twice, except in the first row, where the
// one failure must leave neither an error nor a line.
TEST_F(Transport, FailuresOfTheSecondTryAreClassified)
{
    struct Case
    {
        const char* name;
        std::function<QString()> call;
        http::FailureKind failure;
        // Null means that no line at all may be written. Otherwise exactly one line is expected,
        // compared by its start because the rest of the text can vary.
        const char* logged; // the start of the one log line
    };
    // A read time-out of 1 keeps the time-out row short: its answers are delayed by 2500 ms, so
    // both tries give up before an answer comes.
    setConf(conf::section::core, u"BirzaReadTimeout", u"1");
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    const int deadPort = testsupport::unusedLoopbackPort();
    const Case cases[] = {
        {"first try fails, second answers",
         [&] {
             fake.failNext("/api/v3/time", 1, {FakeFault::Kind::Status, 503, "busy", {}});
             return GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         http::FailureKind::None, nullptr},
        {"Internal Server Error: no API line",
         [&] {
             // Status 500 is still classed as HttpStatus, as 400 is in the next row, but it leaves
             // no log line. The pair shows that the failure kind alone does not decide whether a
             // line is written.
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Status, 500, "oops", {}});
             return GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         http::FailureKind::HttpStatus, nullptr},
        {"400: the API line",
         [&] {
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Status, 400, "{\"code\":-1}", {}});
             return GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         http::FailureKind::HttpStatus, "ОШИБКА API: HTTP/1.1 400 Bad Requestфункция: GetResponceToServerBINANCE"},
        {"read time-out",
         [&] {
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Delay, 0, {}, 2500ms});
             return GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         http::FailureKind::ReadTimeout, "EIdReadTimeout: "},
        {"dropped connection",
         [&] {
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Drop, 0, {}, {}});
             return GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         http::FailureKind::NotASocket, "EIdNotASocket: "},
        {"dead port",
         [&] { return GetResponceToServerYOBIT(QStringLiteral("https://127.0.0.1:%1/api/3/info").arg(deadPort)); },
         http::FailureKind::Socket, "EIdSocketError: "},
        {"a CA the program does not trust",
         [&] {
             // Without the extra CA file the TLS handshake with the fake fails, so neither the
             // Kuna path nor the fake's Binance dialect matters. This row has to stay last:
             // nothing in the loop sets the file again, and later rows that need the fake would
             // fail the same way.
             http::setExtraCaFile({});
             return GetResponceToServerKUNA(QStringLiteral("https://127.0.0.1:%1/v3/timestamp").arg(fake.port()));
         },
         http::FailureKind::Other, "НЕИЗВЕСТНАЯ ОШИБКА! функция GetResponceToServerKUNA: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(logLines().size());
        const QString body = c.call();
        // RequestError, an empty body and a failure kind other than None must agree. A first try
        // that failed and was then made good by the second leaves the flag false and the body
        // filled.
        EXPECT_EQ(RequestError.load(), c.failure != http::FailureKind::None);
        EXPECT_EQ(body.isEmpty(), c.failure != http::FailureKind::None) << body.toStdString();
        const QStringList lines = logLines().mid(before);
        if (c.logged) {
            // An assertion that stops the test, since the next line indexes lines[0] and must not
            // run on an empty list.
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.logged))) << lines[0].toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        }
    }
}

// An outage while trading wrote 900-1,000 red lines a minute while the exchange refused connections: each request
// and each resend said it again. It is told when it begins; an answer of the exchange ends it and the next outage is
// told again. Outside a run every failure keeps its line.
TEST_F(Transport, AnOutageWhileTradingIsToldOnceWhenItBegins)
{
    startFake(ExchangeDialect::Binance);
    const QString dead = QStringLiteral("https://127.0.0.1:%1/api/3/info").arg(testsupport::unusedLoopbackPort());
    const auto refused = [&] { GetResponceToServerYOBIT(dead); };
    // Sends the same refused request through the resend loop, with ownPass around the pass, so
    // that lines from the loop itself would be counted along with those of the request.
    const auto resent = [&] {
        exchanges::resendApi(exchanges::readingLoop([&] { return exchanges::ownPass(refused); }));
    };
    const auto answered = [] { GetResponceToServerBINANCE(EP_BINANCE_time.get()); };
    // The steps form one sequence and cannot be reordered. The first refusal writes one line, two
    // more write none, the loop writes none, an answer ends the outage, and the next refusal
    // writes one again. The answer comes from Binance although the refusals are YoBit reads, so
    // the outage is not tracked by exchange here.
    const struct
    {
        const char* what;
        bool running;
        std::function<void()> call;
        int lines; // failure and resend lines
    } steps[] = {
        {"the first request without an answer", true, refused, 1},
        {"more requests", true,
         [&] {
             refused();
             refused();
         },
         0},
        {"a resend loop's passes", true, resent, 0},
        {"the exchange answers", true, answered, 0},
        {"the next outage", true, refused, 1},
        {"outside a run", false,
         [&] {
             // Two refused calls give two lines, one for a call and not one for a try, although a
             // public read tries twice.
             refused();
             refused();
         },
         2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Set before the call, since the rule of telling an outage once holds only during a run.
        // The last step clears it and the same refusals are logged one by one.
        BotRunning = step.running;
        const qsizetype before = logLines().size();
        step.call();
        const QStringList lines = logLines().mid(before);
        EXPECT_EQ(lines.size(), step.lines) << lines.join(u'\n').toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(u"EIdSocketError: ")) << line.toStdString();
    }
    // Both are globals that outlive this test, so the run state and the error count are put back
    // here.
    BotRunning = false;
    CountErrorAPI = 0;
}

// What the status bar and the status page say of the exchange follows every request from the first failed one on,
// Binance's public reads too, with the read time-out as shipped: no answer (refused, accepted and never answered)
// says so, an answer of any status says how long it took.
TEST_F(Transport, EveryExchangeRequestSaysWhetherTheExchangeAnsweredAndHowFast)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    const int deadPort = testsupport::unusedLoopbackPort();
    const QString dead = QStringLiteral("https://127.0.0.1:%1/api/v3/time").arg(deadPort);
    const QString none = QStringLiteral("нет ответа биржи");
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::optional<qint64> atLeastMs; // answered, at least this long; none: no answer
    };
    // The rows alternate between answered and unanswered, so each has to change the link that the
    // row before it left. A request that failed to update the link would show up as the previous
    // row's state.
    const Case cases[] = {
        {"Binance answers in 40 ms",
         [&] {
             fake.setAnswerDelay(40ms);
             GetResponceToServerBINANCE(EP_BINANCE_time.get());
             // The delay applies to later answers too, so it is taken off before the next row
             // runs.
             fake.setAnswerDelay(0ms);
         },
         40},
        {"Binance refuses the connection", [&] { GetResponceToServerBINANCE(dead); }, std::nullopt},
        {"Binance answers again", [&] { GetResponceToServerBINANCE(EP_BINANCE_time.get()); }, 0},
        {"Binance takes the connection and never answers",
         [&] {
             // Both tries are held for 60 s, because a single fault would let the resend be
             // answered and turn the link back to Answered.
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Delay, 0, {}, 60s});
             GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         std::nullopt},
        {"an error status is an answer",
         [&] {
             fake.failNext("/api/v3/time", 2, {FakeFault::Kind::Status, 500, "oops", {}});
             GetResponceToServerBINANCE(EP_BINANCE_time.get());
         },
         0},
        {"YoBit refuses the connection",
         [&] { GetResponceToServerYOBIT(QStringLiteral("https://127.0.0.1:%1/api/3/info").arg(deadPort)); },
         std::nullopt},
        {"a signed request is answered", [&] { exchanges::sendSigned(accountCall(ExchangeDialect::Binance, 0)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const std::optional<QString> text = exchanges::answerTimeText();
        ASSERT_TRUE(text.has_value());
        // No value means that silence is expected: the link must be NoAnswer and the text must say
        // so. A value of 0 is different, as it asks for an answer but sets no lower limit on its
        // time.
        if (!c.atLeastMs) {
            EXPECT_EQ(exchanges::lastLink(), exchanges::Link::NoAnswer);
            EXPECT_EQ(*text, none);
            continue;
        }
        EXPECT_EQ(exchanges::lastLink(), exchanges::Link::Answered);
        ASSERT_TRUE(exchanges::lastAnswerTime().has_value());
        EXPECT_GE(exchanges::lastAnswerTime()->count(), *c.atLeastMs);
        // The expected text is built from the measured time because that varies between runs: 43
        // ms gives "43 ms", while a measurement that rounds down to 0 gives "< 1 мс".
        const QString expected = exchanges::lastAnswerTime()->count() > 0
                                     ? QString::number(exchanges::lastAnswerTime()->count()) + QStringLiteral(" ms")
                                     : QStringLiteral("< 1 мс");
        EXPECT_EQ(*text, expected);
    }
    // Unknown is the state before any request. The text is then absent altogether, not empty and
    // not the no-answer message.
    exchanges::setLastLink(exchanges::Link::Unknown);
    EXPECT_FALSE(exchanges::answerTimeText().has_value()) << "nothing asked: nothing to say";
}

// A try that got no answer says so at once, not after the call's resend: against a host that takes the connection
// and never answers, each try lasts the whole time-out and the call twice that.
TEST_F(Transport, TheLinkFollowsEachTryNotOnlyTheCallsEnd)
{
    // The first answer is held for 2500 ms, well past a read time-out of 1, so the first try ends
    // in silence soon and the resend starts.
    setConf(conf::section::core, u"BirzaReadTimeout", u"1");
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    const struct
    {
        const char* name;
        PublicRoutine call;
        QString url;
    } cases[] = {
        {"Binance", GetResponceToServerBINANCE, EP_BINANCE_time.get()},
        {"a public read of the other exchanges", GetResponceToServerKUNA,
         QStringLiteral("https://127.0.0.1:%1/api/v3/time").arg(fake.port())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from Answered, so that a NoAnswer seen during the call can only come from this
        // call's first try.
        exchanges::setLastLink(exchanges::Link::Answered);
        fake.failNext("/api/v3/time", 1, {FakeFault::Kind::Delay, 0, {}, 2500ms});
        // The resend is answered, slowly: while it waits, the first try's silence is what the bar shows.
        fake.setAnswerDelay(700ms);
        // Carries the end of the call to the polling loop. The body is a plain QString written by
        // the other thread, so it is read only after join().
        std::atomic<bool> done{false};
        QString body;
        std::thread call([&] {
            body = c.call(c.url, nullptr);
            done = true;
        });
        bool toldWhileResent = false;
        bool pingToldWhileResent = false;
        // Watches from this thread while the call blocks the other. The resend is held for 700 ms
        // and the loop looks about every 2 ms, so the state between the two tries is there for
        // many looks.
        while (!done.load()) {
            if (exchanges::lastLink() == exchanges::Link::NoAnswer)
                toldWhileResent = true;
            if (MainStatus.get().panels[3] == QStringLiteral("нет ответа биржи"))
                pingToldWhileResent = true;
            std::this_thread::sleep_for(2ms);
        }
        call.join();
        fake.setAnswerDelay(0ms);
        EXPECT_TRUE(toldWhileResent);
        EXPECT_TRUE(pingToldWhileResent) << "the ping panel and the status page turn with the link";
        EXPECT_FALSE(body.isEmpty());
        EXPECT_EQ(exchanges::lastLink(), exchanges::Link::Answered) << "the resend's answer is the last word";
        // Once the resend is answered, the panel has to show the same text that answerTimeText
        // gives, so the two cannot drift apart.
        EXPECT_EQ(MainStatus.get().panels[3], exchanges::answerTimeText().value_or(QString()));
    }
}

// A try the program's end cuts is no word on the exchange: the link and the ping panel stay as the last answer left
// them, public read and signed request alike.
TEST_F(Transport, ATryTheEndCutsLeavesTheLinkAsItWas)
{
    // The read time-out is left as configured and the answer is held for 5 s, so the exit request
    // is what is meant to end the try.
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    const struct
    {
        const char* name;
        std::string path;
        std::function<void()> call;
    } cases[] = {
        {"a public read", "/api/v3/time", [] { GetResponceToServerBINANCE(EP_BINANCE_time.get(), nullptr); }},
        {"a signed request", "/api/v3/account",
         [] { exchanges::sendSigned(accountCall(ExchangeDialect::Binance, nonceAt(ExchangeDialect::Binance, 1))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exchanges::setLastLink(exchanges::Link::Answered);
        // Link and panel are both given known values by hand. A cut try that was taken for silence
        // would overwrite them with NoAnswer and its message.
        MainStatus.write([](MainStatusTexts& t) { t.panels[3] = QStringLiteral("5 ms"); });
        fake.failNext(c.path, 1, {FakeFault::Kind::Delay, 0, {}, 5000ms});
        std::thread call(c.call);
        // The end comes once the exchange holds the request (for 5 s): only then is a try in flight to be cut.
        const bool inFlight = testsupport::waitFor([&] { return !fake.requestsTo(c.path).empty(); }, 30s);
        // The flag stays set until join() returns, so the worker has finished with it before it is
        // cleared for the next row.
        ExitRequested = true;
        call.join();
        ExitRequested = false;
        fake.clearRequests();
        // Asserted only after the join: a failed assertion leaves the function, and destroying a
        // std::thread that is still joinable ends the whole process.
        ASSERT_TRUE(inFlight) << "the request never reached the exchange";
        EXPECT_EQ(exchanges::lastLink(), exchanges::Link::Answered);
        EXPECT_EQ(MainStatus.get().panels[3], QStringLiteral("5 ms"));
    }
}

// Each peer runs as a real SOCKS server, and the fake records where a request came from. A correct
// body alone would not do, since a direct connection would return the same one.
TEST_F(Transport, ExchangeRequestsGoThroughTheConfiguredProxy)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    setConf(conf::section::proxy, u"TypeProxy", u"биржа");
    struct Case
    {
        const char* name;
        // Returns null and fills the string with the reason when the peer cannot be started. The
        // loop then records a failure and goes on to the next peer.
        std::function<std::unique_ptr<testsupport::SocksPeer>(std::string*)> start;
        const char* socks;
        // The login and password settings are written in all rows; just the Auth setting follows
        // this flag, so the rows without login also show that stored credentials do no harm.
        bool login;
    };
    const Case cases[] = {
        {"SOCKS5", [](std::string* why) { return testsupport::SocksPeer::startMicrosocks(why); }, "Socks5", false},
        {"SOCKS5 with login",
         [](std::string* why) { return testsupport::SocksPeer::startMicrosocks(why, "trader", "pa55"); }, "Socks5",
         true},
        {"SOCKS4", [](std::string* why) { return testsupport::SocksPeer::startDante(why); }, "Socks4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        const std::unique_ptr<testsupport::SocksPeer> peer = c.start(&whyNot);
        if (!peer) {
            ADD_FAILURE() << "the SOCKS peer did not start: " << whyNot;
            continue;
        }
        setConf(conf::section::proxy, u"Server", u"127.0.0.1");
        setConf(conf::section::proxy, u"Port", QString::number(peer->port()));
        setConf(conf::section::proxy, u"Socks", QString::fromUtf8(c.socks));
        setConf(conf::section::proxy, u"Auth", c.login ? u"true" : u"false");
        setConf(conf::section::proxy, u"AuthLogin", u"trader");
        setConf(conf::section::proxy, u"AuthPwd", u"pa55");
        // Drops what earlier rows sent, so that the one request counted below belongs to this
        // proxy.
        fake.clearRequests();
        EXPECT_EQ(GetResponceToServerBINANCE(EP_BINANCE_time.get()), QStringLiteral("{\"serverTime\":1613663518000}"));
        const std::vector<testsupport::RecordedRequest> requests = fake.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].from, testsupport::ProxiedFrom);
    }
}

// An answer with an error status proves that the proxy carried the request, so the list must keep
// it; only a proxy that cannot be reached loses its line. The checks compare the whole file, which
// also covers the remaining lines and their line endings.
TEST_F(Transport, AListProxyIsPrunedOnlyWhenItIsDead)
{
    std::string whyNot;
    const std::unique_ptr<testsupport::SocksPeer> peer = testsupport::SocksPeer::startMicrosocks(&whyNot);
    if (!peer)
        GTEST_SKIP() << whyNot;
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    // Here the proxy is set for all traffic and taken from the list file, whose lines have the
    // form host;port;type and end in CR LF.
    setConf(conf::section::proxy, u"TypeProxy", u"везде");
    setConf(conf::section::proxy, u"ProxyList", u"true");
    const QByteArray working = "127.0.0.1;" + QByteArray::number(peer->port()) + ";Socks5\r\n";

    for (const int status : {403, 400}) {
        SCOPED_TRACE(status);
        writeProxyList(working);
        // The public read tries twice, so both tries get the error status. The signed call further
        // down arms one fault, as a single 401 already ends it.
        fake.failNext("/v3/markets", 2, {FakeFault::Kind::Status, status, "{}", {}});
        EXPECT_EQ(GetResponceToServerKUNA(EP_KUNA_markets.get()), QString());
        EXPECT_EQ(readProxyList(), working) << "an answer of the exchange keeps a working proxy";
    }
    // A signed request's error status keeps it too.
    fake.failNext("/api/v2/members/me", 1, {FakeFault::Kind::Status, 401, "{}", {}});
    const http::RequestOutcome signedOutcome =
        exchanges::sendSigned(accountCall(ExchangeDialect::Kuna, nonceAt(ExchangeDialect::Kuna, 1)));
    EXPECT_EQ(signedOutcome.status, 401);
    EXPECT_FALSE(signedOutcome.proxyRemoved);
    EXPECT_EQ(readProxyList(), working);

    const QByteArray dead = "127.0.0.1;" + QByteArray::number(testsupport::unusedLoopbackPort()) + ";Socks5\r\n";
    // The dead entry stands first, so it is the one tried. Afterwards the file must equal the
    // working line alone: one entry is removed and the rest stays as it was.
    writeProxyList(dead + working);
    http::RequestOutcome outcome;
    GetResponceToServerKUNA(EP_KUNA_markets.get(), &outcome);
    EXPECT_TRUE(outcome.proxyRemoved);
    EXPECT_EQ(readProxyList(), working);
    EXPECT_EQ(logCount(QStringLiteral("удаление из прокси-листа")), 1);

    // An empty first line: the list is on, so its first line with text is used.
    writeProxyList("\r\n" + working);
    fake.clearRequests();
    EXPECT_FALSE(GetResponceToServerKUNA(EP_KUNA_markets.get()).isEmpty());
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].from, testsupport::ProxiedFrom);
}

// No request is sent: the header list is read from the prepared client. The two authentication
// lines go in front of the common ones, and the comparison of the full list also fixes the order
// of the rest.
TEST_F(Transport, AuthenticationLinesComeFirstInTheirOrder)
{
    const QStringList auth = signing::exmoLines(u"key", u"secret", u"nonce=1613663518000");
    const http::PreparedClient prepared = http::makeClient(http::ProxyUse::Exchange, auth);
    EXPECT_EQ(prepared.client.headers(),
              QStringList({auth[0], auth[1], QStringLiteral("Connection:Keep-alive"),
                           QStringLiteral("Content-Type:application/x-www-form-urlencoded"),
                           QStringLiteral("Accept-Charset:utf-8"),
                           QStringLiteral("Accept:application/json, text/javascript, */*; q=0.01")}));
    EXPECT_TRUE(auth[0] == QStringLiteral("Key:key") && auth[1].startsWith(QStringLiteral("Sign:")));
}

TEST_F(Transport, SignedErrorAddressesAreLoggedMasked)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Kuna);
    fake.failNext("/api/v2/members/me", 1, {FakeFault::Kind::Status, 400, "{\"error\":{}}", {}});
    const http::RequestOutcome outcome =
        exchanges::sendSigned(accountCall(ExchangeDialect::Kuna, nonceAt(ExchangeDialect::Kuna, 1)));
    EXPECT_EQ(outcome.status, 400);
    // For a signed request the error text is the status line, then " / ", then the body of the
    // answer. A public read reports the status line alone.
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("HTTP/1.1 400 Bad Request / {\"error\":{}}"));
    const QString url = RequestErrorURL.get();
    // The parameter names stay readable while the access key, the tonce and the signature are each
    // replaced by ***. The global address and the one in the outcome must be the same masked text.
    EXPECT_EQ(url, EP_KUNA_members_me.get() + QStringLiteral("?access_key=***&tonce=***&signature=***"));
    EXPECT_EQ(outcome.errorUrl, url);
    EXPECT_TRUE(logLines().isEmpty()) << "the signed frame leaves the error-status line to the request";
}

// With no exchange answering, the nonce cannot be made from the exchange's time: the request fails as the time
// request failed, with its text, instead of throwing the conversion of the empty time at its caller.
TEST_F(Transport, ANonceWithoutTheExchangesTimeFailsTheRequestWithTheTimeRequestsText)
{
    startFake(ExchangeDialect::Exmo);
    // Points EXMO at a port where nothing listens. InitBirzaURL has to follow, as it is what
    // rebuilds the endpoints from the host setting; the same pair of steps at the end of the test
    // takes the change back.
    SetConfValue(u"ExchangeHosts", u"EXMO", QStringLiteral("127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
    InitBirzaURL();
    ActiveBirzaName.set(QStringLiteral("EXMO"));
    TimeBirza.set({});
    exchanges::SignedCall call = accountCall(ExchangeDialect::Exmo, 0);
    // The original prepare is copied first and captured by value, because the next statement
    // replaces call.prepare and the new function still has to call the old one.
    const auto build = call.prepare;
    call.prepare = [build] {
        // The nonce is asked for inside prepare, so the failing time request happens within
        // sendSigned, which has to turn it into a failed outcome and not let an exception through.
        GetNonceBirza(TimeBirza.get());
        return build();
    };
    http::RequestOutcome outcome;
    ASSERT_NO_THROW(outcome = exchanges::sendSigned(call));
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(outcome.errorText.isEmpty());
    EXPECT_EQ(outcome.errorText, RequestErrorText.get());
    // This phrase belongs to the error of converting an empty time to a number. It must not hide
    // the time request's own text, which is the real cause.
    EXPECT_FALSE(outcome.errorText.contains(u"is not a valid")) << outcome.errorText.toStdString();
    EXPECT_TRUE(RequestError);
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();
    ActiveBirzaName.set({});
}

TEST_F(Transport, YobitSignsAtTls12OrNewer)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Yobit);
    ASSERT_TRUE(exchanges::sendSigned(accountCall(ExchangeDialect::Yobit, nonceAt(ExchangeDialect::Yobit, 1))).ok());
    const std::vector<testsupport::RecordedRequest> requests = fake.requestsTo("/tapi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls == "TLSv1.2" || requests[0].tls == "TLSv1.3") << requests[0].tls;
    EXPECT_EQ(requests[0].method, "POST");
    // The nonce at step 1 is one above the server_time of 1613663518 that the fake reports, hence
    // 1613663519. The body is compared whole, so the parameter order is fixed too.
    EXPECT_EQ(requests[0].body, "method=getInfo&nonce=1613663519");
}

TEST_F(Transport, PumpModeTouchesOnlyThePumpState)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    // A marker in the main error text. It must still be there after the pump call fails, which
    // shows that the main state was not written, not even with an equal or empty value.
    RequestErrorText.set(QStringLiteral("main"));
    exchanges::SignedCall call = accountCall(ExchangeDialect::Binance, nonceAt(ExchangeDialect::Binance, 1));
    call.pump = true;
    fake.failNext("/api/v3/account", 1, {FakeFault::Kind::Status, 400, "{\"code\":-1}", {}});
    EXPECT_FALSE(exchanges::sendSigned(call).ok());
    EXPECT_TRUE(RequestErrorPump);
    EXPECT_EQ(RequestErrorTextPump.get(), QStringLiteral("HTTP/1.1 400 Bad Request / {\"code\":-1}"));
    EXPECT_TRUE(RequestErrorURLPump.get().endsWith(QStringLiteral("&signature=***")));
    // The failure must show in the pump flag alone, so code that watches RequestError does not
    // take a pump failure for one of its own.
    EXPECT_FALSE(RequestError);
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("main"));

    fake.failNext("/api/v3/account", 1, {FakeFault::Kind::Drop, 0, {}, {}});
    EXPECT_EQ(exchanges::sendSigned(call).failure, http::FailureKind::NotASocket);
    // The line of a dropped connection goes to the pump's log and the main log stays empty. The
    // earlier 400 wrote no line in either, so the count of one below belongs to the drop.
    EXPECT_TRUE(logLines().isEmpty());
    ASSERT_EQ(pumpLogLines().size(), 1);
    EXPECT_TRUE(pumpLogLines()[0].startsWith(QStringLiteral("EIdNotASocket: ")));
    EXPECT_FALSE(RequestError);
}

TEST_F(Transport, TheMethodOfTheCallIsSent)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    exchanges::SignedCall call = accountCall(ExchangeDialect::Binance, nonceAt(ExchangeDialect::Binance, 1));
    // The account call is used only as a carrier: its method is replaced, and the result is not
    // looked at, since the test is about what reached the fake. The signature must still match
    // with the changed method.
    call.method = exchanges::Method::Delete;
    exchanges::sendSigned(call);
    const std::vector<testsupport::RecordedRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_TRUE(requests[0].signatureMatched);
}

// Binance counts a weight per request and bans an address that goes on after a 429 (418); the other exchanges answer
// 429 with Retry-After. The program waits out every Retry-After before its next request to that exchange, with one
// line, and holds a Binance request that would pass the minute's budget until the minute turns.
TEST_F(Transport, NoRequestGoesBeforeTheExchangesRetryAfterHasPassed)
{
    const std::pair<ExchangeDialect, std::string> accounts[] = {
        {ExchangeDialect::Exmo, "/v1/user_info"},         {ExchangeDialect::Binance, "/api/v3/account"},
        {ExchangeDialect::Yobit, "/tapi"},                {ExchangeDialect::Hitbtc, "/api/3/spot/balance"},
        {ExchangeDialect::Kuna, "/api/v2/members/me"},
    };
    for (const auto& [dialect, path] : accounts) {
        SCOPED_TRACE(path);
        testsupport::FakeExchange& fake = startFake(dialect);
        // Clears the request state kept from the previous exchange, so a Retry-After from one row
        // cannot hold back the next.
        resetRequestState();
        // The 30 at the end is the Retry-After in seconds, which comes back below as a recorded
        // wait of 30 s.
        fake.failNext(path, 1, {FakeFault::Kind::Status, 429, "{}", {}, false, 30});
        const qsizetype linesBefore = logLines().size();
        EXPECT_FALSE(exchanges::sendSigned(accountCall(dialect, nonceAt(dialect, 1))).ok());
        http::clearRecordedWaits();
        // Taken after the refused call and before the next one. The exact comparison with this
        // time plus 30,000 ms relies on a clock that moves with the recorded waits and not with
        // real time.
        const std::int64_t answeredAt = core::clock::utcMsecs();

        // The refused call itself does not wait; the delay is paid by the next request to that
        // exchange, which then succeeds.
        EXPECT_TRUE(exchanges::sendSigned(accountCall(dialect, nonceAt(dialect, 2))).ok()) << RequestErrorText.get().toStdString();
        ASSERT_EQ(http::recordedWaits().size(), 1u);
        EXPECT_EQ(http::recordedWaits()[0].kind, http::Wait::RateLimit);
        EXPECT_EQ(http::recordedWaits()[0].time, 30s);
        EXPECT_EQ(core::clock::utcMsecs(), answeredAt + 30'000) << "the second request went once the time had passed";
        EXPECT_EQ(fake.requestsTo(path).size(), 2u);
        const QStringList lines = logLines().mid(linesBefore);
        // One line for the whole episode: the refusal and the wait before the second request do
        // not each write their own.
        EXPECT_EQ(lines.filter(QStringLiteral("ОШИБКА API! Биржа ограничила частоту запросов: HTTP/1.1 429")).size(), 1)
            << lines.join(u'\n').toStdString();
    }
}

TEST_F(Transport, BinancesPublicReadWaitsOutA418AndItsOwnResendToo)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    // The ban of 120 s is given twice: as the Retry-After and in the message, whose 1613663638000
    // is 120,000 ms after the fake's server time of 1613663518000.
    fake.failNext("/api/v3/time", 1,
                  {FakeFault::Kind::Status, 418,
                   "{\"code\":-1003,\"msg\":\"Way too much request weight used; IP banned until 1613663638000.\"}", {},
                   false, 120});
    const std::int64_t start = core::clock::utcMsecs();
    http::clearRecordedWaits();
    EXPECT_FALSE(GetResponceToServerBINANCE(EP_BINANCE_time.get()).isEmpty());
    // The order matters: the usual pause before a resend comes first, and then the rate limit
    // holds the second try. Without the second wait the resend would go out during the ban.
    EXPECT_EQ(waitKinds(), (std::vector<http::Wait>{http::Wait::Resend, http::Wait::RateLimit}));
    // The total is 120,000 ms from the start, so the Resend pause does not lengthen the ban's
    // wait.
    EXPECT_EQ(core::clock::utcMsecs(), start + 120'000);
    EXPECT_EQ(fake.requestsTo("/api/v3/time").size(), 2u);
}

TEST_F(Transport, ABinanceRequestThatWouldPassTheMinutesWeightWaitsForTheNextMinute)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Binance);
    resetRequestState();
    // Another program on the same address has used 5,990 of the 6,000 this minute.
    fake.edit([](testsupport::FakeState& s) {
        s.usedWeight = 5990;
        // The minute is counted as whole 60,000 ms steps since the epoch, which ties the used
        // weight to the current minute.
        s.usedWeightMinute = core::clock::utcMsecs() / 60'000;
    });
    http::clearRecordedWaits();
    EXPECT_FALSE(GetResponceToServerBINANCE(EP_BINANCE_time.get()).isEmpty()); // weight 1: 5,991
    // The program's own count would be just 2 here. The 5,990 used by others can reach it only
    // through the exchange's answers, so these reads also give it the figure the next request is
    // held against.
    EXPECT_FALSE(GetResponceToServerBINANCE(EP_BINANCE_time.get()).isEmpty()); // 5,992
    EXPECT_TRUE(http::recordedWaits().empty());

    // Read before the call, because the wait moves the clock into the next minute. The account
    // read would bring the total to 5,992 + 20 = 6,012, above 6,000, so it is held.
    const std::int64_t now = core::clock::utcMsecs();
    EXPECT_TRUE(exchanges::sendSigned(accountCall(ExchangeDialect::Binance, nonceAt(ExchangeDialect::Binance, 1))).ok());
    ASSERT_EQ(http::recordedWaits().size(), 1u) << "the account read weighs 20";
    EXPECT_EQ(http::recordedWaits()[0].kind, http::Wait::RateLimit);
    // The wait is what remains of the minute plus one second. At 58,000 ms into a minute that is
    // 60,000 - 58,000 + 1,000 = 3,000 ms.
    EXPECT_EQ(http::recordedWaits()[0].time.count(), 60'000 - now % 60'000 + 1'000);
    EXPECT_EQ(fake.requestsTo("/api/v3/account").size(), 1u);
}

// An echo that returns a default result at once, without using up the time-out it is given. It
// stands for a line on which nothing comes back, as opposed to a send that fails.
class NeverAnswered final : public http::Echo
{
public:
    http::EchoResult send(std::chrono::milliseconds) override { return {}; }
};

TEST_F(Transport, OfflineTheSignedFrameWaitsUntilItsCallerStops)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Exmo);
    setConf(conf::section::core, conf::key::checkinternet, u"true");
    http::setEchoFactory([](const QString&) { return std::make_unique<NeverAnswered>(); });
    BotRunning = true;
    exchanges::SignedCall call = accountCall(ExchangeDialect::Exmo, nonceAt(ExchangeDialect::Exmo, 1));
    int checks = 0;
    const http::StopTest stopWhenRunning = http::stopWhenBotStops(true);
    // Checks one to six see the bot running. The seventh clears BotRunning before asking the real
    // stop test, so the wait ends through the program's own condition and not through a value made
    // up here.
    call.stop = [&] {
        // Three offline waits, then the user stops the bot.
        if (++checks > 6)
            BotRunning = false;
        return stopWhenRunning();
    };
    const http::RequestOutcome outcome = exchanges::sendSigned(call);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(RequestError);
    // The connection check comes before the request, so while offline nothing is sent to the
    // exchange at all.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_GE(logCount(QStringLiteral("ОШИБКА! Отсутствует интернет подключение, ждем 10 сек...")), 1);
}

// An echo whose send fails outright with a socket error, so the wait is also tried with a failure
// that carries a kind and a text.
class FailingEcho final : public http::Echo
{
public:
    http::EchoResult send(std::chrono::milliseconds) override
    {
        return {http::EchoReply::Failed, http::FailureKind::Socket, QStringLiteral("Network is unreachable")};
    }
};

TEST_F(Transport, AtStartUpTheSignedFrameEndsOnTheExitRequest)
{
    testsupport::FakeExchange& fake = startFake(ExchangeDialect::Exmo);
    setConf(conf::section::core, conf::key::checkinternet, u"true");
    http::setEchoFactory([](const QString&) { return std::make_unique<FailingEcho>(); });
    exchanges::SignedCall call = accountCall(ExchangeDialect::Exmo, nonceAt(ExchangeDialect::Exmo, 1));
    // The start-up's stop: no BotRunning yet, so only the manual action or the exit ends the wait.
    const http::StopTest startUpStop = http::stopWhenBotStops(true);
    int checks = 0;
    int askedAt = 0;
    call.stop = [&] {
        // The exit is asked for at the sixth check, when the wait is already under way, and the
        // number of that check is kept so the end can be measured against it.
        if (++checks == 6) {
            ExitRequested = true;
            askedAt = checks;
        }
        // Only so that a wait the request does not end cannot hold the test for ever.
        if (checks == 2000)
            HomeForm.MarketSellEnabled = true;
        return startUpStop();
    };
    const http::RequestOutcome outcome = exchanges::sendSigned(call);
    // The count is saved and the globals and the echo factory are put back before the
    // expectations.
    const int endedAt = checks;
    ExitRequested = false;
    HomeForm.MarketSellEnabled = false;
    http::setEchoFactory({});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(fake.requests().empty());
    // Shows that the wait was still going at the sixth check. Had it ended earlier, askedAt would
    // be 0 and the exit request would not have been tested.
    EXPECT_EQ(askedAt, 6);
    // At most two more checks may follow the request, so with the exit asked at 6 the wait must be
    // over by check 8, far below the 2000 at which the fallback steps in.
    EXPECT_LE(endedAt, askedAt + 2) << "the wait went on after the exit was asked";
}

} // namespace
