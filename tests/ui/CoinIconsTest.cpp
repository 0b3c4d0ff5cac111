/*
 * Checks how coins are matched to their pictures, from PNG files in the program folder to the
 * lists and the balance label that show them. The fixture writes a small icons folder and points
 * the global program path at it, then the tests load it through the shared CoinIcons object. Combo
 * boxes get an icon delegate whether they are registered before or after loading, unless icons are
 * switched off. The choice of an icon index is checked separately, without files.
 */
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "ProgramFolderFixture.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/main/CoinIcons.h"

namespace {

// BTC has a red picture, ETH has none and NO_ICON is blue, so the colour of a loaded icon tells
// which file it came from.
class CoinIconsTest : public ProgramFolderTest
{
protected:
    CoinIconsTest()
    {
        m_oldBotPath = BotPath.get();
        BotPath.set(folder());
        QDir(folder()).mkdir(QStringLiteral("icons"));
        writeIcon(QStringLiteral("BTC"), Qt::red);
        writeIcon(QStringLiteral("NO_ICON"), Qt::blue);
        ArrayCriptovaluta.set({QStringLiteral("BTC"), QStringLiteral("ETH")});
        CoinIcons::instance().setBalanceIconLabel(&m_balance);
    }
    ~CoinIconsTest() override
    {
        // CoinIcons is shared and outlives the test, so it must let go of the label before the
        // label is destroyed.
        CoinIcons::instance().setBalanceIconLabel(nullptr);
        ArrayCriptovaluta.set({});
        BotPath.set(m_oldBotPath);
    }

    // Writes 32 by 32 pixels, twice the size the loaded icons are expected to have, so the loading
    // has to scale them.
    void writeIcon(const QString& coin, Qt::GlobalColor colour)
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder() + QStringLiteral("icons/") + coin + QStringLiteral(".png"), "PNG"));
    }

    QLabel m_balance;
    QString m_oldBotPath;
};

} // namespace

TEST_F(CoinIconsTest, EachCoinGetsItsIconOrTheNoIconPicture)
{
    QComboBox pairs;
    CoinIcons::instance().registerComboBox(&pairs);
    CoinIcons::instance().loadImageListIcon();
    const auto& icons = CoinIcons::instance().ImageListIcon();
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons.at(0).size(), QSize(16, 16));
    // The middle pixel is compared, away from edges that scaling might blend.
    EXPECT_EQ(QColor(icons.at(0).toImage().pixel(8, 8)), QColor(Qt::red));
    EXPECT_EQ(QColor(icons.at(1).toImage().pixel(8, 8)), QColor(Qt::blue));
    EXPECT_NE(dynamic_cast<CoinIconDelegate*>(pairs.itemDelegate()), nullptr);
    // A list registered later gets the current icons at once.
    QComboBox late;
    CoinIcons::instance().registerComboBox(&late);
    EXPECT_NE(dynamic_cast<CoinIconDelegate*>(late.itemDelegate()), nullptr);
}

TEST_F(CoinIconsTest, IconsOffGivesPlainListsAndNoBalanceIcon)
{
    SetConfValue(conf::section::core, conf::key::IconEnable, QStringLiteral("false"));
    QComboBox pairs;
    CoinIcons::instance().registerComboBox(&pairs);
    CoinIcons::instance().loadImageListIcon();
    EXPECT_EQ(dynamic_cast<CoinIconDelegate*>(pairs.itemDelegate()), nullptr);
    // Shown first, so that the label being hidden afterwards is the work of loadIconBalance.
    m_balance.show();
    CoinIcons::instance().loadIconBalance(QStringLiteral("BTC"));
    EXPECT_TRUE(m_balance.isHidden());
}

TEST_F(CoinIconsTest, BalanceIconShowsOnlyWhenItsFileExists)
{
    CoinIcons::instance().loadIconBalance(QStringLiteral("BTC"));
    EXPECT_FALSE(m_balance.isHidden());
    // DOGE has no file, and unlike the lists the balance label does not fall back to the blue
    // picture; it hides.
    CoinIcons::instance().loadIconBalance(QStringLiteral("DOGE"));
    EXPECT_TRUE(m_balance.isHidden());
}

TEST(CoinIconIndex, ByCoinThenByRowAndTextOnlyOutsideTheList)
{
    const QStringList coins{QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("LTC")};
    struct Case
    {
        const char* text;
        int row;
        int iconCount;
        int expected;
    };
    // A known coin before the slash wins over the row: "ETH/BTC" in row 0 gives 1. An unknown one
    // falls back to its row, so "XRP/BTC" gives 1 in row 1 but -1 in row 7, as there are 3 icons.
    // With no icons even "BTC" gives -1.
    const Case cases[] = {
        {"ETH/BTC", 0, 3, 1},  {"LTC", 5, 3, 2},  {"XRP/BTC", 1, 3, 1},
        {"XRP/BTC", 7, 3, -1}, {"BTC", 0, 0, -1}, {"", -1, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(coinIconIndex(QString::fromLatin1(c.text), c.row, coins, c.iconCount), c.expected);
    }
}
