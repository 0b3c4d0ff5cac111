// The whole start-up of bot, timed from BotStartTime to the ready main window (start-up window closed): the program
// itself run as a child, offscreen, in a temp program folder whose database holds the schema and no trading data,
// EXMO enabled with its keys stored sealed, its endpoints on the loopback fake exchange (12 pairs), autorun off.
// First with every fixed pause at 0 ms, then as configured (the step marks' pauses, the API pauses), with 12 and with
// 500 pairs (the exchange lists them and each is configured for trading). Each first start is followed by a restart
// of the same folder, whose pairs then have their price rows and board rows. The child's test drive reports each step
// caption and mark with its time; the slowest stretches between them are listed.
// The exit run: with 500 pairs, the pauses at 0 ms and then as configured, the time from the main window's exit (as the
// user closes it) to the end of the process, once idle and once after --exit-trade-seconds (10 by default) of trading.
// The memory run: with 500 pairs and the pauses at 0 ms (where anything kept per pause grows fastest), the child's
// resident set at ready, over --idle-seconds of idling and over --trade-seconds of trading after a Start (30 s each
// by default; the ten-minute figures take 600 each), sampled every few seconds; for each phase its last figure and
// its drift (max - min from the phase's middle on, past the warm-up of the caches).
// Options: --pairs=12,500 (the start-up counts), --startup-only, --memory-only, --exit-only, --idle-seconds=S,
// --trade-seconds=S, --exit-trade-seconds=S.
// Prints figures only; it fails nowhere on a time. A brief run (Brief.h) starts the program once, with 12 pairs and
// the pauses at 0 ms, one run instead of three.

#include "Brief.h"
#include "FakeExchange.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "database/fb/Environment.h"
#include "exchanges/Activation.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const int Runs = korvexbench::scaled(3, 1);
constexpr int BoundMs = 120'000;

struct Stretch
{
    QString label; // the caption or mark it begins with
    qint64 ms = 0;
};

struct Options
{
    bool instantWaits = true;
    int pairs = 12;
    int idleSeconds = 0; // 0: the program ends at ready
    int tradeSeconds = 0;
};

struct RssSample
{
    double seconds = 0; // since ready
    double mb = 0;
    bool trading = false;
};

struct Run
{
    std::optional<qint64> readyMs;
    std::vector<RssSample> rss;
    int marks = 0;
    std::vector<Stretch> stretches;
    QString failure;
    std::optional<qint64> exitMs; // from the main window's exit to the end of the process
};

void placeProgram(const std::filesystem::path& folder)
{
    for (const char* file : {KORVEX_BOT_FILE, KORVEX_CORE_FILE}) {
        const std::filesystem::path from(file);
        std::error_code linked;
        std::filesystem::create_hard_link(from, folder / from.filename(), linked);
        if (linked)
            std::filesystem::copy_file(from, folder / from.filename());
    }
}

// The resident set of a process in MB, 0 when it cannot be read.
double residentMb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

QString pairName(int i)
{
    // Three capital letters per coin, none a prefix of another: CAAA, CAAB, ...
    QString coin = u"C"_s;
    for (int div : {26 * 26, 26, 1})
        coin += QChar(u'A' + (i / div) % 26);
    return coin;
}

