/*
 * Checks the text helpers against tables of inputs and expected results; SCOPED_TRACE names the
 * failing row. Date conversion depends on the global ActiveBirzaName as well as on its argument,
 * so those tests set the name through a guard that restores the old one. The price tests depend on
 * the settings file, which they write with writeConf before calling the helper, and therefore run
 * on the ProgramFolderTest fixture. The other helpers are checked on their arguments alone.
 */
#include <gtest/gtest.h>

#include "ProgramFolderFixture.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/TextHelpers.h"

namespace {

// QString's == treats null and empty as equal, so a QString() in `out` accepts either from the
// helper.
struct TextCase
{
    QString in;
    QString out;
};

// Swaps the global exchange name for the life of a scope. The destructor also runs when a test is
// left early, so the name cannot leak into later tests. Copying is forbidden because a second copy
// would restore the old name again at some later moment.
class ScopedBirza
{
public:
    // The old name is saved in the initialiser list, which runs before the body overwrites the
    // global.
    explicit ScopedBirza(const QString& name) : m_old(ActiveBirzaName.get()) { ActiveBirzaName.set(name); }
    ~ScopedBirza() { ActiveBirzaName.set(m_old); }
    ScopedBirza(const ScopedBirza&) = delete;
    ScopedBirza& operator=(const ScopedBirza&) = delete;

private:
    QString m_old;
};

} // namespace

// The length decides, not the value: one character gets a leading zero, while an empty text stays
// empty instead of becoming "00" and three digits are not cut.
TEST(TextHelpers, GetTwoDigitsPadsOnlyASingleCharacter)
{
    const TextCase cases[] = {
        {QStringLiteral("7"), QStringLiteral("07")},
        {QStringLiteral("12"), QStringLiteral("12")},
        {QString(), QString()},
        {QStringLiteral("123"), QStringLiteral("123")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(GetTwoDigits(c.in), c.out);
    }
}

TEST(TextHelpers, UpperFirstCharChangesOnlyTheFirstCharacter)
{
    // The Cyrillic rows need real case mapping: б (U+0431) lies 32 above Б (U+0411), but ё
    // (U+0451) lies 80 above Ё (U+0401), so a fixed offset would break one of them. A digit has no
    // upper case and stays.
    const TextCase cases[] = {
        {QStringLiteral("btc"), QStringLiteral("Btc")},
        {QStringLiteral("бит"), QStringLiteral("Бит")},
        {QStringLiteral("ёлка Ёж"), QStringLiteral("Ёлка Ёж")},
        {QStringLiteral("Bтс"), QStringLiteral("Bтс")},
        {QStringLiteral("1st"), QStringLiteral("1st")},
        {QString(), QString()},
        // Outside the basic plane the first character is two UTF-16 units (Deseret small and capital long I).
        {QStringLiteral("\U00010428x"), QStringLiteral("\U00010400x")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(UpperFirstChar(c.in), c.out);
    }
}

TEST(TextHelpers, ConvertDateTimeISOOnHitbtcAndKuna)
{
    // The date is turned round and "T" becomes a space, while the time is carried over as text.
    // Every "Z" is dropped, so "TZ12Z" leaves "12"; an offset such as "+00:00" stays and shifts
    // nothing. An empty time still leaves the space after the date.
    const TextCase cases[] = {
        {QStringLiteral("2023-07-17T12:34:56.789Z"), QStringLiteral("17.07.2023 12:34:56.789")},
        {QStringLiteral("2021-01-02T03:04:05Z"), QStringLiteral("02.01.2021 03:04:05")},
        {QStringLiteral("2021-01-02T03:04:05+00:00"), QStringLiteral("02.01.2021 03:04:05+00:00")},
        {QStringLiteral("2021-01-02T"), QStringLiteral("02.01.2021 ")},
        {QStringLiteral("2021-01-02TZ12Z"), QStringLiteral("02.01.2021 12")},
    };
    for (const char* birza : {"HITBTC", "KUNA"}) {
        // Built inside the loop, so the first name is undone before the next guard saves the
        // current one.
        ScopedBirza active(QString::fromLatin1(birza));
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(birza) + " " + c.in.toStdString());
            EXPECT_EQ(ConvertDateTimeISO(c.in), c.out);
        }
    }
}

TEST(TextHelpers, ConvertDateTimeISOIsEmptyForOtherExchanges)
{
    // The lower-case "hitbtc" row shows that the name is matched case-sensitively. The date is one
    // that converts under "HITBTC", so the empty result can only come from the name.
    for (const char* birza : {"BINANCE", "EXMO", "YOBIT", "", "hitbtc"}) {
        SCOPED_TRACE(birza);
        ScopedBirza active(QString::fromLatin1(birza));
        EXPECT_EQ(ConvertDateTimeISO(QStringLiteral("2023-07-17T12:34:56.789Z")), QString());
    }
}

TEST(TextHelpers, ConvertDateTimeISOIsEmptyWithoutADate)
{
    ScopedBirza active(QStringLiteral("HITBTC"));
    // With an accepted exchange active, only the text can cause the empty result. The part before
    // "T" must be ten characters of the form dddd-dd-dd: "2023-7-17" has nine, "12023-07-17" has
    // eleven, and "2023-07-1x" has ten but ends in a letter.
    const QString malformed[] = {
        QString(),
        QStringLiteral("T"),
        QStringLiteral("2023-07-17"),          // no "T"
        QStringLiteral("2023-07-17 12:34:56"), // no "T"
        QStringLiteral("23-07-17T12:34:56"),   // short date
        QStringLiteral("2023-7-17T12:34:56"),
        QStringLiteral("T2023-07-17"),
        QStringLiteral("2023/07/17T12:34:56"),
        QStringLiteral("2023-07-1xT12:34:56"),
        QStringLiteral("12023-07-17T12:34:56"), // long date
        QStringLiteral("1700000000"),
    };
    for (const QString& text : malformed) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ConvertDateTimeISO(text), QString());
    }
}

