/*
 * Turns the texts of the manual edit windows into new price texts and refusals, without state and
 * without touching a widget. Both price functions take the same path: no ticked option ends at
 * once with nullopt, a ticked percent with a chosen entry is applied to the parsed base, otherwise
 * a ticked own value is parsed. The resulting double goes through one formatter that turns 0 into
 * an empty text, and raiseRefusal later reads that empty text as a missing price, so unreadable
 * input needs no error path of its own.
 */
#include "ui/positions/ManualEditValues.h"

#include "services/Numbers.h"

namespace manualedit {

namespace {

// 0 stands for "no value", so a failed parse, an empty edit and a typed 0 all end as the same
// empty text.
QString priceText(double value)
{
    return value == 0 ? QString() : numbers::format(value, u"0.00000000");
}

// The own value of the edit, or 0 when it is empty or no number.
double ownNumber(const Options& options)
{
    return numbers::tryParse(options.ownValue).value_or(0);
}

} // namespace

QStringList raisePercents()
{
    return {QStringLiteral("0.05%"), QStringLiteral("0.1%"), QStringLiteral("0.3%"), QStringLiteral("0.5%"),
            QStringLiteral("1%"),    QStringLiteral("1.5%"), QStringLiteral("2%"),   QStringLiteral("2.5%"),
            QStringLiteral("3%"),    QStringLiteral("5%"),   QStringLiteral("10%"),  QStringLiteral("15%")};
}

QStringList stopLossPercents()
{
    return {QStringLiteral("- 20%"),  QStringLiteral("- 15%"),   QStringLiteral("- 10%"),   QStringLiteral("- 5%"),
            QStringLiteral("- 2,5%"), QStringLiteral("- 2%"),    QStringLiteral("- 1%"),    QStringLiteral("- 0.5%"),
            QStringLiteral("- 0.1%"), QStringLiteral("- 0.05%"), QStringLiteral("+ 0.05%"), QStringLiteral("+ 0.1%"),
            QStringLiteral("+ 0.5%"), QStringLiteral("+ 1%"),    QStringLiteral("+ 2%"),    QStringLiteral("+ 2.5%"),
            QStringLiteral("+ 5%"),   QStringLiteral("+ 10%"),   QStringLiteral("+ 15%"),   QStringLiteral("+ 20%")};
}

std::optional<QString> ManualEditSellOrderNewPrice(const QString& currentPrice, const Options& options)
{
    if (!options.percentTicked && !options.ownTicked)
        return std::nullopt;
    double value = 0;
    // With both options ticked the percent wins, but only once an entry is chosen; until then the
    // own value counts. A current price of 200 with "1.5%" gives 200 + 200 * 1.5 / 100 = 203.
    if (options.percentTicked && !options.percentEntry.isEmpty()) {
        const std::optional<double> current = numbers::tryParse(currentPrice);
        const std::optional<double> percent = numbers::tryParse(QString(options.percentEntry).remove(u'%'));
        if (current && percent)
            value = *current + *current * *percent / 100;
    } else if (options.ownTicked) {
        value = ownNumber(options);
    }
    return priceText(value);
}

std::optional<QString> ManualEditStopLossNewPrice(const QString& base, const Options& options)
{
    if (!options.percentTicked && !options.ownTicked)
        return std::nullopt;
    double value = 0;
    if (options.percentTicked && !options.percentEntry.isEmpty()) {
        const QString signedPercent = options.percentEntry.section(u'%', 0, 0);
        // The list writes a space between sign and figure, so the direction is read apart and the
        // figure is parsed unsigned. An entry without "+" counts as down: 200 with "- 5%" gives
        // 200 - 10 = 190.
        const bool up = signedPercent.contains(u'+');
        const std::optional<double> from = numbers::tryParse(base);
        const std::optional<double> percent =
            numbers::tryParse(QString(signedPercent).remove(u'+').remove(u'-').trimmed());
        if (from && percent)
            value = up ? *from + *from * *percent / 100 : *from - *from * *percent / 100;
    } else if (options.ownTicked) {
        value = ownNumber(options);
    }
    return priceText(value);
}

std::optional<QString> raiseRefusal(const Options& options, const QString& newPrice, const QString& currentPrice)
{
    if (!options.percentTicked && !options.ownTicked)
        return QStringLiteral("Не выбран параметр поднятия");
    if (newPrice.isEmpty())
        return QStringLiteral("Не указана новая цена");
    // Compared in whole units of the eighth decimal, so that the current price itself passes.
    if (options.ownTicked) {
        // The raise list holds positive percents only, so it is the typed value that has to be
        // held against the current price.
        const std::optional<qint64> own = numbers::tryToUnits(newPrice);
        const std::optional<qint64> current = numbers::tryToUnits(currentPrice);
        if (own && current && *own < *current)
            return QStringLiteral("Новая цена не может быть ниже текущей цены");
    }
    return std::nullopt;
}

QString raisePercent(const Options& options)
{
    return options.percentTicked ? QString(options.percentEntry).remove(u'%') : QStringLiteral("0");
}

QString withoutFigure(const QString& gridText)
{
    // A text without a bracket comes back whole.
    return gridText.section(u'(', 0, 0);
}

QString stopLossOfTrailing(const QString& newTrailingStop, double stepPercent)
{
    // An unreadable trailing stop counts as 0 and is still formatted, not emptied as in priceText.
    // A trailing stop of 200 with a step of 1.5 gives 200 - 3 = 197.
    const double trailing = numbers::tryParse(newTrailingStop).value_or(0);
    return numbers::format(trailing - trailing * stepPercent / 100, u"0.00000000");
}

} // namespace manualedit
