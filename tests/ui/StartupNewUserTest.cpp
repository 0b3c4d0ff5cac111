// The program tried as a new user meets it: bot itself started as a child in a fresh program folder, offscreen,
// with its test drive on (boxes answered No or Ok and written to stderr with the start-up window's step marks),
// until the box that stops it or, against the loopback fake exchange, the ready main window; then the test closes
// it through its own exit. Every wait is bounded and the child is killed when a bound passes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <vector>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "SmallFileSystem.h"
#include "ProgramFolderFixture.h"
#include "StandInProcess.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "database/DatabaseError.h"
#include "exchanges/Activation.h"
#include "exchanges/Endpoints.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"

using namespace Qt::StringLiterals;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A debug build with sanitizers takes some seconds to start; the bound only keeps a hang from lasting.
constexpr int BoundMs = 120'000;

const QString DataError = u"Ошибка данных"_s;

class StartupNewUser : public ProgramFolderTest
{
protected:
    StartupNewUser() : m_botPath(BotPath.get())
    {
        BotPath.set(folder());
        platform::setSealKeyFolder(QString::fromStdString(m_config.file("Korvex")));
        placeProgram();
    }
    ~StartupNewUser() override
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished(BoundMs);
        }
        m_fake.reset();
        writeConf({});
        InitBirzaURL(); // the endpoint table back from the fake's port
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
        platform::setSealKeyFolder({});
        BotPath.set(m_botPath);
    }

    // bot and the library it finds beside itself, as an installation lays them out: its folder is the program's.
    void placeProgram()
    {
        for (const char* file : {KORVEX_BOT_FILE, KORVEX_CORE_FILE}) {
            const std::filesystem::path from(file);
            const std::filesystem::path to = m_dir.path() / from.filename();
            std::error_code linked;
            std::filesystem::create_hard_link(from, to, linked);
            if (linked)
                std::filesystem::copy_file(from, to);
        }
    }

    // The exchange's row enabled, optionally its keys stored sealed as the settings window stores them; the
    // database is detached again before the child starts.
    void enableExchange(const QString& birza, bool keys)
    {
        testsupport::InstalledDatabase installed(folder());
        installed.database().execute(u"UPDATE BIRZA SET ENABLEDBIRZA='Да' WHERE NAMEBIRZA='"_s + birza + u"'"_s);
        if (keys)
            APIEdit(u"key"_s, u"secret"_s, birza, u"add"_s);
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"KORVEX_TEST_DRIVE"_s, u"1"_s);
        environment.insert(u"KORVEX_TEST_CA_FILE"_s,
                           QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        environment.insert(u"XDG_CONFIG_HOME"_s, QString::fromStdString(m_config.path().string()));
        // Its own lock folder: the single-copy lock of another bot on this machine does not refuse it.
        environment.insert(u"FIREBIRD_LOCK"_s, QString::fromStdString(m_locks.path().string()));
        const QString asan = environment.value(u"ASAN_OPTIONS"_s);
        environment.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? QString() : asan + u':') + u"detect_leaks=0"_s);
        m_child.setProcessEnvironment(environment);
        m_child.setProgram(folder() + u"bot"_s);
        m_child.setWorkingDirectory(folder());
        m_child.setStandardOutputFile(QProcess::nullDevice());
        m_child.start(); // stdin stays an open pipe until the test closes it
        ASSERT_TRUE(m_child.waitForStarted(BoundMs)) << m_child.errorString().toStdString();
    }

    // Reads the child's lines until `done` or its end, within the bound.
    bool waitUntil(const std::function<bool()>& done, int boundMs = BoundMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            takeLines();
            if (done())
                return true;
            if (m_child.state() == QProcess::NotRunning || clock.elapsed() > boundMs)
                return false;
            m_child.waitForReadyRead(100);
        }
    }

    // Waits for the end; false (and the child killed) when it does not come within the bound.
    bool waitForEnd(int boundMs = BoundMs)
    {
        const bool ended = waitUntil([this] { return m_child.state() == QProcess::NotRunning; }, boundMs) ||
                           m_child.state() == QProcess::NotRunning;
        if (!ended) {
            m_child.kill();
            m_child.waitForFinished(BoundMs);
        }
        takeLines();
        return ended;
    }

    void takeLines()
    {
        m_pending += m_child.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 5 && fields[0] == u"KORVEX-STEP")
                m_steps << fields[1] + u' ' + fields[2];
            else if (fields.size() == 3 && fields[0] == u"KORVEX-BOX")
                m_boxes << fields[1] + u" | "_s + fields[2];
            else if (fields.size() == 2 && fields[0] == u"KORVEX-READY")
                m_ready = true;
            else if (fields.size() == 3 && fields[0] == u"KORVEX-CAPTION")
                m_captions << fields[1];
            else if (fields[0] != u"KORVEX-CAPTION")
                m_other << line;
        }
    }

    bool logged(const QString& text) const
    {
        for (const QString& line : testsupport::dayLogTexts())
            if (line.contains(text))
                return true;
        return false;
    }

    // The marks every run gets before step 12 on this machine: the Internet check is off by default and there is
    // no monitor; the sweep step is marked where the Firebird tools are installed (a fresh database needs no sweep).
    static QStringList marksUpToDatabase()
    {
        QStringList marks{u"ERR Проверка доступности интернета ..."_s, u"OK Проверка региональных настроек ..."_s,
                          u"OK Загрузка настроек ..."_s, u"ERR Проверка мониторинга работы ..."_s};
        if (firebirdToolPresent())
            marks << u"OK Проверка БД (очиcтка от мусора) ..."_s;
        marks << u"OK Проверка БД ..."_s;
        return marks;
    }

    QString diagnostics() const
    {
        return u"\nmarks: "_s + m_steps.join(u"; "_s) + u"\nboxes: "_s + m_boxes.join(u"; "_s) + u"\nother: "_s +
               m_other.join(u"\n"_s);
    }

    testsupport::TempDir m_config;
    testsupport::TempDir m_locks;
    std::unique_ptr<testsupport::FakeExchange> m_fake;
    QProcess m_child;
    QByteArray m_pending;
    QStringList m_steps;
    QStringList m_boxes;
    QStringList m_other;
    QStringList m_captions;
    bool m_ready = false;

