/*
 * Puts the virtual order book in front of, or beside, the exchange's answers. The status,
 * open-order and history functions make a cheap test first, of the id's form or the mode flags,
 * and read the book only when it passes. The open-order and history functions then share one path:
 * ordersOf, the mode filter, the merge into the exchange's text.
 */
#include "exchanges/virtual/VirtualRequests.h"

#include "exchanges/virtual/VirtualAnswers.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace virtualorders {

namespace {

bool emulating()
{
    return EmulationMode.load() || PumpEmulationMode.load();
}

std::vector<VirtualOrder> answeringOrders(const QString& birza, const QString& pair, bool openOnly)
{
    std::vector<VirtualOrder> orders = ordersOf(birza, pair, openOnly);
    // With only one emulation on, the book may still hold orders of the other kind; they are
    // dropped here.
    std::erase_if(orders, [](const VirtualOrder& order) { return !answersInEmulation(order); });
    return orders;
}

} // namespace

std::optional<QString> bookedStatus(const QString& orderId)
{
    if (!isVirtualId(orderId))
        return std::nullopt;
    const std::optional<VirtualOrder> order = findOrder(orderId);
    if (!order)
        return std::nullopt;
    return statusAnswer(*order);
}

QString withVirtualOpenOrders(const QString& birza, const QString& pair, const QString& answer)
{
    if (answer.isEmpty() || !emulating())
        return answer;
    const std::vector<VirtualOrder> orders = answeringOrders(birza, pair, true);
    return orders.empty() ? answer : withOpenOrders(birza, answer, orders);
}

QString withVirtualHistory(const QString& birza, const QString& pair, const QString& answer)
{
    if (answer.isEmpty() || !emulating())
        return answer;
    const std::vector<VirtualOrder> orders = answeringOrders(birza, pair, false);
    return orders.empty() ? answer : withHistory(birza, pair, answer, orders);
}

bool isBooked(const QString& orderId)
{
    return isVirtualId(orderId) && findOrder(orderId).has_value();
}

QString runKindCondition(QStringView table, bool emulation)
{
    // For table T outside emulation: "not exists (select 1 from VIRTUALORDERS V where V.ORDERID =
    // T.ORDERID)". The query around it must not call T itself V.
    return (emulation ? QStringLiteral("exists") : QStringLiteral("not exists")) +
           QStringLiteral(" (select 1 from VIRTUALORDERS V where V.ORDERID = %1.ORDERID)").arg(table);
}

bool emulationShown()
{
    // A setting changed during a run does not switch the display.
    return BotRunning.load() ? EmulationMode.load()
                             : GetConfValue(conf::section::core, conf::key::Emul, u"false") == u"true";
}

} // namespace virtualorders
