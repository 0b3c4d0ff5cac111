#pragma once
// The three questions that the sold-order and trash-order checks ask of an order's status answer (still open?
// filled? cancelled?), each answered by the order's state read by field (exchanges::orderStateOf). New code asks
// exchanges::orderStateOf itself. Any thread: no state.

#include <QtCore/qstring.h>

struct OrderStatusWords
{
    QString open;
    QString filled;
    QString cancelled;
};

// The questions about the order `orderId` on the exchange; all empty for a name outside the five (the retired slot
// of the exchange list included), and an empty question is never answered yes.
OrderStatusWords orderStatusWords(QStringView birza, const QString& orderId);

// The answer to the question: open while on the book (a part traded or not), filled once traded whole or in part
// (the callers compare the executed quantity), cancelled
// once off the book untraded whole (cancelled, expired, rejected). EXMO's "Error 50304" (no trades) answers open and
// cancelled alike, as it does not tell them apart: the callers confirm a cancel by the order's fate.
bool holdsStatusWord(QStringView birza, const QString& answer, const QString& word);
