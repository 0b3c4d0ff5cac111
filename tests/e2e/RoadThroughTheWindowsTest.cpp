// The program tried from outside as a person would: scripts/try-as-shipped.sh lays out a fresh program folder from
// the build tree this test program belongs to, starts the tests' fake exchange as its own process and the program on a
// screen of its own with a window manager, and the road is driven through the program's windows (the window driver
// that trees with the tests compile in), the fake's control port and a SIGTERM. The program keeps the settings its
// first start writes. The test reads what a person would look at afterwards: the day log, the database and the fake's
// request log.
//
// The road's name says which program it drove: DebugTestTree (the test tree: Debug, the sanitizers, the tests'
// switches) as ctest runs it, or ReleaseTrialTree (Release with the driver, the optimised program as it ships) when
// this test program is built in the trial tree: `scripts/try-as-shipped.sh road` builds and runs that one.

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TextLiteral.h"

#include "services/Globals.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qthread.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::S;

const QString Script = S(u"" KORVEX_SOURCE_ROOT "/scripts/try-as-shipped.sh");
const QString Tree = S(u"" KORVEX_BUILD_TREE);
const QString Pair = S(u"ETH/BTC");
const QString Key = S(u"shipKeyR5t8Yq2");
const QString Secret = S(u"shipSecretH3j6Wn9");

// Waits with a bound, looking every 100 ms.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < bound.count()) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

class RoadThroughTheWindows : public ::testing::TestWithParam<QString>
{
protected:
    void TearDown() override
    {
        if (m_started) {
            const auto [status, output] = script({S(u"stop")}, 60s);
            if (HasFailure()) {
                std::cerr << "stop: " << output.toStdString() << "\nprogram stderr (tail):\n"
                          << tail(run() + S(u"/bot.err")).toStdString() << "\nwindows seen:\n"
                          << m_windowsSeen.join(u'\n').toStdString() << "\n";
            }
        }
    }

