/*
 * Tests how the program takes its time from an exchange and turns it into request nonces, against
 * a fake exchange that speaks one dialect at a time. GetNonceBirza synchronises first when there
 * is no time yet or when the last error text is a clock refusal of the active exchange;
 * UpdateTimeBirza asks the exchange's time address, and advanceTimeBirza moves the clock on by
 * seconds. They share global state: the time text, the synchronisation point, the last nonce, the
 * error fields and the active exchange's name. A test that talks to the fake therefore begins with
 * startExchange, which resets that state.
 */
#include "ExchangeTestFixture.h"

#include "core/Clock.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <QtCore/qurl.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;

// Ties a fake's dialect to the name the program uses and the address its time is read from. The
// address is held by pointer, so it is read at the time of use, after the table may have been
// rebuilt.
struct ExchangeOf
{
    ExchangeDialect dialect;
    const char* name;
    const Guarded<QString>* timeSource;
};

// The order matters: tests pick rows by index, 0 for EXMO, 1 for Binance, 2 for YoBit, 3 for
// HitBTC and 4 for Kuna.
const ExchangeOf Exchanges[] = {
    {ExchangeDialect::Exmo, "EXMO", &EP_EXMO_trades},    {ExchangeDialect::Binance, "BINANCE", &EP_BINANCE_time},
    {ExchangeDialect::Yobit, "YOBIT", &EP_YOBIT_info},   {ExchangeDialect::Hitbtc, "HITBTC", &EP_HITBTC_trades_btcusdt},
    {ExchangeDialect::Kuna, "KUNA", &EP_KUNA_timestamp},
};

// The path the time request goes to (EXMO's reader adds "/" before its query).
std::string pathOf(const Guarded<QString>& endpoint)
{
    // QUrl::path leaves out the query, so HitBTC's "?limit=1" is not part of the result. EXMO is
    // recognised by the entry's own address, not its text, so callers must pass the table entry
    // itself and not a copy.
    return QUrl(endpoint.get()).path().toStdString() + (&endpoint == &EP_EXMO_trades ? "/" : "");
}

// Counts the resynchronisation waits recorded since the last clearRecordedWaits, which
// startExchange calls.
int nonceWaits()
{
    int count = 0;
    for (const http::RecordedWait& wait : http::recordedWaits())
        count += wait.kind == http::Wait::NonceResync ? 1 : 0;
    return count;
}

class ExchangeClock : public ExchangeTest
{
protected:
    ExchangeClock()
    {
        resetClock();
        BirzaAPIKey.set(QStringLiteral("key"));
        BirzaAPISecret.set(QStringLiteral("secret"));
        // 1613663518000 ms is 18.02.2021 15:51:58 UTC, the same second the fake exchange answers
        // with.
        core::clock::setUtcForTest(1613663518000);
    }
    ~ExchangeClock() override
    {
        // These values are globals and outlive the fixture, so they are cleared here for the tests
        // that follow.
        resetClock();
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
        ActiveBirzaName.set({});
        core::clock::resetForTest();
    }

    static void resetClock()
    {
        // The point and the time text belong together, so both are cleared within one call.
        TimeBirzaClock.with([](TimeBirzaPoint& point) {
            point = {};
            TimeBirza.set({});
        });
        // A nonce does not go back: with the last one kept, the next exchange would go on from it
        // instead of starting at its own time.
        exchanges::forgetNonces();
        CountErrorAPI = 0;
        RequestError = false;
        RequestErrorText.set({});
        RequestErrorURL.set({});
    }

    // Starts from a clean state with the given exchange active. The old fake is destroyed first,
    // so a reference from an earlier call is dead after this one.
    testsupport::FakeExchange& startExchange(const ExchangeOf& exchange)
    {
        m_fake.reset();
        resetClock();
        ActiveBirzaName.set(QString::fromLatin1(exchange.name));
        http::clearRecordedWaits();
        return startFake(exchange.dialect);
    }
};

