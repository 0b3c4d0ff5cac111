#include "services/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace numbers {
namespace {

// Kept well above any pattern in use, so that the output always fits the stack buffer of format().
constexpr int kMaxDecimals = 100;
// Significant digits of a double's decimal text, as the stored amounts have always been rounded from.
constexpr int kSignificantDigits = 15;

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A decimal number split into its parts: [sign] digits [("." | ",") digits] [("e" | "E") [sign] digits].
struct DecimalParts
{
    bool negative = false;
    QStringView intDigits;
    QStringView fracDigits;
    QStringView exponent; // with its sign as written; empty when there is none
};

std::optional<DecimalParts> splitDecimal(QStringView s)
{
    DecimalParts parts;
    const qsizetype n = s.size();
    qsizetype i = 0;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        parts.negative = s[i] == u'-';
        ++i;
    }
    qsizetype start = i;
    while (i < n && isDigit(s[i]))
        ++i;
    parts.intDigits = s.sliced(start, i - start);
    if (i < n && (s[i] == u'.' || s[i] == u',')) {
        start = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        parts.fracDigits = s.sliced(start, i - start);
    }
    if (parts.intDigits.isEmpty() && parts.fracDigits.isEmpty())
        return std::nullopt;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        start = ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        const qsizetype digitsStart = i;
        while (i < n && isDigit(s[i]))
            ++i;
        if (i == digitsStart)
            return std::nullopt;
        parts.exponent = s.sliced(start, i - start);
    }
    if (i != n)
        return std::nullopt;
    return parts;
}

// The exponent's value, held at +-1e9 so that absurd exponents cannot overflow the sums made with it.
qint64 exponentValue(QStringView exponent)
{
    if (exponent.isEmpty())
        return 0;
    qsizetype i = 0;
    const bool negative = exponent[0] == u'-';
    if (exponent[0] == u'-' || exponent[0] == u'+')
        ++i;
    qint64 value = 0;
    for (; i < exponent.size(); ++i)
        value = std::min<qint64>(value * 10 + (exponent[i].unicode() - u'0'), 1'000'000'000);
    return negative ? -value : value;
}

// The power of ten of the leading non-zero digit; nullopt when every digit is zero.
std::optional<qint64> leadingDigitPower(const DecimalParts& parts)
{
    const qint64 exponent = exponentValue(parts.exponent);
    for (qsizetype k = 0; k < parts.intDigits.size(); ++k) {
        if (parts.intDigits[k] != u'0')
            return parts.intDigits.size() - k - 1 + exponent;
    }
    for (qsizetype k = 0; k < parts.fracDigits.size(); ++k) {
        if (parts.fracDigits[k] != u'0')
            return -(k + 1) + exponent;
    }
    return std::nullopt;
}

char* copyLatin1(QStringView from, char* to)
{
    for (const QChar c : from)
        *to++ = static_cast<char>(c.unicode());
    return to;
}

std::string quoted(QStringView text)
{
    constexpr qsizetype maxShown = 100;
    QString shown = text.left(maxShown).toString();
    if (text.size() > maxShown)
        shown += QStringLiteral("...");
    return "'" + shown.toStdString() + "'";
}

// Writes a number given with an exponent out in full ("-1.5e-3" -> "-0.0015"); any other text comes back as it is.
QString withoutExponent(const QString& text)
{
    const auto parts = splitDecimal(text);
    if (!parts || parts->exponent.isEmpty())
        return text;
    const qint64 exponent = exponentValue(parts->exponent);
    // Far beyond any double: such a small number is 0, and a huge one is left with its exponent.
    if (exponent < -400)
        return QStringLiteral("0");
    if (exponent > 400)
        return text;
    QString digits = parts->intDigits.toString();
    digits.append(parts->fracDigits);
    const qsizetype pointAt = parts->intDigits.size() + exponent;

    QString whole;
    QString fraction;
    if (pointAt <= 0) {
        fraction = QString(-pointAt, u'0') + digits;
    } else if (pointAt >= digits.size()) {
        whole = digits + QString(pointAt - digits.size(), u'0');
    } else {
        whole = digits.left(pointAt);
        fraction = digits.mid(pointAt);
    }
    qsizetype zeros = 0;
    while (zeros < whole.size() && whole[zeros] == u'0')
        ++zeros;
    whole.remove(0, zeros);
    if (whole.isEmpty())
        whole = QStringLiteral("0");

    QString result = parts->negative ? QStringLiteral("-") : QString();
    result += whole;
    if (!fraction.isEmpty())
        result += u'.' + fraction;
    return result;
}

} // namespace

