// The start-up sequence driven without windows: every other part of the program faked, the bridge recording.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TempDatabase.h"
#include "app/StartupSequence.h"
#include "core/Core.h"
#include "database/DataModule.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"

using namespace Qt::StringLiterals;

// Readable failures: texts as UTF-8.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The routines of a machine where everything works: exchange BINANCE with keys, two pairs, nothing failing.
class StartupSequenceTest : public ProgramFolderTest
{
protected:
    // Saves the process-wide BotPath in the initialiser list, before the body points it at the
    // test folder; the destructor puts this saved value back. Taking the copy later would store
    // the temporary folder instead.
    StartupSequenceTest() : m_botPath(BotPath.get())
    {
        BotPath.set(folder());
        startup::setSingleCopyLockFolder(folder());
        // Waits return at once but are still recorded. Clearing the records here makes
        // speedDelayWaits() count only what this test caused.
        http::setInstantWaits(true);
        http::clearRecordedWaits();
        // An empty file is enough for the check that the database exists, since connecting to it
        // is faked below. The "no database" case removes it again.
        touch(u"TRADEBD.FDB"_s);
        resetGlobals();

        // The lambdas that capture `this` read the fixture's members when they are called, not
        // now. A test can therefore change `pairs`, `key` or `sizes` up to the moment of run()
        // without replacing a routine.
        r.adminRights = [] { return true; };
        r.checkFolder = [] {};
        r.processRunning = [this](const QString& exe) { return running.contains(exe); };
        r.initGlobals = [] {};
        // The answer goes out through the global HomeForm.InetConnected, not as a return value, so
        // a test that wants to be offline replaces this routine.
        r.internetConnected = [] { HomeForm.InetConnected = true; };
        r.dateText = [this] { return dateText; };
        r.codecUsable = [this] { return codecUsable; };
        r.separatorUsable = [this] { return separatorUsable; };
        r.loadServiceSettings = [this] { called << u"loadServiceSettings"_s; };
        r.checkVersion = [] {};
        r.heartbeat = [] {};
        r.startMonitor = [this](const QString& exe) {
            called << u"startMonitor "_s + exe;
            return monitor;
        };
        // Each call takes the next size from the queue, and an empty queue answers 1 MB. With
        // sizes {100, 120} the first read gives 100 and the second 120; what is left in the queue
        // afterwards shows how many reads took place.
        r.databaseSizeMb = [this] {
            const qint64 size = sizes.isEmpty() ? 1 : sizes.takeFirst();
            return size;
        };
        // The mode "backup" answers with backupWorks and any other mode with restoreWorks, so the
        // two halves of a compression can fail separately.
        r.compress = [this](const QString& mode) {
            called << u"compress "_s + mode;
            return mode == u"backup" ? backupWorks : restoreWorks;
        };
        r.rebuild = [this] { called << u"rebuild"_s; };
        r.gfixPresent = [this] { return gfixPresent; };
        r.sweepDue = [this] {
            called << u"sweepDue"_s;
            return sweepDue;
        };
        r.sweep = [this] {
            called << u"sweep"_s;
            return sweepWorks;
        };
        r.connectDatabase = [] { return true; };
        r.databaseUpkeep = [] {};
        r.osVersionText = u"Debian 12"_s;
        r.syncSchema = [] {};
        r.activeBirza = [this] { return birza; };
        r.settingsView = [](const QString&) {};
        // Key and secret come from the same member, so clearing `key` takes both away at once.
        r.apiKey = [this](const QString&) { return key; };
        r.apiSecret = [this](const QString&) { return key; };
        r.provider = [](const QString&) { return true; };
        r.checkIcons = [] { return true; };
        // The number of pairs reaches the sequence through the global ValPairTradeCount; that
        // count decides whether autorun may press start.
        r.updatePairs = [this](const QString&) { ValPairTradeCount = pairs; };
        r.activate = [this](const QString& b) { called << u"activate "_s + b; };
        // Fails `balanceFailures` times and works from then on: with 2, calls one and two raise
        // RequestError with the text "502" and the third leaves it alone. The fake does not lower
        // the flag itself, so a retry is seen to succeed only if the caller cleared it first.
        r.readBalances = [this](const QString&) {
            called << u"readBalances"_s;
            if (balanceFailures > 0) {
                --balanceFailures;
                RequestError = true;
                RequestErrorText.set(u"502"_s);
            }
        };
        // An exchange asked for all its orders at once gives an empty pair, recorded as
        // "openOrders " with its trailing space; a search by pair records the pair's name after
        // it.
        r.openOrders = [this](const QString&, const QString& pair) {
            called << u"openOrders "_s + pair;
            return u"[]"_s;
        };
        r.parseOpenOrders = [](const QString&, const QString&) {};
        r.backupCreate = [] {};
        r.clearStatusBarOffline = [] {};
        r.balanceAll = [](const QString&, const QString&) {};
        r.audioInit = [] {};
        r.autorunEntryExists = [] { return false; };

        // The hooks are held by the startup code and not by `r`, so they outlive a call of run()
        // and have to be taken back in the destructor.
        startup::Hooks hooks;
        hooks.pressStart = [this] { called << u"pressStart"_s; };
        hooks.startWebServer = [this](const QString& host, int port) {
            called << u"web %1:%2"_s.arg(host).arg(port);
            return webServerListens;
        };
        startup::setHooks(hooks);
    }

    // Takes back what the constructor set process-wide. The hooks must go because their lambdas
    // hold `this`, which is about to dangle, and the lock must be free for the next test's start.
    ~StartupSequenceTest() override
    {
        startup::releaseSingleCopyLock();
        startup::setSingleCopyLockFolder({});
        startup::setHooks({});
        http::setInstantWaits(false);
        resetGlobals();
        BotPath.set(m_botPath);
    }

    // Clears globals through which the routines and the sequence pass their results, before and
    // after each test, so that an error flag or a pair list from one test is not read by the next.
    static void resetGlobals()
    {
        HomeForm.FirstInitializationError = false;
        HomeForm.InetConnected = false;
        HomeForm.DBASEStatus = false;
        RequestError = false;
        CountErrorAPI = 0;
        ValPairTradeCount = 0;
        ActiveBirzaName.set({});
        RemoteDisabledBirza.set({});
        SLVirtualValPair.set({});
    }