private:
    QString m_botPath;
};

// Each way a new user's first start stops: the box names what is missing and the program ends with status 1.
TEST_F(StartupNewUser, AFirstStartWithoutWhatTradingNeedsEndsAtABoxNamingIt)
{
    struct Case
    {
        const char* name;
        bool exchangeEnabled; // the whole schema with EXMO enabled; else the base database
        QStringList lastMarks;
        QStringList boxes;
    };
    const Case cases[] = {
        {"fresh folder: the base database, no exchange chosen",
         false,
         {u"ERR Проверка активной биржи ..."_s},
         // The active-exchange dialog comes first; left without a choice, the start ends.
         {u"Активная биржа | "_s, DataError + u" | Не выбрана активная биржа  Дальнейшая инициализация невозможна"_s}},
        {"an exchange chosen, no API keys",
         true,
         {u"OK Проверка активной биржи ..."_s, u"ERR Проверка API ..."_s},
         {u"Уточнение | Нет данных API  Хотите ввести их сейчас?"_s,
          DataError + u" | Нет данных API  Дальнейшая инициализация невозможна"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder() + u"TRADEBD.FDB"_s);
        QFile::remove(confPath());
        if (c.exchangeEnabled) {
            enableExchange(u"EXMO"_s, false);
        } else {
            testsupport::TempDatabase base(folder(), testsupport::TempDatabase::Layout::Base);
        }
        m_steps.clear();
        m_boxes.clear();
        m_other.clear();
        m_ready = false;

        start();
        ASSERT_TRUE(waitForEnd()) << "no end within the bound" << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit) << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitCode(), 1) << diagnostics().toStdString();
        EXPECT_EQ(m_steps, marksUpToDatabase() + c.lastMarks) << diagnostics().toStdString();
        EXPECT_EQ(m_boxes, c.boxes) << diagnostics().toStdString();
        EXPECT_FALSE(m_ready);
    }
}

// With an exchange chosen, its keys stored and its endpoints on the fake exchange, the start-up reaches the ready
// main window; closing the program's input ends it through its exit with status 0.
TEST_F(StartupNewUser, WithAnExchangeAndKeysTheStartReachesTheReadyMainWindowAndEndsCleanly)
{
    m_fake = std::make_unique<testsupport::FakeExchange>(testsupport::ExchangeDialect::Exmo);
    m_fake->edit([](testsupport::FakeState& s) {
        // The activation refuses an exchange with 10 pairs or fewer.
        for (const char* coin : {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC", "ETC"}) {
            s.pairs.push_back({coin, "BTC"});
            s.currencies.push_back(coin);
            s.tickers[std::string(coin) + "/BTC"] = {"0.001", "0.0011", "0.00105"};
        }
    });
    m_fake->start(); // [ExchangeHosts] of the child's conf.conf name the fake
    enableExchange(u"EXMO"_s, true);

    start();
    const bool ready = waitUntil([this] { return m_ready; });
    ASSERT_TRUE(ready) << "not ready within the bound" << diagnostics().toStdString();
    EXPECT_TRUE(logged(u"Бот загружен за"_s));
    EXPECT_TRUE(m_boxes.isEmpty()) << diagnostics().toStdString();
    const QStringList marks =
        marksUpToDatabase() + QStringList{u"OK Проверка активной биржи ..."_s, u"OK Проверка API ..."_s,
                                          u"OK Проверка интернет провайдера ..."_s};
    ASSERT_GE(m_steps.size(), marks.size()) << diagnostics().toStdString();
    EXPECT_EQ(m_steps.mid(0, marks.size()), marks) << diagnostics().toStdString();
    EXPECT_EQ(m_steps.back(), u"OK Инициализация биржи EXMO ..."_s) << diagnostics().toStdString();
    // The balances were asked with the keys stored sealed in the database.
    const std::vector<testsupport::RecordedRequest> account = m_fake->requestsTo("/v1/user_info");
    ASSERT_FALSE(account.empty());
    for (const testsupport::RecordedRequest& request : account) {
        EXPECT_EQ(request.key, "key");
        EXPECT_TRUE(request.signatureMatched);
    }

    m_child.closeWriteChannel();
    ASSERT_TRUE(waitForEnd()) << "no end within the bound" << diagnostics().toStdString();
    EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit) << diagnostics().toStdString();
    EXPECT_EQ(m_child.exitCode(), 0) << diagnostics().toStdString();
}

} // namespace

