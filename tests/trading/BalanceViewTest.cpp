// The balance panel against the fake exchange of each dialect and a real database: the rows of a build, the first
// reading of balances and open orders with its questions, pauses and counts, and the layout of the shown rows.

#include "../exchanges/ReferenceTestFixture.h"
#include "RecordingUiBridge.h"
#include "TextLiteral.h"

#include "exchanges/PairTables.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "exchanges/orders/OrderCancel.h"
#include "trading/openorders/BalanceView.h"
#include "trading/openorders/OpenOrdersRefresh.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::S;
using Row = UiBridge::BalanceRow;

const QString ResendLine = S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ");
// The recording bridge notes a call as its name and arguments joined by bars. The tests append the
// server's answer to this prefix to get the full question.
const QString GoOnQuestion = S(u"askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ");

// Replaces the API settings window by a counter, so that a test can tell how often the user would
// have been sent there. The error count and the bot flag are process-wide and are reset for the
// tests that follow.
class BalancePanel : public ReferenceTest
{
protected:
    BalancePanel()
    {
        setApiSettingsWindowHook([this] { ++m_settingsShown; });
    }
    ~BalancePanel() override
    {
        CountErrorAPI = 0;
        BotRunning = false;
    }

    // Starts the fake and gives the exchange these currencies in its table and in ArrayCriptovaluta.
    QString startWith(ExchangeDialect dialect, const QStringList& currencies = {S(u"BTC"), S(u"LTC"), S(u"USDT")})
    {
        startFake(dialect);
        const QString exchange = exchangeName(dialect);
        for (const QString& currency : currencies)
            database().execute(
                S(u"insert into %1_TYPECRIPTOVALUTA (CRIPTOVALUTA) values ('%2')").arg(exchange, currency));
        ArrayCriptovaluta.set(currencies);
        return exchange;
    }

    // Counts the SpeedDelay waits among all those recorded so far. A test that needs the pauses of
    // one build alone has to clear the recorded waits just before it.
    static int speedDelayPauses()
    {
        int pauses = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            pauses += wait.kind == http::Wait::SpeedDelay ? 1 : 0;
        return pauses;
    }

    // "CUR@top" per row, "CUR hidden" for a hidden one (whose place does not matter), as one text.
    static std::string rowTexts(const QList<Row>& rows)
    {
        QStringList texts;
        for (const Row& row : rows)
            texts << (row.visible ? S(u"%1@%2").arg(row.currency).arg(row.top) : row.currency + S(u" hidden"));
        return lines(texts);
    }
    static std::string lines(const QStringList& texts) { return texts.join(u'\n').toStdString(); }

    RecordingUiBridge m_ui;
    int m_settingsShown = 0;
};

// An exchange with the two endpoints whose requests are counted: one for the balances, one for the
// open orders.
struct ReadCase
{
    const char* name;
    ExchangeDialect dialect;
    const char* accountPath;
    const char* openOrdersPath; // "" when the build reads no open orders
};

