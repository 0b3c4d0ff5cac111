/*
 * Checks the windows-1251 conversion in both directions against an outside reference and against
 * itself. The upper half of the byte table is compared with iconv one byte at a time, then
 * decoding and encoding are chained so that each must undo the other. A sweep over the BMP shows
 * that nothing outside the table slips in, and a list of texts pins down how replacement with "?"
 * treats surrogates.
 */
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

using codec::fromCp1251;
using codec::representableInCp1251;
using codec::toCp1251;

namespace {

// The character glibc's iconv gives for one windows-1251 byte, or nullopt when it has none.
std::optional<char16_t> iconvChar(unsigned char byte)
{
    iconv_t cd = ::iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inPtr = in;
    auto* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // Two of the four output bytes must remain: that is exactly one UTF-16 unit written. A refused
    // byte returns -1 instead.
    if (result == static_cast<size_t>(-1) || outLeft != 2)
        return std::nullopt;
    // Little-endian pair put together by hand, so the host's byte order does not matter: 0xC0
    // gives 0x10, 0x04 and so U+0410.
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

// Reads up to the first NUL, so it suits only literals without one.
QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

} // namespace

TEST(Cp1251, HighHalfMatchesIconv)
{
    const iconv_t probe = ::iconv_open("UTF-16LE", "CP1251");
    // Without this probe a missing converter would look like 128 unassigned bytes, since iconvChar
    // gives nullopt for both.
    ASSERT_NE(probe, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP1251";
    ::iconv_close(probe);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const char raw = static_cast<char>(byte);
        const QString decoded = fromCp1251(QByteArrayView(&raw, 1));
        ASSERT_EQ(decoded.size(), 1);
        const std::optional<char16_t> expected = iconvChar(static_cast<unsigned char>(byte));
        if (byte == 0x98) {
            // Unassigned in windows-1251 (iconv refuses it); kept as its C1 control so no byte is lost.
            EXPECT_FALSE(expected.has_value());
            EXPECT_EQ(decoded.at(0).unicode(), 0x0098);
        } else {
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(decoded.at(0).unicode(), *expected);
        }
    }
}

TEST(Cp1251, EveryNonNulByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int byte = 1; byte <= 0xFF; ++byte)
        all.append(static_cast<char>(byte));
    const QString text = fromCp1251(all);
    EXPECT_EQ(text.size(), all.size());
    EXPECT_EQ(toCp1251(text), all);
}

TEST(Cp1251, EncodesOnlyItsOwnCharactersAndTheRestAsQuestionMark)
{
    // Every BMP character either encodes to the byte that decodes back to it, or to "?".
    int mapped = 0;
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
    for (char32_t code = 1; code < 0x10000; ++code) {
        const QChar ch(static_cast<char16_t>(code));
        if (ch.isSurrogate())
            continue;
        const QByteArray encoded = toCp1251(QStringView(&ch, 1));
        ASSERT_EQ(encoded.size(), 1) << std::hex << unsigned(code);
        // A "?" means "not representable" except for U+003F itself, whose proper encoding it is.
        if (encoded != "?" || code == u'?') {
            ASSERT_EQ(fromCp1251(encoded), QString(ch)) << std::hex << unsigned(code);
            ++mapped;
        }
    }
    // 127 characters from 1 to 0x7F plus 128 from 0x80 up, 0x98 included. Two characters cannot
    // share a byte, as each must decode back to itself.
    EXPECT_EQ(mapped, 255);
}

TEST(Cp1251, ConvertsTexts)
{
    struct Case
    {
        QString text;
        QByteArray cp1251;
        QString representable;
    };
    const Case cases[] = {
        {QStringLiteral("Ошибка: Ёж ёж"), bytes("\xCE\xF8\xE8\xE1\xEA\xE0: \xA8\xE6 \xB8\xE6"),
         QStringLiteral("Ошибка: Ёж ёж")},
        {QStringLiteral("€"), bytes("\x88"), QStringLiteral("€")},
        {QStringLiteral("№ 5"), bytes("\xB9 5"), QStringLiteral("№ 5")},
        {QStringLiteral("日本"), bytes("??"), QStringLiteral("??")},
        {QStringLiteral("a😀b"), bytes("a?b"), QStringLiteral("a?b")}, // one "?" per pair
        {QStringLiteral("😀😀"), bytes("??"), QStringLiteral("??")},
        {QString(QChar(0xD800)) + u'x', bytes("?x"), QStringLiteral("?x")}, // lone high surrogate
        {QString(QChar(0xDC00)), bytes("?"), QStringLiteral("?")},          // lone low surrogate
        {QString(QChar(0xD83D)), bytes("?"), QStringLiteral("?")},          // high at the end
        {QStringLiteral("Цена € 5 日本"), bytes("\xD6\xE5\xED\xE0 \x88 5 ??"), QStringLiteral("Цена € 5 ??")},
        {QString(), QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(toCp1251(c.text), c.cp1251);
        EXPECT_EQ(representableInCp1251(c.text), c.representable);
        // A "?" here stands for a lost character, so decoding could not restore the text.
        if (!c.cp1251.contains('?')) {
            EXPECT_EQ(fromCp1251(c.cp1251), c.text);
        }
    }
}

TEST(Cp1251, KeepsNulBytes)
{
    // The explicit length 3 keeps the bytes after the NUL.
    const QByteArray withNul("a\0b", 3);
    const QString text = fromCp1251(withNul);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(toCp1251(text), withNul);
}
