/*
 * Follows a remotely offered version from the number to its effect: it is compared with the
 * program's own, published through globals and the status label, and a click on that label asks
 * the user, then starts the updater or opens a download source. Checks that can end the process
 * run as death tests in a child process. Inputs and results pass through globals such as
 * RemoteVersion, MainStatus and NewVersionAvailable, so tests set them before the call and clear
 * them afterwards, often in a fixture destructor. Dialogs are answered from a queue in
 * RecordingUiBridge, and a replaced URL opener records addresses instead of opening them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <chrono>
#include <optional>
#include <thread>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "core/Core.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/VersionStatus.h"
#include "services/views/MainStatus.h"

TEST(VersionStatus, OwnBuildIsSupportedUnlessTheThresholdReachesIt)
{
    struct Case
    {
        const char* build;
        const char* threshold;
        bool supported;
    };
    // The threshold is inclusive: build 120 is refused at 120 and 121 but accepted at 119. A build
    // of "0" or an empty one is accepted even under 500, and an empty or non-numeric threshold
    // refuses nothing. Spaces around the threshold are ignored, so " 120 " still refuses build
    // 120.
    const Case cases[] = {
        {"0", "500", true},   {"", "500", true}, {"120", "120", false}, {"120", "121", false},
        {"120", "119", true}, {"120", "", true}, {"120", "abc", true},  {"120", " 120 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " / " + c.threshold);
        EXPECT_EQ(botBuildSupported(QString::fromLatin1(c.build), QString::fromLatin1(c.threshold)), c.supported);
    }
}

TEST(VersionStatus, FolderCharactersAboveCode128AreCollected)
{
    EXPECT_TRUE(nonAsciiCharacters(QStringLiteral("/home/user/Korvex/")).isEmpty());
    // The border is exclusive: code 128 is passed over and 129 is the first one collected.
    EXPECT_TRUE(nonAsciiCharacters(QString(QChar(128))).isEmpty());
    EXPECT_EQ(nonAsciiCharacters(QStringLiteral("/home/Бот/x")), QStringLiteral("Бот"));
    EXPECT_EQ(nonAsciiCharacters(QString(QChar(129))), QString(QChar(129)));
}

TEST(VersionStatus, OsVersionTextPutsACommaBeforeTheDetails)
{
    // The first " (" becomes ", " and the remaining brackets vanish, so "Name (a) (b)" gives
    // "Name, a b". An empty name gives the word "null" rather than an empty text.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("Debian GNU/Linux 12, bookworm")},
        {QString(), QStringLiteral("null")},
        {QStringLiteral("Arch Linux"), QStringLiteral("Arch Linux")},
        {QStringLiteral("Name (a) (b)"), QStringLiteral("Name, a b")},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(osVersionText(input), expected);
    }
    // The real system's name differs between machines, so only its presence can be checked.
    EXPECT_FALSE(GetOSVersionText().isEmpty());
}

TEST(VersionStatus, ClearStatusBarOfflineGivesTheStoppedLook)
{
    // Flags, panels and hint start with values opposite to the expected ones, so a check passes
    // only if the call wrote the field. Panel 4 is the exception: it must keep its "x", which
    // shows that the call leaves it alone.
    HomeForm.CheckBalance = true;
    HomeForm.OnlineStatus = true;
    MainStatus.write([](MainStatusTexts& status) {
        status.panels.fill(QStringLiteral("x"));
        status.lblSpeedValPairHint = QStringLiteral("hint");
    });
    ClearStatusBarOffline(QStringLiteral("Binance"));
    // One copy taken after the call lets the text checks look at the same state.
    const MainStatusTexts status = MainStatus.get();
    EXPECT_EQ(status.RECurrentOrdersCount, QStringLiteral("Кол-во ордеров buy (0) | sell (0)"));
    EXPECT_EQ(status.panels[0], QStringLiteral("OFFLINE"));
    EXPECT_TRUE(status.panels[1].isEmpty());
    EXPECT_TRUE(status.panels[2].isEmpty());
    EXPECT_TRUE(status.panels[3].isEmpty());
    EXPECT_EQ(status.panels[4], QStringLiteral("x"));
    EXPECT_EQ(status.panels[5], QStringLiteral("Mb"));
    EXPECT_EQ(status.lblSpeedValPair, QStringLiteral("Время обработки: "));
    EXPECT_TRUE(status.lblSpeedValPairHint.isEmpty());
    EXPECT_EQ(status.lblSpeedDynamicPrice, QStringLiteral("Время обработки динамики цен"));
    EXPECT_EQ(status.RECurrentPriceSellValPair, QStringLiteral("Валютная пара  покупка | продажа"));
    EXPECT_EQ(status.lblInCountOrdersLimit, QStringLiteral("В ордерах | Лимит"));
    EXPECT_FALSE(HomeForm.CheckBalance);
    EXPECT_FALSE(HomeForm.OnlineStatus);
    // Puts the default texts back, as the "x" panels would otherwise stay in the global for later
    // tests in this process.
    MainStatus.set(MainStatusTexts{});
}

// The literals rely on the program's own version lying above 0.9 and below 99.9. An empty remote
// version counts as no offer and leaves the label hidden.
TEST(VersionStatus, NewVersionLabelShowsOnlyForANewerRemoteVersion)
{
    RemoteVersion.set(QString());
    UpdateNewVersionLabel();
    EXPECT_FALSE(MainStatus.get().lblNewVersionVisible);
    RemoteVersion.set(QStringLiteral("99.9"));
    UpdateNewVersionLabel();
    EXPECT_TRUE(MainStatus.get().lblNewVersionVisible);
    EXPECT_TRUE(MainStatus.get().lblNewVersion.endsWith(QStringLiteral("99.9")));
    // Drops the label shown for 99.9, so the next check concerns only what 0.9 causes.
    MainStatus.set(MainStatusTexts{});
    RemoteVersion.set(QStringLiteral("0.9"));
    UpdateNewVersionLabel();
    EXPECT_FALSE(MainStatus.get().lblNewVersionVisible);
    RemoteVersion.set(QString());
    MainStatus.set(MainStatusTexts{});
}

TEST(VersionStatus, ALaterVersionHasAHigherNumberInTheFirstPartThatDiffers)
{
    // Parts are compared as numbers from the left, so 1.10 beats 1.9 because 10 > 9. A missing
    // part counts as zero, which makes 1.0.0 equal to 1.0, and leading zeros do not matter.
    // Letters after a number are ignored, so 1.0b and 1.0 are equal in both directions. The last
    // row's numbers do not fit a signed 64-bit integer and differ only in the final digit, so
    // neither qint64 nor double could compare them.
    const struct
    {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.1", "1.0", true},       {"0.9", "1.0", false},     {"1.0", "1.0", false},
        {"1.10", "1.9", true},      {"1.9", "1.10", false},    {"2", "1.99.99", true},
        {"1.0.1", "1.0", true},     {"1.0.0", "1.0", false},   {"01.2", "1.1", true},
        {"9.1.0b", "1.0", true},    {"1.0b", "1.0", false},    {"1.0", "1.0b", false},
        {"100000000000000000001", "100000000000000000000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " over " + c.current);
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer);
    }
}

// Clears the globals that UpdateNewVersionValues reads and those it writes. Doing so in the
// destructor covers tests that stop at a failed ASSERT as well.
class NewVersionValuesTest : public ProgramFolderTest
{
protected:
    ~NewVersionValuesTest() override
    {
        RemoteVersion.set(QString());
        RemoteUpdateLink.set(QString());
        NewVersionNumber.set(QString());
        NewVersionURL.set(QString());
        NewVersionAvailable = false;
    }
};

TEST_F(NewVersionValuesTest, AvailableOnlyWithBothRemoteValuesAndAnotherSafeVersion)
{
    // Read from the program instead of written as a literal, so the "same version" row stays equal
    // when the version number changes.
    const QString ours = QString::fromStdString(core::GetCurrentBotVersion());
    const QString link = QStringLiteral("https://updates.example/Korvex.zip");
    struct Case
    {
        QString version;
        QString url;
        bool available;
        bool unsafeLine;
    };
    // An offer needs a version, a link, permitted characters and a higher number. Characters such
    // as ";", "/", a space or a quote are refused with an error line, even where the digits would
    // be newer. The letter in "9.1.0b" is permitted.
    const Case cases[] = {
        {QStringLiteral("9.1.0b"), link, true, false},
        {QStringLiteral("9.1.0b"), QString(), false, false},
        {QString(), link, false, false},
        {ours, link, false, false},
        {QStringLiteral("9.1;rm"), link, false, true},
        {QStringLiteral("0.9"), link, false, false},
        {QStringLiteral("../9.1"), link, false, true},
        {QStringLiteral("9 1"), link, false, true},
        {QStringLiteral("9.1'x"), link, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString() + " / " + c.url.toStdString());
        NewVersionAvailable = !c.available; // the rule must write the flag either way
        RemoteVersion.set(c.version);
        RemoteUpdateLink.set(c.url);
        // The log keeps growing over the rows, so each row looks only at the lines added after
        // this count.
        const qsizetype linesBefore = testsupport::dayLogTexts().size();
        UpdateNewVersionValues();
        EXPECT_EQ(NewVersionAvailable.load(), c.available);
        // Number and link are copied even when the offer is refused, so code that reads them must
        // look at NewVersionAvailable first.
        EXPECT_EQ(NewVersionNumber.get(), c.version);
        EXPECT_EQ(NewVersionURL.get(), c.url);
        const QStringList lines = testsupport::dayLogTexts().mid(linesBefore);
        if (c.unsafeLine) {
            // Must be an ASSERT: front() on an empty list is invalid, so the test has to stop
            // here.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.front().startsWith(QStringLiteral("ОШИБКА Автообновления! Недопустимый номер")));
        } else if (c.version == QStringLiteral("0.9")) {
            // An older version is reported, while an equal one, a missing version or a missing
            // link is passed over in silence.
            EXPECT_EQ(lines.size(), 1) << "the refused downgrade";
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        }
    }
}

// The remote settings are read again and again: an older version on offer is refused with one line, whatever
// archive comes with it, and a newer one after it is taken.
TEST_F(NewVersionValuesTest, AnOlderVersionOnOfferIsRefusedWithOneLine)
{
    const QString ours = QString::fromStdString(core::GetCurrentBotVersion());
    UpdateNewVersionValues(); // nothing on offer: no refusal remembered from before
    RemoteUpdateLink.set(QStringLiteral("https://updates.example/Korvex.zip"));
    RemoteVersion.set(QStringLiteral("0.9"));
    // The refusal is remembered, so three reads of the same offer leave a single line in the log.
    for (int read = 0; read < 3; ++read) {
        UpdateNewVersionValues();
        EXPECT_FALSE(NewVersionAvailable.load());
    }
    // Comparing the whole log also proves that the first call, with nothing on offer, wrote no
    // line.
    EXPECT_EQ(testsupport::dayLogTexts(),
              QStringList{QStringLiteral("Автообновление: версия 0.9 не новее установленной ") + ours +
                          QStringLiteral(", обновление не устанавливается")});
    RemoteVersion.set(QStringLiteral("9.9.1"));
    UpdateNewVersionValues();
    EXPECT_TRUE(NewVersionAvailable.load());
    EXPECT_EQ(testsupport::dayLogTexts().size(), 1);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
class VersionStatusDeathTest : public ProgramFolderTest
{
};

TEST_F(VersionStatusDeathTest, UnsupportedBuildOrCyrillicFolderEndsWithABox)
{
    // In this style the child process starts the test binary afresh and runs this test up to the
    // death statement, instead of continuing from a bare fork, which is unreliable once threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The globals are changed only in the child, so the parent has nothing to restore. The bridge
    // is created there too, to take the message box. The empty pattern matches whatever is
    // printed, which leaves exit status 1 as the real check.
    EXPECT_EXIT(
        {
            RecordingUiBridge bridge;
            BotPath.set(folder() + QStringLiteral("Бот/"));
            CheckBotFolderCyrillic();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            RecordingUiBridge bridge;
            RemoteLastVersionUpdate.set(QStringLiteral("999999999"));
            CheckBotVersionSupported();
        },
        ::testing::ExitedWithCode(1), "");
}

namespace {

// A click on the new-version label with a program folder of its own, a new-version record, a bridge that records
// and answers from a script, and a URL opener that records instead of opening.
class NewVersionClickTest : public ProgramFolderTest
{
protected:
    // The old path is saved in the initialiser list, before the body points BotPath at the test's
    // own folder.
    NewVersionClickTest() : m_oldBotPath(BotPath.get())
    {
        BotPath.set(folder());
        RemoteVersion.set(QStringLiteral("2.3.0"));
        RemoteUpdateLink.set(QStringLiteral("https://site.example/update.zip"));
        // The record's date, news and fixes reappear in Question, so the two must be changed
        // together. The first cloud link belongs to the dialog's No answer and the second to
        // Abort.
        RemoteNewVersion.set({QStringLiteral("12.03.2026"), QStringLiteral("быстрее"), QStringLiteral("ошибка X"),
                              QStringLiteral("https://cloud-one.example/u"),
                              QStringLiteral("https://cloud-two.example/u")});
        // The lambda holds `this` and reads m_openerSucceeds at each call, so a test can change
        // the outcome after the opener is installed.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return m_openerSucceeds;
        });
        // An unset key counts as automatic update switched on, and a click would then end with a
        // message. Writing "false" lets the click reach the question.
        SetConfValue(conf::section::core, conf::key::AutoUpdate, u"false");
    }
    ~NewVersionClickTest() override
    {
        // Removes the opener while m_opened still exists; members are destroyed only after this
        // body, and the lambda writes to them.
        setUrlOpener({});
        RemoteVersion.set({});
        RemoteUpdateLink.set({});
        RemoteNewVersion.set({});
        MainStatus.set(MainStatusTexts{});
        BotPath.set(m_oldBotPath);
    }

    // A stand-in updater in the program folder: when run it writes its working folder into "started".
    void writeUpdater(bool executable)
    {
        QFile file(folder() + QStringLiteral("Pressick"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text goes to a temporary name and is then renamed, so "started" appears only when
        // complete and the waiting test cannot read a half-written file. `pwd -P` resolves
        // symbolic links, which is why the expected folder is compared in canonical form.
        file.write("#!/bin/sh\npwd -P > started.tmp && mv started.tmp started\n");
        file.close();
        // Without the owner's execute bit the file exists but cannot be started, which is the
        // failure one test needs.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
    }
    QString startedMarker() const { return folder() + QStringLiteral("started"); }
    // The folder the updater ran in; empty when it has not run within a few seconds.
    QString waitForUpdater() const
    {
        // The updater is a separate process, so its marker has to be polled for. If it has not
        // appeared after ten seconds, opening it fails and the result is empty.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!QFileInfo::exists(startedMarker()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        QFile file(startedMarker());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
    }
    static QString confValue(QStringView key) { return GetConfValue(conf::section::core, key, u"<none>"); }

    // The bridge records a call as its method name and arguments joined by "|", so any change to
    // the dialog's wording has to be repeated here.
    static inline const QString Question = QStringLiteral(
        "askYesNo|Доступна новая версия|Версия 2.3.0 (12.03.2026)\r\r\nНовое:\r\nбыстрее\r\r\nИсправления:\r\n"
        "ошибка X\r\r\nХотите обновить бот? (бот автоматически закроется)");
    static inline const QString SourceDialog =
        QStringLiteral("checkBoxButtonBox|Выбор сервера|Откуда скачивать?|Сайт Korvex;Облачный диск 1;Облачный диск "
                       "2|Автоматическое обновление при выходе новой версии");

    RecordingUiBridge m_ui;
    QStringList m_opened;
    bool m_openerSucceeds = true;
    QString m_oldBotPath;
};

TEST_F(NewVersionClickTest, AutomaticUpdateOrNoStartsNothing)
{
    struct Case
    {
        std::optional<QString> autoUpdate; // nullopt: the key is not set
        // Written to ProgressBarNewVersionPosition; a value above zero means an update is already
        // under way.
        qint64 downloaded;
        bool answerYes;
        QString call;
    };
    const QString running = QStringLiteral("messageBox|Информация|Обновление уже запущено...");
    const QString press = QStringLiteral("messageBox|Информация|В настройке бота установлено автообновление, "
                                         "запустите бот (нажмите на play) чтобы начался процесс автообновления");
    // A running download is reported ahead of the automatic-update message, as the third row shows
    // with both conditions present. The last row is the only one that gets as far as asking, and
    // there the answer is No.
    const Case cases[] = {
        {QStringLiteral("true"), 0, true, press},
        {std::nullopt, 0, true, press},
        {QStringLiteral("true"), 1, true, running},
        {QStringLiteral("false"), 0, false, Question},
    };
    // A working updater is in place, so a click that wrongly started it would leave the marker
    // behind.
    writeUpdater(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoUpdate.value_or(u"<none>"_qs).toStdString() + " " + std::to_string(c.downloaded));
        m_ui.clear();
        // Empties the settings, since the "true" from one row would otherwise still be there for
        // the row that needs the key unset.
        writeConf({});
        if (c.autoUpdate)
            SetConfValue(conf::section::core, conf::key::AutoUpdate, *c.autoUpdate);
        MainStatus.write([&](MainStatusTexts& status) { status.ProgressBarNewVersionPosition = c.downloaded; });
        // Only the case that asks gets its answers: an answer left unused would stand first in the next case's queue.
        if (c.call == Question) {
            m_ui.queueAnswer(c.answerYes);
            // Ready in case the click went on after a No: the source dialog would then open a
            // link, and the empty m_opened check would catch it.
            m_ui.queueCheckedAnswer({UiBridge::Answer::Yes, true});
        }

        EXPECT_EQ(newVersionClick(), NewVersionClick::Nothing);
        EXPECT_EQ(m_ui.calls(), QStringList{c.call});
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(confValue(conf::key::AutoUpdateSaveOldVersion), u"<none>"_qs);
    }
    // Nothing could have started the updater, so its absence now is not a race.
    EXPECT_FALSE(QFileInfo::exists(startedMarker()));
    lblNewVersionClick(); // returns: the program goes on
}

TEST_F(NewVersionClickTest, YesRunsTheUpdaterInTheProgramFolder)
{
    writeUpdater(true);
    m_ui.queueAnswer(true);
    EXPECT_EQ(newVersionClick(), NewVersionClick::UpdaterStarted);
    // Both sides have symbolic links resolved, so a linked temporary folder does not cause a
    // mismatch.
    EXPECT_EQ(waitForUpdater(), QDir(folder()).canonicalPath());
    // With an updater present, Yes starts it directly and the choice of a download source is never
    // offered.
    EXPECT_EQ(m_ui.calls(), QStringList{Question});
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(NewVersionClickTest, AnUpdaterThatCannotStartKeepsTheProgramRunning)
{
    writeUpdater(false);
    m_ui.queueAnswer(true);
    // An updater that is present but fails to start is logged and ends the click; there is no
    // fallback to the source dialog.
    EXPECT_EQ(newVersionClick(), NewVersionClick::Nothing);
    EXPECT_EQ(m_ui.calls(), QStringList{Question});
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"ОШИБКА! Не удалось запустить программу обновления")) << lines[0].toStdString();
}

TEST_F(NewVersionClickTest, TheChosenSourceOpensAndATickedBoxTurnsAutomaticUpdateOn)
{
    struct Case
    {
        UiBridge::Answer answer;
        bool ticked;
        QString opened; // empty: nothing
        QString autoUpdate, saveOldVersion;
        NewVersionClick result;
    };
    // No updater is written in this test, so Yes leads on to the source dialog. Yes opens the site
    // link, No the first cloud link and Abort the second. The ticked box takes effect only
    // together with an opened source: closing the dialog with it ticked changes neither key.
    const Case cases[] = {
        {UiBridge::Answer::Yes, true, u"https://site.example/update.zip"_qs, u"true"_qs, u"true"_qs,
         NewVersionClick::SourceOpened},
        {UiBridge::Answer::No, true, u"https://cloud-one.example/u"_qs, u"true"_qs, u"true"_qs,
         NewVersionClick::SourceOpened},
        {UiBridge::Answer::Abort, false, u"https://cloud-two.example/u"_qs, u"false"_qs, u"<none>"_qs,
         NewVersionClick::SourceOpened},
        {UiBridge::Answer::Closed, true, {}, u"false"_qs, u"<none>"_qs, NewVersionClick::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        m_ui.clear();
        m_opened.clear();
        // Earlier rows turn both keys on, so each row starts from empty settings with automatic
        // update explicitly off.
        writeConf({});
        SetConfValue(conf::section::core, conf::key::AutoUpdate, u"false");
        m_ui.queueAnswer(true);
        m_ui.queueCheckedAnswer({c.answer, c.ticked});

        EXPECT_EQ(newVersionClick(), c.result);
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        EXPECT_EQ(m_ui.calls(), (QStringList{Question, SourceDialog}));
        EXPECT_EQ(m_opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(confValue(conf::key::AutoUpdate), c.autoUpdate);
        EXPECT_EQ(confValue(conf::key::AutoUpdateSaveOldVersion), c.saveOldVersion);
    }
}

TEST_F(NewVersionClickTest, OnlyWebAddressesOpen)
{
    struct Case
    {
        QString address;
        bool opens;
    };
    const Case cases[] = {
        {u"https://site.example/update.zip"_qs, true},
        {u"HTTP://Site.Example/a?b=c"_qs, true},
        {u"  https://site.example/x  "_qs, true},
        {u"file:///etc/passwd"_qs, false},
        {u"/usr/bin/xterm"_qs, false},
        {u"javascript:alert(1)"_qs, false},
        {u"ftp://files.example/u.zip"_qs, false},
        {u"smb://host/share/u.exe"_qs, false},
        {u"http://"_qs, false},
        {u"https:///etc/passwd"_qs, false},
        {u""_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        m_opened.clear();
        const qsizetype logged = testsupport::dayLogTexts().size();
        EXPECT_EQ(openWebAddress(c.address), c.opens);
        // A refused address never reaches the opener and leaves exactly one line in the log.
        EXPECT_EQ(m_opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(testsupport::dayLogTexts().size(), logged + (c.opens ? 0 : 1));
    }

    // From the dialog: a refused address or one the desktop cannot open neither ends the program nor changes keys.
    for (const bool openerSucceeds : {true, false}) {
        SCOPED_TRACE(openerSucceeds);
        // The first round fails on the address, so the opener is not called; the second passes a
        // good address to an opener that reports failure, so one call is recorded.
        RemoteUpdateLink.set(openerSucceeds ? u"file:///etc/passwd"_qs : u"https://site.example/update.zip"_qs);
        m_openerSucceeds = openerSucceeds;
        m_opened.clear();
        m_ui.queueAnswer(true);
        m_ui.queueCheckedAnswer({UiBridge::Answer::Yes, true});
        EXPECT_EQ(newVersionClick(), NewVersionClick::Nothing);
        EXPECT_EQ(m_opened.size(), openerSucceeds ? 0 : 1);
        // The box was ticked and a source chosen, yet both keys are unchanged: they are written
        // only after the opener reports success.
        EXPECT_EQ(confValue(conf::key::AutoUpdate), u"false"_qs);
        EXPECT_EQ(confValue(conf::key::AutoUpdateSaveOldVersion), u"<none>"_qs);
    }
}

using NewVersionClickDeathTest = NewVersionClickTest;

TEST_F(NewVersionClickDeathTest, AnOpenedSourceEndsTheProgramWithStatus0)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The click handler exits with status 0 once a source has opened, whereas it returns when
    // nothing was started. The answers are queued inside the statement because only the child
    // process uses them.
    EXPECT_EXIT(
        {
            m_ui.queueAnswer(true);
            m_ui.queueCheckedAnswer({UiBridge::Answer::No, false});
            lblNewVersionClick();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
