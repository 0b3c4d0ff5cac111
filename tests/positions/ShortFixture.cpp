/*
 * Seeds the database, the price board and the fake exchange for tests of a short, then counts what
 * the tested step sent. The row helpers write the exchange name held in m_birza, so useExchange
 * has to run before them or the rows keep the earlier name. Database rows and the fake's orders
 * are separate: a test that needs an order on both sides gives ladder and fakeOrder the same id.
 */
#include "ShortFixture.h"

#include "LogAssert.h"
#include "TextLiteral.h"

#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/ordercreate/OrderDescription.h"

using testsupport::ExchangeDialect;
using testsupport::S;

ShortFixture::ShortFixture()
{
    // The flag is a global, so a value left by an earlier test would otherwise carry into this
    // one.
    ShortJustActivated = false;
    priceBoard().addRow(Pair);
}

ShortFixture::~ShortFixture()
{
    // These globals outlive the fixture; without the reset the next test would start with this
    // one's flags and price rows.
    ShortJustActivated = false;
    LogViewOn = false;
    HomeForm.MarketSellEnabled = false;
    priceBoard().clear();
}

void ShortFixture::useExchange(ExchangeDialect dialect)
{
    switchExchange(dialect);
    m_birza = exchangeName(dialect);
    if (m_birza != u"EXMO")
        pairRows(m_birza);
}

void ShortFixture::shortRow(const QString& price)
{
    // Quantity and amount are fixed at 1 and 100: a price of 90 changes PRICE alone.
    sql(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
          u"BIRZA) values ('7', '01.03.2026 10:00:00', 'LTC/BTC', '1', '%1', '100', 'L1', '%2')")
            .arg(price, m_birza));
}

void ShortFixture::ladder(const QString& orderId, const QString& type, const QString& price, const QString& dateTime,
                          bool sell, const QString& quantity)
{
    // The price fills both PRICE and ORDERSELLS, which is the total for a quantity of 1; a
    // quantity of 2 at 90 still stores 90.
    sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, SELL, "
          u"TYPEORDER, BIRZA) values ('7', '%1', '%2', 'LTC/BTC', '%6', '%3', '%3', '%4', '%5', '%7')")
            .arg(orderId, dateTime, price, sell ? S(u"Да") : S(u"Нет"), type, quantity, m_birza));
}

void ShortFixture::prices(const QString& buy, const QString& sell)
{
    // Only updates: with no row for the exchange, nothing is stored.
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='%1', SELL='%2' where BIRZA='%3'").arg(buy, sell, m_birza));
}

QString ShortFixture::ladderValue(const QString& column, const QString& orderId)
{
    // A null column comes back as the text NULL, which keeps it apart from an empty string.
    return database().scalar(
        S(u"select coalesce(%1, 'NULL') from ORDERBUYSHORT where ORDERID='%2'").arg(column, orderId));
}

int ShortFixture::ladderRows(const QString& where)
{
    return database().scalar(S(u"select count(*) from ORDERBUYSHORT where %1").arg(where)).toInt();
}

void ShortFixture::fakeOrder(const std::string& id, const std::string& side, const std::string& status,
                             const std::string& quantity, const std::string& price)
{
    m_fake->edit([&](testsupport::FakeState& state) {
        testsupport::FakeOrder order;
        order.id = id;
        order.clientId = "c" + id;
        order.pair = "LTC/BTC";
        order.side = side;
        order.price = price;
        order.quantity = quantity;
        order.status = status;
        order.created = state.serverTime - 60;
        if (status == "filled" || status == "partly") {
            // A partial fill is 0.5 whatever the quantity, so "partly" suits quantities above 0.5.
            // Open and cancelled orders get no fill.
            order.executed = status == "filled" ? quantity : "0.5";
            order.fills.push_back({id + "1", price, order.executed, "0", state.serverTime - 30});
        }
        state.orders.push_back(order);
    });
}

void ShortFixture::refuseCancel(const std::string& id)
{
    m_fake->edit([&](testsupport::FakeState& state) { state.refusedCancels.push_back(id); });
}

std::size_t ShortFixture::requestsTo(const char* fragment) const
{
    std::size_t n = 0;
    // A match in both path and body still counts the request once. The fragment is a plain
    // substring: "order_" would count order_trades and order_cancel alike.
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        if (r.path.find(fragment) != std::string::npos || r.body.find(fragment) != std::string::npos)
            ++n;
    return n;
}

std::size_t ShortFixture::statusRequests() const
{
    switch (m_fake->dialect()) {
    case ExchangeDialect::Exmo:
        return requestsTo("order_trades");
    case ExchangeDialect::Yobit:
        return requestsTo("OrderInfo");
    default:
        break;
    }
    // Status and cancel share this path and differ only by GET and DELETE, so the method is
    // compared too.
    std::size_t n = 0;
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        if (r.method == "GET" && r.path == "/api/v3/order")
            ++n;
    return n;
}

std::size_t ShortFixture::cancelRequests() const
{
    switch (m_fake->dialect()) {
    case ExchangeDialect::Exmo:
        return requestsTo("order_cancel");
    case ExchangeDialect::Yobit:
        return requestsTo("CancelOrder");
    default:
        break;
    }
    std::size_t n = 0;
    for (const testsupport::RecordedRequest& r : m_fake->requests())
        if (r.method == "DELETE" && r.path == "/api/v3/order")
            ++n;
    return n;
}

QString ShortFixture::shortFigures(const QString& orderId, const QString& kind)
{
    return GetHoldOrderBuyExtended(Pair, orderId, kind, S(u"short"), m_birza, {});
}
