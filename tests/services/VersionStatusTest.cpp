#include <gtest/gtest.h>

#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "services/Globals.h"
#include "services/MainStatus.h"
#include "services/VersionStatus.h"

TEST(VersionStatus, OwnBuildIsSupportedUnlessTheThresholdReachesIt)
{
    struct Case
    {
        const char* build;
        const char* threshold;
        bool supported;
    };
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
    EXPECT_TRUE(nonAsciiCharacters(QString(QChar(128))).isEmpty());
    EXPECT_EQ(nonAsciiCharacters(QStringLiteral("/home/Бот/x")), QStringLiteral("Бот"));
    EXPECT_EQ(nonAsciiCharacters(QString(QChar(129))), QString(QChar(129)));
}

TEST(VersionStatus, OsVersionTextPutsACommaBeforeTheDetails)
{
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
    EXPECT_FALSE(GetOSVersionText().isEmpty());
}

TEST(VersionStatus, ClearStatusBarOfflineGivesTheStoppedLook)
{
    HomeForm.CheckBalance = true;
    HomeForm.OnlineStatus = true;
    MainStatus.write([](MainStatusTexts& status) {
        status.panels.fill(QStringLiteral("x"));
        status.lblSpeedValPairHint = QStringLiteral("hint");
    });
    ClearStatusBarOffline(QStringLiteral("Binance"));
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
    MainStatus.set(MainStatusTexts{});
}

TEST(VersionStatus, NewVersionLabelShowsOnlyForAnotherRemoteVersion)
{
    RemoteVersion.set(QString());
    UpdateNewVersionLabel();
    EXPECT_FALSE(MainStatus.get().lblNewVersionVisible);
    RemoteVersion.set(QStringLiteral("99.9"));
    UpdateNewVersionLabel();
    EXPECT_TRUE(MainStatus.get().lblNewVersionVisible);
    EXPECT_TRUE(MainStatus.get().lblNewVersion.endsWith(QStringLiteral("99.9")));
    RemoteVersion.set(QString());
    MainStatus.set(MainStatusTexts{});
}

class VersionStatusDeathTest : public ProgramFolderTest
{
};

TEST_F(VersionStatusDeathTest, UnsupportedBuildOrCyrillicFolderEndsWithABox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