// A program folder of `pairs` configured pairs and the fake exchange listing them; it lives for several starts.
class ProgramFolder
{
public:
    explicit ProgramFolder(int pairs) : m_fake(testsupport::ExchangeDialect::Exmo)
    {
        const QString programFolder = folder();
        services::setProgramFolderOverride(programFolder);
        BotPath.set(programFolder);
        platform::setSealKeyFolder(QString::fromStdString(m_config.file("Korvex")));
        placeProgram(m_folder.path());
        {
            testsupport::InstalledDatabase installed(programFolder);
            installed.database().execute(u"UPDATE BIRZA SET ENABLEDBIRZA='Да' WHERE NAMEBIRZA='EXMO'"_s);
            APIEdit(u"key"_s, u"secret"_s, u"EXMO"_s, u"add"_s);
            // Each listed pair configured for trading with a small fixed deposit.
            for (int i = 0; i < pairs; ++i)
                installed.database().execute(
                    u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOPROCENT, DEPOREALISED, DEPOPROCENTFIKS, "
                    u"NOTBUY, HIGHTPROFIT, TYPESTRATEGY, MAXORDERBUY, PROCENTSELL, SHORTENABLE, STOPLOSS, TRAILINGSTOP, "
                    u"TIMEPRICE) values ('%1/BTC', 'EXMO', '0.001', '0', '0', '0', 'нет', 'нет', 'агрессивная', '1', "
                    u"'1.5', 'нет', 'нет', 'нет', '0')"_s.arg(pairName(i)));
        }
        SetConfValue(u"core", u"autorun", u"false");
        m_fake.edit([&](testsupport::FakeState& s) {
            // The activation refuses an exchange with 10 pairs or fewer.
            s.pairs.clear();
            s.tickers.clear();
            s.balances["BTC"] = {"1.00000000", "0"};
            for (int i = 0; i < std::max(pairs, 11); ++i) {
                const std::string coin = pairName(i).toStdString();
                s.pairs.push_back({coin, "BTC"});
                s.currencies.push_back(coin);
                s.tickers[coin + "/BTC"] = {"0.001", "0.0011", "0.00105"};
            }
        });
        m_fake.start();
    }
    ~ProgramFolder()
    {
        platform::setSealKeyFolder({});
        services::clearProgramFolderOverride();
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    QString folder() const { return QString::fromStdString(m_folder.path().string()) + u'/'; }
    QString config() const { return QString::fromStdString(m_config.path().string()); }
    QString locks() const { return QString::fromStdString(m_locks.path().string()); }
    // The loopback fake answers at once, so a start signs its requests faster than the clock's milliseconds pass and
    // leaves its nonces ahead of the clock, which a real exchange's round trips never let happen; the next start in
    // the folder begins from the clock again.
    void forgetNonces() { m_fake.setNonceChecks(false); }

private:
    testsupport::TempDir m_folder;
    testsupport::TempDir m_config;
    testsupport::TempDir m_locks;
    testsupport::FakeExchange m_fake;
};

// One start of the program in `folder`, to ready, then its idling and trading as the options ask, then its exit.
Run startIn(const ProgramFolder& folder, const Options& options)
{
    const QString programFolder = folder.folder();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"KORVEX_TEST_DRIVE"_s, u"1"_s);
    if (options.instantWaits)
        environment.insert(u"KORVEX_TEST_INSTANT_WAITS"_s, u"1"_s);
    environment.insert(u"KORVEX_TEST_CA_FILE"_s,
                       QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    environment.insert(u"XDG_CONFIG_HOME"_s, folder.config());
    environment.insert(u"FIREBIRD_LOCK"_s, folder.locks());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProgram(programFolder + u"bot"_s);
    child.setWorkingDirectory(programFolder);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start();

    Run run;
    QString label = u"(preparation)"_s;
    qint64 since = 0;
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    if (!child.waitForStarted(BoundMs))
        run.failure = child.errorString();
    while (run.failure.isEmpty() && !run.readyMs) {
        if (child.state() == QProcess::NotRunning) {
            run.failure = u"ended with status "_s + QString::number(child.exitCode());
            break;
        }
        if (clock.elapsed() > BoundMs) {
            run.failure = u"not ready within the bound"_s;
            break;
        }
        child.waitForReadyRead(100);
        pending += child.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList fields = QString::fromUtf8(pending.left(end)).split(u'\t');
            pending.remove(0, end + 1);
            const qint64 at = fields.back().toLongLong();
            if (fields[0] == u"KORVEX-CAPTION" && fields.size() == 3) {
                run.stretches.push_back({label, at - since});
                label = fields[1];
                since = at;
            } else if (fields[0] == u"KORVEX-STEP" && fields.size() == 5) {
                run.stretches.push_back({label, at - since});
                label = fields[2] + u" ["_s + fields[1] + u" mark of step "_s + fields[3] + u']';
                since = at;
                ++run.marks;
            } else if (fields[0] == u"KORVEX-READY" && fields.size() == 2) {
                run.stretches.push_back({label + u" -> ready (completion)"_s, at - since});
                run.readyMs = at;
            } else if (fields[0] == u"KORVEX-BOX") {
                run.failure = u"box: "_s + fields.mid(1).join(u" | "_s);
            }
        }
    }
    if (run.readyMs && options.idleSeconds + options.tradeSeconds > 0) {
        QElapsedTimer held;
        held.start();
        const auto sample = [&](bool trading) {
            run.rss.push_back({double(held.elapsed()) / 1000, residentMb(child.processId()), trading});
        };
        sample(false);
        const auto holdFor = [&](int seconds, bool trading) {
            const qint64 end = held.elapsed() + qint64(seconds) * 1000;
            while (held.elapsed() < end && child.state() == QProcess::Running) {
                child.waitForReadyRead(int(std::min<qint64>(5000, end - held.elapsed())));
                child.readAllStandardError();
                sample(trading);
            }
        };
        holdFor(options.idleSeconds, false);
        if (options.tradeSeconds > 0) {
            child.write("start\n");
            child.waitForBytesWritten(1000);
            holdFor(options.tradeSeconds, true);
        }
    }
    QElapsedTimer exit;
    exit.start();
    child.closeWriteChannel(); // the program ends through its own exit
    if (child.waitForFinished(BoundMs))
        run.exitMs = exit.elapsed();
    else
        child.kill();
    child.waitForFinished(BoundMs);
    return run;
}