    // Runs the script with the trial's folder and this tree; its status and what it printed.
    std::pair<int, QString> script(QStringList arguments, std::chrono::milliseconds bound)
    {
        arguments << S(u"--dir") << QString::fromStdString(m_dir.path().string());
        QProcess process;
        // The program of a tree with the sanitizers ends by its signal with allocations the leak check would count.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(S(u"ASAN_OPTIONS"));
        environment.insert(S(u"ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') + S(u"detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(S(u"bash"), QStringList{Script} + arguments);
        if (!process.waitForFinished(int(bound.count()))) {
            process.kill();
            process.waitForFinished();
            return {-1, QString::fromUtf8(process.readAll())};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    QString folder() const { return QString::fromStdString(m_dir.file("Korvex")); }
    QString run() const { return QString::fromStdString(m_dir.file("run")); }

    static QString tail(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return QString::fromUtf8(all.right(6000));
    }

    // One command of the window driver; its answer's detail, or nothing when it failed or did not come.
    std::optional<QString> drive(const QString& command)
    {
        const QString id = S(u"t%1").arg(++m_commands);
        const QByteArray line = (id + u' ' + command + u'\n').toUtf8();
        const int fd = ::open(QFile::encodeName(run() + S(u"/driver.in")).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        const bool written = ::write(fd, line.constData(), std::size_t(line.size())) == line.size();
        ::close(fd);
        if (!written)
            return std::nullopt;
        const QString mark = S(u"KORVEX-DRIVER\t") + id + u'\t';
        std::optional<QString> detail;
        bool answered = false;
        waitFor(
            [&] {
                QFile err(run() + S(u"/bot.err"));
                if (!err.open(QIODevice::ReadOnly))
                    return false;
                for (const QByteArray& raw : err.readAll().split('\n')) {
                    const QString text = QString::fromUtf8(raw);
                    if (!text.startsWith(mark))
                        continue;
                    answered = true;
                    const QStringList fields = text.split(u'\t');
                    if (fields.value(2) == u"ok")
                        detail = fields.value(3);
                    else
                        m_windowsSeen << S(u"failed: ") + command + S(u" → ") + fields.value(3);
                    return true;
                }
                return false;
            },
            30s);
        if (!answered)
            m_windowsSeen << S(u"no answer: ") + command;
        return detail;
    }

    QString windows()
    {
        const QString shown = drive(S(u"windows")).value_or(QString());
        if (m_windowsSeen.isEmpty() || m_windowsSeen.last() != shown)
            m_windowsSeen << shown;
        return shown;
    }

    // Waits until a window of that object name (or a box with that text) is up.
    bool waitWindow(const QString& part, std::chrono::milliseconds bound)
    {
        return waitFor([&] { return windows().contains(part); }, bound);
    }

    // A fresh program folder, the fake exchange and the program with the driver; a new user's first start through the
    // windows up to the main window.
    void startFirstTime()
    {
        const auto [started, startOutput] =
            script({S(u"start"), S(u"--tree"), GetParam(), S(u"--no-build"), S(u"--driver"), S(u"--exchange"),
                    S(u"BINANCE"), S(u"--layout"), S(u"documented"), S(u"--key"), Key, S(u"--secret"), Secret},
                   120s);
        ASSERT_EQ(started, 0) << startOutput.toStdString();
        m_started = true;
        {
            QFile ready(run() + S(u"/fake.json"));
            ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
            m_controlPort = nlohmann::json::parse(ready.readAll().toStdString()).value("controlPort", 0);
            ASSERT_GT(m_controlPort, 0);
        }

        // The first start asks for the exchange.
        ASSERT_TRUE(waitWindow(S(u"TFormActiveBirza"), 180s));
        ASSERT_TRUE(drive(S(u"set comboxBirza BINANCE")));
        ASSERT_TRUE(drive(S(u"click btnSave")));
        // "Нет данных API / Хотите ввести их сейчас?": yes, and the settings window opens on the keys.
        ASSERT_TRUE(waitWindow(S(u"Нет данных API"), 60s));
        ASSERT_TRUE(drive(S(u"answer Да")));
        ASSERT_TRUE(waitWindow(S(u"TSettingUnit"), 60s));
        ASSERT_TRUE(drive(S(u"set edtAPIKey_BINANCE ") + Key));
        ASSERT_TRUE(drive(S(u"set edtAPISecret_BINANCE ") + Secret));
        ASSERT_TRUE(drive(S(u"click btnSave")));
        // The keys checked at the exchange and stored, the start-up goes on to the main window.
        ASSERT_NO_FATAL_FAILURE(waitMainWindow());
    }

    // The start-up over: the main window up, the start-up's windows gone.
    void waitMainWindow()
    {
        ASSERT_TRUE(waitFor(
            [&] {
                const QString shown = windows();
                return shown.contains(S(u"HomeForm|")) && !shown.contains(S(u"TFormFAQStatus")) &&
                       !shown.contains(S(u"TSettingUnit"));
            },
            180s));
    }

    void openPairWindow()
    {
        ASSERT_TRUE(drive(S(u"click BitBtnSeveralPair")));
        ASSERT_TRUE(waitWindow(S(u"TFormSeveralPair"), 60s));
    }

    // A pair: the quote's button, the pair, a fixed deposit, the profit on the sell's tab, saved; the question on a
    // sell below the commission's limit order is answered yes, as the user who wants the pair does.
    void addPair()
    {
        ASSERT_TRUE(drive(S(u"click RB_BTC_valpair_BINANCE")));
        ASSERT_TRUE(drive(S(u"set comboxValPara ") + Pair));
        ASSERT_TRUE(drive(S(u"set edtDepo 0,002")));
        ASSERT_TRUE(drive(S(u"set edtProcentBuy 0.35")));
        ASSERT_TRUE(drive(S(u"set PageControl1 Продажа")));
        ASSERT_TRUE(drive(S(u"set edtRaznicaCeni 1")));
        ASSERT_TRUE(drive(S(u"click btnADD")));
        ASSERT_TRUE(waitWindow(S(u"Добавлять валютную пару?"), 60s));
        ASSERT_TRUE(drive(S(u"answer Да")));
        // Saved: the window's grid of pairs lists it.
        ASSERT_TRUE(waitFor(
            [&] { return drive(S(u"rows DBGridEhSettingsValPair")).value_or(QString()).contains(Pair); }, 120s));
        // The grid lists the pair before the save's tail (the balance's refresh) ends, and a close under the save is
        // ignored: the person waits until the save is over.
        ASSERT_TRUE(waitFor([&] { return drive(S(u"busy")) == S(u"0"); }, 120s));
    }

    // Closed once, as the person does after the save is over.
    void closePairWindow()
    {
        ASSERT_TRUE(drive(S(u"close TFormSeveralPair")));
        ASSERT_TRUE(waitFor([&] { return !windows().contains(S(u"TFormSeveralPair")); }, 60s));
    }

    // The detail of a driver command, empty when it failed.
    QString ask(const QString& command) { return drive(command).value_or(QString()); }

    nlohmann::json control(const char* method, const std::string& path)
    {
        httplib::Client client("127.0.0.1", m_controlPort);
        client.set_read_timeout(10, 0);
        const httplib::Result result =
            std::string(method) == "GET" ? client.Get(path) : client.Post(path, std::string(), "text/plain");
        if (!result)
            return nlohmann::json();
        return nlohmann::json::parse(result->body, nullptr, false);
    }

    // The fake's newest open order of the pair and side; empty when none.
    nlohmann::json openOrder(const std::string& side)
    {
        nlohmann::json found;
        const nlohmann::json state = control("GET", "/state");
        if (state.is_object() && state.contains("orders"))
            for (const nlohmann::json& order : state["orders"])
                if (order.value("pair", "") == Pair.toStdString() && order.value("side", "") == side &&
                    (order.value("status", "") == "open" || order.value("status", "") == "partly"))
                    found = order;
        return found;
    }

    testsupport::TempDir m_dir;
    bool m_started = false;
    int m_controlPort = 0;
    int m_commands = 0;
    QStringList m_windowsSeen;
};

// A new user's first start through the windows (the exchange chosen, the keys typed and saved), a pair added in the
// pair window, Start, a buy filled at the exchange, its sell placed, then SIGTERM.
TEST_P(RoadThroughTheWindows, FirstStartBuyFilledSellPlacedAndEndBySigterm)
{
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    ASSERT_NO_FATAL_FAILURE(addPair());
    ASSERT_NO_FATAL_FAILURE(closePairWindow());

    // Start: the pair's buy goes to the exchange.
    ASSERT_TRUE(drive(S(u"click btnStart")));
    nlohmann::json buy;
    ASSERT_TRUE(waitFor([&] { return !(buy = openOrder("buy")).is_null(); }, 120s));
    // The exchange fills it (a buy held past its minute is cancelled and placed anew: the one open then); the program
    // books it and places its sell.
    nlohmann::json filled;
    ASSERT_TRUE(waitFor([&] { return (filled = control("POST", "/fill?pair=ETH/BTC&side=buy")).value("ok", false); },
                        60s))
        << filled.dump();
    buy = nlohmann::json{{"id", filled.value("id", std::string())}};
    nlohmann::json sell;
    ASSERT_TRUE(waitFor([&] { return !(sell = openOrder("sell")).is_null(); }, 120s));

    // SIGTERM, as a session's end or a shutdown sends it.
    const auto [ended, endOutput] = script({S(u"end")}, 60s);
    ASSERT_EQ(ended, 0) << endOutput.toStdString();
    EXPECT_TRUE(endOutput.contains(S(u"bot ended in"))) << endOutput.toStdString();
    EXPECT_FALSE(endOutput.contains(S(u"killed"))) << endOutput.toStdString();

    // The day log: the buy and its sell placed, "Бот остановлен" the last line, no failed request or statement, no key.
    // (The rest of the fixed deposit, below the exchange's least amount, is refused by the program's own limit check
    // each pass: that line is no failure of the road.)
    BotPath.set(folder() + u'/');
    QStringList lines = testsupport::dayLogTexts(testsupport::DayLog::Main);
    while (!lines.isEmpty() && lines.last() == u"<hr>") // the rule the end draws under the day's run
        lines.removeLast();
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(S(u"Выбранная биржа - BINANCE"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromStdString(buy.value("id", std::string())))) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromStdString(sell.value("id", std::string())))) << all.toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(S(u"Бот остановлен"))) << all.toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(S(u"ОШИБКА API")) || line.contains(S(u"ВНУТРЕННЯЯ ОШИБКА"))) << line.toStdString();
    EXPECT_FALSE(all.contains(Key) || all.contains(Secret));

    // The database: the buy's row with its sell.
    // The file is free once the program's process and what it started have let it go.
    QStringList rows;
    QString refused;
    ASSERT_TRUE(waitFor(
        [&] {
            try {
                rows = testsupport::queryRowsOfFile(
                    folder() + S(u"/TRADEBD.FDB"),
                    S(u"select ORDERID, SELL, ORDERIDSELL from ORDERBUY where VALUTNAYAPARA = '%1'").arg(Pair),
                    S(u"RoadThroughTheWindows"));
                return true;
            } catch (const std::exception& e) {
                refused = QString::fromUtf8(e.what());
                return false;
            }
        },
        30s))
        << refused.toStdString();
    ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[0], QString::fromStdString(buy.value("id", std::string()) + "|Да|" + sell.value("id", std::string())));