TEST_F(ExchangeClock, TheFirstNonceSynchronisesOnceAndLaterOnesRiseInTheSameSecond)
{
    for (const ExchangeOf& exchange : Exchanges) {
        SCOPED_TRACE(exchange.name);
        testsupport::FakeExchange& fake = startExchange(exchange);
        const bool yobit = exchange.dialect == ExchangeDialect::Yobit;

        // The time is still empty here, so the call synchronises before it builds the nonce. YoBit
        // counts in seconds, the others in milliseconds.
        EXPECT_EQ(GetNonceBirza(TimeBirza.get()),
                  yobit ? QStringLiteral("1613663518") : QStringLiteral("1613663518000"));
        EXPECT_EQ(TimeBirza.get(), QStringLiteral("18.02.2021 15:51:58"));
        EXPECT_EQ(nonceWaits(), 1);
        EXPECT_EQ(fake.requestsTo(pathOf(*exchange.timeSource)).size(), 1u);

        // The time has not moved, so the nonce is the last one plus one. For YoBit that is a whole
        // second ahead of the clock, 1613663519.
        EXPECT_EQ(GetNonceBirza(TimeBirza.get()),
                  yobit ? QStringLiteral("1613663519") : QStringLiteral("1613663518001"));
        EXPECT_EQ(GetNonceBirza(TimeBirza.get()),
                  yobit ? QStringLiteral("1613663520") : QStringLiteral("1613663518002"));
        EXPECT_EQ(nonceWaits(), 1);
        EXPECT_EQ(fake.requestsTo(pathOf(*exchange.timeSource)).size(), 1u);
    }
}

TEST_F(ExchangeClock, AClockErrorOfTheActiveExchangeResynchronisesTheNextNonce)
{
    // The error text is what the last request left in RequestErrorText: the body, preceded by the
    // status line when the HTTP status was an error.
    struct Case
    {
        const char* name;
        const char* active;
        const char* errorText;
        bool resynchronises;
    };
    // The refusals as each exchange documents them (Binance's with a blank after ':' and ',', as its examples write
    // them); the same words elsewhere in an answer are no clock refusal.
    const Case cases[] = {
        {"Binance's -1021 outside the window, Binance active", "BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\": -1021, \"msg\": \"Timestamp for this request is outside of the "
         "recvWindow.\"}",
         true},
        {"Binance's -1021 ahead of the server", "BINANCE",
         "HTTP/1.1 400 Bad Request / {\"msg\":\"Timestamp for this request was 1000ms ahead of the server's "
         "time.\",\"code\":-1021}",
         true},
        {"Binance's window words in another refusal", "BINANCE",
         "HTTP/1.1 400 Bad Request / {\"code\":-1100,\"msg\":\"Illegal characters found in parameter 'Timestamp "
         "for this request is outside of the recvWindow'.\"}",
         false},
        {"Binance's -1021, EXMO active", "EXMO",
         "HTTP/1.1 400 Bad Request / {\"code\":-1021,\"msg\":\"Timestamp for this request is outside of the "
         "recvWindow.\"}",
         false},
        {"EXMO 40009, EXMO active", "EXMO",
         "{\"result\": false, \"error\": \"Error 40009: The nonce parameter is less or equal than what was used "
         "before\"}",
         true},
        {"EXMO 40009 without its prefix", "EXMO",
         "{\"error\":\"40009: The nonce parameter is less or equal than what was used before\",\"result\":false}",
         true},
        {"EXMO another refusal", "EXMO", "{\"result\":false,\"error\":\"Error 40005: Wrong signature\"}", false},
        // YoBit's raises the nonce instead: its key took a higher one, which no clock tells.
        {"YoBit's nonce refusal", "YOBIT", "{\"success\": 0, \"error\": \"invalid nonce (has already been used)\"}",
         false},
        {"YoBit's answer naming nonce elsewhere", "YOBIT",
         "{\"success\":1,\"return\":{\"funds\":{\"nonce\":1},\"server_time\":1}}", false},
        {"HitBTC's nonce refusal", "HITBTC",
         "HTTP/1.1 400 Bad Request / {\"error\":{\"code\":20001,\"message\":\"Invalid nonce\",\"description\":\"\"}}",
         true},
        {"Kuna's tonce refusal", "KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\": {\"code\": 2006, \"message\": \"The tonce 1 is invalid\"}}",
         true},
        {"Kuna's tonce by code alone", "KUNA",
         "HTTP/1.1 401 Unauthorized / {\"error\":{\"message\":\"Expired\",\"code\":2007}}", true},
        {"no error", "BINANCE", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ExchangeOf& exchange : Exchanges) {
            // Compares the texts; comparing the two char pointers would compare addresses.
            if (QLatin1String(exchange.name) != QLatin1String(c.active))
                continue;
            testsupport::FakeExchange& fake = startExchange(exchange);
            // With a time already in place, a further synchronisation can come only from the error
            // text set below.
            ASSERT_TRUE(UpdateTimeBirza(QString::fromLatin1(c.active)));
            fake.clearRequests();
            http::clearRecordedWaits();
            RequestErrorText.set(QString::fromUtf8(c.errorText));
            // A nonce is given in either case; the error text decides only whether the time is
            // read anew first.
            EXPECT_FALSE(GetNonceBirza(TimeBirza.get()).isEmpty());
            EXPECT_EQ(nonceWaits(), c.resynchronises ? 1 : 0);
            EXPECT_EQ(fake.requestsTo(pathOf(*exchange.timeSource)).size(), c.resynchronises ? 1u : 0u);
        }
    }
}

