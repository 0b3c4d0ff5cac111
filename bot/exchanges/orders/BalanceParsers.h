#pragma once
// The five balance parsers: the account answer of the active exchange written into the balance store
// (ViewBalanceStore), per currency the free amount and the amount in orders. Only currencies the store already
// holds (the balance panel creates them) are written, and one answer's amounts are written in one step, so a reader
// never sees half of a refresh. An answer that is not whole writes nothing. Any thread: the store has its own lock.

#include <QtCore/qstring.h>

#include <optional>

void ParsingBalanceEXMO(const QString& answer);
void ParsingBalanceBINANCE(const QString& answer);
void ParsingBalanceYOBIT(const QString& answer);
void ParsingBalanceHITBTC(const QString& answer);
void ParsingBalanceKUNA(const QString& answer);

// The free amount ("balance") of one currency in Kuna's members/me answer, read by member name; none when the
// answer is no whole account or does not list the currency. Writes nothing.
std::optional<double> FreeBalanceKUNA(const QString& answer, const QString& currency);

// The decimal text (with "." or ",") rounded to exactly `digits` decimals, with "."; zero gives "0". Digits outside
// 0 to 8 give the text with "," turned into ".". Throws numbers::NumberFormatError when the text is no number.
QString FormatFloatComma(const QString& text, int digits);
