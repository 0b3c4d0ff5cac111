#include "trading/openorders/OrderStatusWords.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/virtual/VirtualAnswers.h"

#include <algorithm>
#include <optional>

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
    constexpr QStringView yobitStatus = u"\"status\":";
    if (word.startsWith(yobitStatus)) {
        // {"success":1,"return":{"<order id>":{…,"status":1}}}
        const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
        const exchanges::json::Node* orders = root ? root->find(u"return") : nullptr;
        if (!orders || !orders->isObject())
            return false;
        const QStringView value = QStringView(word).sliced(yobitStatus.size());
        return std::any_of(orders->members.begin(), orders->members.end(), [&](const exchanges::json::Member& m) {
            return m.value.scalar(u"status") == value;
        });
    }
    return !word.isEmpty() && answer.contains(word);
}