TEST_F(ExchangeClock, TheNameOfTheActiveExchangeDecidesTheNonce)
{
    TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));

    // Without a name the call falls back to BINANCE and stores that name as the active one.
    ActiveBirzaName.set({});
    EXPECT_EQ(GetNonceBirza(TimeBirza.get()), QStringLiteral("1613663518000"));
    EXPECT_EQ(ActiveBirzaName.get(), QStringLiteral("BINANCE"));

    ActiveBirzaName.set(QStringLiteral("BITTREX"));
    // An unknown exchange gets an empty nonce and does not use one up: the last nonce stays as it
    // was.
    EXPECT_EQ(GetNonceBirza(TimeBirza.get()), QString());
    EXPECT_EQ(LastNonce.load(), 1613663518000);
    EXPECT_EQ(nonceWaits(), 0);

    // A later time goes on from that time; an earlier one from the last nonce.
    ActiveBirzaName.set(QStringLiteral("EXMO"));
    // Two seconds past the last nonce's time, so the new time is taken as it is.
    EXPECT_EQ(GetNonceBirza(QStringLiteral("18.02.2021 15:52:00")), QStringLiteral("1613663520000"));
    // 15:51:00 would be 1613663460000, below the last nonce, so the result is that nonce plus one.
    EXPECT_EQ(GetNonceBirza(QStringLiteral("18.02.2021 15:51:00")), QStringLiteral("1613663520001"));
}

