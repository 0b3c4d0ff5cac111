// The coin icon check against a loopback download server: when it downloads, what it unpacks, how often it tries
// a download that arrives short or damaged, and what a failed download leaves behind.

#include "ArchiveServer.h"
#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TestCertificate.h"
#include "TextLiteral.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Client.h"
#include "trading/openorders/BalanceView.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::ArchiveServer;
using testsupport::S;
using testsupport::zipOf;

// Start of the closing log line. The tests append the number of icons and, in brackets, how many
// more there are than before, as in "3(+1)".
const QString FreshIcons = S(u"Иконки обновлены. Доступно иконок: ");

// Makes the test folder the program folder and gives the HTTP client the test certificate's CA
// file, so that it accepts the loopback server over HTTPS. Link, count, CA file and path are
// process-wide, so the destructor empties them for later tests.
class BalanceIcons : public ProgramFolderTest
{
protected:
    BalanceIcons()
    {
        BotPath.set(folder());
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    }
    ~BalanceIcons() override
    {
        RemoteIconArchiveLink.set({});
        RemoteIconCount.set({});
        http::setExtraCaFile({});
        BotPath.set({});
    }

    QString icons() const { return folder() + S(u"icons/"); }

    // The folder "icons" with these files (none: no folder).
    void presentIcons(const QStringList& names)
    {
        // Removed first, so that pictures unpacked by the case before do not count towards the
        // announced number. With an empty list the folder stays away altogether.
        QDir(icons()).removeRecursively();
        if (names.isEmpty())
            return;
        ASSERT_TRUE(QDir().mkpath(icons()));
        for (const QString& name : names) {
            QFile file(icons() + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // These bytes differ from any archived picture, so a file that was kept where it
            // should have been replaced shows by its content.
            file.write("old");
        }
    }
    QStringList iconFiles() const
    {
        // Folders are listed too, so a directory created while unpacking would show. Sorting by
        // name lets the tests compare against fixed lists.
        return QDir(icons()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    void announce(const QString& link, const QString& count)
    {
        RemoteIconArchiveLink.set(link);
        RemoteIconCount.set(count);
    }
    // The log lines written since `before` lines, one text, so that a failure shows them.
    static std::string logAfter(int before) { return lines(testsupport::dayLogTexts().mid(before)); }
    static std::string lines(const QStringList& texts) { return texts.join(u'\n').toStdString(); }

    RecordingUiBridge m_ui;
};

// Only the four leading bytes follow the PNG format; the 64 copies of the tag after them tell one
// picture from another.
QByteArray png(char tag)
{
    return QByteArray("\x89PNG") + QByteArray(64, tag);
}

TEST_F(BalanceIcons, OffOrWithoutServerDataThereAreNoIcons)
{
    struct Case
    {
        const char* name;
        const char* enabled;
        QString link;
        QString count;
        bool service; // an address of the remote service is set
        QStringList log;
    };
    const QString noData = S(u"ОШИБКА! Не удалось получить данные об иконках криптовалют с сервера");
    // None of these cases may reach the download. The link points at port 1 of the loopback
    // address, and an attempt would log its start and so break the comparison of the log lines.
    const std::vector<Case> cases = {
        {"icons off", "false", S(u"https://127.0.0.1:1/balance_ico.zip"), S(u"3"), true, {}},
        {"no address from the service", "true", {}, S(u"3"), true, {noData}},
        {"no service configured: nothing to fetch, no error", "true", {}, {}, false, {}},
        {"a count that is no number", "true", S(u"https://127.0.0.1:1/balance_ico.zip"), S(u"many"), true, {noData}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetConfValue(conf::section::core, conf::key::IconEnable, QString::fromUtf8(c.enabled));
        // With link and count both empty, this setting decides between an error line and silence:
        // without a service there is nothing that could have delivered them.
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary,
                     c.service ? S(u"127.0.0.1:/srv/service.fdb") : QString());
        announce(c.link, c.count);
        const int before = int(testsupport::dayLogTexts().size());
        EXPECT_FALSE(GetCheckIconBalance());
        EXPECT_EQ(logAfter(before), lines(c.log));
    }
}

TEST_F(BalanceIcons, FewerPicturesThanAnnouncedAreReplacedByTheArchive)
{
    struct Case
    {
        const char* name;
        QStringList present;
        bool downloads;
        QStringList after;
        QString summary;
    };
    const QStringList archived = {S(u"BTC.png"), S(u"LTC.png"), S(u"USDT.png")};
    // Three icons are announced and only .png files count. BTC and OLD are two, fewer than three,
    // so the archive is fetched and the gain is 3 - 2, shown as "3(+1)". OLD.png goes because the
    // archive lacks it, while notes.txt stays. With three or four pictures nothing is fetched or
    // removed, even under names the archive does not have.
    const std::vector<Case> cases = {
        {"no folder", {}, true, archived, FreshIcons + S(u"3(+3)")},
        {"two of three, one the archive lacks", {S(u"BTC.png"), S(u"OLD.png")}, true, archived,
         FreshIcons + S(u"3(+1)")},
        {"as many as announced", {S(u"A.png"), S(u"B.png"), S(u"C.png")}, false,
         {S(u"A.png"), S(u"B.png"), S(u"C.png")}, {}},
        {"more than announced, other files not counted", {S(u"A.png"), S(u"B.png"), S(u"C.png"), S(u"D.png"),
          S(u"notes.txt")}, false, {S(u"A.png"), S(u"B.png"), S(u"C.png"), S(u"D.png"), S(u"notes.txt")}, {}},
        {"two pictures and a text", {S(u"A.png"), S(u"B.png"), S(u"notes.txt")}, true,
         {S(u"BTC.png"), S(u"LTC.png"), S(u"USDT.png"), S(u"notes.txt")}, FreshIcons + S(u"3(+1)")},
    };
    ArchiveServer server("/balance_ico.zip");
    ASSERT_NO_FATAL_FAILURE(
        server.start(zipOf({{"BTC.png", png('b')}, {"LTC.png", png('l')}, {"USDT.png", png('u')}})));
    announce(server.url(), S(u"3"));
    // The unpacking progress checked at the end of the loop is reported through the start-up
    // window, so the bridge has to say that it is visible.
    m_ui.setStartupWindowVisible(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(presentIcons(c.present));
        // One server serves all cases and its counter runs on, so each case looks at the
        // difference.
        const int getsBefore = server.gets();
        const int before = int(testsupport::dayLogTexts().size());
        m_ui.clear();

        EXPECT_TRUE(GetCheckIconBalance());

        EXPECT_EQ(server.gets() - getsBefore, c.downloads ? 1 : 0);
        EXPECT_EQ(iconFiles(), c.after);
        if (!c.downloads) {
            EXPECT_EQ(logAfter(before), "");
            continue;
        }
        // The name alone proves little, since the second case already had a BTC.png; its bytes
        // have to be those from the archive.
        QFile btc(icons() + S(u"BTC.png"));
        ASSERT_TRUE(btc.open(QIODevice::ReadOnly));
        EXPECT_EQ(btc.readAll(), png('b'));
        EXPECT_EQ(logAfter(before),
                  lines({S(u"Запуск обновления иконок криптовалют"), S(u"Скачивание новых иконок"),
                         S(u"Сохранение новых иконок"), S(u"Распаковка новых иконок"), c.summary}));
        // One step without a percentage comes first, then one after each picture, rounded down: 1
        // of 3 is 33, 2 of 3 is 66 and 3 of 3 is 100.
        const QString unpacking = S(u"showStartupStep|Проверка иконок криптовалют (распаковка новых иконок");
        EXPECT_EQ(lines(m_ui.calls().filter(unpacking)),
                  lines({unpacking + S(u") ..."), unpacking + S(u" 33%) ..."), unpacking + S(u" 66%) ..."),
                         unpacking + S(u" 100%) ...")}));
    }
}

TEST_F(BalanceIcons, OnlyPlainPictureNamesAreUnpacked)
{
    ArchiveServer server("/balance_ico.zip", testsupport::LoopbackHttpServer::Scheme::Http);
    // A name with a folder part, with either kind of slash, or without .png is skipped with a log
    // line of its own. BTC.png comes last in the archive, so its arrival shows that a skipped
    // entry does not end the unpacking.
    ASSERT_NO_FATAL_FAILURE(server.start(zipOf({{"../x.png", png('x')},
                                                {"a/b.png", png('a')},
                                                {"..\\y.png", png('y')},
                                                {"readme.txt", QByteArray("text")},
                                                {"BTC.png", png('b')}})));
    announce(server.url(), S(u"1"));
    const int before = int(testsupport::dayLogTexts().size());

    EXPECT_TRUE(GetCheckIconBalance());

    EXPECT_EQ(iconFiles(), QStringList{S(u"BTC.png")});
    // The icons folder lies directly in the program folder, so "../x.png" taken literally would
    // land here.
    EXPECT_FALSE(QFile::exists(folder() + S(u"x.png")));
    EXPECT_FALSE(QFile::exists(folder() + S(u"y.png")));
    const QString skipped = S(u"ОШИБКА! Файл архива иконок пропущен, его имя не имя иконки: ");
    const QStringList log = testsupport::dayLogTexts().mid(before);
    EXPECT_EQ(lines(log.filter(skipped)), lines({skipped + S(u"../x.png"), skipped + S(u"a/b.png"),
                                                 skipped + S(u"..\\y.png"), skipped + S(u"readme.txt")}));
    // The summary counts the one picture that was written, not the five entries of the archive.
    EXPECT_EQ(lines({log.constLast()}), lines({FreshIcons + S(u"1(+1)")}));
}

TEST_F(BalanceIcons, ShortOrDamagedDownloadsAreTriedThreeTimes)
{
    struct Case
    {
        const char* name;
        QByteArray archive;
        int wrongHeads;
        bool result;
        int gets;
        QString failure; // the line of each failed try
        int failures;
    };
    const QByteArray good = zipOf({{"BTC.png", png('b')}});
    const QString shortLine = S(u"ОШИБКА! Файл с иконками не полностью скачан");
    const QString damagedLine = S(u"ОШИБКА! Не удалось распаковать ");
    // With two wrong HEAD answers the first two tries count as short and the third succeeds: 3
    // downloads, 2 failure lines. With three wrong answers all tries are used up. The 300 bytes
    // that are no archive pass the length check each time and fail only at unpacking.
    const std::vector<Case> cases = {
        {"short twice, whole the third time", good, 2, true, 3, shortLine, 2},
        {"short three times", good, 3, false, 3, shortLine, 3},
        {"not an archive", QByteArray(300, 'z'), 0, false, 3, damagedLine, 3},
    };
    const QString givenUp = S(u"ОШИБКА! Иконки криптовалют не получены за 3 попытки");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a folder there are 0 pictures against the 1 announced, so a download is due in
        // every case.
        ASSERT_NO_FATAL_FAILURE(presentIcons({}));
        ArchiveServer server("/balance_ico.zip");
        ASSERT_NO_FATAL_FAILURE(server.start(c.archive, c.wrongHeads));
        announce(server.url(), S(u"1"));
        const int before = int(testsupport::dayLogTexts().size());

        EXPECT_EQ(GetCheckIconBalance(), c.result);

        EXPECT_EQ(server.gets(), c.gets);
        // The length is asked for anew with each try; kept from the first HEAD answer, a wrong one
        // would spoil the later tries as well.
        EXPECT_EQ(server.heads(), c.gets);
        const QStringList log = testsupport::dayLogTexts().mid(before);
        int failures = 0;
        // Compared by its beginning, because the line about a damaged archive goes on after the
        // prefix.
        for (const QString& line : log)
            failures += line.startsWith(c.failure) ? 1 : 0;
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(log.count(givenUp), c.result ? 0 : 1);
        // The archive must be gone from the icons folder after a success and after the last failed
        // try alike.
        EXPECT_FALSE(QFile::exists(icons() + S(u"balance_ico.zip")));
    }
}

TEST_F(BalanceIcons, AFailedDownloadLeavesNoIconsBehind)
{
    struct Case
    {
        const char* name;
        bool missing; // the address names no file of the server
        bool headFails;
        QStringList present;
    };
    // Both failures end the check at once instead of using up the three tries: one internal error
    // line closes the log, and three new lines in all leave no room for a second attempt.
    const std::vector<Case> cases = {
        {"the archive is missing", true, false, {S(u"A.png")}},
        {"no length", false, true, {S(u"A.png"), S(u"notes.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveServer server("/balance_ico.zip");
        ASSERT_NO_FATAL_FAILURE(server.start(zipOf({{"BTC.png", png('b')}}), 0, c.headFails));
        // One or two files against five announced, so a download is due in both cases.
        ASSERT_NO_FATAL_FAILURE(presentIcons(c.present));
        announce(c.missing ? server.url("/missing.zip") : server.url(), S(u"5"));
        const int before = int(testsupport::dayLogTexts().size());
        EXPECT_FALSE(GetCheckIconBalance());
        const std::vector<testsupport::LogLine> lines = testsupport::dayLogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().text.startsWith(S(u"ВНУТРЕННЯЯ ОШИБКА: "))) << lines.back().text.toStdString();
        EXPECT_TRUE(lines.back().text.endsWith(S(u" процедура: GetCheckIconBalance")));
        EXPECT_EQ(lines.back().color, S(u"BB0004"));
        EXPECT_EQ(int(lines.size()) - before, 3);
        // Only what is not an icon keeps the folder.
        EXPECT_EQ(QDir(icons()).exists(), c.present.contains(S(u"notes.txt")));
    }
}

} // namespace
