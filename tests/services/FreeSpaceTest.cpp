/*
 * Checks the low disk space warning and the notice of a finished update, both of which go out
 * through SendNotification. One fixture serves both: it replaces the disk, the clock and the
 * sender, and records the folders asked about and the texts sent. The tests write settings, call
 * the function and compare what it returned, sent, logged and stored. The settings carry state
 * between calls, such as the time of the last warning or a notice still to be given, so the order
 * of calls within a test matters.
 */
#include "services/log/FreeSpace.h"
#include "ProgramFolderFixture.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/notifications/Notifications.h"
#include "services/notifications/UpdateNotice.h"

#include "LogAssert.h"

#include <atomic>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// The program folder as BotPath, the clock frozen, a free-space source the test sets, and the messages that
// SendNotification received.
class NoticeTest : public ProgramFolderTest
{
protected:
    // The hooks capture this fixture and write to its members, so the destructor has to remove
    // them before those members are gone.
    NoticeTest()
    {
        BotPath.set(folder());
        core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
        services::setFreeSpaceSource([this](const QString& path) {
            m_paths.push_back(path);
            return m_bytes.load();
        });
        setSendNotificationHook([this](const QString& text) { m_sent.push_back(text); });
    }
    ~NoticeTest() override
    {
        setSendNotificationHook({});
        services::setFreeSpaceSource({});
        core::clock::resetForTest();
        BotPath.set(QString());
    }

    std::atomic<std::int64_t> m_bytes{0};
    QStringList m_paths;
    QStringList m_sent;
};

using FreeSpaceWarning = NoticeTest;

// The returned text and the message are separate: each call while space is low returns the
// warning, but a message goes out only when a day has passed since the stored time.
TEST_F(FreeSpaceWarning, SentAtOnceThenAtMostOnceADay)
{
    const QString warning = QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 400 Mb");
    m_bytes = 400 * MiB;
    EXPECT_EQ(GetFreeSpaceWarning(), warning);
    EXPECT_EQ(m_sent, QStringList{warning});
    EXPECT_EQ(m_paths, QStringList{folder()});
    // The stored time is what limits the next message. Its hour has no leading zero, so 07:08:09
    // is kept as 7:08:09.
    EXPECT_EQ(GetConfValue(conf::section::FreeSpaceDrive, conf::key::LastDateTimeSendNotification, u""),
              QStringLiteral("05.03.2026 7:08:09"));

    core::clock::advanceForTest(3'600'000);
    EXPECT_EQ(GetFreeSpaceWarning(), warning);
    EXPECT_EQ(m_sent.size(), 1);

    // The steps add up: one hour and then the rest make 86,399 seconds since the message, still
    // too early. One more second makes exactly 24 hours, and the second message goes out.
    core::clock::advanceForTest(86'399'000 - 3'600'000);
    GetFreeSpaceWarning();
    EXPECT_EQ(m_sent.size(), 1);
    core::clock::advanceForTest(1000);
    GetFreeSpaceWarning();
    EXPECT_EQ(m_sent.size(), 2);
}