std::optional<double> tryParse(QStringView text)
{
    const QStringView s = text.trimmed();
    const auto parts = splitDecimal(s);
    if (!parts)
        return std::nullopt;

    // from_chars wants ASCII with "." and no leading "+": the normal form is never longer than the text.
    std::array<char, 64> local;
    std::string heap;
    char* const buffer = s.size() <= qsizetype(local.size()) ? local.data() : (heap.resize(s.size()), heap.data());
    char* end = buffer;
    if (parts->negative)
        *end++ = '-';
    end = copyLatin1(parts->intDigits, end);
    if (!parts->fracDigits.isEmpty()) {
        *end++ = '.';
        end = copyLatin1(parts->fracDigits, end);
    }
    if (!parts->exponent.isEmpty()) {
        *end++ = 'e';
        end = copyLatin1(parts->exponent, end);
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(buffer, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is no value at all.
        const auto power = leadingDigitPower(*parts);
        if (power && *power < 0)
            return 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (value == 0.0)
        return 0.0; // no -0.0: it would print as "-0" wherever a plain conversion shows it
    return value;
}

double parse(QStringView text)
{
    if (const auto value = tryParse(text))
        return *value;
    throw NumberFormatError(quoted(text) + " is not a valid number");
}

QString format(double value, QStringView pattern)
{
    int required = 0;
    int optional = 0;
    bool patternOk = !pattern.isEmpty() && pattern[0] == u'0';
    if (patternOk && pattern.size() > 1) {
        qsizetype i = 1;
        patternOk = pattern[i++] == u'.';
        while (patternOk && i < pattern.size() && pattern[i] == u'0') {
            ++required;
            ++i;
        }
        while (patternOk && i < pattern.size() && pattern[i] == u'#') {
            ++optional;
            ++i;
        }
        patternOk = patternOk && i == pattern.size() && required + optional > 0 && required + optional <= kMaxDecimals;
    }
    if (!patternOk)
        throw std::invalid_argument("unsupported number pattern " + quoted(pattern));
    if (!std::isfinite(value))
        throw NumberFormatError("a value that is not finite has no decimal text: " + std::to_string(value));
    const int decimals = required + optional;

    // "d.dddddddddddddde+XX": the 15 significant digits and the power of ten of the first one.
    std::array<char, 32> sci;
    const auto written = std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific,
                                       kSignificantDigits - 1);
    const char* p = sci.data();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::array<char, kSignificantDigits> digits;
    digits[0] = *p;
    p += 2; // the digit and the point
    for (int k = 1; k < kSignificantDigits; ++k)
        digits[k] = *p++;
    ++p; // 'e'
    const bool negativePower = *p++ == '-';
    int power = 0;
    for (; p < written.ptr; ++p)
        power = power * 10 + (*p - '0');
    if (negativePower)
        power = -power;

    // Round the decimal text half away from zero after the last wanted decimal: digit k stands for 10^(power-k).
    int kept = kSignificantDigits;
    const int wanted = power + decimals + 1;
    if (wanted < kSignificantDigits) {
        if (wanted < 0) {
            kept = 0;
        } else if (wanted == 0) {
            kept = 0;
            if (digits[0] >= '5') {
                digits[0] = '1';
                kept = 1;
                ++power;
            }
        } else {
            kept = wanted;
            if (digits[kept] >= '5') {
                int k = kept - 1;
                while (k >= 0 && digits[k] == '9')
                    digits[k--] = '0';
                if (k >= 0) {
                    ++digits[k];
                } else {
                    digits[0] = '1'; // 99.9 -> 100: the rest are zeros already
                    ++power;
                }
            }
        }
    }
    while (kept > 0 && digits[kept - 1] == '0')
        --kept;
    if (kept == 0)
        power = 0; // zero: one "0" before the point

    const auto digitAt = [&](int k) { return k >= 0 && k < kept ? digits[k] : '0'; };
    // sign + 309 whole digits of the largest double + point + decimals
    std::array<char, 1 + 309 + 1 + kMaxDecimals> out;
    char* end = out.data();
    if (negative && kept > 0)
        *end++ = '-';
    if (power < 0) {
        *end++ = '0';
    } else {
        for (int k = 0; k <= power; ++k)
            *end++ = digitAt(k);
    }
    int shown = decimals;
    while (shown > required && digitAt(power + shown) == '0')
        --shown;
    if (shown > 0) {
        *end++ = '.';
        for (int j = 1; j <= shown; ++j)
            *end++ = digitAt(power + j);
    }
    return QString::fromLatin1(out.data(), end - out.data());
}

QString cutDecimals(QStringView text, int decimals)
{
    QString result = text.toString();
    result.replace(u',', u'.');
    if (result.contains(u'e', Qt::CaseInsensitive)) {
        result = withoutExponent(result);
        // Still in exponent form: cutting its mantissa would make another number.
        if (result.contains(u'e', Qt::CaseInsensitive))
            return result;
    }
    const qsizetype point = result.indexOf(u'.');
    if (point < 0)
        return result;
    if (decimals <= 0) {
        result.truncate(point);
        if (!std::any_of(result.cbegin(), result.cend(), isDigit))
            result += u'0'; // ".5" -> "0", never a text without digits
        return result;
    }
    if (point + 1 + qsizetype(decimals) < result.size())
        result.truncate(point + 1 + decimals);
    return result;
}

QString cutDecimals(const QString& text, int decimals)
{
    const qsizetype point = text.indexOf(u'.');
    const bool untouched = !text.contains(u',') && !text.contains(u'e', Qt::CaseInsensitive) &&
                           (point < 0 || (decimals > 0 && point + 1 + qsizetype(decimals) >= text.size()));
    return untouched ? text : cutDecimals(QStringView(text), decimals);
}

QString fillDecimals(QStringView text, int decimals)
{
    QString result = text.toString();
    result.replace(u',', u'.');
    if (decimals > 0 && !result.contains(u'.'))
        result += u'.' + QString(decimals, u'0');
    return result;
}

QString cutOrFillDecimals(QStringView text, int decimals)
{
    // A cut keeps the point of a text that has one, so the fill then adds only to a text that had none.
    return fillDecimals(cutDecimals(text, decimals), decimals);
}

std::optional<qint64> tryToUnits(QStringView text)
{
    constexpr int unitDecimals = 8;
    QString plain = text.trimmed().toString();
    if (plain.contains(u'e', Qt::CaseInsensitive))
        plain = withoutExponent(plain);
    const auto parts = splitDecimal(plain);
    if (!parts || !parts->exponent.isEmpty())
        return std::nullopt;

    // Counted as a magnitude up to 2^63 (one more than the largest positive units, for the negative end).
    constexpr quint64 limit = quint64(1) << 63;
    quint64 magnitude = 0;
    const auto addDigit = [&](QChar digit) {
        const quint64 d = digit.unicode() - u'0';
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
        return true;
    };
    for (const QChar c : parts->intDigits) {
        if (!addDigit(c))
            return std::nullopt;
    }
    for (int k = 0; k < unitDecimals; ++k) {
        if (!addDigit(k < parts->fracDigits.size() ? parts->fracDigits[k] : QChar(u'0')))
            return std::nullopt;
    }
    if (parts->fracDigits.size() > unitDecimals && parts->fracDigits[unitDecimals] >= u'5') {
        if (magnitude == limit)
            return std::nullopt;
        ++magnitude;
    }
    if (parts->negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    if (magnitude == limit)
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

QString fromUnits(qint64 units)
{
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const quint64 magnitude = units < 0 ? quint64(0) - static_cast<quint64>(units) : static_cast<quint64>(units);
    const quint64 whole = magnitude / UnitsPerWhole;
    const quint64 fraction = magnitude % UnitsPerWhole;
    QString result = units < 0 ? QStringLiteral("-") : QString();
    result += QString::number(whole) + u'.' + QStringLiteral("%1").arg(fraction, 8, 10, QChar(u'0'));
    return result;
}

qint64 roundHalfEven(double value)
{
    if (!std::isfinite(value))
        throw std::out_of_range("cannot round a value that is not finite to an integer");
    double rounded = std::round(value); // halves away from zero
    if (std::fabs(value - std::trunc(value)) == 0.5)
        rounded = 2.0 * std::round(value / 2.0); // halves to the even neighbour
    // [-2^63, 2^63): both bounds are exact doubles
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        throw std::out_of_range("value beyond the integer range: " + std::to_string(value));
    return static_cast<qint64>(rounded);
}

QString shortest(double value)
{
    // 15 significant digits reach at most 15 + 308 decimals below the point; values that small are 0 here anyway,
    // so 40 optional decimals keep every amount the program meets.
    static const QString pattern = QStringLiteral("0.") + QString(40, QChar(u'#'));
    return format(value, pattern);
}

} // namespace numbers