Run startOnce(const Options& options)
{
    const ProgramFolder folder(options.pairs);
    return startIn(folder, options);
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of the ready times with the runs, and the slowest stretches.
struct Starts
{
    std::vector<qint64> ready;
    std::map<QString, std::vector<qint64>> perStretch;
    int marks = 0;

    void add(const char* title, int index, const Run& run)
    {
        if (!run.readyMs) {
            std::printf("%s: run %d failed: %s\n", title, index + 1, run.failure.toUtf8().constData());
            return;
        }
        ready.push_back(*run.readyMs);
        marks = run.marks;
        for (const Stretch& stretch : run.stretches)
            perStretch[stretch.label].push_back(stretch.ms);
    }

    void print(const char* which) const
    {
        std::printf("  %s: BotStartTime to ready, median of %zu runs: %lld ms (runs:", which, ready.size(),
                    static_cast<long long>(median(ready)));
        for (const qint64 ms : ready)
            std::printf(" %lld", static_cast<long long>(ms));
        std::printf("); %d step marks", marks);
    }

    void printSlowest(const char* which) const
    {
        std::vector<std::pair<qint64, QString>> slowest;
        for (const auto& [label, times] : perStretch)
            slowest.emplace_back(median(times), label);
        std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::printf("  slowest stretches of the %s (median ms, from the caption or mark that begins them to the next):\n",
                    which);
        for (std::size_t i = 0; i < slowest.size() && i < 10; ++i)
            std::printf("  %6lld  %s\n", static_cast<long long>(slowest[i].first),
                        slowest[i].second.toUtf8().constData());
    }
};

void report(const char* title, bool instantWaits, int pairs, bool restarts)
{
    Starts first;
    Starts again;
    double load[1] = {0};
    ::getloadavg(load, 1);
    std::printf("\n%s, %d pairs (load average %.1f):\n", title, pairs, load[0]);
    for (int i = 0; i < Runs; ++i) {
        ProgramFolder folder(pairs);
        first.add(title, i, startIn(folder, {.instantWaits = instantWaits, .pairs = pairs}));
        // The same folder again: its pairs have their price rows now, as after any earlier run.
        if (restarts) {
            folder.forgetNonces();
            again.add(title, i, startIn(folder, {.instantWaits = instantWaits, .pairs = pairs}));
        }
    }
    first.print("first start");
    // The goal is the program's own start-up: with the fixed pauses in, their sum alone passes it.
    if (pairs >= 500 && instantWaits)
        std::printf("; goal at 500 pairs on an idle machine, under 2 s: %s",
                    median(first.ready) < 2000 ? "met" : "NOT met");
    std::printf("\n");
    if (restarts) {
        again.print("restart    ");
        if (pairs >= 500 && instantWaits) {
            const qint64 restart = median(again.ready);
            std::printf("; goal at 500 pairs, at most 1.5 s and 1.5x the first start (%.2fx): %s",
                        median(first.ready) > 0 ? double(restart) / double(median(first.ready)) : 0.0,
                        restart <= 1500 && restart * 2 <= median(first.ready) * 3 ? "met" : "NOT met");
        }
        std::printf("\n");
    }
    first.printSlowest("first start");
    if (restarts)
        again.printSlowest("restart");
}

// The exit through the main window with `pairs` pairs, idle and after trading for `tradeSeconds`.
void exitReport(int pairs, int tradeSeconds, bool instantWaits)
{
    double load[1] = {0};
    ::getloadavg(load, 1);
    std::printf("\nexit through the main window, %d pairs, %s (load average %.1f):\n", pairs,
                instantWaits ? "fixed waits at 0 ms" : "waits as configured", load[0]);
    std::vector<qint64> idle;
    std::vector<qint64> trading;
    for (int i = 0; i < Runs; ++i) {
        ProgramFolder folder(pairs);
        const Run idleRun = startIn(folder, {.instantWaits = instantWaits, .pairs = pairs, .idleSeconds = 1});
        folder.forgetNonces();
        if (idleRun.exitMs)
            idle.push_back(*idleRun.exitMs);
        else
            std::printf("  idle run %d failed: %s\n", i + 1, idleRun.failure.toUtf8().constData());
        const Run tradeRun =
            startIn(folder, {.instantWaits = instantWaits, .pairs = pairs, .tradeSeconds = tradeSeconds});
        if (tradeRun.exitMs)
            trading.push_back(*tradeRun.exitMs);
        else
            std::printf("  trading run %d failed: %s\n", i + 1, tradeRun.failure.toUtf8().constData());
    }
    const auto line = [](const char* which, const std::vector<qint64>& times) {
        std::printf("  %s: median %lld ms (runs:", which, static_cast<long long>(median(times)));
        for (const qint64 ms : times)
            std::printf(" %lld", static_cast<long long>(ms));
        std::printf(")");
    };
    line("idle", idle);
    std::printf("\n");
    line("after trading", trading);
    std::printf("; goal at 500 pairs, at most 2 s: %s\n",
                !trading.empty() && median(trading) <= 2000 ? "met" : "NOT met");
    std::fflush(stdout);
}

// The spread (max - min) of the samples of one phase from its middle on: after the warm-up, a resident set that is
// flat stays within a few MB.
struct Phase
{
    std::optional<RssSample> last;
    double drift = 0;
    double from = 0; // s since ready where the measured part begins
    double first = 0; // the part's first sample, lowest and highest, MB: a fall (a trim of the heap) reads apart
    double low = 0;
    double high = 0;
};

Phase phaseOf(const std::vector<RssSample>& samples, bool trading)
{
    Phase phase;
    std::vector<RssSample> own;
    for (const RssSample& sample : samples) {
        if (sample.trading == trading)
            own.push_back(sample);
    }
    if (own.empty())
        return phase;
    phase.last = own.back();
    phase.from = (own.front().seconds + own.back().seconds) / 2;
    phase.first = phase.low = phase.high = own.back().mb;
    bool begun = false;
    for (const RssSample& sample : own) {
        if (sample.seconds >= phase.from) {
            if (!begun)
                phase.first = sample.mb;
            begun = true;
            phase.low = std::min(phase.low, sample.mb);
            phase.high = std::max(phase.high, sample.mb);
        }
    }
    phase.drift = phase.high - phase.low;
    return phase;
}

void memoryReport(int pairs, int idleSeconds, int tradeSeconds)
{
    double load[1] = {0};
    ::getloadavg(load, 1);
    const Run run = startOnce({.instantWaits = true, .pairs = pairs, .idleSeconds = idleSeconds,
                               .tradeSeconds = tradeSeconds});
    double loadAfter[1] = {0};
    ::getloadavg(loadAfter, 1);
    std::printf("\nmemory, %d pairs, fixed waits at 0 ms, %d s idle then %d s trading (load average %.1f at the start, "
                "%.1f at the end):\n",
                pairs, idleSeconds, tradeSeconds, load[0], loadAfter[0]);
    if (!run.readyMs || run.rss.empty()) {
        std::printf("  the run failed: %s\n", run.failure.toUtf8().constData());
        return;
    }
    const double ready = run.rss.front().mb;
    double peak = 0;
    for (const RssSample& sample : run.rss)
        peak = std::max(peak, sample.mb);
    std::printf("  resident set at ready:        %6.1f MB (goal under 150 MB: %s)\n", ready,
                ready < 150 ? "met" : "NOT met");
    const auto phaseLine = [&](const char* name, bool trading) {
        const Phase phase = phaseOf(run.rss, trading);
        if (!phase.last)
            return;
        std::printf("  after %4.0f s %-8s        %6.1f MB (%+.1f MB from ready); drift from %.0f s on: %.1f MB "
                    "(goal within 5 MB: %s; from %.1f to %.1f MB, lowest %.1f, highest %.1f)\n",
                    trading ? phase.last->seconds - idleSeconds : phase.last->seconds, name, phase.last->mb,
                    phase.last->mb - ready, phase.from, phase.drift, phase.drift <= 5 ? "met" : "NOT met", phase.first,
                    phase.last->mb, phase.low, phase.high);
    };
    phaseLine("idle:", false);
    phaseLine("trading:", true);
    std::printf("  peak %.1f MB\n  samples (s since ready: MB, t while trading):", peak);
    // About sixty samples a phase, whatever its length.
    const double spacing = std::max(5.0, double(std::max(idleSeconds, tradeSeconds)) / 60) - 0.5;
    double printed = -spacing;
    for (const RssSample& sample : run.rss) {
        if (sample.seconds - printed < spacing && &sample != &run.rss.back())
            continue;
        printed = sample.seconds;
        std::printf(" %.0f:%.1f%s", sample.seconds, sample.mb, sample.trading ? "t" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
}

int option(const QStringList& arguments, QStringView name, int fallback)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(u"--"_s + name.toString() + u'='))
            return argument.section(u'=', 1).toInt();
    }
    return fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    fb::prepareEnvironment();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    std::vector<int> pairCounts;
    for (const QString& argument : arguments) {
        if (argument.startsWith(u"--pairs="_s)) {
            for (const QString& count : argument.section(u'=', 1).split(u','))
                pairCounts.push_back(count.toInt());
        }
    }
    if (pairCounts.empty())
        pairCounts = {12, 500};
    // A brief run starts the program once, the smallest way.
    const bool brief = korvexbench::brief();
    if (brief)
        pairCounts = {pairCounts.front()};
    const bool memoryOnly = arguments.contains(u"--memory-only"_s);
    const bool exitOnly = arguments.contains(u"--exit-only"_s);
    const bool startupOnly = arguments.contains(u"--startup-only"_s);
    if (!memoryOnly && !exitOnly) {
        for (const int pairs : pairCounts) {
            report("fixed waits at 0 ms", true, pairs, !brief);
            if (!brief)
                report("waits as configured", false, pairs, true);
        }
    }
    if (!brief && !startupOnly && !memoryOnly) {
        exitReport(500, option(arguments, u"exit-trade-seconds", 10), true);
        exitReport(500, option(arguments, u"exit-trade-seconds", 10), false);
    }
    if (!brief && !startupOnly && !exitOnly)
        memoryReport(500, option(arguments, u"idle-seconds", 30), option(arguments, u"trade-seconds", 30));
    fb::shutdownEngine();
    // The last word: the brief run's test takes a status of 0 without it as an end before the reports.
    std::printf("bench_startup: every report ran\n");
    return 0;
}
