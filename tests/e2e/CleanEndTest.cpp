// SIGTERM while trading with requests going out, while the exchange holds a request unanswered, and while the
// start-up's failure box waits for the user. The road runs in a child process (this executable again, in the child
// role, with the program's own SIGTERM handler); the fake exchange stays here, sends the signal and watches the end.

#include "ExchangeCases.h"
#include "ProgramRoad.h"
#include "SmallFileSystem.h"
#include "TextLiteral.h"

#include "ui/main/HomeExit.h"

#include <gtest/gtest.h>

#include <QtCore/qelapsedtimer.h>
#include <QtCore/qprocess.h>
#include <QtCore/qregularexpression.h>
#include <QtWidgets/qapplication.h>
#include <QtWidgets/qmessagebox.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;
using testsupport::FakeExchange;
using testsupport::S;

// What the child writes once it is in the state the parent signals it in.
constexpr char TradingMark[] = "ROAD-TRADING";
constexpr char BoxMark[] = "ROAD-BOX-SHOWN";

// StartupBox: the start-up cannot reach the exchange and says so in a box. UnwritableLogBox: the day log cannot be
// written at the start-up's first line, and the box that says so waits (the end's own lines fail to be written too).
enum class State { Trading, HeldRequest, StartupBox, UnwritableLogBox };

// The child's roads: the program's SIGTERM handler as main() installs it, then the start-up. Skipped unless started
// as the child.
class CleanEndChild : public e2e::ProgramRoad
{
};

// Runs released one after another until the signal ends the process.
TEST_F(CleanEndChild, DISABLED_RoadUntilSignalled)
{
    if (!takeChildRole())
        GTEST_SKIP() << "the child role of CleanEnd only";
    installTermSignal();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    std::fprintf(stderr, "%s\n", TradingMark);
    std::fflush(stderr);
    for (;;)
        ASSERT_NO_FATAL_FAILURE(oneRun());
}

// Says each box the windows show, while it is up.
class BoxWatch final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                std::fprintf(stderr, "%s %s\n", BoxMark, qPrintable(box->windowTitle()));
                std::fflush(stderr);
            }
        return false;
    }
};

// The start-up's boxes go to the windows, where nobody answers them, until the signal ends the process.
TEST_F(CleanEndChild, DISABLED_StartupUntilSignalled)
{
    if (!takeChildRole())
        GTEST_SKIP() << "the child role of CleanEnd only";
    installTermSignal();
    BoxWatch watch;
    qApp->installEventFilter(&watch);
    launchProgram();
    bridge().passDialogs(true);
    e2e::waitWithEvents([] { return false; }, 300s);
    ADD_FAILURE() << "nobody ended the start-up";
}

struct EndCase
{
    e2e::ExchangeSetup setup;
    State state;
    const char* name;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<e2e::PairPlan> TwoPairs{{S(u"ETH/BTC"), S(u"умеренная"), false, false},
                                          {S(u"LTC/BTC"), S(u"агрессивная"), true, true}};
// A held request that the end did not abort would last the read time-out, beyond the hard bound: the bound's cut,
// which writes no last word, tells it.
const e2e::Setting LongReadTimeout{S(u"core"), S(u"BirzaReadTimeout"), S(u"60")};
const e2e::ExchangeSetup Binance{ExchangeDialect::Binance,
                                 S(u"BINANCE"),
                                 TwoPairs,
                                 {{S(u"core"), S(u"Fee_BINANCE"), S(u"0")},
                                  {S(u"core"), S(u"Fee_BINANCE_Taker"), S(u"0.075")},
                                  {S(u"core"), S(u"Fee_BINANCE_Maker"), S(u"0.075")},
                                  LongReadTimeout}};
const e2e::ExchangeSetup Kuna{ExchangeDialect::Kuna, S(u"KUNA"), TwoPairs, {LongReadTimeout}};
// Without autorun the start-up asks whether to send a failed request again.
e2e::ExchangeSetup withoutAutorun(e2e::ExchangeSetup setup)
{
    setup.settings.push_back({S(u"core"), S(u"autorun"), S(u"false")});
    return setup;
}
const e2e::ExchangeSetup BinanceAsking = withoutAutorun(Binance);

const EndCase Ends[] = {
    {Binance, State::Trading, "BINANCE_WhileTrading"},
    {Kuna, State::Trading, "KUNA_WhileTrading"},
    {Binance, State::HeldRequest, "BINANCE_WhileTheExchangeHoldsARequest"},
    {Kuna, State::HeldRequest, "KUNA_WhileTheExchangeHoldsARequest"},
    {BinanceAsking, State::StartupBox, "BINANCE_WhileTheStartupFailureBoxIsOpen"},
    {Binance, State::UnwritableLogBox, "BINANCE_WhileTheUnwritableLogBoxIsOpen"},
};

// The parent's side of a child road: starts the child, waits for its mark, sends SIGTERM and times the end.
class SignalledChild : public e2e::ProgramRoad
{
protected:
    // Starts the child's road and waits until it writes `mark` (or ends).
    void startUntilMark(const char* road, const char* mark)
    {
        ASSERT_NO_FATAL_FAILURE(startChildRoad(m_child, road));
        ASSERT_TRUE(e2e::waitWithEvents(
            [&] {
                readChild();
                return m_output.contains(mark) || m_child.state() == QProcess::NotRunning;
            },
            120s));
        ASSERT_TRUE(m_output.contains(mark)) << m_output.toStdString();
    }