TEST_F(BalancePanel, EachExchangeGetsItsRowsItsBalancesAndWhereListedItsOpenOrders)
{
    const ReadCase cases[] = {
        {"EXMO", ExchangeDialect::Exmo, "/v1/user_info", "/v1/user_open_orders"},
        {"BINANCE", ExchangeDialect::Binance, "/api/v3/account", "/api/v3/openOrders"},
        {"YOBIT", ExchangeDialect::Yobit, "/tapi", ""},
        {"HITBTC", ExchangeDialect::Hitbtc, "/api/3/spot/balance", "/api/3/spot/order"},
        {"KUNA", ExchangeDialect::Kuna, "/api/v2/members/me", ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exchange = startWith(c.dialect);
        m_ui.setStartupWindowVisible(true);
        m_ui.clear();
        // A count above 0 on entry makes the 0 expected afterwards meaningful: the successful
        // build has to reset it.
        CountErrorAPI = 3;
        // OLD is not among the exchange's currencies, so the build has to drop it from the store.
        ViewBalanceStore.set(S(u"OLD"), S(u"1"), S(u"1"));

        GenerateFormViewBalance(exchange);

        // The first row lies at 6 and each further one 17 lower: 6, 23, 40.
        EXPECT_EQ(rowTexts(m_ui.builtBalanceRows()), lines({S(u"BTC@6"), S(u"LTC@23"), S(u"USDT@40")}));
        for (const Row& row : m_ui.builtBalanceRows())
            EXPECT_EQ(row.icon, QString()) << "no balance icon, no pictures";
        const QStringList steps = m_ui.calls().filter(S(u"showStartupStep|"));
        ASSERT_EQ(steps.size(), 3);
        EXPECT_EQ(steps[1], S(u"showStartupStep|Инициализация биржи %1 (создание окна баланса 2 из 3) ...").arg(exchange));
        // The store holds every currency before the first request, so the parser writes them all.
        EXPECT_FALSE(ViewBalanceStore.contains(S(u"OLD")));
        // Parsed before comparing, so the number of decimals in an exchange's text does not
        // matter.
        EXPECT_EQ(numbers::parse(ViewBalanceStore.balance(S(u"BTC"))), 0.5);
        EXPECT_EQ(numbers::parse(ViewBalanceStore.order(S(u"BTC"))), 0.01);
        EXPECT_EQ(numbers::parse(ViewBalanceStore.balance(S(u"USDT"))), 1000.0);
        EXPECT_EQ(numbers::parse(ViewBalanceStore.order(S(u"LTC"))), 0.0);
        EXPECT_EQ(CountErrorAPI.load(), 0);
        // YoBit and Kuna ask for open orders per pair: the refreshes read them, not the build.
        EXPECT_EQ(m_fake->requestsTo(c.accountPath).size(), 1u);
        // An empty path marks an exchange whose build reads no open orders, so there is no
        // endpoint to count requests for.
        if (*c.openOrdersPath != 0) {
            EXPECT_EQ(m_fake->requestsTo(c.openOrdersPath).size(), 1u);
        }
        // The grid is shared by the cases of this loop; emptying it keeps one exchange's open
        // orders out of the next one's build.
        HomeForm.SG.setRows({});
    }
}

TEST_F(BalancePanel, RowsGetPicturesOnlyWhileTheBalanceIconShows)
{
    const QString icons = folder() + S(u"icons/");
    ASSERT_TRUE(QDir().mkpath(icons));
    // Nothing is written into these files: only their being there matters for choosing a row's
    // picture.
    for (const char16_t* file : {u"BTC.png", u"NO_ICON.png", u"X.png"}) {
        QFile png(icons + S(file));
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    }
    // LTC has no file of its own and falls back to NO_ICON.png. "../X" has to fall back as well,
    // although the folder holds an X.png that would match the name without its folder part.
    const QString exchange = startWith(ExchangeDialect::Binance, {S(u"BTC"), S(u"LTC"), S(u"../X")});
    struct Case
    {
        bool shown;
        QStringList pictures;
    };
    // The second case builds the same rows again with the files still there, so the empty paths
    // come from the switch alone.
    const Case cases[] = {
        {true, {icons + S(u"BTC.png"), icons + S(u"NO_ICON.png"), icons + S(u"NO_ICON.png")}},
        {false, {QString(), QString(), QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        m_ui.setBalanceIconShown(c.shown);
        GenerateFormViewBalance(exchange);
        QStringList pictures;
        for (const Row& row : m_ui.builtBalanceRows())
            pictures << row.icon;
        EXPECT_EQ(pictures, c.pictures);
    }
}

// One failing endpoint, the state in which the build meets it and what the build must then do. The
// fake fails the first "failures" requests and answers normally after that, so the build always
// gets through in the end, with failures + 1 requests.
struct FailureCase
{
    const char* name;
    ExchangeDialect dialect;
    const char* path; // the failing endpoint
    FakeFault fault;
    int failures;
    bool startup;
    const char* autorun;
    int countBefore; // CountErrorAPI on entry
    std::vector<bool> answers;
    QStringList questions;
    int pauses;       // SpeedDelay pauses
    int settingsShown; // the API settings window
};

TEST_F(BalancePanel, FailedReadsAreAskedPausedAndCountedByStartUpAndAutorun)
{
    const FakeFault status500{FakeFault::Kind::Status, 500, "{}", {}};
    const QString status500Text = S(u"HTTP/1.1 500 Internal Server Error / {}");
    const std::string wrongKey = R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})";
    const QString wrongKeyText = S(u"HTTP/1.1 401 Unauthorized / ") + QString::fromStdString(wrongKey);
    // Well over a hundred characters long, with commas and slashes of its own: the question has to
    // show only the beginning of the answer, {"success":0, and not this text.
    const std::string longError = "refused, the request was " + std::string(100, 'x') + " / late";
    // Binance's refused signature and HitBTC's failed authorization, laid out as their documentation writes them.
    const std::string badSignature = R"({"msg": "Signature for this request is not valid.", "code": -1022})";
    const QString badSignatureText = S(u"HTTP/1.1 400 Bad Request / ") + QString::fromStdString(badSignature);
    const std::string noAuthorization =
        R"({"error": {"code": 1002, "message": "Authorization is required or has been failed", "description": ""}})";
    const QString noAuthorizationText = S(u"HTTP/1.1 401 Unauthorized / ") + QString::fromStdString(noAuthorization);
    // The question for answers that point at the keys or the signature. Yes opens the settings
    // window and resends at once, so these cases expect one window and no pause.
    const auto keyQuestionOf = [](const QString& text) {
        return S(u"askYesNo|Ошибка данных|Некорректная настройка API\rОтвет сервера: ") + text +
               S(u"\r\rХотите заного настроить API?");
    };
    const QString keyQuestion = keyQuestionOf(wrongKeyText);
    // Ten counted failures end the program, which gives countBefore its values. A start-up balance
    // read begins at 9, so a single counted failure would end it. Counted cases begin at 7 with
    // two failures or at 8 with one and reach 9, just below the limit. At start-up a key error is
    // asked about even with autorun on, while other errors are then only paused.
    const std::vector<FailureCase> cases = {
        {"start-up, a refused signature asks for the keys as well", ExchangeDialect::Binance, "/api/v3/account",
         {FakeFault::Kind::Status, 400, badSignature, {}}, 1, true, "false", 0, {true},
         {keyQuestionOf(badSignatureText)}, 0, 1},
        {"start-up, HitBTC's failed authorization", ExchangeDialect::Hitbtc, "/api/3/spot/balance",
         {FakeFault::Kind::Status, 401, noAuthorization, {}}, 1, true, "false", 0, {true},
         {keyQuestionOf(noAuthorizationText)}, 0, 1},
        {"start-up, wrong key, Yes: the settings window, then at once again",
         ExchangeDialect::Binance, "/api/v3/account", {FakeFault::Kind::Status, 401, wrongKey, {}}, 1, true, "false",
         0, {true}, {keyQuestion}, 0, 1},
        {"start-up, wrong key with autorun on is still asked", ExchangeDialect::Binance, "/api/v3/account",
         {FakeFault::Kind::Status, 401, wrongKey, {}}, 1, true, "true", 0, {true}, {keyQuestion}, 0, 1},
        {"start-up, another error, Yes twice: asked, paused, never counted", ExchangeDialect::Binance,
         "/api/v3/account", status500, 2, true, "false", 9, {true, true},
         {GoOnQuestion + status500Text, GoOnQuestion + status500Text}, 2, 0},
        {"start-up, autorun on: paused without a question or a count", ExchangeDialect::Binance, "/api/v3/account",
         status500, 3, true, "true", 9, {}, {}, 3, 0},
        {"start-up, YoBit's long error is shortened in the question", ExchangeDialect::Yobit, "/tapi",
         {FakeFault::Kind::ExchangeError, 200, longError, {}}, 1, true, "false", 0, {true},
         {GoOnQuestion + S(u"{\"success\":0")}, 1, 0},
        {"after start-up, Yes: asked, paused and counted below the limit", ExchangeDialect::Binance,
         "/api/v3/account", status500, 2, false, "false", 7, {true, true},
         {GoOnQuestion + status500Text, GoOnQuestion + status500Text}, 2, 0},
        {"after start-up, autorun on: paused and counted, never resent at once", ExchangeDialect::Binance,
         "/api/v3/account", status500, 2, false, "true", 7, {}, {}, 2, 0},
        {"open orders at start-up, Yes: paused, asked, counted", ExchangeDialect::Binance, "/api/v3/openOrders",
         status500, 1, true, "false", 8, {true}, {GoOnQuestion + status500Text}, 1, 0},
        {"open orders at start-up with autorun on: paused only", ExchangeDialect::Hitbtc, "/api/3/spot/order",
         status500, 3, true, "true", 9, {}, {}, 3, 0},
        {"open orders after start-up with autorun on: paused and counted", ExchangeDialect::Binance,
         "/api/v3/openOrders", status500, 2, false, "true", 7, {}, {}, 2, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exchange = startWith(c.dialect);
        SetConfValue(conf::section::core, conf::key::autorun, QString::fromUtf8(c.autorun));
        // The visible start-up window is what makes a build count as start-up; together with
        // autorun it decides whether a failure is asked about, paused or counted.
        m_ui.setStartupWindowVisible(c.startup);
        for (const bool answer : c.answers)
            m_ui.queueAnswer(answer);
        m_fake->failNext(c.path, c.failures, c.fault);
        m_ui.clear();
        // Pauses, window count and bridge calls are cleared only after the fake and the settings
        // are ready, so that the checks see this build alone.
        http::clearRecordedWaits();
        m_settingsShown = 0;
        CountErrorAPI = c.countBefore;
        const int linesBefore = logCount(ResendLine);

        // A single call goes through the failed reads and the resends, and returns once the fake
        // has run out of failures.
        GenerateFormViewBalance(exchange);

        EXPECT_EQ(lines(m_ui.calls().filter(S(u"askYesNo|"))), lines(c.questions));
        EXPECT_EQ(speedDelayPauses(), c.pauses);
        EXPECT_EQ(m_settingsShown, c.settingsShown);
        // One request per failure and the successful one after them; a further request would mean
        // a needless resend.
        EXPECT_EQ(m_fake->requestsTo(c.path).size(), std::size_t(c.failures + 1));
        // The resend line is written for each failure, whether or not the user was asked.
        EXPECT_EQ(logCount(ResendLine) - linesBefore, c.failures);
        // The last read succeeded, so no error mark may remain from the failed ones before it.
        EXPECT_FALSE(RequestError.load());
        EXPECT_EQ(CountErrorAPI.load(), 0) << "a success starts the count again";
        HomeForm.SG.setRows({});
    }
}

// Binance weighs an account read 20 of its 6,000 a minute: a pair step reads the balances once, and a later read of the
// step goes out only after a placement or cancel, from whatever thread; the other exchanges read each time, and the
// step's end ends the mark.
TEST_F(BalancePanel, ALaterReadOfAPairStepGoesOutOnBinanceOnlyAfterAnOrderChange)
{
    struct Case
    {
        ExchangeDialect dialect;
        const char* accountPath;
    };
    for (const Case& c : {Case{ExchangeDialect::Binance, "/api/v3/account"}, Case{ExchangeDialect::Exmo, "/v1/user_info"},
                          Case{ExchangeDialect::Kuna, "/api/v2/members/me"}}) {
        const QString exchange = startWith(c.dialect);
        SCOPED_TRACE(exchange.toStdString());
        // The requests that the second read adds: none on Binance, where the balances read by the
        // step still hold, one on the others. The running totals are therefore 1, 1, 2, 4 on
        // Binance and 1, 2, 3, 5 elsewhere.
        const std::size_t again = c.dialect == ExchangeDialect::Binance ? 0 : 1;
        const auto reads = [&] { return m_fake->requestsTo(c.accountPath).size(); };
        http::clearRecordedWaits();

        openorders::readStepBalances(exchange);
        EXPECT_EQ(reads(), 1u);
        openorders::readBalancesUnlessStepHolds(exchange);
        EXPECT_EQ(reads(), 1 + again);
        int apiPauses = 0;
        // Only PauseApi waits count here. Binance has two after a single request: one for the read
        // that went out and one for the read left out.
        for (const http::RecordedWait& wait : http::recordedWaits())
            apiPauses += wait.kind == http::Wait::PauseApi ? 1 : 0;
        if (c.dialect == ExchangeDialect::Binance) {
            EXPECT_EQ(apiPauses, 2) << "a read left out keeps the pause after it";
        }

        // A cancel another thread sends.
        std::thread([&] { GetOrderCencel(S(u"12345"), S(u"LTC/BTC"), exchange, false, false); }).join();
        // The join ensures that the cancel is done by now. It makes the step's balances out of
        // date, so this read goes out on Binance too, although the cancel came from another
        // thread.
        openorders::readBalancesUnlessStepHolds(exchange);
        EXPECT_EQ(reads(), 2 + again);

        // A new step reads afresh whatever was held before. Once it has ended nothing holds the
        // next read back, so these lines add two requests on each of the three exchanges.
        openorders::readStepBalances(exchange);
        openorders::endStepBalances();
        openorders::readBalancesUnlessStepHolds(exchange);
        EXPECT_EQ(reads(), 4 + again);
        HomeForm.SG.setRows({});
    }
}

// After start-up nobody mends the key before a resend: a refused key is asked once, without a question, with one line.
TEST_F(BalancePanel, AfterStartUpARefusedKeyIsNotResent)
{
    const QString exchange = startWith(ExchangeDialect::Binance);
    // With autorun on, another error would be paused and resent; this shows that a refused key is
    // treated differently.
    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    m_ui.setStartupWindowVisible(false);
    // Only one failure is queued, so a resend would succeed and show up as a second request.
    m_fake->failNext("/api/v3/account", 1,
                     {FakeFault::Kind::Status, 401,
                      R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})", {}});
    m_ui.clear();
    http::clearRecordedWaits();
    const qsizetype before = logLines().size();

    GenerateFormViewBalance(exchange);

    EXPECT_EQ(m_fake->requestsTo("/api/v3/account").size(), 1u);
    EXPECT_EQ(speedDelayPauses(), 0);
    EXPECT_TRUE(m_ui.calls().filter(S(u"askYesNo|")).isEmpty());
    const QStringList lines = logLines().mid(before);
    EXPECT_EQ(lines.filter(S(u"ОШИБКА API! Биржа отклонила подпись или API ключ")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(ResendLine).isEmpty());
    // No successful read follows the refused one in this build, so the process-wide mark is taken
    // down by hand to keep it from reaching later tests.
    RequestError = false;
    HomeForm.SG.setRows({});
}

// An open-order answer that does not read is a failed read: resent at start-up, never an exception that ends the
// program.
TEST_F(BalancePanel, AnOpenOrderAnswerThatDoesNotReadIsResentLikeAFailedRead)
{
    const QString exchange = startWith(ExchangeDialect::Exmo);
    SetConfValue(conf::section::core, conf::key::autorun, S(u"true"));
    m_ui.setStartupWindowVisible(true);
    // The status is 200 but the JSON breaks off inside a string: the request itself counts as
    // answered and only the reading of it can fail. Two such answers and a good one make the three
    // requests checked below.
    m_fake->failNext("/v1/user_open_orders", 2,
                     {FakeFault::Kind::Status, 200, R"({"LTC_BTC":[{"order_id":"14","created":"16)", {}});
    const int linesBefore = logCount(ResendLine);

    EXPECT_NO_THROW(GenerateFormViewBalance(exchange));

    EXPECT_EQ(m_fake->requestsTo("/v1/user_open_orders").size(), 3u);
    EXPECT_EQ(logCount(ResendLine) - linesBefore, 2);
    EXPECT_EQ(CountErrorAPI.load(), 0);
    HomeForm.SG.setRows({});
}

TEST_F(BalancePanel, NoToTheQuestionEndsTheProgram)
{
    // In this style gtest runs the test binary again for the child process instead of relying on a
    // plain fork, which suits a process that already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fake, the queued fault and the answer No are set up inside the statement, so they exist
    // in the child process that is expected to exit; the test run itself goes on.
    EXPECT_EXIT(
        {
            const QString exchange = startWith(ExchangeDialect::Binance);
            m_fake->failNext("/api/v3/account", 1, {FakeFault::Kind::Status, 500, "{}", {}});
            m_ui.setStartupWindowVisible(true);
            m_ui.queueAnswer(false);
            GenerateFormViewBalance(exchange);
        },
        ::testing::ExitedWithCode(balanceview::ExitBalanceUnavailable), "");
}

// Tells stderr, at each look at the start-up window, how many SpeedDelay pauses were taken so far.
class PauseReportingBridge final : public UiBridge
{
public:
    // Registers itself as the program's bridge and takes itself out on destruction, so the object
    // has to stay alive for as long as the build it watches.
    PauseReportingBridge() { setUiBridge(this); }
    ~PauseReportingBridge() override { setUiBridge(nullptr); }
    void messageBox(const QString&, const QString&, Icon) override {}
    // Answering No ends the program, so a question asked by mistake would exit with the expected
    // code but before the expected pause counts were printed, and the pattern would not match.
    bool askYesNo(const QString&, const QString&, Icon) override { return false; }
    bool startupWindowVisible() override
    {
        int pauses = 0;
        for (const http::RecordedWait& wait : http::recordedWaits())
            pauses += wait.kind == http::Wait::SpeedDelay ? 1 : 0;
        // A death test matches the child's stderr, so the pause count is printed there; the parent
        // cannot read the child's recorded waits.
        std::fprintf(stderr, "[%d pauses]\n", pauses);
        // With no start-up window the build runs as it does after start-up, where failed balance
        // reads are counted towards the limit.
        return false;
    }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override {}
};

TEST_F(BalancePanel, TenFailedBalanceReadsAfterStartUpWithAutorunOnEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A hundred failures are queued, far more than ten, so the exit can come only from the count
    // and not from a read that finally succeeds. The pattern wants 0 to 9 pauses in rising order,
    // each seen at least once, so an exit after fewer failures does not match.
    EXPECT_EXIT(
        {
            const QString exchange = startWith(ExchangeDialect::Binance, {S(u"BTC")});
            SetConfValue(conf::section::core, conf::key::autorun, u"true");
            m_fake->failNext("/api/v3/account", 100, {FakeFault::Kind::Status, 500, "{}", {}});
            PauseReportingBridge bridge;
            GenerateFormViewBalance(exchange);
        },
        ::testing::ExitedWithCode(balanceview::ExitBalanceUnavailable),
        // The day log looks at the start-up window for each line it writes too, so a count may show more than once;
        // the tenth failed read ends the program after its pause, and no read follows it.
        "\\[0 pauses\\]\n(\\[0 pauses\\]\n)+(\\[1 pauses\\]\n)+(\\[2 pauses\\]\n)+(\\[3 pauses\\]\n)+"
        "(\\[4 pauses\\]\n)+(\\[5 pauses\\]\n)+(\\[6 pauses\\]\n)+(\\[7 pauses\\]\n)+(\\[8 pauses\\]\n)+"
        "(\\[9 pauses\\]\n)+(\\[10 pauses\\]\n)*$");
}

// Balances are listed in the order of ArrayCriptovaluta, one entry per row. The heights are the
// two figures handed to the bridge, joined by a bar.
struct LayoutCase
{
    const char* name;
    const char* hideEmpty;
    QStringList balances; // per currency "free|in orders"
    QStringList rows;
    const char* heights;
};

TEST_F(BalancePanel, LayoutShowsTheFundedRowsFromTheTopAndSizesTheWindow)
{
    const QString exchange = startWith(ExchangeDialect::Binance, {S(u"AAA"), S(u"BBB"), S(u"CCC")});
    // The rows are built once; the cases only change the store and the setting and lay the same
    // rows out again, so a row hidden by one case has to come back in a later one.
    GenerateFormViewBalance(exchange);
    // A row counts as funded when either amount is above 0, so "-1|0" stays hidden. Hidden rows
    // take no place: the third row alone moves up to 6. The heights are the last shown top plus 20
    // and plus 60, so 40 gives 60|100 and 23 gives 43|83. With no row shown they are those of a
    // single row at 6, 26|66.
    const std::vector<LayoutCase> cases = {
        {"everything shown", "false", {S(u"0|0"), S(u"0|0"), S(u"0|0")},
         {S(u"AAA@6"), S(u"BBB@23"), S(u"CCC@40")}, "60|100"},
        {"only the third funded", "true", {S(u"0|0"), S(u"0|0"), S(u"0.1|0")},
         {S(u"AAA hidden"), S(u"BBB hidden"), S(u"CCC@6")}, "26|66"},
        {"funds in orders count, an empty amount is zero", "true", {S(u"|"), S(u"0|0.00000001"), S(u"2|")},
         {S(u"AAA hidden"), S(u"BBB@6"), S(u"CCC@23")}, "43|83"},
        {"nothing funded", "true", {S(u"0|0"), S(u"0.00000000|0"), S(u"-1|0")},
         {S(u"AAA hidden"), S(u"BBB hidden"), S(u"CCC hidden")}, "26|66"},
        {"shown again", "false", {S(u"0|0"), S(u"0|0"), S(u"0|0")},
         {S(u"AAA@6"), S(u"BBB@23"), S(u"CCC@40")}, "60|100"},
    };
    ActiveBirzaName.set(S(u"BINANCE"));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, QString::fromUtf8(c.hideEmpty));
        const QStringList currencies = ArrayCriptovaluta.get();
        for (int i = 0; i < currencies.size(); ++i) {
            // The split keeps empty parts, so "|" gives two empty texts and "2|" an empty second
            // one; both indexes below are therefore valid for these cases.
            const QStringList amounts = c.balances[i].split(u'|');
            ViewBalanceStore.set(currencies[i], amounts[0], amounts[1]);
        }
        m_ui.clear();
        NoVisibleNullBalance();
        EXPECT_EQ(rowTexts(m_ui.laidOutBalanceRows()), lines(c.rows));
        // The whole list of calls is compared: exactly one layout, with the exchange's name in the
        // title, and then one change of the heights.
        EXPECT_EQ(lines(m_ui.calls()), lines({S(u"layoutBalanceRows|Текущий баланс (BINANCE)"),
                                              S(u"setBalanceWindowHeights|") + QString::fromUtf8(c.heights)}));
    }
}

TEST_F(BalancePanel, RowVisibilityFollowsTheLastLayout)
{
    GenerateFormViewBalance(startWith(ExchangeDialect::Binance, {S(u"AAA"), S(u"BBB")}));
    SetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u"true");
    ViewBalanceStore.set(S(u"AAA"), S(u"0"), S(u"0"));
    ViewBalanceStore.set(S(u"BBB"), S(u"1"), S(u"0"));
    NoVisibleNullBalance();
    EXPECT_FALSE(balanceRowVisible(S(u"AAA")));
    // The lower-case name finds the row BBB, so the lookup does not depend on case.
    EXPECT_TRUE(balanceRowVisible(S(u"bbb")));
    EXPECT_FALSE(balanceRowVisible(S(u"ZZZ"))) << "a currency without a row is not shown";
}

TEST_F(BalancePanel, FortyRowsScrollInABoxOfFiveHundred)
{
    QStringList currencies;
    for (int i = 0; i < 40; ++i)
        currencies << S(u"C%1").arg(i, 2, 10, QChar(u'0'));
    GenerateFormViewBalance(startWith(ExchangeDialect::Binance, currencies));
    m_ui.clear();
    NoVisibleNullBalance();
    // The last of forty rows lies at 6 + 39 * 17 = 669. That is beyond 500, so the heights stay at
    // 500 and 550 while the rows keep their full positions.
    EXPECT_EQ(m_ui.laidOutBalanceRows().constLast().top, 669);
    EXPECT_EQ(m_ui.calls().constLast(), S(u"setBalanceWindowHeights|500|550"));
}

TEST(BalanceWindowHeight, GrowsWithTheLastRowUpToFiveHundred)
{
    RecordingUiBridge ui;
    // The limit is on the top of the last row and not on the height that follows from it: 500
    // still gives 500 + 20 and 500 + 60, and only from 501 on do the fixed 500 and 550 apply. The
    // window is therefore slightly taller at 500 than beyond it.
    const std::pair<int, const char*> cases[] = {
        {6, "26|66"}, {490, "510|550"}, {500, "520|560"}, {501, "500|550"}, {669, "500|550"}};
    for (const auto& [top, heights] : cases) {
        SCOPED_TRACE(top);
        // Cleared for each case, because the comparison expects the single call made for this top.
        ui.clear();
        FitFormViewBalanceHeight(top);
        EXPECT_EQ(ui.calls(), QStringList{S(u"setBalanceWindowHeights|") + QString::fromUtf8(heights)});
    }
}

} // namespace