    // The exchange's record: every signed request matched the account's scheme; nothing after the end.
    const nlohmann::json record = control("GET", "/requests");
    ASSERT_TRUE(record.contains("requests")) << record.dump();
    int placements = 0;
    for (const nlohmann::json& request : record["requests"]) {
        if (request.value("signed", false)) {
            EXPECT_TRUE(request.value("signatureMatched", false)) << request.dump();
        }
        placements += request.value("kind", "") == "Placement";
    }
    EXPECT_GE(placements, 2) << record.dump(); // the buy (placed anew when held past its minute) and its sell

    const auto [stopped, stopOutput] = script({S(u"stop")}, 60s);
    m_started = false;
    EXPECT_EQ(stopped, 0) << stopOutput.toStdString();
}

// "Добавить пару" with the deposit missing: the balance's wait window comes and goes, then the refusal's box stands
// over the pair window (not over the main window the window manager may have handed the keys to meanwhile), and once
// the box is closed the pair window is the one in front.
TEST_P(RoadThroughTheWindows, ABoxOfThePairWindowStandsOverItAndLeavesItInFront)
{
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    ASSERT_TRUE(drive(S(u"click RB_BTC_valpair_BINANCE")));
    ASSERT_TRUE(drive(S(u"set comboxValPara ") + Pair));
    ASSERT_TRUE(drive(S(u"click btnADD")));
    ASSERT_TRUE(waitWindow(S(u"Не указано какое кол-во средств использовать в обороте по long"), 120s));
    EXPECT_EQ(ask(S(u"owner BridgeBox")).toStdString(), "TFormSeveralPair");
    ASSERT_TRUE(drive(S(u"answer OK")));
    ASSERT_TRUE(waitFor([&] { return !windows().contains(S(u"BridgeBox")); }, 30s));
    QString active;
    EXPECT_TRUE(waitFor([&] { return (active = ask(S(u"active"))) == S(u"TFormSeveralPair"); }, 30s))
        << "in front: " << active.toStdString();
}

