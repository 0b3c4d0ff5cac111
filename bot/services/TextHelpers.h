#pragma once
// Small text shapers that many parts call. No state of their own; safe on any thread (settings and globals are
// read through their own locks).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// A text of exactly one character gets a "0" in front ("7" -> "07"); any other text comes back unchanged.
QString GetTwoDigits(const QString& text);

// The first character in upper case (Cyrillic too), the rest unchanged.
QString UpperFirstChar(const QString& text);

// An order time of HITBTC or KUNA, "yyyy-mm-ddThh:mm:ss.zzzZ", as "dd.mm.yyyy hh:mm:ss.zzz" (every "Z" of the time
// dropped, no time-zone conversion). Empty for any other active exchange, and for a text whose part before the
// first "T" is not a "yyyy-mm-dd" date.
QString ConvertDateTimeISO(const QString& text);

// A price cut (not rounded) to the decimals set for stop-loss prices (mode 0, [core]
// KomissiyaBirzaStopLossViewEnabledValue) or trailing-stop prices (mode 1, [core]
// KomissiyaBirzaTrailingStopViewEnabledValue), default 8. "," becomes "."; a text without a point comes back
// whole. Throws numbers::NumberFormatError when the setting is not an integer.
QString TruncPriceDigitsView(const QString& text, int mode);
// The decimals TruncPriceDigitsView cuts to in that mode, for a caller that cuts many prices with one read.
int TruncPriceDigits(int mode);

// True exactly when the text in lower case is "true" ("TRUE", "True"); any other text, the empty one included, is
// false.
bool StrToBoolTrue(const QString& text);

// The ids in ascending order without regard to case, each once (a sorted string list that ignores duplicates).
QStringList SortedUniqueIds(const QStringList& ids);

// What a pair search box shows after a change: the typed text upper-cased, and the entries of the source list that
// contain it (case-sensitive, in source order), or every entry when none does or the text is empty.
struct PairFilterResult
{
    QString text;
    QStringList entries;
};
PairFilterResult FilterValPairList(const QString& typed, const QStringList& source);