    // Opening for writing alone also empties a file that exists. The name is joined directly to
    // folder(), which therefore has to end with a separator. A failing ASSERT leaves only this
    // helper; the calling test goes on.
    void touch(const QString& name)
    {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Uses the routines as `r` holds them at this moment. A second run in one test needs the copy
    // lock released first, by startAgain() or directly.
    startup::Outcome run() { return startup::runSequence(r); }
    // Ready for one more run of the same test: the copy lock released, the records cleared.
    void startAgain()
    {
        // Globals and settings stay as the last run left them. Tests that run again after a
        // refusal also lower HomeForm.FirstInitializationError themselves.
        startup::releaseSingleCopyLock();
        ui.clear();
        called.clear();
    }

    // The marks in order, "status step label".
    QStringList marks() const
    {
        QStringList result;
        for (const QString& call : ui.calls())
            if (call.startsWith(u"setStartStepStatus|")) {
                // The record is split into name, status, label and step, and put together in
                // another order: "setStartStepStatus|OK|Проверка API ...|13" becomes "OK 13
                // Проверка API ...". A label holding a "|" would shift the parts.
                const QStringList parts = call.split(u'|');
                result << parts[1] + u' ' + parts[3] + u' ' + parts[2];
            }
        return result;
    }
    // The marks of one step, as marks() gives them.
    QStringList marksOfStep(int step) const
    {
        // The spaces on both sides keep the number whole: step 1 looks for " 1 ", which is not
        // found in "OK 10 ..." or "OK 11 ...".
        return marks().filter(u' ' + QString::number(step) + u' ');
    }
    // The faked routines called, in order, of those whose record starts with one of `prefixes`.
    QStringList calledStartingWith(std::initializer_list<QStringView> prefixes) const
    {
        // Keeps repeated calls and their order. Prefixes match loosely: "sweep" also takes
        // "sweepDue".
        QStringList result;
        for (const QString& call : called)
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](QStringView p) { return call.startsWith(p); }))
                result << call;
        return result;
    }
    QStringList callsStartingWith(QStringView prefix) const
    {
        // Records have the form "name|argument|...", so a prefix can select by the call's name
        // alone or by its first arguments too, as "setStatusPanelText|6|" does for a single panel.
        QStringList result;
        for (const QString& call : ui.calls())
            if (call.startsWith(prefix))
                result << call;
        return result;
    }
    int speedDelayWaits() const
    {
        int count = 0;
        // The comparison adds 1 or 0. Waits of other kinds are recorded as well and must not be
        // counted as pacing between requests.
        for (const http::RecordedWait& wait : http::recordedWaits())
            count += wait.kind == http::Wait::SpeedDelay;
        return count;
    }

    const QString m_botPath;
    RecordingUiBridge ui;
    startup::Routines r;
    QStringList called;
    QStringList running;
    // A form the regional check accepts. The tests make it unusable by a weekday in front or by
    // slashes between the numbers.
    QString dateText = u"14.12.2026 9:05:00"_s;
    bool codecUsable = true;
    bool separatorUsable = true;
    // The default machine has no monitor program, so step 4 is marked ERR in an otherwise good
    // start, and that does not stop it.
    startup::MonitorStart monitor = startup::MonitorStart::Missing;
    // Sizes in MB, used up from the front: first the size before compression, then the size after
    // it.
    QList<qint64> sizes;
    bool gfixPresent = true;
    bool sweepDue = true;
    bool sweepWorks = true;
    bool backupWorks = true;
    bool restoreWorks = true;
    QString birza = u"BINANCE"_s;
    QString key = u"k"_s;
    int pairs = 2;
    int balanceFailures = 0;
    bool webServerListens = true;
};

// Compared with the whole recorded call, so the box's title and text are both fixed, down to the
// quotation marks.
const QString RefusedSecondCopy =
    u"messageBox|Ошибка|Обнаружен запуск 2ой копии бота и в настройке не установлен параметр "
    u"\"Одновременная торговля на нескольких биржах на 1 ПК\""_s;

} // namespace

TEST_F(StartupSequenceTest, AWorkingMachineMarksEveryStepAndEndsReady)
{
    const startup::Outcome outcome = run();
    EXPECT_TRUE(outcome.ready);
    EXPECT_TRUE(outcome.errors.isEmpty());
    // The whole list is compared, so an extra mark, a lost one or a changed order fails. Step 9
    // leaves no mark here: both size reads give 1 MB, which is below the limit and no growth.
    EXPECT_EQ(marks(), (QStringList{
                           u"ERR 1 Проверка доступности интернета ..."_s, // the check is off by default
                           u"OK 2 Проверка региональных настроек ..."_s,
                           u"OK 3 Загрузка настроек ..."_s,
                           u"ERR 4 Проверка мониторинга работы ..."_s, // no monitor program here
                           u"OK 10 Проверка БД (очиcтка от мусора) ..."_s,
                           u"OK 11 Проверка БД ..."_s,
                           u"OK 12 Проверка активной биржи ..."_s,
                           u"OK 13 Проверка API ..."_s,
                           u"OK 14 Проверка интернет провайдера ..."_s,
                           u"OK 15 Проверка иконок криптовалют ..."_s,
                           u"OK 19 Инициализация биржи BINANCE ..."_s,
                       }));
    EXPECT_TRUE(callsStartingWith(u"messageBox").isEmpty());
    EXPECT_TRUE(callsStartingWith(u"askYesNo").isEmpty());
    // The faked activeBirza only returns the name; the sequence itself has to store it in the
    // global.
    EXPECT_EQ(ActiveBirzaName.get(), u"BINANCE"_s);
    EXPECT_EQ(BotExeName.get(), u"bot.exe"_s);
    EXPECT_EQ(MonitorExeName.get(), u"Halvert.exe"_s);
    EXPECT_TRUE(called.contains(u"startMonitor Halvert.exe"_s));
    EXPECT_TRUE(called.contains(u"activate BINANCE"_s));
    // The trailing space matters: it is the record of one request with an empty pair, for the
    // whole exchange.
    EXPECT_TRUE(called.contains(u"openOrders "_s));
    EXPECT_FALSE(called.contains(u"pressStart"_s)); // pairs, but no autorun
    EXPECT_FALSE(BotRunning);
    EXPECT_TRUE(callsStartingWith(u"setStatusPanelText|6|").contains(u"setStatusPanelText|6|Web сервер: OFF"_s));
    EXPECT_TRUE(TenMinutesTriggerArmed);
    EXPECT_TRUE(ui.calls().contains(u"setTimerCheckMonitoring|true"_s));
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_TRUE(log.contains(u"Выбранная биржа - BINANCE"_s)) << log.join(u'\n').toStdString();
    // The line ends with the faked osVersionText, while version and build come from the core, so a
    // new release does not break the test.
    EXPECT_TRUE(log.contains(u"<b>Версия "_s + QString::fromStdString(core::GetCurrentBotVersion()) + u" | релиз "_s +
                             QString::fromStdString(core::GetCurrentBotBild()) + u" (Debian 12)"_s)) << log.join(u"\n"_s).toStdString();
    // An assertion that stops the test, because constLast() below may not be called on an empty
    // list.
    ASSERT_FALSE(log.isEmpty());
    // Only the beginning is compared, since the line goes on with the time the start took. Being
    // last, it also shows that nothing was logged after it.
    EXPECT_TRUE(log.constLast().startsWith(u"Бот загружен за "_s)) << log.constLast().toStdString();
}