// ■ after a run: the main log's tab ends with the end of trading ("Бот остановлен", newer than the stop's first line),
// as the day log does. A tick of the tab's own one-second refresh may catch that line by chance, so three runs are
// stopped, each at another third of that second after its start, and each must end on it.
TEST_P(RoadThroughTheWindows, StopLeavesTheLogTabAtTheEndOfTrading)
{
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    ASSERT_NO_FATAL_FAILURE(addPair());
    ASSERT_NO_FATAL_FAILURE(closePairWindow());
    ASSERT_TRUE(drive(S(u"set GlobalPage Лог (основной)")));
    // The tab lists the newest line first.
    const QRegularExpression lineDate(S(u"\\d\\d\\.\\d\\d\\.\\d{4} "));
    const auto newer = [](const QString& tab, const QString& line, const QString& than) {
        const qsizetype at = tab.indexOf(line);
        return at >= 0 && tab.indexOf(than) > at;
    };
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(drive(S(u"click btnStart")));
        // Trading runs: ■ is up, and above this start's line (newer than the last run's end; its date and time
        // first) stands a newer one.
        QString tab;
        ASSERT_TRUE(waitFor(
            [&] {
                tab = ask(S(u"text WBLog"));
                const qsizetype start = tab.indexOf(S(u"Запуск бота, подождите..."));
                const qsizetype lastEnd = tab.indexOf(S(u"Бот остановлен"));
                return start >= 0 && (lastEnd < 0 || start < lastEnd) && tab.left(start).count(lineDate) >= 2 &&
                       ask(S(u"enabled btnStop")) == u"1";
            },
            120s))
            << tab.left(2000).toStdString();
        // No wait for a state: each run's press lands at another third of the refresh, which restarts with the start.
        QThread::msleep(333 * (run - 1));
        ASSERT_TRUE(drive(S(u"click btnStop")));
        EXPECT_TRUE(waitFor(
            [&] {
                tab = ask(S(u"text WBLog"));
                return newer(tab, S(u"Бот остановлен"), S(u"Остановка бота, подождите..."));
            },
            60s))
            << tab.left(2000).toStdString();
    }
}

