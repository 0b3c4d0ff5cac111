#pragma once
// Amounts and prices are kept as texts with "." and computed as double. Every conversion between the two goes
// through here, so the results never depend on the user's locale and nobody hand-rolls parsing or formatting.
// Pure functions without shared state: safe on any thread.

#include <QString>

#include <optional>
#include <stdexcept>

namespace numbers {

// A text that is not a number, or a value that has no decimal text (NaN, infinity): the conversion failed.
class NumberFormatError : public std::invalid_argument
{
public:
    explicit NumberFormatError(const std::string& message) : std::invalid_argument(message) {}
};

// Reads [sign] digits [("." | ",") digits] [("e" | "E") [sign] digits], at least one mantissa digit, blanks
// around it ignored. Anything else throws NumberFormatError: "", "1.2.3", "1 000", "0x10", "nan", "inf".
// A value beyond the double range throws; one too small for a double reads as 0. Zero is always +0.0 ("-0" too).
double parse(QStringView text);
// The same without throwing: empty when parse would throw.
std::optional<double> tryParse(QStringView text);

// Formats with a pattern "0" or "0." followed by required decimals '0' and then optional decimals '#'
// ("0.00000000", "0.########", "0.00##"), at most 100 decimals. The value is taken to 15 significant digits and
// that decimal text is rounded half away from zero (1.005 gives "1.01" with "0.00"). Optional decimals lose their
// trailing zeros, and the point goes when no decimals remain. Always "." and never an exponent; a result that
// rounds to zero has no minus sign. Throws NumberFormatError for NaN and infinity, std::invalid_argument for any
// other pattern.
QString format(double value, QStringView pattern);

// Cuts a decimal text to `decimals` digits after its point, without rounding: "," becomes "." first, and the text
// keeps everything up to the point and at most `decimals` characters after it. decimals <= 0 cuts at the point
// (the point goes; an empty whole part becomes "0"). A text without a point comes back whole. A number written
// with an exponent ("1.5e-7") is first written out in full ("0.00000015"), so the cut never breaks the exponent.
QString cutDecimals(QStringView text, int decimals);
// The same; a text the cut leaves as it is comes back shared, without a copy.
QString cutDecimals(const QString& text, int decimals);

// The zero fill of a price text: a text without a point gets "." and `decimals` zeros; a text with a point (","
// counts as one and becomes ".") or decimals <= 0 leaves it as it is.
QString fillDecimals(QStringView text, int decimals);
// A price cut to a pair's tick: cutDecimals when the text has a point, else fillDecimals.
QString cutOrFillDecimals(QStringView text, int decimals);

// Amounts counted in whole units of 0.00000001, so that a loop stepping by one unit changes the amount at every
// step whatever its size (a double above about 10^8 no longer changes by 0.00000001).
inline constexpr qint64 UnitsPerWhole = 100'000'000;
// A decimal text as units: more than eight decimals round half away from zero, as the pattern "0.00000000" does.
// Empty for a text parse would refuse and for an amount beyond the qint64 range of units (about 9.2 * 10^10).
std::optional<qint64> tryToUnits(QStringView text);
// The units as a "0.00000000" text with "." ("-" in front of a negative amount, never of zero).
QString fromUnits(qint64 units);

// Rounds to the nearest integer, a half going to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2.
// Throws std::out_of_range for NaN, infinity and values beyond the qint64 range.
qint64 roundHalfEven(double value);
// The shortest decimal text of a value: 15 significant digits, no trailing zeros, no point for a whole number, "."
// and never an exponent (1.5 -> "1.5", 100 -> "100", 0.00000001 -> "0.00000001"). Throws NumberFormatError for NaN
// and infinity.
QString shortest(double value);

} // namespace numbers