TEST_F(StartupSequenceTest, AutorunPressesStartOnlyWithPairs)
{
    // Autorun is written to the settings file of the test folder, where the sequence reads it
    // during run().
    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    ASSERT_TRUE(run().ready);
    EXPECT_TRUE(called.contains(u"pressStart"_s));

    startup::releaseSingleCopyLock();
    called.clear();
    pairs = 0;
    // A value left over from earlier work: the run has to lower it, as the last expectation
    // checks.
    BotRunning = true;
    ASSERT_TRUE(run().ready);
    EXPECT_FALSE(called.contains(u"pressStart"_s));
    // With no pairs the sequence also switches autorun off in the settings. The empty default
    // tells a stored "false" from a missing key.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::autorun, u""), u"false"_s);
    EXPECT_FALSE(BotRunning);
}

TEST_F(StartupSequenceTest, TheWebServerPanelSaysWhetherItListens)
{
    // `listens` is what the faked hook answers, and `asked` is whether the hook may be called at
    // all: with the setting off it must not be, whatever it would answer.
    struct Case
    {
        const char16_t* setting;
        bool listens;
        const char16_t* panel;
        bool asked;
    };
    const Case cases[] = {
        {u"false", true, u"Web сервер: OFF", false},
        {u"true", true, u"Web сервер: ON", true},
        {u"true", false, u"Web сервер: OFF", true}, // a busy port: the start-up completes all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.setting).toStdString() + (c.listens ? " listens" : " busy"));
        startup::releaseSingleCopyLock();
        ui.clear();
        called.clear();
        // Settings live in the file and stay between rounds, so each case writes its own values.
        SetConfValue(conf::section::core, conf::key::WebServer, QString::fromUtf16(c.setting));
        SetConfValue(conf::section::core, conf::key::WebServerPort, u"9123");
        webServerListens = c.listens;
        EXPECT_TRUE(run().ready);
        // Equality with a list of one means the panel is set exactly once, with no passing "ON"
        // before a failure to listen shows "OFF".
        EXPECT_EQ(callsStartingWith(u"setStatusPanelText|6|"),
                  QStringList{u"setStatusPanelText|6|"_s + QString::fromUtf16(c.panel)});
        // Host and port are checked together: the server is asked for on the loopback address with
        // the port from the settings.
        EXPECT_EQ(called.contains(u"web 127.0.0.1:9123"_s), c.asked);
    }
}

TEST_F(StartupSequenceTest, InternetCheckOnMarksByTheAnswer)
{
    // With the check off, step 1 is marked ERR too, yet the start succeeds. Switched on, the same
    // mark comes with a listed error and a refusal, so the mark alone does not tell the two apart.
    SetConfValue(conf::section::core, conf::key::checkinternet, u"true");
    r.internetConnected = [] { HomeForm.InetConnected = false; };
    const startup::Outcome outcome = run();
    EXPECT_FALSE(outcome.ready);
    EXPECT_EQ(outcome.errors, QStringList{u"Проверка доступности интернета ... ERROR"_s});
    EXPECT_EQ(marks().first(), u"ERR 1 Проверка доступности интернета ..."_s);
}

TEST_F(StartupSequenceTest, AnUnusableDateTextRunsToTheEndAndFailsWithBothLines)
{
    // The weekday before the date makes the text unusable although the date itself is right.
    dateText = u"Пн 14.12.2026 9:05:00"_s;
    const startup::Outcome outcome = run();
    EXPECT_FALSE(outcome.ready);
    // Two lines for one cause: the regional step lists its own failure, and the last step then
    // fails because the list is no longer empty.
    EXPECT_EQ(outcome.errors,
              (QStringList{u"Проверка региональных настроек ... ERROR"_s, u"Почти готово ... ERROR"_s}));
    EXPECT_FALSE(called.contains(u"activate BINANCE"_s)); // not after a listed failure
    EXPECT_TRUE(called.contains(u"readBalances"_s));       // but the steps ran to the end
    // The question is put together from the listed errors, each followed by "\r\n", between the
    // heading and the closing question. No answer is queued, so the question counts as answered
    // with No.
    EXPECT_EQ(callsStartingWith(u"askYesNo"),
              QStringList{u"askYesNo|Ошибка запуска|Работа бота невозможна\r\r"
                          u"Проверка региональных настроек ... ERROR\r\nПочти готово ... ERROR\r\n"
                          u"\rХотите открыть руководство по ошибкам?"_s});
    EXPECT_EQ(marks().constLast(), u"ERR 19 Почти готово ..."_s);
    EXPECT_FALSE(called.contains(u"pressStart"_s));
}

TEST_F(StartupSequenceTest, TheFinalQuestionOpensTheErrorGuideOnYes)
{
    // Slashes in place of dots are another form the regional check refuses, which is what leads to
    // the final question.
    dateText = u"12/14/2026"_s;
    int guides = 0;
    r.showErrorGuide = [&] { ++guides; };
    // Answers are taken in the order they were queued. This one goes to the final question, the
    // first to be asked in this run.
    ui.queueAnswer(true);
    EXPECT_FALSE(run().ready);
    EXPECT_EQ(guides, 1);
}

