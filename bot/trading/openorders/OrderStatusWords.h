#pragma once
// The fixed words that an exchange's answer about an order holds while the order is open, once it is filled and
// once it is cancelled. The answers are searched for them as plain text, HitBTC's status read by field. Any
// thread: no state.

#include <QtCore/qstring.h>

struct OrderStatusWords
{
    QString open;
    QString filled;
    QString cancelled;
};

// The words of the exchange (Kuna's open word names the order id); all empty for any other name, the retired slot
// of the exchange list included.
OrderStatusWords orderStatusWords(QStringView birza, const QString& orderId);

// The answer holds the word; an empty word is never found.
bool holdsStatusWord(const QString& answer, const QString& word);
// The same on the exchange's answer: HitBTC's order is read by field, its "status" (of the answer's first order) equal
// to the word; the other exchanges' answers are searched as text.
bool holdsStatusWord(QStringView birza, const QString& answer, const QString& word);