namespace {

// The exchange out of reach (nobody at its address any more): one box names what failed in the program's words
// with the transport's reason after them, and the start ends there.
TEST_F(StartupNewUser, AnExchangeOutOfReachEndsTheStartWithOneBoxGivingTheReason)
{
    m_fake = std::make_unique<testsupport::FakeExchange>(testsupport::ExchangeDialect::Exmo);
    m_fake->start(); // [ExchangeHosts] name its port, which is closed again before the child starts
    m_fake.reset();
    enableExchange(u"EXMO"_s, true);

    start();
    ASSERT_TRUE(waitForEnd()) << "no end within the bound" << diagnostics().toStdString();
    EXPECT_EQ(m_child.exitCode(), 1) << diagnostics().toStdString();
    ASSERT_EQ(m_boxes.size(), 1) << diagnostics().toStdString();
    const QString prefix = DataError + u" | Ошибка API Ответ сервера: "_s;
    EXPECT_TRUE(m_boxes[0].startsWith(prefix)) << diagnostics().toStdString();
    EXPECT_GT(m_boxes[0].size(), prefix.size() + 5) << "the transport's reason follows";
    EXPECT_FALSE(m_boxes[0].contains(u"ВНУТРЕННЯЯ"_s));
    EXPECT_EQ(m_steps.value(m_steps.size() - 1), u"ERR Проверка интернет провайдера ..."_s)
        << diagnostics().toStdString();
    EXPECT_FALSE(logged(u"ВНУТРЕННЯЯ ОШИБКА"_s));
    EXPECT_TRUE(logged(u"функция: GetProvaiderBot"_s));
}

} // namespace