TEST_F(StartupSequenceTest, AnUnusableCodecOrSeparatorGoesStraightToTheFinalQuestion)
{
    // One fault per round: with false the codec fails and the separator works, with true the other
    // way round. Each must stop the start by itself.
    for (const bool codec : {false, true}) {
        SCOPED_TRACE(codec ? "separator" : "codec");
        startup::releaseSingleCopyLock();
        // The first round ends in a failure; this flag is lowered so that the second one is judged
        // on its own fault.
        HomeForm.FirstInitializationError = false;
        ui.clear();
        called.clear();
        codecUsable = codec;
        separatorUsable = !codec;
        const startup::Outcome outcome = run();
        EXPECT_FALSE(outcome.ready);
        // One error line only. Unlike an unusable date text, these faults end the steps at once,
        // so the last step does not add its own line.
        EXPECT_EQ(outcome.errors, QStringList{u"Проверка региональных настроек ... ERROR"_s});
        EXPECT_EQ(marks().constLast(), u"ERR 2 Проверка региональных настроек ..."_s);
        EXPECT_TRUE(called.isEmpty()) << called.join(u", ").toStdString(); // no later step ran
        EXPECT_EQ(callsStartingWith(u"askYesNo|Ошибка запуска|").size(), 1);
    }
}

TEST_F(StartupSequenceTest, ASecondCopyIsRefused)
{
    // Plays the other copy by holding the same lock file until the test ends. The encoded name is
    // a temporary that lives until the constructor returns, which is long enough for the pointer
    // passed in.
    const platform::FileLock other(QFile::encodeName(startup::singleCopyLockPath()).constData(),
                                   platform::FileLock::Target::LockFile);
    // Without this lock the run below would meet no other copy, and the expectations would say
    // nothing about the refusal.
    ASSERT_TRUE(other.locked());
    EXPECT_FALSE(run().ready);
    EXPECT_EQ(callsStartingWith(u"messageBox"), QStringList{RefusedSecondCopy});
    // The refusal comes before the first step, so the steps window gets no mark at all.
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_EQ(testsupport::dayLogTexts(),
              QStringList{u"ОШИБКА! Запуск 2ой копии бота без параметра "
                          u"\"Одновременная торговля на нескольких биржах на 1 ПК\""_s});
}

TEST_F(StartupSequenceTest, AConfFileReadableByOthersIsMadeTheUsersAloneWithALine)
{
    // Octal rights: 0644 lets group and others read, 0600 only the owner. The trace prints them in
    // decimal, as 420 and 384.
    for (const int rights : {0644, 0600}) {
        SCOPED_TRACE(rights);
        writeConf("[core]\r\nA=1\r\n");
        // Set after writing, so that the file has exactly these rights whatever the writing gave
        // it.
        std::filesystem::permissions(m_dir.path() / "conf.conf", std::filesystem::perms(rights));
        // The day log would otherwise keep the line from the 0644 round and spoil the count of 0
        // expected for 0600.
        std::filesystem::remove_all(m_dir.path() / "log");
        startup::releaseSingleCopyLock();
        EXPECT_TRUE(run().ready);
        // The same end state in both rounds; only the log line tells whether anything had to be
        // changed.
        EXPECT_EQ(testsupport::fileMode(m_dir.path() / "conf.conf"), 0600);
        const QStringList log = testsupport::dayLogTexts();
        const QString line = u"Файл настроек "_s + confPath() +
                             u" был доступен другим пользователям (права 644): оставлен доступ только владельцу"_s;
        EXPECT_EQ(log.count(line), rights == 0644 ? 1 : 0) << log.join(u'\n').toStdString();
    }
}

// A conf.conf damaged in the middle: one line and a box name the file, the first bad line and its key, then the
// start-up goes on with what can be read. The file holds passwords and tokens in clear: no value of the damaged
// line comes out, in the day log (which the status page can serve) or in the box.
TEST_F(StartupSequenceTest, ADamagedConfFileIsNamedByLineAndKeyInALineAndABoxBeforeTheStartUpGoesOn)
{
    // `where` is the middle of the message: the line number counted from 1, then the key or the
    // section if one can still be read.
    struct Case
    {
        const char* what;
        QByteArray file;
        QString where;
    };
    const Case cases[] = {
        {"a token with one stray control byte",
         "[core]\r\nA=1\r\n[telegram]\r\nTelegramBotToken=123456789:AAE-secretTokenValue\x01\r\n",
         u"строка 4, ключ TelegramBotToken"_s},
        {"a password, its key damaged", "[core]\r\nWeb\x02ServerPassword=secret\r\n", u"строка 2, ключ Web?ServerPassword"_s},
        {"no key at all", QByteArray("[core]\r\nA=1\r\n\x01\x02\0\xFFsecret\r\n[birza\r\n", 33), u"строка 3"_s},
        {"a section header cut short", "[core]\r\nA=1\r\n[vk\r\nVKAccessToken=secret\r\n", u"строка 3, раздел [vk"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeConf(c.file);
        // Leaves only this round's lines in the log, so the count of 1 and the search for "secret"
        // concern this file alone.
        std::filesystem::remove_all(m_dir.path() / "log");
        startAgain();
        EXPECT_TRUE(run().ready);
        const QString text = u"ОШИБКА! Файл настроек "_s + confPath() + u" поврежден, "_s + c.where +
                             u". Настройки после нее могут быть взяты по умолчанию"_s;
        const QStringList boxes = callsStartingWith(u"messageBox");
        EXPECT_EQ(boxes, QStringList{u"messageBox|Ошибка|"_s + text});
        const QStringList log = testsupport::dayLogTexts();
        EXPECT_EQ(log.count(text), 1) << log.join(u'\n').toStdString();
        // The word "secret" stands in the file of every case, so one search covers them all, in
        // the log and in the box.
        EXPECT_FALSE(log.join(u'\n').contains(u"secret") || boxes.join(u'\n').contains(u"secret"));
    }
}

// A conf.conf of 50 MB: one line and one box at the start, the file read once for the whole start-up while it stays
// as it is, and its settings all read.
TEST_F(StartupSequenceTest, AnOversizedConfFileIsToldOnceAndReadOnce)
{
    QByteArray content = "[core]\r\nA=1\r\n[filler]\r\n";
    // Room is taken once for the whole text, so the appends below do not keep moving a growing
    // block of tens of megabytes.
    content.reserve(51 * 1024 * 1024);
    // Stops at the first line that reaches 50 * 1024 * 1024 = 52428800 bytes. The excess is less
    // than one line, so the size still reads as "50.0".
    for (int i = 0; content.size() < 50 * 1024 * 1024; ++i)
        content += "Key" + QByteArray::number(i) + "=value of the key number " + QByteArray::number(i) + "\r\n";
    writeConf(content);
    // Access time and modification time, in that order, both set a minute back, so the file does
    // not look just written when the start first reads it.
    const struct timespec longAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir.path() / "conf.conf").c_str(), longAgo, 0), 0);
    // The counter runs on through the process, so only the difference across run() means anything.
    const std::uint64_t reads = confFileReads();
    EXPECT_TRUE(run().ready);
    const QString text = u"ВНИМАНИЕ! Файл настроек "_s + confPath() +
                         u" занимает 50.0 МБ, обычно несколько КБ. Проверьте, что в него записано"_s;
    EXPECT_EQ(callsStartingWith(u"messageBox"), QStringList{u"messageBox|Предупреждение|"_s + text});
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_EQ(log.count(text), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(confFileReads(), reads + 1);
    // Read after the count was checked, so this lookup cannot disturb it. A key far from the
    // beginning shows that the large file was really parsed.
    EXPECT_EQ(GetConfValue(u"filler"_s, u"Key1000"_s, {}), u"value of the key number 1000"_s);
}

