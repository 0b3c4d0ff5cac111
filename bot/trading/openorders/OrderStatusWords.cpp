/*
 * Packs a kind of question and an order id into one text, and later unpacks that text to judge an
 * exchange's answer about the order. The building and the judging side share the separator and the
 * three kind words, so a change to either must be made on both.
 */
#include "trading/openorders/OrderStatusWords.h"

#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"

namespace {

// A question is its kind and the order id it is about.
constexpr QChar Separator = u'\x1f';

QString question(QStringView kind, const QString& orderId)
{
    return kind.toString() + Separator + orderId;
}

} // namespace

OrderStatusWords orderStatusWords(QStringView birza, const QString& orderId)
{
    for (QStringView known : {u"EXMO", u"BINANCE", u"YOBIT", u"HITBTC", u"KUNA"})
        if (birza == known)
            return {question(u"open", orderId), question(u"filled", orderId), question(u"cancelled", orderId)};
    return {};
}

bool holdsStatusWord(QStringView birza, const QString& answer, const QString& word)
{
    const qsizetype separator = word.indexOf(Separator);
    // The empty questions of an unlisted exchange have no separator and end here, before the
    // answer is parsed.
    if (separator < 0)
        return false;
    const QStringView kind = QStringView(word).first(separator);
    const QString orderId = word.mid(separator + 1);
    const exchanges::OrderState state = exchanges::orderStateOf(birza, answer, orderId);
    if (kind == u"open")
        return exchanges::onBook(state);
    if (kind == u"filled")
        return exchanges::traded(state);
    if (kind == u"cancelled")
        return exchanges::endedUnfilled(state) || (birza == u"EXMO" && exmoNoTradesYet(answer));
    return false;
}