TEST_F(ExchangeClock, ASynchronisationIsAcceptedByItsTimeAndTheRunState)
{
    struct Case
    {
        const char* name;
        const char* before; // TimeBirza before; "" for none
        bool running;
        bool accepted;
        const char* syncAfter; // the synchronisation point after
    };
    // The exchange answers 18.02.2021 15:51:58.
    const Case cases[] = {
        {"first synchronisation", "", false, true, "18.02.2021 15:51:58"},
        {"first synchronisation while running", "", true, true, "18.02.2021 15:51:58"},
        {"later time while running", "18.02.2021 15:51:50", true, true, "18.02.2021 15:51:58"},
        {"same time while running", "18.02.2021 15:51:58", true, false, "18.02.2021 15:00:00"},
        {"earlier time while running", "18.02.2021 15:52:10", true, false, "18.02.2021 15:00:00"},
        {"earlier time while stopped", "18.02.2021 15:52:10", false, true, "18.02.2021 15:51:58"},
    };
    testsupport::FakeExchange& fake = startExchange(Exchanges[1]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeBirzaClock.with([&](TimeBirzaPoint& point) {
            // The point 15:00:00 with 7 seconds is a marker that no answer gives. An accepted
            // synchronisation replaces it with the exchange's time and 0 seconds; a refused one
            // leaves both.
            point = {*core::parseDateTime("18.02.2021 15:00:00"), 7};
            TimeBirza.set(QString::fromLatin1(c.before));
        });
        BotRunning = c.running;
        // While the bot runs, a time already set is replaced as synchronisation point only by a
        // later one. The time text takes the exchange's answer even then: 15:52:10 becomes
        // 15:51:58 although the call returns false.
        EXPECT_EQ(UpdateTimeBirza(QStringLiteral("BINANCE")), c.accepted);
        EXPECT_EQ(TimeBirza.get(), QStringLiteral("18.02.2021 15:51:58"));
        const TimeBirzaPoint point = TimeBirzaClock.get();
        EXPECT_EQ(QString::fromStdString(core::formatDateTime(point.TimeBirzaSync)), QString::fromLatin1(c.syncAfter));
        EXPECT_EQ(point.TimeBirzaSeconds, c.accepted ? 0 : 7);
    }
    BotRunning = false;
    // An unknown exchange clears the time and sends nothing, so the request count stays at one per
    // row.
    EXPECT_FALSE(UpdateTimeBirza(QStringLiteral("BITTREX")));
    EXPECT_EQ(TimeBirza.get(), QString());
    EXPECT_EQ(fake.requests().size(), std::size(cases));
}

// At the program's end a time read that the end cut is no answer: nothing to read, nothing thrown, the clock kept.
TEST_F(ExchangeClock, AReadTheEndCutsLeavesTheClockWithoutAnError)
{
    for (const ExchangeOf& exchange : Exchanges) {
        SCOPED_TRACE(exchange.name);
        testsupport::FakeExchange& fake = startExchange(exchange);
        TimeBirza.set(QStringLiteral("18.02.2021 15:00:00"));
        ExitRequested = true;
        // Left empty if the call throws, so the comparison below tells a throw from a plain false.
        std::optional<bool> synced;
        EXPECT_NO_THROW(synced = UpdateTimeBirza(QString::fromLatin1(exchange.name)));
        // Put back at once, so that neither the next exchange nor a later test runs as if the
        // program were ending.
        ExitRequested = false;
        EXPECT_EQ(synced, std::optional<bool>(false));
        EXPECT_EQ(TimeBirza.get(), QStringLiteral("18.02.2021 15:00:00"));
        EXPECT_TRUE(fake.requests().empty());
    }
}

TEST_F(ExchangeClock, TheClockTickAdvancesFromTheSynchronisationPoint)
{
    // Before a synchronisation there is nothing to advance, so the tick gives no time and sets
    // none.
    EXPECT_EQ(exchanges::advanceTimeBirza(), QString());
    EXPECT_EQ(TimeBirza.get(), QString());

    startExchange(Exchanges[2]);
    ASSERT_TRUE(UpdateTimeBirza(QStringLiteral("YOBIT")));
    // The first tick gives the synchronisation point itself, as its seconds start at 0; each
    // further one adds a second, here across the minute.
    EXPECT_EQ(exchanges::advanceTimeBirza(), QStringLiteral("18.02.2021 15:51:58"));
    EXPECT_EQ(exchanges::advanceTimeBirza(), QStringLiteral("18.02.2021 15:51:59"));
    EXPECT_EQ(exchanges::advanceTimeBirza(), QStringLiteral("18.02.2021 15:52:00"));
    EXPECT_EQ(TimeBirza.get(), QStringLiteral("18.02.2021 15:52:00"));
    EXPECT_EQ(GetNonceBirza(TimeBirza.get()), QStringLiteral("1613663520"));
}