namespace {

// Two installations on one machine: another folder's bot, monitor, exchange-switch tool and pump recorders run while
// this folder's bot starts and ends. The other's switch tool does not refuse this start, this one's end stops its
// own switch tool and nothing of the other's; with its own switch tool running, this bot refuses in the Linux name.
TEST_F(StartupNewUser, AnotherFoldersProgramsNeitherRefuseNorSufferThisFoldersStartAndEnd)
{
    using StandIn = testsupport::StandInProcess;
    testsupport::TempDir other;
    std::vector<std::unique_ptr<StandIn>> beside;
    for (const char* name : {"bot", "Halvert", "Ostrelle"})
        beside.push_back(std::make_unique<StandIn>(other.path(), name, StandIn::Kind::Copy));
    for (const char* name : {"pump0_100", "pump0_100_price", "pump0_100_now"})
        beside.push_back(std::make_unique<StandIn>(other.path() / "python", name));
    for (const auto& process : beside)
        ASSERT_GT(process->pid(), 0);
    const auto besideEnded = [&] {
        QStringList ended;
        for (const auto& process : beside)
            if (!process->running())
                ended << QString::fromStdString(process->path());
        return ended;
    };

    struct Case
    {
        const char* name;
        bool ownSwitchTool;
        QStringList boxes;
    };
    const Case cases[] = {
        {"only the other folder's switch tool runs", false,
         {u"Активная биржа | "_s, DataError + u" | Не выбрана активная биржа  Дальнейшая инициализация невозможна"_s}},
        {"this folder's switch tool runs", true, {u"Ошибка | Запущен процесс Ostrelle запустите бота еще раз"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder() + u"TRADEBD.FDB"_s);
        QFile::remove(confPath());
        {
            testsupport::TempDatabase base(folder(), testsupport::TempDatabase::Layout::Base);
        }
        std::unique_ptr<StandIn> switchTool;
        if (c.ownSwitchTool) {
            switchTool = std::make_unique<StandIn>(m_dir.path(), "Ostrelle", StandIn::Kind::Copy);
            ASSERT_GT(switchTool->pid(), 0);
        }
        m_steps.clear();
        m_boxes.clear();
        m_other.clear();

        start();
        ASSERT_TRUE(waitForEnd()) << "no end within the bound" << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitCode(), 1) << diagnostics().toStdString();
        EXPECT_EQ(m_boxes, c.boxes) << diagnostics().toStdString();
        if (switchTool) {
            EXPECT_EQ(switchTool->endSignal(), SIGKILL);
        }
        EXPECT_EQ(besideEnded(), QStringList{});
    }
}

// A program folder the program cannot write to ends the start with one box naming the folder and status 1 (the day
// log's failure once waited for itself, and the start hung at its third step for good). The bound tells that hang
// from an end, not how fast the end is: a sanitizer build started on a loaded machine took over 10 s to get there.
TEST_F(StartupNewUser, AnUnwritableFolderEndsTheStartWithOneBoxAndStatusOne)
{
    constexpr int EndBoundMs = 60'000;
    enum class Fault { FullDisk, ReadOnlyLogFolder, ReadOnlyProgramFolder };
    struct Case
    {
        const char* name;
        Fault fault;
    };
    // The start's first line cannot be written, whichever check wrote it.
    const QString box =
        u"Ошибка записи | Не удается записать лог в папку "_s + folder() + u"log/  Дальнейшая инициализация невозможна"_s;
    const Case cases[] = {
        {"the disk full under the log folder, the free-space check off", Fault::FullDisk},
        {"a read-only log folder", Fault::ReadOnlyLogFolder},
        {"a read-only program folder", Fault::ReadOnlyProgramFolder},
    };
    enableExchange(u"EXMO"_s, false);
    SetConfValue(u"FreeSpaceDrive"_s, u"Enabled"_s, u"false"_s);
    const std::filesystem::path logFolder = m_dir.path() / "log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(logFolder);
        std::filesystem::create_directory(logFolder);
        std::optional<testsupport::SmallFileSystem> disk;
        std::optional<testsupport::ReadOnlyFolder> readOnly;
        switch (c.fault) {
        case Fault::FullDisk:
            disk.emplace(logFolder, 256 * 1024);
            if (disk->mounted())
                disk->fill();
            break;
        case Fault::ReadOnlyLogFolder:
            readOnly.emplace(logFolder);
            break;
        case Fault::ReadOnlyProgramFolder:
            readOnly.emplace(m_dir.path());
            break;
        }
        if ((disk && !disk->mounted()) || (readOnly && !readOnly->mounted()))
            GTEST_SKIP() << "no right to mount a file system here";
        m_boxes.clear();
        m_steps.clear();
        m_other.clear();

        start();
        ASSERT_TRUE(waitForEnd(EndBoundMs)) << "no end within the bound" << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit) << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitCode(), 1) << diagnostics().toStdString();
        EXPECT_EQ(m_boxes, QStringList{box}) << diagnostics().toStdString();
    }
}

// SIGTERM ends the program at any step of the start-up through its own end (status 143), within a bound: also while
// the window thread waits for an exchange that does not answer.
TEST_F(StartupNewUser, SigtermEndsTheProgramAtAnyStepOfTheStartUp)
{
    m_fake = std::make_unique<testsupport::FakeExchange>(testsupport::ExchangeDialect::Exmo);
    m_fake->start(); // [ExchangeHosts] of the child's conf.conf name the fake
    enableExchange(u"EXMO"_s, true);
    struct Case
    {
        const char* name;
        QString caption; // the signal once this step begins; empty: once the exchange holds a request unanswered
    };
    const Case cases[] = {
        {"loading the settings", u"Загрузка настроек ..."_s},
        {"checking the database", u"Проверка БД ..."_s},
        {"an exchange request left unanswered", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_captions.clear();
        m_boxes.clear();
        m_steps.clear();
        m_other.clear();
        if (c.caption.isEmpty())
            m_fake->holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);

        start();
        const bool reached = waitUntil([&] {
            return c.caption.isEmpty() ? m_fake->holding() : m_captions.contains(c.caption);
        });
        ASSERT_TRUE(reached) << "the step was not reached" << diagnostics().toStdString();
        m_child.terminate();
        const bool ended = waitForEnd(40'000);
        if (c.caption.isEmpty())
            m_fake->releaseHold();
        ASSERT_TRUE(ended) << "no end within the bound" << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit) << diagnostics().toStdString();
        EXPECT_EQ(m_child.exitCode(), 143) << diagnostics().toStdString();
    }
}

} // namespace
