#pragma once
// The fixed words that an exchange's answer about an order holds while the order is open, once it is filled and
// once it is cancelled. The answers are searched for them as plain text. Any thread: no state.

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

// The answer holds the word; an empty word is never found. YoBit's words ("\"status\":1") name the value of its
// orders' "status" member, which is read by member name, a number or a text of one alike.
bool holdsStatusWord(const QString& answer, const QString& word);