// Copies per exchange run from folders of their own: another copy's lock does not refuse this one, and the programs
// keep their own names whatever other files the folder holds.
TEST_F(StartupSequenceTest, MultiExchangeModeStartsBesideAnotherCopyUnderItsOwnNames)
{
    SetConfValue(conf::section::core, conf::key::MultiBirza, u"true");
    SetConfValue(conf::section::core, conf::key::WebServer, u"true");
    // Held through all the rounds. In the ordinary mode the same lock refuses the start, as
    // ASecondCopyIsRefused shows.
    const platform::FileLock other(QFile::encodeName(startup::singleCopyLockPath()).constData(),
                                   platform::FileLock::Target::LockFile);
    // Which program files lie in the folder: both, one, one named after the exchange, or none. The
    // expected names are the same for all four.
    const QStringList layouts[] = {{u"bot"_s, u"Halvert"_s}, {u"bot"_s}, {u"bot_BINANCE"_s}, {}};
    for (const QStringList& files : layouts) {
        SCOPED_TRACE(files.join(u", ").toStdString());
        // Removes the files of the previous layout. Without this the later layouts would still
        // contain "bot" and "Halvert", and the empty one would not be empty.
        for (const QString& name : QDir(folder()).entryList({u"bot*"_s, u"Halvert*"_s}, QDir::Files))
            QFile::remove(folder() + name);
        for (const QString& name : files)
            touch(name);
        // Has to be switched on again in each round, because the run itself writes "false" in this
        // mode, as checked below.
        SetConfValue(conf::section::core, conf::key::WebServer, u"true");
        ui.clear();
        called.clear();
        EXPECT_TRUE(run().ready);
        EXPECT_EQ(callsStartingWith(u"messageBox"), QStringList{});
        EXPECT_EQ(BotExeName.get(), u"bot.exe"_s);
        EXPECT_EQ(MonitorExeName.get(), u"Halvert.exe"_s);
        EXPECT_TRUE(called.contains(u"startMonitor Halvert.exe"_s));
        EXPECT_EQ(GetConfValue(conf::section::core, conf::key::WebServer, u""), u"false"_s);
        EXPECT_EQ(callsStartingWith(u"setStatusPanelText|6|"), QStringList{u"setStatusPanelText|6|Web сервер: OFF"_s});
    }
}

TEST_F(StartupSequenceTest, FatalChecksBeforeTheStepsRefuseWithTheirBox)
{
    // `arrange` breaks one thing on a working machine, and `box` is the one message that must come
    // of it.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString box;
    };
    const Case cases[] = {
        {"no rights", [this] { r.adminRights = [] { return false; }; },
         u"messageBox|Ошибка|ОШИБКА! Нет доступа на запись в папку бота "_s + folder()},
        {"Ostrelle", [this] { running << u"Ostrelle.exe"_s; },
         u"messageBox|Ошибка|Запущен процесс Ostrelle запустите бота еще раз"_s},
        {"no database", [this] { QFile::remove(folder() + u"TRADEBD.FDB"_s); },
         u"messageBox|Ошибка данных|Отсутствует файл БД \r\n"_s + folder() + u"TRADEBD.FDB\r\nПереустановите бот"_s},
        {"no connection", [this] { r.connectDatabase = [] { return false; }; },
         u"messageBox|Ошибка данных|Невозможно подключиться к БД \r\n"_s + folder() + u"TRADEBD.FDB"_s},
        {"exchange switched off",
         [] {
             // The remote switch-off names an exchange and a reason; the exchange matches the
             // active one, and the reason appears in the box.
             RemoteDisabledBirza.set(u"BINANCE"_s);
             RemoteDisabledBirzaComment.set(u"работы"_s);
         },
         u"messageBox|Биржа отключена|Биржа BINANCE отключена!\r\rПричина: работы"_s},
        {"provider", [this] { r.provider = [](const QString&) { return false; }; },
         u"messageBox|Ошибка данных|Ошибка API\rОтвет сервера: \r\rПроверьте подключение к интернету, прокси в Velmora "
         u"(если включен) и адрес биржи в настройках"_s},
        {"balance total",
         [this] { r.balanceAll = [](const QString&, const QString&) { throw std::runtime_error("x"); }; },
         u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"_s},
        {"no exchange chosen", [this] { birza = u"Нет"_s; },
         u"messageBox|Ошибка данных|Не выбрана активная биржа\r\rДальнейшая инициализация невозможна"_s},
    };
    // Some cases replace routines in `r`. Each round starts again from this copy, so one case's
    // fault does not reach the next.
    const startup::Routines working = r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = working;
        birza = u"BINANCE"_s;
        RemoteDisabledBirza.set({});
        // The "provider" case expects an empty server answer in its box, so no error text may be
        // left from before.
        RequestErrorText.set({});
        running.clear();
        // Brings back the file the "no database" case deleted; later cases would otherwise stop at
        // that check.
        touch(u"TRADEBD.FDB"_s);
        startup::releaseSingleCopyLock();
        ui.clear();
        // Comes after all the resets, which would undo it if they ran later.
        c.arrange();
        EXPECT_FALSE(run().ready);
        // Exactly one box: the first fatal check ends the start, with no further message after it.
        // For "balance total" this also means the thrown exception is caught and turned into a
        // box.
        EXPECT_EQ(callsStartingWith(u"messageBox"), QStringList{c.box});
        EXPECT_FALSE(called.contains(u"pressStart"_s));
    }
}