    void readChild() { m_output += m_child.readAll(); }

    // SIGTERM, then the child's end; the time from the signal to the end is printed as a figure, never asserted.
    void endBySigterm(const std::string& name)
    {
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        m_child.terminate();
        const bool ended = e2e::waitWithEvents([&] { return m_child.state() == QProcess::NotRunning; }, 60s);
        m_endMs = sinceSignal.elapsed();
        readChild();
        if (fake().holding())
            fake().releaseHold();
        ASSERT_TRUE(ended) << m_output.toStdString();
        std::printf("[ figure ] %s: SIGTERM to the end of the process: %lld ms\n", name.c_str(),
                    static_cast<long long>(m_endMs));
        RecordProperty("end_ms", static_cast<int>(m_endMs));
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit) << m_output.toStdString();
        EXPECT_EQ(m_child.exitCode(), homeexit::ExitTermSignal) << m_output.toStdString();
    }

    QProcess m_child;
    QByteArray m_output;
    qint64 m_endMs = 0;
};

class CleanEnd : public SignalledChild, public ::testing::WithParamInterface<EndCase>
{
};

// The end's status is SIGTERM's (143) and the end runs its own course, waiting for nothing outside (a held
// request's read time-out of 60 s, the user's answer to a box) and so not cut by the 30 s hard bound: after the signal
// no request is resent, no failure of one logged, no thread left running and no box shown; the day log ends with the
// bot's own last word, which the hard bound never writes. The time from the signal to the end is printed; a loaded
// machine may stretch it.
TEST_P(CleanEnd, SigtermEndsAtOnceWithoutResendLines)
{
    const EndCase& c = GetParam();
    setUp(c.setup);
    const bool startupBox = c.state == State::StartupBox || c.state == State::UnwritableLogBox;
    // The exchange cannot be reached: the start-up's check of it fails and its box waits for the user.
    if (c.state == State::StartupBox) {
        testsupport::FakeFault unreachable;
        unreachable.kind = testsupport::FakeFault::Kind::Drop;
        fake().failNext("/api/v3/time", 1000000, unreachable);
    }
    std::optional<testsupport::ReadOnlyFolder> readOnlyLog;
    if (c.state == State::UnwritableLogBox) {
        const std::filesystem::path logFolder = (folder() + S(u"log")).toStdString();
        std::filesystem::create_directories(logFolder);
        readOnlyLog.emplace(logFolder);
        if (!readOnlyLog->mounted())
            GTEST_SKIP() << "no right to mount a read-only folder";
    }

    ASSERT_NO_FATAL_FAILURE(startUntilMark(startupBox ? "CleanEndChild.DISABLED_StartupUntilSignalled"
                                                      : "CleanEndChild.DISABLED_RoadUntilSignalled",
                                           startupBox ? BoxMark : TradingMark));
    QByteArray& output = m_output;

    if (c.state == State::Trading) {
        // Some traffic of the runs first, so that the signal falls among requests.
        const std::size_t before = fake().requests().size();
        ASSERT_TRUE(e2e::waitWithEvents([&] { return fake().requests().size() >= before + 20; }, 120s))
            << output.toStdString();
    } else if (c.state == State::HeldRequest) {
        fake().holdAt(FakeExchange::HoldPoint::NextRequest);
        ASSERT_TRUE(e2e::waitWithEvents([&] { return fake().holding(); }, 120s)) << output.toStdString();
    }
    const qsizetype linesBefore = logLines().size();
    const qsizetype boxesBefore = output.count(BoxMark);

    ASSERT_NO_FATAL_FAILURE(endBySigterm(c.name));
    const qint64 endMs = m_endMs;
    EXPECT_EQ(output.count(BoxMark), boxesBefore) << "a box opened after the signal\n" << output.toStdString();

    QStringList lines = logLines();
    const QStringList afterSignal = lines.mid(linesBefore);
    // The end closes the day with a rule.
    while (!lines.isEmpty() && lines.last() == u"<hr>")
        lines.removeLast();
    EXPECT_TRUE(afterSignal.filter(S(u"Отправка повторного запроса")).isEmpty()) << afterSignal.join(u'\n').toStdString();
    EXPECT_TRUE(afterSignal.filter(S(u"ОШИБКА API")).isEmpty()) << afterSignal.join(u'\n').toStdString();
    EXPECT_TRUE(afterSignal.filter(S(u"EIdReadTimeout")).isEmpty()) << afterSignal.join(u'\n').toStdString();
    EXPECT_TRUE(afterSignal.filter(S(u"не завершили работу")).isEmpty()) << afterSignal.join(u'\n').toStdString();
    if (c.state == State::UnwritableLogBox) {
        // The log tells nothing here: only the time tells an end that waited for the box out until the hard bound.
        EXPECT_LT(endMs, 30000) << "the end waited for the box";
        EXPECT_TRUE(afterSignal.isEmpty()) << afterSignal.join(u'\n').toStdString();
        return;
    }
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(S(u"Бот остановлен"))) << afterSignal.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(States, CleanEnd, ::testing::ValuesIn(Ends),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ each request kind held at the signal

// The request kinds of a trading run, as the exchange holds them: a slow exchange answers none of that kind.
enum class Held { Tickers, OpenOrders, Account, History, Placement, Cancel };

struct HeldCase
{
    const e2e::ExchangeCase* exchange;
    Held held;
};

const char* heldName(Held held)
{
    static const char* const Names[] = {"Tickers", "OpenOrders", "Account", "History", "Placement", "Cancel"};
    return Names[int(held)];
}

std::string heldCaseName(const HeldCase& c)
{
    return c.exchange->setup.name.toStdString() + '_' + heldName(c.held);
}

void PrintTo(const HeldCase& c, std::ostream* out)
{
    *out << heldCaseName(c);
}

std::vector<testsupport::RequestKind> kindsOf(Held held)
{
    using testsupport::RequestKind;
    switch (held) {
    case Held::Tickers:
        return {RequestKind::Public};
    case Held::OpenOrders:
        return {RequestKind::OpenOrders};
    case Held::Account:
        return {RequestKind::Balances};
    case Held::History:
        // The fills of an order: its trades, or its state where the exchange tells them there.
        return {RequestKind::TradeHistory, RequestKind::OrderStatus};
    case Held::Placement:
        return {RequestKind::Placement};
    case Held::Cancel:
        return {RequestKind::Cancel};
    }
    return {};
}

std::vector<HeldCase> heldCases()
{
    std::vector<HeldCase> cases;
    for (const e2e::ExchangeCase& exchange : e2e::Exchanges) {
        for (const Held held : {Held::Tickers, Held::OpenOrders, Held::Account, Held::History, Held::Placement,
                                Held::Cancel}) {
            // YoBit's stop loss counts as off, so its run has no sell to cancel.
            if (held == Held::Cancel && exchange.setup.dialect == testsupport::ExchangeDialect::Yobit)
                continue;
            cases.push_back({&exchange, held});
        }
    }
    return cases;
}

class EndWhileHeld : public SignalledChild, public ::testing::WithParamInterface<HeldCase>
{
protected:
    std::size_t heldSoFar()
    {
        const std::vector<testsupport::RequestKind> kinds = kindsOf(GetParam().held);
        std::size_t count = 0;
        for (const testsupport::RecordedRequest& request : fake().requests())
            count += std::find(kinds.begin(), kinds.end(), fake().kindOf(request)) != kinds.end() ? 1 : 0;
        return count;
    }

    // From now on the exchange answers no request of the case's kind within the test (a placement is made, its
    // answer held).
    void hold()
    {
        testsupport::FakeFault slow;
        slow.kind = testsupport::FakeFault::Kind::Delay;
        slow.delay = 120s;
        slow.afterServing = GetParam().held == Held::Placement;
        for (const testsupport::RequestKind kind : kindsOf(GetParam().held))
            fake().failEvery(kind, slow);
    }
};

// The exchange holds every request of one kind when SIGTERM comes while one of them is in flight. The end runs its
// own course, not the hard bound's: the day log ends with "Бот остановлен" and the end's rule, and after the
// signal no line says that a request failed, is sent again or that a thread was left running. The time from the
// signal to the end is printed.
TEST_P(EndWhileHeld, SigtermEndsByItsOwnCourseWithoutErrorLines)
{
    const HeldCase& c = GetParam();
    e2e::ExchangeSetup setup = c.exchange->setup;
    setup.settings.push_back(LongReadTimeout);
    setUp(setup);
    // The start-up places nothing: the first run's buys meet the hold.
    if (c.held == Held::Placement)
        hold();

    ASSERT_NO_FATAL_FAILURE(startUntilMark("CleanEndChild.DISABLED_RoadUntilSignalled", TradingMark));
    const QByteArray& output = m_output;
    QProcess& child = m_child;

    std::size_t before = heldSoFar();
    // Held fills would keep the first run from placing its buys: they are held once the buys stand.
    if (c.held != Held::Placement && c.held != Held::History)
        hold();
    if (c.held == Held::History || c.held == Held::Cancel) {
        // The first run's buys filled ask for their trades; the stop-loss pair's bid below its stop cancels its sell.
        ASSERT_TRUE(e2e::waitWithEvents([&] { return placedOrders().size() >= 2; }, 120s)) << output.toStdString();
        if (c.held == Held::History) {
            hold();
            before = heldSoFar();
            for (const testsupport::FakeOrder& order : placedOrders())
                fake().fill(order.id);
        } else {
            ASSERT_TRUE(stopLossLong().has_value());
            const std::string pair = stopLossLong()->pair.toStdString();
            fake().edit([&](testsupport::FakeState& s) { s.tickers[pair].bid = "0.00090000"; });
        }
    }
    ASSERT_TRUE(e2e::waitWithEvents([&] { return heldSoFar() > before || child.state() == QProcess::NotRunning; },
                                    120s))
        << "no request of the kind came\n"
        << logLines().join(u'\n').toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
    const qsizetype linesBefore = logLines().size();

    ASSERT_NO_FATAL_FAILURE(endBySigterm(heldCaseName(c)));
    QStringList lines = logLines();
    const QStringList afterSignal = lines.mid(linesBefore);
    const std::string shown = afterSignal.join(u'\n').toStdString();
    QStringList errors = afterSignal.filter(S(u"ОШИБКА"));
    // A placement the end cut may stand at the exchange: that one line tells the trader, and the next start settles it.
    if (c.held == Held::Placement)
        errors = errors.filter(QRegularExpression(S(u"^(?!.*Не удалось узнать, создан ли ордер)")));
    EXPECT_TRUE(errors.isEmpty()) << shown;
    EXPECT_TRUE(afterSignal.filter(S(u"овторн")).isEmpty()) << shown;
    EXPECT_TRUE(afterSignal.filter(S(u"EIdReadTimeout")).isEmpty()) << shown;
    // The hard bound writes nothing: the end's own last words tell that it ran its course.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), S(u"<hr>")) << shown;
    while (!lines.isEmpty() && lines.last() == u"<hr>")
        lines.removeLast();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(S(u"Бот остановлен"))) << shown;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndWhileHeld, ::testing::ValuesIn(heldCases()),
                         [](const auto& info) { return heldCaseName(info.param); });

} // namespace
