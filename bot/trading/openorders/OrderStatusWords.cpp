#include "trading/openorders/OrderStatusWords.h"

#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/virtual/VirtualAnswers.h"

OrderStatusWords orderStatusWords(QStringView birza, const QString& orderId)
{
    if (birza == u"EXMO")
        return {QStringLiteral("false"), QStringLiteral("type"), QStringLiteral("Order was not found")};
    if (birza == u"BINANCE")
        return {QStringLiteral("NEW"), QStringLiteral("FILLED"), QStringLiteral("CANCELED")};
    if (birza == u"YOBIT")
        return {QStringLiteral("\"status\":0"), QStringLiteral("\"status\":1"), QStringLiteral("\"status\":2")};
    if (birza == u"HITBTC")
        return {QStringLiteral("new"), QStringLiteral("filled"), QStringLiteral("canceled")};
    if (birza == u"KUNA")
        return {QStringLiteral("\"order_id\":") + virtualorders::idValue(orderId), QStringLiteral("\"order_id\":"),
                QStringLiteral("cancel")};
    return {};
}

bool holdsStatusWord(const QString& answer, const QString& word)
{
    return !word.isEmpty() && answer.contains(word);
}

bool holdsStatusWord(QStringView birza, const QString& answer, const QString& word)
{
    if (birza != u"HITBTC")
        return holdsStatusWord(answer, word);
    const std::optional<exchanges::hitbtc::Order> order = exchanges::hitbtc::firstOrder(answer);
    return !word.isEmpty() && order && order->status == word;
}