TEST_F(StartupSequenceTest, CompressionTakesItsChoicesBySize)
{
    // `calls` lists the routines expected in order and `marks9` all the marks of step 9, so an
    // empty list means that nothing may happen.
    struct Case
    {
        const char* name;
        QList<qint64> sizes; // before, after
        QString limit;
        bool backup, restore;
        QStringList calls;
        QStringList marks9;
    };
    // The limit itself counts as reached: 100 with a limit of 100 compresses. The size is then
    // read again, and growth alone leads to a rebuild: 100 to 120 after a compression, but also 10
    // to 11 without one. A failed backup goes no further to the restore. In the "grown" case the
    // OK of the compression is followed by ERR for the growth and OK for the rebuild.
    const Case cases[] = {
        {"below the limit", {10, 10}, u"25600"_s, true, true, {}, {}},
        {"at the limit", {100, 40}, u"100"_s, true, true, {u"compress backup"_s, u"compress restore"_s},
         {u"OK 9 Cжатие БД ..."_s}},
        {"backup failed", {100, 100}, u"100"_s, false, true, {u"compress backup"_s}, {u"ERR 9 Cжатие БД ..."_s}},
        {"restore failed", {100, 100}, u"100"_s, true, false, {u"compress backup"_s, u"compress restore"_s},
         {u"ERR 9 Cжатие БД ..."_s}},
        {"grown: rebuilt", {100, 120}, u"100"_s, true, true,
         {u"compress backup"_s, u"compress restore"_s, u"rebuild"_s},
         {u"OK 9 Cжатие БД ..."_s, u"ERR 9 Cжатие БД ..."_s, u"OK 9 Восстановление после сжатия ..."_s}},
        {"grown without compression", {10, 11}, u"25600"_s, true, true, {u"rebuild"_s},
         {u"ERR 9 Cжатие БД ..."_s, u"OK 9 Восстановление после сжатия ..."_s}},
        {"mistyped limit: its default", {10, 10}, u"x"_s, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        sizes = c.sizes;
        backupWorks = c.backup;
        restoreWorks = c.restore;
        SetConfValue(conf::section::core, conf::key::CompressedBDValue, c.limit);
        // Even a failed compression does not refuse the start; it shows only in the mark.
        EXPECT_TRUE(run().ready);
        EXPECT_EQ(calledStartingWith({u"compress", u"rebuild"}), c.calls);
        EXPECT_EQ(marksOfStep(9), c.marks9);
    }
    // Switched off: the size is not even read.
    startup::releaseSingleCopyLock();
    called.clear();
    SetConfValue(conf::section::core, conf::key::CompressedBD, u"false");
    // Values that would cause both a compression and a rebuild if they were read: 100 is over the
    // limit of 0, and 200 is growth.
    sizes = {100, 200};
    SetConfValue(conf::section::core, conf::key::CompressedBDValue, u"0");
    EXPECT_TRUE(run().ready);
    // Both sizes are still queued, so databaseSizeMb was not called once.
    EXPECT_EQ(sizes.size(), 2);
}

TEST_F(StartupSequenceTest, TheSweepRunsWhenTheDatabaseNeedsIt)
{
    // `gfix` is whether the tool is there, `due` what the check answers and `works` what the sweep
    // returns.
    struct Case
    {
        const char* name;
        bool gfix, due, works;
        QStringList calls;
        QStringList marks10;
    };
    const QString label = u"Проверка БД (очиcтка от мусора) ..."_s;
    // Without the tool not even the check is made, so neither call nor mark is expected. With it,
    // a check that finds nothing due still ends in OK.
    const Case cases[] = {
        {"due: swept", true, true, true, {u"sweepDue"_s, u"sweep"_s}, {u"OK 10 "_s + label}},
        {"due, the sweep failed", true, true, false, {u"sweepDue"_s, u"sweep"_s}, {u"ERR 10 "_s + label}},
        {"not due: checked only", true, false, true, {u"sweepDue"_s}, {u"OK 10 "_s + label}},
        {"no gfix: no mark", false, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        gfixPresent = c.gfix;
        sweepDue = c.due;
        sweepWorks = c.works;
        // A failed sweep is marked ERR but does not stop the start.
        EXPECT_TRUE(run().ready);
        // The prefix takes both the check and the sweep, so their order is compared too.
        EXPECT_EQ(calledStartingWith({u"sweep"}), c.calls);
        EXPECT_EQ(marksOfStep(10), c.marks10);
        // The step's caption shows whatever it does.
        EXPECT_TRUE(ui.calls().contains(u"showStartupStep|"_s + label));
    }
}

TEST_F(StartupSequenceTest, MissingApiKeysAskAndRefuseWithoutThem)
{
    key.clear();
    int settingsShown = 0;
    // Works on a copy of the hooks in force, so that the fixture's pressStart and startWebServer
    // stay in place when the set is stored again.
    startup::Hooks hooks = startup::hooks();
    // Plays the user entering keys: later calls of the faked apiKey and apiSecret return the new
    // text.
    hooks.showSettingUnit = [&] {
        ++settingsShown;
        key = u"entered"_s;
    };
    startup::setHooks(hooks);
    const QString question = u"askYesNo|Уточнение|Нет данных API\r\rХотите ввести их сейчас?"_s;

    // No: the box and the refusal.
    const startup::Outcome refused = run();
    EXPECT_FALSE(refused.ready);
    EXPECT_EQ(callsStartingWith(u"askYesNo"), QStringList{question});
    EXPECT_EQ(callsStartingWith(u"messageBox"),
              QStringList{u"messageBox|Ошибка данных|Нет данных API\r\rДальнейшая инициализация невозможна"_s});
    EXPECT_EQ(refused.errors, QStringList{u"Проверка API ... ERROR"_s});
    // The settings window must open only after a Yes.
    EXPECT_EQ(settingsShown, 0);

    // Yes: the settings window, then the keys it stored.
    startup::releaseSingleCopyLock();
    // Lowered so that the refusal of the first run does not count against the second.
    HomeForm.FirstInitializationError = false;
    ui.clear();
    ui.queueAnswer(true);
    EXPECT_TRUE(run().ready);
    EXPECT_EQ(settingsShown, 1);
    // The global holds the new text, so the sequence asked for the key again after the window
    // closed and did not go on with the empty one.
    EXPECT_EQ(BirzaAPIKey.get(), u"entered"_s);
    EXPECT_TRUE(marks().contains(u"OK 13 Проверка API ..."_s));
}

// The exchange check takes what this start already found: an exchange the key check (or the check's own first ask)
// found silent is not asked again, and the one box names the finding's reason; a finding of an earlier start counts
// for nothing.
TEST_F(StartupSequenceTest, AnExchangeFoundOutOfReachIsNotAskedAgain)
{
    // `asks` is how often the provider routine may be called, and `ready` is how the start ends.
    struct Case
    {
        const char* name;
        bool keyCheckFinds;  // the settings window's key check notes the exchange out of reach
        bool firstAskFinds;  // the check's own first ask runs out of its time-out
        int asks;
        bool ready;
    };
    // In the first case the key check's finding replaces the ask, hence 0. In the second the ask
    // itself makes the finding and is not repeated, hence 1. In the third the old finding is
    // dropped, the ask is made once and succeeds.
    const Case cases[] = {
        {"found by the key check", true, false, 0, false},
        {"found by the first ask", false, true, 1, false},
        {"an earlier start's finding", false, false, 1, true},
    };
    const startup::Routines working = r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = working;
        // Missing keys make the sequence open the settings window, where the hook below can note
        // its finding.
        key.clear();
        startup::releaseSingleCopyLock();
        HomeForm.FirstInitializationError = false;
        ui.clear();
        ui.queueAnswer(true);
        // Noted before run(), in all three cases: the start has to forget it, or the third would
        // be refused and the other two could show the wrong reason.
        startup::noteExchangeOutOfReach(u"an earlier start"_s);
        startup::Hooks hooks = startup::hooks();
        hooks.showSettingUnit = [&] {
            key = u"entered"_s;
            if (c.keyCheckFinds)
                startup::noteExchangeOutOfReach(u"Read timed out: no data for 10000 ms"_s);
        };
        startup::setHooks(hooks);
        int asks = 0;
        // This lambda and the hook above hold references to locals of the round, so both must be
        // replaced before any run in a later round; the top of the loop and the new hooks do that.
        r.provider = [&](const QString&) {
            ++asks;
            if (c.firstAskFinds)
                startup::noteExchangeOutOfReach(u"Read timed out: no data for 10000 ms"_s);
            return !c.firstAskFinds;
        };
        EXPECT_EQ(run().ready, c.ready);
        EXPECT_EQ(asks, c.asks);
        if (!c.ready) {
            EXPECT_EQ(callsStartingWith(u"messageBox"),
                      QStringList{u"messageBox|Ошибка данных|Ошибка API\rОтвет сервера: Read timed out: no data for "
                                  u"10000 ms\r\rПроверьте подключение к интернету, прокси в Velmora (если включен) и "
                                  u"адрес биржи в настройках"_s});
        }
        // Taking the finding also removes it. Empty here means the run used it up and leaves
        // nothing for the next start.
        EXPECT_TRUE(startup::takeExchangeOutOfReach().isEmpty()) << "the finding outlives its start";
    }
}

TEST_F(StartupSequenceTest, TheMonitorStepNeverRefuses)
{
    // The expected status of step 4 for each answer of startMonitor; a null pointer stands for no
    // mark at all, as when the monitor already runs.
    const std::pair<startup::MonitorStart, const char16_t*> cases[] = {
        {startup::MonitorStart::Missing, u"ERR"},
        {startup::MonitorStart::NotSeen, u"ERR"},
        {startup::MonitorStart::Started, u"OK"},
        {startup::MonitorStart::AlreadyRunning, nullptr},
    };
    for (const auto& [state, expected] : cases) {
        SCOPED_TRACE(int(state));
        startup::releaseSingleCopyLock();
        ui.clear();
        monitor = state;
        const startup::Outcome outcome = run();
        EXPECT_TRUE(outcome.ready);
        // An ERR mark of this step adds nothing to the error list, so the last step does not fail
        // because of it.
        EXPECT_TRUE(outcome.errors.isEmpty());
        QStringList step4;
        for (const QString& mark : marks())
            if (mark.contains(u" 4 "))
                step4 << mark;
        EXPECT_EQ(step4, expected ? QStringList{QString::fromUtf16(expected) + u" 4 Проверка мониторинга работы ..."_s}
                                  : QStringList{});
    }
}

TEST_F(StartupSequenceTest, AnErringExchangeUnderAutorunIsPacedThenAsked)
{
    SetConfValue(conf::section::core, conf::key::autorun, u"true");
    // Twelve failures and then a success make the 13 calls expected below. After the tenth failure
    // comes the one question; its Yes allows further tries, of which the eleventh and twelfth fail
    // and the next one works.
    balanceFailures = 12;
    ui.queueAnswer(true); // after the first ten paced tries
    EXPECT_TRUE(run().ready);
    EXPECT_EQ(called.count(u"readBalances"_s), 13);
    EXPECT_EQ(callsStartingWith(u"askYesNo"),
              QStringList{u"askYesNo|Ошибка данных|Ошибка запроса на API сервер биржи\rОтвет сервера: 502\r\r"
                          u"Отправить повторный запрос?"_s});
    // One pacing wait for each of the 12 failures, none after the success.
    EXPECT_EQ(speedDelayWaits(), 12);
    EXPECT_TRUE(called.contains(u"pressStart"_s));
}

TEST_F(StartupSequenceTest, AnErringExchangeWithoutAutorunAsksAtEachFailure)
{
    // Without autorun there is no run of silent tries: the first failure asks and gets Yes, the
    // second asks with no answer queued and ends the start. That makes two calls, two questions
    // and no pacing wait.
    balanceFailures = 2;
    ui.queueAnswer(true);
    EXPECT_FALSE(run().ready); // the second question gets No
    EXPECT_EQ(called.count(u"readBalances"_s), 2);
    EXPECT_EQ(callsStartingWith(u"askYesNo").size(), 2);
    EXPECT_EQ(speedDelayWaits(), 0);
}

TEST_F(StartupSequenceTest, AMistypedSpeedGivesItsDefault)
{
    SetConfValue(conf::section::core, conf::key::Speed, u"x");
    EXPECT_TRUE(run().ready);
    // The start goes on with the default, and the log line names the section, the key, the
    // rejected text and the value used in its place.
    EXPECT_EQ(SpeedDelay, 100);
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        u"ОШИБКА! Значение настройки [core] Speed не является целым числом (x), используется 100"_s));
}

