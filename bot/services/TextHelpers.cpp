/*
 * Shapes short texts for display and lookup: padding, capitals, exchange times, cut prices, id
 * lists and pair filtering. Most of it depends on the arguments alone; the time conversion also
 * reads the active exchange, and the price cut reads its decimals from the settings on each call.
 */
#include "services/TextHelpers.h"

#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <algorithm>

QString GetTwoDigits(const QString& text)
{
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QString UpperFirstChar(const QString& text)
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane is two UTF-16 units; it is upper-cased as one.
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) {
        const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(text.at(0), text.at(1)));
        return QString::fromUcs4(&upper, 1) + text.mid(2);
    }
    QString result = text;
    // Replaces one UTF-16 unit by one, so the length stays the same.
    result[0] = result.at(0).toUpper();
    return result;
}

namespace {

bool isIsoDate(QStringView date)
{
    // The length test comes first, which keeps the at() calls in range.
    if (date.size() != 10 || date.at(4) != u'-' || date.at(7) != u'-')
        return false;
    for (qsizetype i = 0; i < date.size(); ++i) {
        // Checks ASCII digits only, not month or day ranges.
        if (i != 4 && i != 7 && !(date.at(i) >= u'0' && date.at(i) <= u'9'))
            return false;
    }
    return true;
}

} // namespace

QString ConvertDateTimeISO(const QString& text)
{
    // Read once, so both comparisons see the same name even if another thread switches the
    // exchange.
    const QString birza = ActiveBirzaName.get();
    if (birza != u"HITBTC" && birza != u"KUNA")
        return {};
    const qsizetype t = text.indexOf(u'T');
    if (t < 0)
        return {};
    const QStringView date = QStringView(text).left(t);
    if (!isIsoDate(date))
        return {};
    QString time = text.mid(t + 1);
    time.remove(u'Z');
    QString result;
    // 11 is the ten characters of "dd.mm.yyyy" plus the space. For example,
    // "2024-03-05T07:08:09.123Z" becomes "05.03.2024 07:08:09.123".
    result.reserve(11 + time.size());
    result += date.mid(8, 2);
    result += u'.';
    result += date.mid(5, 2);
    result += u'.';
    result += date.left(4);
    result += u' ';
    result += time;
    return result;
}

int TruncPriceDigits(int mode)
{
    // Every mode other than 1 takes the stop-loss setting.
    const QStringView key = mode == 1 ? conf::key::KomissiyaBirzaTrailingStopViewEnabledValue
                                      : conf::key::KomissiyaBirzaStopLossViewEnabledValue;
    const QString setting = GetConfValue(conf::section::core, key, u"8");
    bool ok = false;
    const int decimals = setting.trimmed().toInt(&ok);
    if (!ok)
        throw numbers::NumberFormatError("TruncPriceDigitsView: '" + setting.toStdString() + "' is not an integer");
    return decimals;
}

QString TruncPriceDigitsView(const QString& text, int mode)
{
    return numbers::cutDecimals(text, TruncPriceDigits(mode));
}

bool StrToBoolTrue(const QString& text)
{
    return text.toLower() == u"true";
}

QStringList SortedUniqueIds(const QStringList& ids)
{
    QStringList sorted;
    for (const QString& id : ids) {
        // The list stays sorted after each insert, which the binary search relies on. "b", "A",
        // "B" give "A", "b": the first spelling met is kept.
        const auto place = std::lower_bound(sorted.begin(), sorted.end(), id, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        // The end test must come first, because place cannot be dereferenced there.
        if (place == sorted.end() || QString::compare(*place, id, Qt::CaseInsensitive) != 0)
            sorted.insert(place, id);
    }
    return sorted;
}

PairFilterResult FilterValPairList(const QString& typed, const QStringList& source)
{
    PairFilterResult result;
    result.text = typed.toUpper();
    if (!result.text.isEmpty()) {
        for (const QString& entry : source) {
            // The typed text is already upper-cased, so "btc" finds "BTC-USD" but not an entry
            // written "btc-usd".
            if (entry.contains(result.text, Qt::CaseSensitive))
                result.entries.append(entry);
        }
    }
    // Covers both an empty search and one without a match; the list is then empty only if the
    // source is.
    if (result.entries.isEmpty())
        result.entries = source;
    return result;
}