// Bytes are cut down to whole MiB before the comparison, and a value equal to the threshold still
// warns. One byte short of 501 MiB counts as 500 and warns at the default threshold, while 501 MiB
// gives the text "null". A size of -1, meaning unknown, gives "null" too, but a real 0 warns even
// at threshold 0.
TEST_F(FreeSpaceWarning, OnlyMoreThanTheThresholdIsEnough)
{
    struct Case
    {
        std::int64_t bytes;
        QString threshold; // empty: the default
        QString result;
    };
    const std::vector<Case> cases = {
        {500 * MiB, {}, QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 500 Mb")},
        {501 * MiB - 1, {}, QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 500 Mb")},
        {501 * MiB, {}, QStringLiteral("null")},
        {-1, {}, QStringLiteral("null")},
        {0, QStringLiteral("0"), QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 0 Mb")},
        {2000 * MiB, QStringLiteral("2000"),
         QStringLiteral("ВНИМАНИЕ! На диске осталось мало свободного места! Осталось 2000 Mb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        SetConfValue(conf::section::FreeSpaceDrive, conf::key::FreeSpaceCheckValue, c.threshold);
        // The default applies when the key is absent, so the settings are written anew without it
        // rather than left with an empty value.
        if (c.threshold.isEmpty())
            writeConf({});
        m_bytes = c.bytes;
        EXPECT_EQ(GetFreeSpaceWarning(), c.result);
    }
}

TEST_F(FreeSpaceWarning, SettingsThatDoNotConvertReachTheCaller)
{
    // Low enough for the threshold of 500 set further down, so the second call gets as far as
    // reading the time of the last message.
    m_bytes = 10 * MiB;
    SetConfValue(conf::section::FreeSpaceDrive, conf::key::FreeSpaceCheckValue, u"много");
    EXPECT_THROW(GetFreeSpaceWarning(), services::FreeSpaceSettingError);
    SetConfValue(conf::section::FreeSpaceDrive, conf::key::FreeSpaceCheckValue, u"500");
    SetConfValue(conf::section::FreeSpaceDrive, conf::key::LastDateTimeSendNotification, u"вчера");
    EXPECT_THROW(GetFreeSpaceWarning(), services::FreeSpaceSettingError);
    // Both settings are converted before anything is sent, so a failed call leaves no message
    // behind.
    EXPECT_TRUE(m_sent.isEmpty());
}

TEST_F(FreeSpaceWarning, DiskFreeSpaceOfTheSystem)
{
    // An empty source brings back the real disk query. A path that cannot be queried gives -1, so
    // 0 keeps its meaning of a full disk.
    services::setFreeSpaceSource({});
    EXPECT_EQ(GetDiskFreeSpaceMb(QString()), -1);
    EXPECT_EQ(GetDiskFreeSpaceMb(folder() + QStringLiteral("no/such/folder")), -1);
    EXPECT_GE(GetDiskFreeSpaceMb(folder()), 0);
}

using UpdateNotice = NoticeTest;

TEST_F(UpdateNotice, GivenOnceWithItsLink)
{
    SetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"с 2.1.0 до 2.2.0");
    SetConfValue(conf::section::core, conf::key::VersionHistoryPage, u"https://help.example/version-history.html");
    ViewAutoUpdateNotification();
    // The message is plain text with a line break and a bare address, while the log gets the same
    // notice on one line with a link.
    EXPECT_EQ(m_sent,
              QStringList{QStringLiteral("Версия бота была обновлена с 2.1.0 до 2.2.0\nПодробнее о новой версии "
                                         "https://help.example/version-history.html")});
    EXPECT_TRUE(testsupport::dayLogIs(
        testsupport::DayLog::Main,
        {QStringLiteral(
            "Версия бота была обновлена с 2.1.0 до 2.2.0. Подробнее о новой версии <a "
            "href=\"https://help.example/version-history.html\">https://help.example/version-history.html</a>")}));
    // The fallback "x" shows that the key is still there but emptied. That is what keeps the
    // second call below silent.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"x"), QString());

    ViewAutoUpdateNotification();
    EXPECT_EQ(m_sent.size(), 1);
}

// The notice is used up even though nobody is told, so turning updates on again later does not
// announce an old version.
TEST_F(UpdateNotice, DroppedUnsentWhenAutoUpdateIsOff)
{
    SetConfValue(conf::section::core, conf::key::AutoUpdate, u"false");
    SetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"с 2.1.0 до 2.2.0");
    ViewAutoUpdateNotification();
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"x"), QString());
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty());
}

TEST_F(UpdateNotice, ARemoteVersionCannotAddMarkupToTheLog)
{
    SetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"с 1 до <b>2</b>");
    ViewAutoUpdateNotification();
    const std::vector<testsupport::LogLine> lines = testsupport::dayLogLines();
    // Stops here on any other count, because the next line reads the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("Версия бота была обновлена с 1 до <b>2</b>. ")))
        << lines[0].text.toStdString();
}

} // namespace