TEST_F(StartupSequenceTest, YobitSearchesOpenOrdersPairByPairWithItsProgress)
{
    birza = u"YOBIT"_s;
    // "No find" set to false switches the search on for this exchange; the second half of the test
    // sets it back to true.
    SetConfValue(conf::section::core, conf::key::NoFindOpenOrderStartBotYOBIT, u"false");
    // Activation is where the pair list appears, so the fake fills the list that the order search
    // then walks through.
    r.activate = [](const QString&) {
        SLVirtualValPair.set({u"A/BTC"_s, u"B/BTC"_s, u"C/BTC"_s, u"D/BTC"_s, u"E/BTC"_s});
    };
    ui.setStartupWindowVisible(true);
    int heartbeats = 0;
    r.heartbeat = [&] { ++heartbeats; };
    EXPECT_TRUE(run().ready);
    // Five pairs put the progress at 0, 25, 50, 75 and 100 %. Heartbeats belong to the three inner
    // values only, and the other two come from elsewhere in the start.
    EXPECT_EQ(heartbeats, 3 + 2); // at 25, 50 and 75 %, besides those of steps 3 and 12
    QStringList asked;
    for (const QString& call : called)
        if (call.startsWith(u"openOrders"))
            asked << call;
    EXPECT_EQ(asked, (QStringList{u"openOrders A/BTC"_s, u"openOrders B/BTC"_s, u"openOrders C/BTC"_s,
                                  u"openOrders D/BTC"_s, u"openOrders E/BTC"_s}));
    QStringList progress;
    // Drops the call's name and keeps everything after the first separator, which is the caption.
    for (const QString& call : callsStartingWith(u"showStartupStep|Инициализация биржи YOBIT (поиск"))
        progress << call.section(u'|', 1);
    EXPECT_EQ(progress, (QStringList{u"Инициализация биржи YOBIT (поиск ордеров 0%) ..."_s,
                                     u"Инициализация биржи YOBIT (поиск ордеров 25%) ..."_s,
                                     u"Инициализация биржи YOBIT (поиск ордеров 50%) ..."_s,
                                     u"Инициализация биржи YOBIT (поиск ордеров 75%) ..."_s,
                                     u"Инициализация биржи YOBIT (поиск ордеров 100%) ..."_s}));

    // By default YoBit asks for none.
    startup::releaseSingleCopyLock();
    called.clear();
    SetConfValue(conf::section::core, conf::key::NoFindOpenOrderStartBotYOBIT, u"true");
    EXPECT_TRUE(run().ready);
    EXPECT_TRUE(std::none_of(called.begin(), called.end(), [](const QString& c) { return c.startsWith(u"openOrders"); }));
}

