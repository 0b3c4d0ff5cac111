#include "platform/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace codec {
namespace {

// Characters of the bytes 0x80-0xFF. 0x98 is unassigned in windows-1251; it keeps its C1 control U+0098 so that
// every byte survives a round trip.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};

struct Reverse
{
    char16_t ch;
    std::uint8_t byte;
};

// The high half sorted by character, for a binary search when encoding; built by the compiler.
constexpr std::array<Reverse, 128> ReverseTable = [] {
    std::array<Reverse, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = Reverse{HighHalf[i], static_cast<std::uint8_t>(0x80 + i)};
    std::sort(table.begin(), table.end(), [](const Reverse& a, const Reverse& b) { return a.ch < b.ch; });
    return table;
}();

char encodeOne(char16_t ch)
{
    if (ch < 0x80)
        return static_cast<char>(ch);
    // А-я are contiguous in both: the bulk of Russian text takes this branch.
    if (ch >= 0x0410 && ch <= 0x044F)
        return static_cast<char>(ch - 0x0410 + 0xC0);
    const auto it = std::lower_bound(ReverseTable.begin(), ReverseTable.end(), ch,
                                     [](const Reverse& entry, char16_t value) { return entry.ch < value; });
    if (it != ReverseTable.end() && it->ch == ch)
        return static_cast<char>(it->byte);
    return '?';
}

} // namespace

QByteArray toCp1251(QStringView text)
{
    const qsizetype size = text.size();
    QByteArray out(size, Qt::Uninitialized);
    char* dst = out.data();
    const char16_t* src = text.utf16();
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t ch = src[i];
        if (QChar::isHighSurrogate(ch) && i + 1 < size && QChar::isLowSurrogate(src[i + 1])) {
            // One character outside the BMP: windows-1251 has none of them.
            dst[written++] = '?';
            ++i;
            continue;
        }
        dst[written++] = encodeOne(ch);
    }
    if (written != size)
        out.truncate(written);
    return out;
}

QString fromCp1251(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    QString out(size, Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < size; ++i) {
        const std::uint8_t byte = src[i];
        dst[i] = byte < 0x80 ? char16_t(byte) : HighHalf[byte - 0x80];
    }
    return out;
}

QString representableInCp1251(QStringView text)
{
    return fromCp1251(toCp1251(text));
}

} // namespace codec