// The pair window, the grid's chosen row and its buttons name one pair: reopened after the pair was saved, the window
// edits that pair (an edit saved is no second copy of it), and after a restart in the same folder it opens on that
// pair with its stored values.
TEST_P(RoadThroughTheWindows, ThePairWindowEditsThePairItShowsAlsoReopenedAndAfterARestart)
{
    const QString editCaption = S(u"Редактировать ") + Pair;
    const auto expectPairShown = [&](const QString& when) {
        SCOPED_TRACE(when.toStdString());
        EXPECT_EQ(ask(S(u"text comboxValPara")).toStdString(), Pair.toStdString());
        EXPECT_EQ(ask(S(u"text btnADD")).simplified().toStdString(), editCaption.toStdString());
        EXPECT_EQ(ask(S(u"enabled btnDel")).toStdString(), "1");
    };
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    ASSERT_NO_FATAL_FAILURE(addPair());
    ASSERT_NO_FATAL_FAILURE(closePairWindow());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    expectPairShown(S(u"reopened"));

    // An edit saved: no refusal of the pair as one already stored; the edit's questions are answered yes, a box
    // without "Да" (a refusal) ends the save.
    ASSERT_TRUE(drive(S(u"set PageControl1 Продажа")));
    ASSERT_TRUE(drive(S(u"set edtRaznicaCeni 1.2")));
    ASSERT_TRUE(drive(S(u"click btnADD")));
    QString shown;
    ASSERT_TRUE(waitFor(
        [&] {
            shown = windows();
            if (shown.contains(S(u"BridgeBox|")))
                return shown.contains(S(u"уже есть в БД")) || !drive(S(u"answer Да"));
            return drive(S(u"busy")) == S(u"0");
        },
        120s));
    ASSERT_FALSE(shown.contains(S(u"BridgeBox|"))) << shown.toStdString();
    ASSERT_NO_FATAL_FAILURE(closePairWindow());

    // The program again in the same folder: the window opens on the grid's row, loaded from the database.
    const auto [relaunched, relaunchOutput] = script({S(u"relaunch"), S(u"--driver")}, 120s);
    ASSERT_EQ(relaunched, 0) << relaunchOutput.toStdString();
    ASSERT_NO_FATAL_FAILURE(waitMainWindow());
    ASSERT_NO_FATAL_FAILURE(openPairWindow());
    expectPairShown(S(u"after a restart"));
    ASSERT_TRUE(drive(S(u"set PageControl1 Продажа")));
    EXPECT_EQ(ask(S(u"text edtRaznicaCeni")).toStdString(), "1.2");
}

// The tree this test program was built in: its name says which program the road drives.
#ifdef NDEBUG
INSTANTIATE_TEST_SUITE_P(ReleaseTrialTree, RoadThroughTheWindows, ::testing::Values(Tree));
#else
INSTANTIATE_TEST_SUITE_P(DebugTestTree, RoadThroughTheWindows, ::testing::Values(Tree));
#endif

} // namespace
