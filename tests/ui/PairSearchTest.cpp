#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/main/PairSearch.h"

namespace {

QStringList items(const QComboBox& list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result.append(list.itemText(i));
    return result;
}

} // namespace

// The box as the windows wire it: every change of the edit runs the filter, which writes the edit back.
TEST(PairSearch, TypingNarrowsTheListAndShowsTheTextUpperCased)
{
    const QStringList pairs = {QStringLiteral("LTC/BTC"), QStringLiteral("ETH/USDT"), QStringLiteral("BTC/USDT")};
    QLineEdit edit;
    QComboBox list;
    QString typedPair;
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [&] { typedPair = applyPairFilter(&edit, &list, pairs); });

    QTest::keyClicks(&edit, QStringLiteral("btc"));
    EXPECT_EQ(edit.text(), QStringLiteral("BTC"));
    EXPECT_EQ(edit.cursorPosition(), 3);
    EXPECT_EQ(typedPair, QStringLiteral("BTC"));
    EXPECT_EQ(items(list), (QStringList{QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT")}));

    // A text that no pair holds, and an empty one, list every pair.
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("BTCX"));
    EXPECT_EQ(items(list), pairs);
    edit.clear();
    EXPECT_EQ(items(list), pairs);
}