TEST_F(StartupSequenceTest, TheRealDatabaseStepsCompressSweepAndConnectKeepingEveryRow)
{
    // The constructor's empty placeholder has to make way for a real database in the same folder.
    QFile::remove(folder() + u"TRADEBD.FDB"_s);
    testsupport::TempDatabase database(folder());
    database.execute(u"UPDATE BIRZA SET ENABLEDBIRZA = 'Да' WHERE NAMEBIRZA = 'BINANCE'"_s);
    // A fixed order by the first column, since a backup and restore may store the rows in another
    // order.
    const QStringList before = testsupport::queryRows(database.admin(), u"SELECT * FROM BIRZA ORDER BY 1"_s);
    // Guards the final comparison: two empty results would be equal as well.
    ASSERT_EQ(before.size(), 5);
    database.admin().disconnect(); // gbak and gfix need the file to themselves
    TDM dm;
    // The sequence reaches the data module through this global pointer to a local object, so it
    // must be set back to null before `dm` goes out of scope.
    setDataModule(&dm);
    dm.InitDMTransactions();

    // Only the database routines are taken from the real set; exchange, monitor and the rest stay
    // faked.
    const startup::Routines real = startup::realRoutines();
    r.databaseSizeMb = real.databaseSizeMb;
    r.compress = real.compress;
    r.rebuild = real.rebuild;
    r.gfixPresent = real.gfixPresent;
    // The real header read, then the real gfix all the same: the read's own attachment must be gone by then.
    std::optional<bool> freshDatabaseDue;
    // Keeps the real answer for the expectation below but reports the sweep as due, so that the
    // real sweep runs on a database that does not need it.
    r.sweepDue = [&] {
        freshDatabaseDue = real.sweepDue();
        return true;
    };
    r.sweep = real.sweep;
    r.connectDatabase = real.connectDatabase;
    r.databaseUpkeep = real.databaseUpkeep;
    // Any size reaches a limit of 0, so the compression is certain to run on this small file.
    SetConfValue(conf::section::core, conf::key::CompressedBDValue, u"0");

    // The results are stored first, then the connection is closed and the global pointer cleared,
    // and only then are they checked.
    const bool ready = run().ready;
    const bool connected = dm.DBASELOCAL_BD.connected();
    dm.DBASELOCAL_BD.disconnect();
    setDataModule(nullptr);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(HomeForm.DBASEStatus);
    EXPECT_EQ(freshDatabaseDue, std::optional<bool>(false));
    QStringList database9to11;
    for (const QString& mark : marks())
        if (mark.contains(u" 9 ") || mark.contains(u" 10 ") || mark.contains(u" 11 "))
            database9to11 << mark;
    // A single mark for step 9 also shows that the real sizes before and after did not count as
    // growth, so there was no rebuild.
    EXPECT_EQ(database9to11, (QStringList{u"OK 9 Cжатие БД ..."_s, u"OK 10 Проверка БД (очиcтка от мусора) ..."_s,
                                          u"OK 11 Проверка БД ..."_s}));
    // The second connection was closed for the tools; it is opened again to read the rows from the
    // file they left behind.
    database.admin().connect();
    EXPECT_EQ(testsupport::queryRows(database.admin(), u"SELECT * FROM BIRZA ORDER BY 1"_s), before);
}

using StartupSequenceDeathTest = StartupSequenceTest;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is what the alias
// of the fixture is for.
TEST_F(StartupSequenceDeathTest, ARefusalEndsTheProgramWithStatusOne)
{
    // In this style the child process starts the test program anew and comes through the
    // constructor and the lines above again, where the default style only forks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    running << u"Ostrelle.exe"_s;
    // run() is evaluated inside the child, so the parent's fixture records nothing. The empty
    // pattern accepts any error output; only the exit status 1 is checked.
    EXPECT_EXIT(startup::finishStartup(run()), ::testing::ExitedWithCode(1), "");
}
