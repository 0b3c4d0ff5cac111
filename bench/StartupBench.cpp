// The whole start-up of bot, timed from BotStartTime to the ready main window (start-up window closed): the program
// itself run as a child, offscreen, in a temp program folder whose database holds the schema and no trading data,
// EXMO enabled with its keys stored sealed, its endpoints on the loopback fake exchange (12 pairs), autorun off.
// First with every fixed pause at 0 ms, then as configured (the step marks' pauses, the API pauses). The child's
// test drive reports each step caption and mark with its time; the slowest stretches between them are listed.
// Prints figures only; it fails nowhere on a time.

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
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 3;
constexpr int BoundMs = 120'000;

struct Stretch
{
    QString label; // the caption or mark it begins with
    qint64 ms = 0;
};

struct Run
{
    std::optional<qint64> readyMs;
    int marks = 0;
    std::vector<Stretch> stretches;
    QString failure;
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

Run startOnce(bool instantWaits)
{
    testsupport::TempDir folder;
    testsupport::TempDir config;
    testsupport::TempDir locks;
    const QString programFolder = QString::fromStdString(folder.path().string()) + u'/';
    services::setProgramFolderOverride(programFolder);
    BotPath.set(programFolder);
    platform::setSealKeyFolder(QString::fromStdString(config.file("Korvex")));
    placeProgram(folder.path());
    {
        testsupport::InstalledDatabase installed(programFolder);
        installed.database().execute(u"UPDATE BIRZA SET ENABLEDBIRZA='Да' WHERE NAMEBIRZA='EXMO'"_s);
        APIEdit(u"key"_s, u"secret"_s, u"EXMO"_s, u"add"_s);
    }
    SetConfValue(u"core", u"autorun", u"false");
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
    fake.edit([](testsupport::FakeState& s) {
        // The activation refuses an exchange with 10 pairs or fewer.
        for (const char* coin : {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC", "ETC"}) {
            s.pairs.push_back({coin, "BTC"});
            s.currencies.push_back(coin);
            s.tickers[std::string(coin) + "/BTC"] = {"0.001", "0.0011", "0.00105"};
        }
    });
    fake.start();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"KORVEX_TEST_DRIVE"_s, u"1"_s);
    if (instantWaits)
        environment.insert(u"KORVEX_TEST_INSTANT_WAITS"_s, u"1"_s);
    environment.insert(u"KORVEX_TEST_CA_FILE"_s,
                       QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    environment.insert(u"XDG_CONFIG_HOME"_s, QString::fromStdString(config.path().string()));
    environment.insert(u"FIREBIRD_LOCK"_s, QString::fromStdString(locks.path().string()));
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
    child.closeWriteChannel(); // the program ends through its own exit
    if (!child.waitForFinished(BoundMs))
        child.kill();
    child.waitForFinished(BoundMs);
    platform::setSealKeyFolder({});
    services::clearProgramFolderOverride();
    return run;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* title, bool instantWaits)
{
    std::vector<qint64> ready;
    std::map<QString, std::vector<qint64>> perStretch;
    int marks = 0;
    for (int i = 0; i < Runs; ++i) {
        const Run run = startOnce(instantWaits);
        if (!run.readyMs) {
            std::printf("%s: run %d failed: %s\n", title, i + 1, run.failure.toUtf8().constData());
            continue;
        }
        ready.push_back(*run.readyMs);
        marks = run.marks;
        for (const Stretch& stretch : run.stretches)
            perStretch[stretch.label].push_back(stretch.ms);
    }
    std::printf("\n%s: BotStartTime to ready, median of %zu runs: %lld ms (runs:", title, ready.size(),
                static_cast<long long>(median(ready)));
    for (const qint64 ms : ready)
        std::printf(" %lld", static_cast<long long>(ms));
    std::printf("); %d step marks\n", marks);

    std::vector<std::pair<qint64, QString>> slowest;
    for (const auto& [label, times] : perStretch)
        slowest.emplace_back(median(times), label);
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  slowest stretches (median ms, from the caption or mark that begins them to the next):\n");
    for (std::size_t i = 0; i < slowest.size() && i < 10; ++i)
        std::printf("  %6lld  %s\n", static_cast<long long>(slowest[i].first), slowest[i].second.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    fb::prepareEnvironment();
    QCoreApplication application(argc, argv);
    report("fixed waits at 0 ms", true);
    report("waits as configured", false);
    fb::shutdownEngine();
    return 0;
}