TEST_F(ExchangeClock, HitbtcTimeIsReorderedIntoDayMonthYear)
{
    testsupport::FakeExchange& fake = startExchange(Exchanges[3]);
    // The planted answer has status 200 and is 15:41:58, ten minutes off the fake's usual time, so
    // the result must come from this body.
    fake.failNext(pathOf(EP_HITBTC_trades_btcusdt), 1,
                  {FakeFault::Kind::Status,
                   200,
                   "[{\"id\":9,\"price\":\"50000.10\",\"qty\":\"0.01\",\"side\":\"buy\",\"timestamp\":"
                   "\"2021-02-18T15:41:58.123Z\"}]",
                   {}});
    EXPECT_EQ(GetTimeToServerHITBTC(), QStringLiteral("18.02.2021 15:41:58"));
}

// Binance's, YoBit's and Kuna's time members read by name in each documented layout; the milliseconds cut down to
// the second. An answer without the member throws, naming it.
TEST_F(ExchangeClock, TimeReadersReadTheirMemberInEveryLayout)
{
    struct Case
    {
        const char* name;
        const ExchangeOf& exchange;
        QString (*reader)();
        std::string body;
        const char* time; // "" where the reader throws
    };
    // The values are chosen to betray a wrong reading. 1613663518999 must give 15:51:58, so
    // rounding would show, and Kuna's millisecond member lies 81 seconds past its "timestamp", so
    // taking the wrong one would give 15:53:19.
    const Case cases[] = {
        {"Binance compact", Exchanges[1], GetTimeToServerBINANCE, R"({"serverTime":1613663518999})",
         "18.02.2021 15:51:58"},
        {"Binance spaced", Exchanges[1], GetTimeToServerBINANCE, "{ \"serverTime\": 1613663518001 }\n",
         "18.02.2021 15:51:58"},
        {"Binance quoted", Exchanges[1], GetTimeToServerBINANCE, R"({"serverTime":"1613663519000"})",
         "18.02.2021 15:51:59"},
        // Cut at fixed offsets, a member in front gave a text that is no number.
        {"Binance another member first", Exchanges[1], GetTimeToServerBINANCE,
         R"({"timezone":"UTC","serverTime":1613663518500})", "18.02.2021 15:51:58"},
        {"Binance without serverTime", Exchanges[1], GetTimeToServerBINANCE, R"({"timezone":"UTC"})", ""},
        {"YoBit spaced", Exchanges[2], GetTimeToServerYOBIT, R"({"server_time": 1613663518, "pairs": {}})",
         "18.02.2021 15:51:58"},
        {"YoBit pairs first", Exchanges[2], GetTimeToServerYOBIT,
         R"({"pairs":{"ltc_btc":{"decimal_places":8}},"server_time":"1613663518"})", "18.02.2021 15:51:58"},
        {"YoBit without server_time", Exchanges[2], GetTimeToServerYOBIT, R"({"pairs":{}})", ""},
        {"Kuna milliseconds first", Exchanges[4], GetTimeToServerKUNA,
         R"({"timestamp_miliseconds": 1613663599999, "timestamp": 1613663518})", "18.02.2021 15:51:58"},
        {"Kuna without timestamp", Exchanges[4], GetTimeToServerKUNA, R"({"timestamp_miliseconds":1613663518000})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange& fake = startExchange(c.exchange);
        fake.failNext(pathOf(*c.exchange.timeSource), 1, {FakeFault::Kind::Status, 200, c.body, {}});
        if (*c.time == 0) {
            // Caught by hand because the message is checked too; EXPECT_THROW would look only at
            // the type.
            try {
                c.reader();
                ADD_FAILURE() << "no throw";
            } catch (const numbers::NumberFormatError& error) {
                const std::string member = c.exchange.dialect == ExchangeDialect::Binance ? "serverTime"
                                           : c.exchange.dialect == ExchangeDialect::Yobit ? "server_time"
                                                                                          : "timestamp";
                // The quotes belong to the search: without them "timestamp_miliseconds" would pass
                // for "timestamp".
                EXPECT_NE(std::string(error.what()).find('"' + member + '"'), std::string::npos) << error.what();
            }
        } else {
            EXPECT_EQ(c.reader(), QString::fromLatin1(c.time));
        }
    }
}

TEST_F(ExchangeClock, AReaderThatKeepsFailingGivesUpAfterTenResends)
{
    // EXMO is left out: its reader answers a failure with an empty time instead of a throw, as the
    // tests below show.
    struct Case
    {
        ExchangeOf exchange;
        QString (*reader)();
    };
    const Case cases[] = {
        {Exchanges[1], GetTimeToServerBINANCE},
        {Exchanges[2], GetTimeToServerYOBIT},
        {Exchanges[3], GetTimeToServerHITBTC},
        {Exchanges[4], GetTimeToServerKUNA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange.name);
        testsupport::FakeExchange& fake = startExchange(c.exchange);
        const int logBefore = int(logLines().size());
        // Each pass is a GET with its own resend: two requests.
        fake.failNext(pathOf(*c.exchange.timeSource), 20, {FakeFault::Kind::Status, 502, "{}", {}});
        // The planted body has no time member, so once the tries run out the reader ends in the
        // number error.
        EXPECT_THROW(c.reader(), numbers::NumberFormatError);
        // The loop that gave up takes its count back: the next loop keeps its full tries.
        EXPECT_EQ(CountErrorAPI.load(), 0);
        // Ten passes of two requests each.
        EXPECT_EQ(fake.requests().size(), 20u);
        const QString url = c.exchange.timeSource->get();
        const QString line = QStringLiteral("ОШИБКА API! Отправка повторного запроса. Ответ сервера: ") +
                             RequestErrorText.get() + QStringLiteral(" Запрос: ") + url;
        // Counts whole equal lines, and only those written since this exchange began, so each
        // logged resend must name the last error and the address.
        EXPECT_EQ(logLines().mid(logBefore).count(line), CountRepeatAPI);

        // One success resets the count.
        CountErrorAPI = 3;
        EXPECT_FALSE(c.reader().isEmpty());
        EXPECT_EQ(CountErrorAPI.load(), 0);
    }
}

TEST_F(ExchangeClock, ExmoTellsMaintenanceAndGivesNoTime)
{
    testsupport::FakeExchange& fake = startExchange(Exchanges[0]);
    // Maintenance comes with status 200, so it has to be recognised by the text of the answer.
    fake.failNext("/v1/trades/", 1, {FakeFault::Kind::ExchangeError, 200, "work in progress", {}});
    EXPECT_EQ(GetTimeToServerEXMO(), QString());
    EXPECT_EQ(RequestErrorText.get(), QStringLiteral("На бирже ведутся технические работы"));
    EXPECT_EQ(RequestErrorURL.get(), EP_EXMO_trades.get() + QStringLiteral("/?pair=BTC_USDT"));
    // With the start-up window not shown, maintenance is told through the error fields alone and
    // no box appears.
    EXPECT_EQ(m_ui.calls(), QStringList());

    // A failed status raises RequestError, and the next good answer must lower it again.
    fake.failNext("/v1/trades/", 1, {FakeFault::Kind::Status, 500, "{}", {}});
    EXPECT_EQ(GetTimeToServerEXMO(), QString());
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(GetTimeToServerEXMO(), QStringLiteral("18.02.2021 15:51:58"));
    EXPECT_FALSE(RequestError);
    EXPECT_TRUE(fake.signaturesMatched());
}

// The newest trade's "date" member, wherever the trade has it; an answer without a readable one gives no time.
TEST_F(ExchangeClock, ExmoReadsTheNewestTradesDateMember)
{
    testsupport::FakeExchange& fake = startExchange(Exchanges[0]);
    struct Case
    {
        const char* name;
        std::string body;
        QString time;
    };
    const QString newest = QStringLiteral("18.02.2021 15:51:58");
    // The older trades carry other dates: 1613663000 would give 15:43:20, so reading any trade but
    // the first shows up.
    const std::vector<Case> cases = {
        {"documented: date last, newest first",
         R"({"BTC_USDT":[{"trade_id":3,"type":"sell","price":"100","quantity":"1","amount":"100","date":1613663518},)"
         R"({"trade_id":2,"type":"buy","price":"100","quantity":"1","amount":"100","date":1613663000}]})",
         newest},
        {"date second", R"({"BTC_USDT":[{"trade_id":1,"date":1613663518,"type":"buy","quantity":"0.01"}]})", newest},
        {"one more member after date",
         R"({"BTC_USDT":[{"trade_id":1,"date":1613663518,"exec_type":"taker"},{"trade_id":0,"date":1}]})", newest},
        {"date quoted", R"({"BTC_USDT":[{"trade_id":1,"date":"1613663518"}]})", newest},
        {"no trades", R"({"BTC_USDT":[]})", {}},
        {"trade without date", R"({"BTC_USDT":[{"trade_id":1,"type":"buy"}]})", {}},
        {"date no number", R"({"BTC_USDT":[{"trade_id":1,"date":"soon"}]})", {}},
        {"cut short", R"({"BTC_USDT":[{"trade_id":1,"date":1613663518)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failNext("/v1/trades/", 1, {FakeFault::Kind::Status, 200, c.body, {}});
        EXPECT_EQ(GetTimeToServerEXMO(), c.time);
    }
    // The fake's own answer is the documented shape.
    EXPECT_EQ(GetTimeToServerEXMO(), newest);
}

TEST_F(ExchangeClock, ExmoMaintenanceAtStartUpEndsTheProgramAfterTheBox)
{
    // This style runs the test program anew for the child process, because a plain fork copies
    // only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, fake included, so neither the exit nor its changes to the
    // globals reach this process.
    EXPECT_EXIT(
        {
            testsupport::FakeExchange& fake = startExchange(Exchanges[0]);
            fake.failNext("/v1/trades/", 1, {FakeFault::Kind::ExchangeError, 200, "work in progress", {}});
            m_ui.setStartupWindowVisible(true);
            GetTimeToServerEXMO();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ExchangeClock, NoncesOfTwoThreadsAreDistinctAndRiseInEachThread)
{
    // No fake is needed: with a name and a time in place, the nonces come from the shared last
    // nonce alone.
    ActiveBirzaName.set(QStringLiteral("EXMO"));
    TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));
    constexpr int PerThread = 10000;
    std::vector<qint64> first;
    std::vector<qint64> second;
    auto take = [](std::vector<qint64>& into) {
        into.reserve(PerThread);
        for (int i = 0; i < PerThread; ++i)
            into.push_back(GetNonceBirza(TimeBirza.get()).toLongLong());
    };
    // Each thread fills a vector of its own, so the vectors need no lock; they are read only after
    // both joins.
    std::thread a(take, std::ref(first));
    std::thread b(take, std::ref(second));
    a.join();
    b.join();
    // With less_equal, two equal neighbours count as unsorted, so this demands a strict rise.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), std::less_equal<>()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end(), std::less_equal<>()));
    std::set<qint64> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    // A nonce given to both threads would collapse in the set and leave fewer than 20000.
    EXPECT_EQ(all.size(), std::size_t(2 * PerThread));
    EXPECT_EQ(*all.begin(), 1613663518000);
}

} // namespace