TEST_F(ProgramFolderTest, TruncPriceDigitsViewCutsToTheDecimalsOfItsMode)
{
    // Mode 0 takes its decimals from the first key and mode 1 from the second. The values differ
    // so that a mix-up shows: with the keys swapped, "0,123456789" in mode 0 would give "0.12".
    writeConf("[core]\r\n"
              "KomissiyaBirzaStopLossViewEnabledValue=8\r\n"
              "KomissiyaBirzaTrailingStopViewEnabledValue=2\r\n");
    struct Case
    {
        QString text;
        int mode;
        QString shown;
    };
    // A decimal comma comes back as a point, and short fractions are not padded: "1.5" stays "1.5"
    // under a limit of eight.
    const Case cases[] = {
        {QStringLiteral("0,123456789"), 0, QStringLiteral("0.12345678")},
        {QStringLiteral("0.123456789"), 0, QStringLiteral("0.12345678")},
        {QStringLiteral("0.99999999999"), 0, QStringLiteral("0.99999999")}, // cut, never rounded up
        {QStringLiteral("1.5"), 0, QStringLiteral("1.5")},
        {QStringLiteral("50000"), 0, QStringLiteral("50000")},
        {QStringLiteral("12345678901"), 0, QStringLiteral("12345678901")}, // no point: the whole figure
        {QStringLiteral("0,123456789"), 1, QStringLiteral("0.12")},
        {QStringLiteral("50000"), 1, QStringLiteral("50000")},
        {QStringLiteral("50000.999"), 1, QStringLiteral("50000.99")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(TruncPriceDigitsView(c.text, c.mode), c.shown);
    }
}

TEST_F(ProgramFolderTest, TruncPriceDigitsViewDefaultsToEightDecimals)
{
    // Neither key has been written by the test yet, so both modes use the default of eight.
    EXPECT_EQ(TruncPriceDigitsView(QStringLiteral("0.123456789"), 0), u"0.12345678");
    EXPECT_EQ(TruncPriceDigitsView(QStringLiteral("0.123456789"), 1), u"0.12345678");
    writeConf("[core]\r\nKomissiyaBirzaStopLossViewEnabledValue=2\r\n");
    EXPECT_EQ(TruncPriceDigitsView(QStringLiteral("0.123456789"), 1), u"0.12345678") << "mode 1 reads its own key";
}

TEST_F(ProgramFolderTest, TruncPriceDigitsViewFailsOnASettingThatIsNoInteger)
{
    for (const char* value : {"", "abc", "2.5", "8x"}) {
        SCOPED_TRACE(value);
        // A key that is present but empty is not treated as missing: it throws instead of falling
        // back to eight. Starting from a QByteArray makes + join text, since two plain char
        // pointers cannot be added.
        writeConf(QByteArray("[core]\r\nKomissiyaBirzaTrailingStopViewEnabledValue=") + value + "\r\n");
        EXPECT_THROW(TruncPriceDigitsView(QStringLiteral("0.123"), 1), numbers::NumberFormatError);
        EXPECT_EQ(TruncPriceDigitsView(QStringLiteral("0.123"), 0), u"0.123") << "mode 0 is not affected";
    }
}

TEST(TextHelpers, StrToBoolTrueIsTrueOnlyForTrueInAnyLetterCase)
{
    // The text must be exactly the four letters; surrounding spaces are not trimmed, so " true"
    // and "true " are false.
    const struct
    {
        QString text;
        bool value;
    } cases[] = {
        {QStringLiteral("true"), true},
        {QStringLiteral("TRUE"), true},
        {QStringLiteral("True"), true},
        {QStringLiteral("tRuE"), true},
        {QString(), false},
        {QStringLiteral("yes"), false},
        {QStringLiteral("1"), false},
        {QStringLiteral(" true"), false},
        {QStringLiteral("true "), false},
        {QStringLiteral("truE1"), false},
        {QStringLiteral("FALSE"), false},
        {QStringLiteral("да"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StrToBoolTrue(c.text), c.value);
    }
}

TEST(TextHelpers, FilterValPairListUpperCasesAndNarrowsOrListsAll)
{
    const QStringList pairs = {QStringLiteral("LTC/BTC"), QStringLiteral("ETH/USDT"), QStringLiteral("BTC/USDT"),
                               QStringLiteral("XRP/ETH"), QStringLiteral("btc/old")};
    struct Case
    {
        QString typed;
        QString text;
        QStringList entries;
    };
    // "DOGE" matches no pair and the empty text narrows nothing, yet both return all five entries,
    // so the entries alone do not tell whether anything matched.
    const Case cases[] = {
        // Upper-cased, matched case-sensitively, kept in the source's order.
        {QStringLiteral("btc"), QStringLiteral("BTC"), {QStringLiteral("LTC/BTC"), QStringLiteral("BTC/USDT")}},
        {QStringLiteral("Eth"), QStringLiteral("ETH"), {QStringLiteral("ETH/USDT"), QStringLiteral("XRP/ETH")}},
        {QStringLiteral("DOGE"), QStringLiteral("DOGE"), pairs},
        {QString(), QString(), pairs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const PairFilterResult result = FilterValPairList(c.typed, pairs);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.entries, c.entries);
    }
}
