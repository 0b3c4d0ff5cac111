/*
 * Pins down how decimal texts become numbers and numbers become texts: which input is accepted,
 * how halves are rounded, where digits are cut instead, and what happens to input without a value.
 * Nearly all tests walk a table of inputs and expected results, with a trace that names the
 * failing row. Results are mostly compared exactly, because a difference in the last digit would
 * change a stored text. The functions are also run in sequence, as in cut, parse, reduce, format
 * and cut again. The locale is the one piece of global state touched, and the test that changes it
 * puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <QLocale>

#include "services/Numbers.h"

namespace {

// Shows QStrings readably in failure messages.
std::string str(const QString& text)
{
    return text.toStdString();
}

} // namespace

// A point and a comma both count as the decimal mark, surrounding blanks, tabs and line ends are
// ignored, and digits may be missing on one side of the mark. The result must equal the C++
// literal exactly, so "1,5E-2" has to give the very double that 0.015 stands for.
TEST(Numbers, ParseReadsPointCommaSignAndExponent)
{
    struct Case
    {
        const char16_t* text;
        double expected;
    };
    const Case cases[] = {
        {u"0.5", 0.5},
        {u"0,5", 0.5},
        {u"-0,25", -0.25},
        {u"+3", 3.0},
        {u"42", 42.0},
        {u" 7 ", 7.0},
        {u"\t1.25\r\n", 1.25},
        {u".5", 0.5},
        {u"5.", 5.0},
        {u"-.5", -0.5},
        {u"1e-8", 1e-8},
        {u"1E+3", 1000.0},
        {u"2.5e2", 250.0},
        {u"1,5E-2", 0.015},
        {u"0.00000001", 1e-8},
        {u"0.123456789012345678901", 0.123456789012345678901},
        {u"12345678901234.56", 12345678901234.56},
        {u"00012.50", 12.5},
        {u"1e-400", 0.0}, // below the smallest double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(QString::fromUtf16(c.text)));
        EXPECT_EQ(numbers::parse(c.text), c.expected);
        // An empty optional never equals a number, so this line also checks that the text was
        // accepted.
        EXPECT_EQ(numbers::tryParse(c.text), c.expected);
    }
}

// A minus sign can reach zero in two ways: the text itself is zero, or the value is too small for
// a double, as with "-1e-400". Both must end as plain zero.
TEST(Numbers, ParseGivesPositiveZeroForMinusZero)
{
    for (const char16_t* text : {u"-0", u"-0.000", u"-0,0e5", u"-1e-400"}) {
        SCOPED_TRACE(str(QString::fromUtf16(text)));
        const double value = numbers::parse(text);
        EXPECT_EQ(value, 0.0);
        // Needed besides the comparison above, because -0.0 equals 0.0 and would pass it.
        EXPECT_FALSE(std::signbit(value));
    }
}

TEST(Numbers, ParseRejectsWhatIsNotANumber)
{
    // Among these are two marks in one number, grouping blanks, hexadecimal, the words for
    // infinity and not-a-number, an exponent without digits, and digits from other scripts. A
    // value too large for a double, such as "1e400", is refused, while one too small is read as
    // zero in the table further up.
    const char16_t* const texts[] = {
        u"",      u" ",     u"\t",    u".",    u",",    u"-",    u"+",   u"+-1",  u"--1",      u"abc",    u"1.2.3",
        u"1,5,0", u"1.5,0", u"1 000", u"0x10", u"nan",  u"NaN",  u"inf", u"-inf", u"infinity", u"1e",     u"1e+",
        u"e5",    u".e5",   u"12abc", u"12 a", u"1e5x", u"1.5.", u"١٢",  u"１２", u"1e400",    u"-1e400",
    };
    for (const char16_t* text : texts) {
        const QString shown = QString::fromUtf16(text);
        SCOPED_TRACE(str(shown));
        EXPECT_EQ(numbers::tryParse(text), std::nullopt);
        // The same text gives an empty optional from one function and an exception from the other,
        // so callers choose how to learn of bad input.
        EXPECT_THROW(numbers::parse(text), numbers::NumberFormatError);
    }
}

TEST(Numbers, ParseErrorNamesTheTextAndIsAnInvalidArgument)
{
    // Catching by the standard base class checks that callers who handle std::invalid_argument
    // also receive this error. The exception object is needed as well, to look for the rejected
    // text in its message.
    try {
        numbers::parse(u"12abc");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("12abc"), std::string::npos) << error.what();
    }
}

TEST(Numbers, ParseAndFormatIgnoreTheLocale)
{
    // The user's locale writes a decimal comma; the stored texts keep their point all the same.
    const QLocale previousQt;
    // Called with a null pointer, setlocale just reports the current setting. The text is copied
    // at once, since a later call may overwrite the buffer it points to.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // If the system lacks this locale, the call changes nothing and the Qt default set above still
    // covers part of the test.
    std::setlocale(LC_ALL, "ru_RU.UTF-8"); // where installed
    EXPECT_EQ(numbers::parse(u"1.5"), 1.5);
    EXPECT_EQ(numbers::parse(u"1,5"), 1.5);
    EXPECT_EQ(numbers::format(1.5, u"0.00"), QStringLiteral("1.50"));
    // No grouping mark may appear between the thousands, and the half goes up.
    EXPECT_EQ(numbers::format(1234567.5, u"0"), QStringLiteral("1234568"));
    // The C locale belongs to the whole process, so later tests would run under the Russian one
    // without this.
    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousQt);
}

TEST(Numbers, ParseReadsLongTexts)
{
    // Longer than any stack buffer: the digits still count.
    const QString text = QStringLiteral("0.") + QString(200, u'0') + QStringLiteral("1e200");
    // The 1 stands at the 201st decimal, which is 1e-201, and the exponent of 200 lifts it to 0.1.
    // A reader that dropped digits past some length would return zero.
    EXPECT_EQ(numbers::parse(text), 0.1);
    // 300 ones shifted by 299 places make 1.111 and so on. Both texts round to the same double,
    // because the digits beyond the shorter one are too small to matter.
    EXPECT_EQ(numbers::parse(QString(300, u'1') + QStringLiteral("e-299")), numbers::parse(u"1.11111111111111111111"));
    // The wrong character comes after 300 good digits, so the text must be checked to its end.
    EXPECT_THROW(numbers::parse(QString(300, u'1') + QStringLiteral("x")), numbers::NumberFormatError);
}

// The value is first taken as a decimal text of 15 significant digits and then rounded. The double
// nearest to 1.005 lies slightly below it, so rounding the binary value would give 1.00; the
// 15-digit text reads 1.005 and gives 1.01. For the same reason 0.1 + 0.2 comes out as 0.3.
TEST(Numbers, FormatRoundsTheDecimalValueHalfAwayFromZero)
{
    struct Case
    {
        double value;
        const char16_t* pattern;
        const char* expected;
    };
    const Case cases[] = {
        // Halves of the 15-digit decimal text go away from zero, whatever the binary value is.
        {0.125, u"0.00", "0.13"},
        {-0.125, u"0.00", "-0.13"},
        {1.005, u"0.00", "1.01"},
        {2.675, u"0.00", "2.68"},
        {1.0049999, u"0.00", "1.00"},
        {0.5, u"0", "1"},
        {1.5, u"0", "2"},
        {2.5, u"0", "3"},
        {-2.5, u"0", "-3"},
        {0.49, u"0", "0"},
        {0.000000005, u"0.00000000", "0.00000001"},
        {0.0000000049, u"0.00000000", "0.00000000"},
        {0.1 + 0.2, u"0.########", "0.3"},
        {9.995, u"0.00", "10.00"},
        {99.99999999999, u"0.00000000", "100.00000000"},
        {0.999999999, u"0.########", "1"},
        {-0.0000000051, u"0.########", "-0.00000001"},
        // Rounds to zero: no minus sign.
        {-0.000000001, u"0.00000000", "0.00000000"},
        {-0.4, u"0", "0"},
        {-0.0, u"0.00", "0.00"},
        {-1e-9, u"0.########", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << str(QString::fromUtf16(c.pattern)));
        EXPECT_EQ(str(numbers::format(c.value, c.pattern)), c.expected);
    }
}

// A 0 in the pattern is a decimal that is written in any case, and a # is one that is dropped when
// it would be a trailing zero. With "0.00##", 1.5 gives "1.50", while 1.23001 rounds to 1.2300 and
// loses its last two zeros. When no decimal is left the point goes too, so 2.0 under "0.########"
// is "2".
TEST(Numbers, FormatPatternFamilies)
{
    struct Case
    {
        double value;
        const char16_t* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, u"0", "0"},
        {7.0, u"0", "7"},
        {1234.4, u"0", "1234"},
        {1.5, u"0.00000000", "1.50000000"},
        {0.0, u"0.00000000", "0.00000000"},
        {200.400801603206, u"0.00000000", "200.40080160"},
        {0.123456789012345678, u"0.00000000", "0.12345679"},
        {-3.0, u"0.00", "-3.00"},
        {1.5, u"0.########", "1.5"},
        {2.0, u"0.########", "2"},
        {0.0, u"0.########", "0"},
        {0.00000001, u"0.########", "0.00000001"},
        {10.11327660, u"0.########", "10.1132766"},
        {0.1, u"0.###", "0.1"},
        {0.2, u"0.###", "0.2"},
        {0.1255, u"0.###", "0.126"},
        {0.0004, u"0.###", "0"},
        {12.34, u"0.0", "12.3"},
        {0.25, u"0.0", "0.3"},
        {12.0, u"0.0", "12.0"},
        {0.06, u"0.#", "0.1"},
        {0.04, u"0.#", "0"},
        {1.5, u"0.00##", "1.50"},
        {1.23456, u"0.00##", "1.2346"},
        {1.2301, u"0.00##", "1.2301"},
        {1.23001, u"0.00##", "1.23"},
        {-1.23001, u"0.00##", "-1.23"},
        {0.5, u"0.000", "0.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << str(QString::fromUtf16(c.pattern)));
        EXPECT_EQ(str(numbers::format(c.value, c.pattern)), c.expected);
    }
}

// Very large and very small values are written out in full digits, since readers of the stored
// texts expect a plain decimal. Values below half of the last place become zero.
TEST(Numbers, FormatNeverWritesAnExponent)
{
    struct Case
    {
        double value;
        const char16_t* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {1e-9, u"0.########", "0"},
        {1e-300, u"0.00000000", "0.00000000"},
        {5e-324, u"0.########", "0"},
        {1e-20, u"0.00000000000000000000", "0.00000000000000000001"},
        {12345678901234.0, u"0.00", "12345678901234.00"},
        {123456789012345.0, u"0.########", "123456789012345"},
        // Only 15 significant digits are taken; the rest are zeros, as the stored texts have always had.
        {1234567890123456789.0, u"0", "1234567890123460000"},
        {99999999999999999.0, u"0.00", "100000000000000000.00"},
        {1e20, u"0.00000000", "100000000000000000000.00000000"},
        {-1e20, u"0", "-100000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << str(QString::fromUtf16(c.pattern)));
        EXPECT_EQ(str(numbers::format(c.value, c.pattern)), c.expected);
    }
    const QString largest = numbers::format(std::numeric_limits<double>::max(), u"0.00");
    // The largest double has 309 digits before the point; the point and two decimals add 3.
    EXPECT_EQ(largest.size(), 309 + 3);
    // The first 15 digits are significant and the remaining places are filled with zeros.
    EXPECT_TRUE(largest.startsWith(QStringLiteral("179769313486232000"))) << str(largest);
    EXPECT_TRUE(largest.endsWith(QStringLiteral("000.00"))) << str(largest);
}

TEST(Numbers, FormatReadsBackToTheRoundedValue)
{
    // What the callers do to round to 8 decimals: format, then parse. The error is at most half the 8th decimal
    // plus what the 15-digit decimal text differs from the double.
    for (const double value : {0.1, 1.0 / 3.0, 2.0 / 3.0, 1234.56789012345, 1e-8, 0.000000015, 99999.999999995}) {
        SCOPED_TRACE(value);
        const QString text = numbers::format(value, u"0.00000000");
        // Half of the eighth decimal is the rounding itself. The extra 1e-10 allows for the digits
        // lost in the 15-digit text, which weigh most for the large values in the list.
        EXPECT_NEAR(numbers::parse(text), value, 0.5e-8 + 1e-10);
        // Formatting the value read back gives the same text, so a number that is stored and
        // loaded many times doesn't drift.
        EXPECT_EQ(numbers::format(numbers::parse(text), u"0.00000000"), text);
    }
}

TEST(Numbers, FormatRejectsUnsupportedPatternsAndNonFiniteValues)
{
    // A pattern is a single 0, optionally followed by a point and at least one decimal, with every
    // 0 before the first #. The entries break this in turn: a point with nothing after it, a
    // leading #, two integer places, a comma, a 0 behind a #, and stray characters.
    for (const char16_t* pattern : {u"", u"0.", u"#", u"#.##", u"00", u"0,00", u"0.#0", u"0.00 ", u"0.00%", u"x"}) {
        SCOPED_TRACE(str(QString::fromUtf16(pattern)));
        EXPECT_THROW(numbers::format(1.0, pattern), std::invalid_argument);
    }
    const QString tooMany = QStringLiteral("0.") + QString(101, u'0');
    // The limit is 100 decimals: 101 are refused, and 100 give "1." plus 100 zeros, 102 characters
    // in all.
    EXPECT_THROW(numbers::format(1.0, tooMany), std::invalid_argument);
    EXPECT_EQ(numbers::format(1.0, QStringLiteral("0.") + QString(100, u'0')).size(), 102);

    const double nonFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (const double value : nonFinite) {
        SCOPED_TRACE(value);
        // A number that has no decimal text is reported with the number error, the same type that
        // parse throws.
        EXPECT_THROW(numbers::format(value, u"0.00000000"), numbers::NumberFormatError);
    }
}

// Works on the characters, so digits are dropped and not rounded: "10.99999999" cut to 2 is
// "10.99", and negative numbers move towards zero. A comma becomes a point, missing decimals
// aren't filled up, and a negative count acts like 0. With 0 decimals the point is removed as
// well.
TEST(Numbers, CutDecimalsTruncatesTheText)
{
    struct Case
    {
        const char16_t* text;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {u"0,123456789", 8, "0.12345678"},
        {u"10.123456789", 4, "10.1234"},
        {u"10.99999999", 2, "10.99"},
        {u"-0.129", 2, "-0.12"},
        {u"1.5", 0, "1"},
        {u"1.5", 8, "1.5"},
        {u"1.50000000", 3, "1.500"},
        {u"1.", 0, "1"},
        {u"1.", 2, "1."},
        {u"1.5", -3, "1"},
        {u".5", 0, "0"},
        {u"-.5", 0, "-0"},
        // A text without a point comes back whole, never cut to N characters.
        {u"50000", 2, "50000"},
        {u"50000", 0, "50000"},
        {u"123456789", 3, "123456789"},
        {u"", 4, ""},
        // A text with an exponent is written out before the cut.
        {u"1.5e-7", 8, "0.00000015"},
        {u"1.23456789E-3", 4, "0.0012"},
        {u"1,5e2", 0, "150"},
        {u"-2.5E+1", 8, "-25"},
        {u"1.2345e2", 1, "123.4"},
        {u"0.0015e3", 8, "1.5"},
    };
    // The exponent rows show why the text is expanded first: "1.5e-7" has one decimal as written,
    // but cut to 8 it must read "0.00000015".
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << str(QString::fromUtf16(c.text)) << " " << c.decimals);
        EXPECT_EQ(str(numbers::cutDecimals(c.text, c.decimals)), c.expected);
        // A text held as a string, given back shared where the cut leaves it as it is, reads the same.
        EXPECT_EQ(str(numbers::cutDecimals(QString::fromUtf16(c.text), c.decimals)), c.expected);
    }
}

TEST(Numbers, CutAfterFormatKeepsTheDecimalsOfTheStep)
{
    // A sell of 10.123456789 with step 4 and fee 0.1: cut, reduce, format with 8 decimals, cut again.
    const QString cut = numbers::cutDecimals(u"10.123456789", 4);
    // The cut gives 10.1234, and a fee of 0.1 percent takes off 0.0101234, which leaves
    // 10.1132766.
    const double reduced = numbers::parse(cut) - numbers::parse(cut) * 0.1 / 100;
    const QString formatted = numbers::format(reduced, u"0.00000000");
    EXPECT_EQ(formatted, QStringLiteral("10.11327660"));
    // Rounding would give 10.1133 here, more than is left after the fee, so the last step has to
    // cut.
    EXPECT_EQ(numbers::cutDecimals(formatted, 4), QStringLiteral("10.1132"));
    EXPECT_EQ(numbers::cutDecimals(formatted, 0), QStringLiteral("10"));
}

TEST(Numbers, RoundHalfEvenSendsHalvesToTheEvenNeighbour)
{
    struct Case
    {
        double value;
        qint64 expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5000001, 3},
        {-2.5000001, -3},
        {0.49999999999999994, 0},
        {7.0, 7},
        {-7.6, -8},
        {4503599627370495.5, 4503599627370496}, // 2^52 - 0.5
        {9007199254740993.0, 9007199254740992}, // beyond 2^53 every double is whole
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(numbers::roundHalfEven(c.value), c.expected);
    }
}

TEST(Numbers, RoundHalfEvenRejectsValuesWithoutAnInteger)
{
    // 9223372036854775808.0 is 2^63, one more than the largest qint64, and must be refused,
    // although its negative is the smallest qint64 and is accepted in the table above.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             9223372036854775808.0,
                             1e300,
                             -1e19};
    for (const double value : values) {
        SCOPED_TRACE(value);
        EXPECT_THROW(numbers::roundHalfEven(value), std::out_of_range);
    }
}

// An exponent far beyond any double: the cut must not land inside the mantissa or the exponent.
TEST(Numbers, CutDecimalsNeverTurnsAnExponentIntoAnotherNumber)
{
    // Cutting the raw text after two decimals would leave "1.23", a completely different number.
    // Whatever form is returned, it must still read as zero.
    const QString tiny = numbers::cutDecimals(u"1.23456e-401", 2);
    EXPECT_EQ(numbers::tryParse(tiny), std::optional<double>(0.0)) << tiny.toStdString();
    const QString huge = numbers::cutDecimals(u"1.5e500", 2);
    // Two results are accepted: the text unchanged, or one written out without an exponent. A cut
    // exponent fits neither.
    EXPECT_TRUE(huge == QLatin1String("1.5e500") || !huge.contains(u'e')) << huge.toStdString();
}

// Both functions add a point and zeros to a whole number. They differ for a text that already has
// decimals: fillDecimals keeps all of them, so "100.123" stays as it is, while cutOrFillDecimals
// shortens it to "100.12".
TEST(Numbers, CutOrFillToAPairsDecimals)
{
    struct Case
    {
        const char16_t* text;
        int decimals;
        const char* filled;    // fillDecimals
        const char* cutOrFill; // cutOrFillDecimals
    };
    const Case cases[] = {
        {u"100", 2, "100.00", "100.00"},
        {u"100", 8, "100.00000000", "100.00000000"},
        {u"100", 0, "100", "100"},
        {u"100.123", 2, "100.123", "100.12"},
        {u"100,5", 2, "100.5", "100.5"}, // fewer decimals than asked: no fill after a point
        {u"100.999", 0, "100.999", "100"},
        {u"12.00000000", 2, "12.00000000", "12.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << str(QString::fromUtf16(c.text)) << " " << c.decimals);
        EXPECT_EQ(str(numbers::fillDecimals(c.text, c.decimals)), c.filled);
        EXPECT_EQ(str(numbers::cutOrFillDecimals(c.text, c.decimals)), c.cutOrFill);
    }
    // A text with an exponent is written out before the cut, so it keeps its point.
    EXPECT_EQ(numbers::cutOrFillDecimals(u"1.5e-7", 8), QStringLiteral("0.00000015"));
}

// Amounts are held as whole counts of 0.00000001, so "3.33333333" is 333333333 units and "12.5" is
// 1250000000. Input that can't be read or doesn't fit in a qint64 gives an empty optional and no
// exception.
TEST(Numbers, UnitsOfTheEighthDecimalReadAndWriteBack)
{
    struct Case
    {
        const char16_t* text;
        std::optional<qint64> units;
        const char* written; // fromUnits of the units
    };
    // The two limits correspond to 92233720368.54775807 and -92233720368.54775808. One unit above
    // the upper limit has no value, and neither has a text that reaches it by rounding up its
    // ninth decimal.
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    const Case cases[] = {
        {u"0.00000000", 0, "0.00000000"},
        {u"0", 0, "0.00000000"},
        {u"-0", 0, "0.00000000"},
        {u"3.33333333", 333333333, "3.33333333"},
        {u"0,66666667", 66666667, "0.66666667"},
        {u"-3.33333334", -333333334, "-3.33333334"},
        {u" 12.5 ", 1250000000, "12.50000000"},
        {u"0.000000015", 2, "0.00000002"},   // rounds half away from zero at the eighth decimal
        {u"-0.000000015", -2, "-0.00000002"},
        {u"0.000000014999", 1, "0.00000001"},
        {u"1e-8", 1, "0.00000001"},
        {u"246913580.24691358", 24691358024691358, "246913580.24691358"},
        {u"92233720368.54775807", max, "92233720368.54775807"},
        {u"-92233720368.54775808", min, "-92233720368.54775808"},
        {u"92233720368.54775808", std::nullopt, ""},
        {u"92233720368.547758075", std::nullopt, ""}, // rounds up beyond the range
        {u"1000000000000.00000000", std::nullopt, ""},
        {u"", std::nullopt, ""},
        {u"1.2.3", std::nullopt, ""},
        {u"abc", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(QString::fromUtf16(c.text)));
        const std::optional<qint64> units = numbers::tryToUnits(c.text);
        EXPECT_EQ(units, c.units);
        // Rows without units have no text to write back, so their last column stays empty and
        // unused.
        if (units) {
            EXPECT_EQ(str(numbers::fromUnits(*units)), c.written);
        }
    }
    // Every step of one unit changes the text, also where a double no longer tells them apart.
    EXPECT_EQ(numbers::fromUnits(24691358024691358 - 1), QStringLiteral("246913580.24691357"));
}

// Writes as many decimals as the value needs, with no fixed pattern: 1e-10 gets all ten, and 100
// gets no point. 0.1 + 0.2 gives "0.3", so the text is the tidy decimal and doesn't always read
// back to the identical double.
TEST(Numbers, ShortestTextHasNoTrailingZerosAndNoExponent)
{
    const struct Case
    {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},       {100, "100"},           {0.1, "0.1"},          {0.00000001, "0.00000001"},
        {1e-10, "0.0000000001"}, {-2.25, "-2.25"}, {0, "0"},              {0.1 + 0.2, "0.3"},
        {123456.789, "123456.789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numbers::shortest(c.value).toStdString(), c.text);
    }
}
