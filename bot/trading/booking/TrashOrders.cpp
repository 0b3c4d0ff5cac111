/*
 * Decides whether a buy reported by the exchange is already accounted for in the database, keeps
 * the flags of the TRASH_ORDERS table, and tells whether an order is only part filled.
 * GetOrderBuyExistParts() builds a list of count queries, runs them until one finds a row, and
 * only when none does looks at the trash table and, if needed, asks the exchange for the order's
 * state. Its true means "do not book", which is also the answer when the database fails. The row
 * filters use the exchange name passed in, while some choices follow the global ActiveBirzaName.
 */
#include "trading/booking/TrashOrders.h"

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/orders/OrderState.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "trading/booking/FillRequests.h"
#include "exchanges/orders/OrderStatus.h"
#include "trading/booking/FillAnswers.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace trash {

// Prices are compared as text, so a price ending in zero has to be offered in its shorter
// spellings too: "1.500" gives "1.500", "1.50" and "1.5". A price with another last digit has one
// form only.
QStringList priceForms(const QString& price)
{
    if (!price.endsWith(u'0'))
        return {price};
    QStringList forms{price};
    QString form = price;
    while (form.contains(u'0')) {
        form.chop(1);
        forms << form;
    }
    return forms;
}

// The opposite direction of priceForms(): zeros are added up to eight decimals. "0.5" gives eight
// forms, from "0.5" to "0.50000000"; "2" gives nine, "2" and then "2.0" to "2.00000000", the bare
// "2." not being among them.
QStringList quantityForms(const QString& quantity)
{
    const qsizetype point = quantity.indexOf(u'.');
    // A whole number gets its point first: zeros appended to "2" would name twenty.
    QString form = quantity;
    QStringList forms{form};
    if (point < 0)
        form += u'.';
    const qsizetype decimals = point < 0 ? 0 : quantity.size() - point - 1;
    // With more than eight decimals the list is empty, so bookedCounts() adds no check by
    // quantity, price and time for long orders; the checks by order id still run.
    if (decimals > 8)
        return {};
    for (qsizetype n = decimals; n < 8; ++n)
        forms << (form += u'0');
    return forms;
}

// Accepts ASCII digits with at most one point and at least one digit on each side of it. Signs,
// exponents, ".5", "5." and an empty text fail, and "1.2.3" fails because the part after the first
// point holds another one.
bool plainDecimal(const QString& text)
{
    const qsizetype point = text.indexOf(u'.');
    const auto digits = [](QStringView part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (point < 0)
        return digits(text);
    return digits(QStringView(text).left(point)) && digits(QStringView(text).mid(point + 1));
}

} // namespace trash

namespace {

// Compared with the TYPERECORDS column as it stands, so it has to stay identical to the text in
// the booked rows.
const QString TypeRecordsBot = QStringLiteral("ботом");

// The price list of the IN condition as parameters: the text forms, or a numeric comparison for a plain number
// without a trailing zero. Exchange texts never become part of a statement.
struct PriceList
{
    // Belongs to the binder below: every parameter named in this text is set by it, so the two
    // must be used in the same statement.
    QString sql;
    std::function<void(fb::Query&)> bind;
};

PriceList priceList(const QString& price)
{
    // Comparing with a double matches by value, so 0.5 also finds a row that holds "0.50". Texts
    // that are not plain decimals, such as "1e-5", go the way of the text forms and are matched
    // literally.
    if (!price.endsWith(u'0') && trash::plainDecimal(price)) {
        const double value = numbers::parse(price);
        return {QStringLiteral("CAST(:price0 AS DOUBLE PRECISION)"),
                [value](fb::Query& q) { q.setParamDouble(u"price0", value); }};
    }
    const QStringList forms = trash::priceForms(price);
    QStringList names;
    for (qsizetype i = 0; i < forms.size(); ++i)
        names << QStringLiteral(":price%1").arg(i);
    // The names are numbered in the order of the forms, and the binder counts the same way: "1.50"
    // gives ":price0,:price1", bound to "1.50" and "1.5".
    return {names.join(u','), [forms](fb::Query& q) {
                for (qsizetype i = 0; i < forms.size(); ++i)
                    q.setParam(QStringLiteral("price%1").arg(i), forms[i]);
            }};
}

// "dd.MM.yyyy H:mm:ss" moved by `seconds`; none for a text that is no date-time.
std::optional<QString> shifted(const QString& dateTime, int seconds)
{
    const std::optional<core::DateTime> at = core::parseDateTime(dateTime.toStdString());
    if (!at)
        return std::nullopt;
    // The seconds are widened to 64 bits before the multiplication, so the step to milliseconds
    // cannot overflow an int.
    const core::DateTime moved = core::fromNaiveMsecs(core::toNaiveMsecs(*at) + std::int64_t{seconds} * 1000);
    return QString::fromStdString(core::formatDateTime(moved));
}

// One statement and the function that sets its parameters. The binder must set exactly what the
// lines name, so a changed condition needs a look at both.
struct Count
{
    QStringList lines;
    std::function<void(fb::Query&)> bind;
};

// The counts that find a fill already booked, in the order they are asked.
std::vector<Count> bookedCounts(const QString& orderId, const QString& quantity, const QString& price,
                                const QString& windowEnd, const QString& windowStart, const QString& fillTime,
                                const QString& pair, const QString& birza)
{
    const PriceList prices = priceList(price);
    const QString select = QStringLiteral("select count(ORDERID) from ORDERBUY");
    // Despite their names, datestart is the upper bound and datestop the lower one; the binders
    // below pass the end of a window first for that reason.
    const QString pricedWhere = QStringLiteral("where ORDERID=:orderid AND QUANTITY=:quantity AND PRICE IN(") +
                                prices.sql + QStringLiteral(") AND DATETIME<=:datestart AND DATETIME>=:datestop");
    const QString pricedTail =
        QStringLiteral(" AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza AND "
                       "VALUTNAYAPARA=:valpair");
    // The binders capture by value because findBooked() runs them after this function has
    // returned, when references to its locals would be dangling.
    const auto common = [=](fb::Query& q) {
        q.setParam(u"orderid", orderId);
        q.setParam(u"birza", birza);
        q.setParam(u"valpair", pair);
    };
    const auto bot = [=](fb::Query& q, const QString& position) {
        common(q);
        q.setParam(u"typerecors", TypeRecordsBot);
        q.setParam(u"typeposition", position);
    };

    std::vector<std::pair<QString, QString>> windows{{windowEnd, windowStart}};
    // A second window reaches five minutes to each side of the fill time: a fill at 10:00:00 is
    // also looked for from 09:55:00 to 10:05:00. If the time does not read, only the caller's
    // window is used.
    const std::optional<QString> fillFrom = shifted(fillTime, -300);
    const std::optional<QString> fillTo = shifted(fillTime, 300);
    if (fillFrom && fillTo)
        windows.emplace_back(*fillTo, *fillFrom);

    std::vector<Count> counts;
    // Each spelling of the quantity is tried in each window, so "0.5" with both windows makes 8 x
    // 2 = 16 statements. They are asked first, in this order.
    for (const QString& form : trash::quantityForms(quantity)) {
        for (const auto& [end, start] : windows) {
            counts.push_back({{select, pricedWhere + pricedTail}, [=](fb::Query& q) {
                                  bot(q, QStringLiteral("long"));
                                  q.setParam(u"quantity", form);
                                  prices.bind(q);
                                  q.setParam(u"datestart", end);
                                  q.setParam(u"datestop", start);
                              }});
        }
    }
    const QString active = ActiveBirzaName.get();
    // On these three exchanges a long order booked by the bot is recognised by its id alone,
    // whatever its quantity, price or time.
    if (active == u"YOBIT" || active == u"HITBTC" || active == u"KUNA") {
        counts.push_back(
            {{select, QStringLiteral("where ORDERID=:orderid AND TYPERECORDS=:typerecors AND "
                                     "TYPEPOSITION=:typeposition AND BIRZA=:birza AND VALUTNAYAPARA=:valpair")},
             [=](fb::Query& q) { bot(q, QStringLiteral("long")); }});
    }
    // Short rows are looked for with the price text "0" and not with the price of the fill.
    counts.push_back({{select, QStringLiteral("where ORDERID=:orderid AND TYPERECORDS=:typerecors AND "
                                              "TYPEPOSITION=:typeposition AND BIRZA=:birza AND PRICE=:price AND "
                                              "VALUTNAYAPARA=:valpair")},
                      [=](fb::Query& q) {
                          bot(q, QStringLiteral("short"));
                          q.setParam(u"price", QStringLiteral("0"));
                      }});
    // A row of the order marked as sold is enough, without regard to who booked it, its position
    // type or its figures.
    counts.push_back({{select, QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza AND SELLYES=:sellyes AND "
                                              "VALUTNAYAPARA=:valpair")},
                      [=](fb::Query& q) {
                          common(q);
                          q.setParam(u"sellyes", QStringLiteral("Да"));
                      }});
    counts.push_back({{QStringLiteral("select count(ORDERID) from ORDERBUYSHORT"),
                       QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza AND VALUTNAYAPARA=:valpair")},
                      common});
    // The other strategies' orders are theirs whatever the figures: a pump buy booked net of its fee, or one whose
    // ORDERBUY row is gone, and a long order taken into a short are never booked again as the main strategy's.
    counts.push_back({{QStringLiteral("select count(ORDERID) from ORDERBUYPUMP"),
                       QStringLiteral("where (ORDERID=:orderid OR ORDERIDSELL=:orderid) AND BIRZA=:birza AND "
                                      "VALUTNAYAPARA=:valpair")},
                      common});
    counts.push_back({{select, QStringLiteral("where ORDERID=:orderid AND PUMP=:pump AND BIRZA=:birza AND "
                                              "VALUTNAYAPARA=:valpair")},
                      [=](fb::Query& q) {
                          common(q);
                          q.setParam(u"pump", QStringLiteral("Да"));
                      }});
    counts.push_back({{QStringLiteral("select count(ORDERID) from ORDERSSHORTCURRENT"),
                       QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza AND VALUTNAYAPARA=:valpair")},
                      common});
    // Here the quantity is matched only as it was passed in and only within the caller's window;
    // neither the padded forms nor the window around the fill time is applied.
    counts.push_back({{QStringLiteral("select count(ORDERID) from MINIMAL"),
                       QStringLiteral("where ORDERID=:orderid AND QUANTITY=:quantity AND PRICE IN(") + prices.sql +
                           QStringLiteral(") AND DATETIME<=:datestart AND DATETIME>=:datestop AND BIRZA=:birza AND "
                                          "VALUTNAYAPARA=:valpair")},
                      [=](fb::Query& q) {
                          common(q);
                          q.setParam(u"quantity", quantity);
                          prices.bind(q);
                          q.setParam(u"datestart", windowEnd);
                          q.setParam(u"datestop", windowStart);
                      }});
    return counts;
}

// Failed is kept apart from Nothing so that a database error is not taken for an order that is not
// booked.
enum class Found { Nothing, Booked, Failed };

Found findBooked(const std::vector<Count>& counts)
{
    Found found = Found::Nothing;
    const bool ran = accessor::runRoutine(TDM::Q::QuerySelect, {.tag = functionTag(u"GetOrderBuyExistParts")},
                                          [&](fb::Query& q, fb::Transaction& t) {
                                              for (const Count& count : counts) {
                                                  accessor::execLines(q, count.lines, count.bind);
                                                  const qint64 n = q.asInt64(0);
                                                  // The transaction is ended after each count, before
                                                  // the query is closed, so none stays open from one
                                                  // statement to the next.
                                                  if (t.active())
                                                      t.commit();
                                                  q.close();
                                                  if (n > 0) {
                                                      found = Found::Booked;
                                                      // The first hit settles the question, and the
                                                      // remaining statements are not run.
                                                      return;
                                                  }
                                              }
                                          });
    // If the routine did not run through, its result is dropped, whatever had been found before
    // that.
    return ran ? found : Found::Failed;
}

// The column name is written into the statement text, so it must be a constant from this file; the
// values travel as parameters. An order without a row in TRASH_ORDERS stays without one, since
// this is an update and inserts nothing.
void updateTrashFlag(QStringView column, QStringView param, const QString& pair, const QString& birza,
                     const QString& orderId)
{
    // Both updates report under one name, as they always have.
    DbFailureSite site{.tag = procedureTag(u"UpdateTrashOrderIDExecuted"), .report = DbReport::DetailOnly};
    accessor::runStatement(TDM::Q::QueryUpdate, site,
                           {QStringLiteral("update TRASH_ORDERS"), QStringLiteral("set %1=:%2").arg(column, param),
                            QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID=:orderid")},
                           [&](fb::Query& q) {
                               q.setParam(param, QStringLiteral("TRUE"));
                               q.setParam(u"valpair", pair);
                               q.setParam(u"birza", birza);
                               q.setParam(u"orderid", orderId);
                           });
}

} // namespace

bool GetOrderBuyExistParts(const QString& orderId, const QString& quantity, const QString& price,
                           const QString& windowEnd, const QString& windowStart, const QString& fillTime,
                           const QString& pair, const QString& birza)
{
    switch (findBooked(bookedCounts(orderId, quantity, price, windowEnd, windowStart, fillTime, pair, birza))) {
    case Found::Booked:
        return true;
    case Found::Failed:
        // Unknown is not "absent": booking it again would place a second sell; the next pass asks again.
        return true;
    case Found::Nothing:
        break;
    }
    // An order that is not in the trash table, or is flagged there as not to be added, is reported
    // as not booked without asking the exchange.
    if (!GetExistTrashOrder(pair, birza, orderId) || GetExistTrashOrderNotAdd(pair, birza, orderId))
        return false;
    const std::optional<QString> answer = fills::askOrderTrade(orderId, pair, birza, false);
    if (!answer)
        return false;
    // A trash order that the exchange does not call filled is answered with true, which keeps it
    // from being booked.
    if (fillanswers::stateOf(birza, *answer, orderId) != fillanswers::State::Filled)
        return true;
    // The order was put in the trash table but the exchange reports it filled: it is flagged as
    // executed, a line is logged, and false lets the caller book it.
    UpdateTrashOrderIDExecuted(pair, birza, orderId);
    AddLog(QStringLiteral("ОШИБКА API! Ордер %1 валютной пары %2 был отменен, но по бирже числится как купленный. "
                          "Если не будет ограничение по фикс. депо ордер будет добавлен в БД"),
           {orderId, pair});
    return false;
}

void UpdateTrashOrderIDExecuted(const QString& pair, const QString& birza, const QString& orderId)
{
    updateTrashFlag(u"ORDER_EXECUTED", u"executed", pair, birza, orderId);
}

void UpdateTrashOrderIDNotAdd(const QString& pair, const QString& birza, const QString& orderId)
{
    updateTrashFlag(u"ORDER_NOT_ADD", u"not_add", pair, birza, orderId);
}

bool GetExistTrashOrderNotAdd(const QString& pair, const QString& birza, const QString& orderId)
{
    static constexpr accessor::Definition NotAdd{
        .name = u"GetExistTrashOrderNotAdd",
        .select = u"select count(ORDERID) from TRASH_ORDERS",
        .where = u"where VALUTNAYAPARA=:valpar AND BIRZA=:birza AND ORDERID=:orderid AND ORDER_NOT_ADD=:not_add_order"};
    // Compares with the text "TRUE", the value updateTrashFlag() writes; the two have to change
    // together.
    return accessor::readExists(
        NotAdd, {{u"valpar", pair}, {u"birza", birza}, {u"orderid", orderId}, {u"not_add_order", u"TRUE"}});
}

namespace {

// The order's booked quantity: its rows' quantities summed (a booked part and its rest are rows of one order). None
// when the rows do not read.
std::optional<double> bookedQuantity(const QString& orderId, const QString& pair, const QString& birza)
{
    static constexpr accessor::Definition Rows{.name = u"GetOrderExecutedQuantity",
                                               .select = u"select QUANTITY from ORDERBUY",
                                               .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND "
                                                        u"BIRZA=:birza"};
    const std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(Rows, {{u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}});
    // No rows at all is treated like a failed read: a sum of 0 would look like a known quantity.
    if (!rows || rows->empty())
        return std::nullopt;
    double sum = 0;
    for (const accessor::Row& row : *rows) {
        const std::optional<double> quantity = numbers::tryParse(row[0].value_or(QString()));
        // One unreadable row discards the sum. With rows of 4 and an unreadable 2, a sum of 4
        // would make an order with 5 traded look complete although 6 were booked.
        if (!quantity)
            return std::nullopt;
        sum += *quantity;
    }
    return sum;
}

} // namespace

// True only for a part fill. False covers a complete order, one with unreadable figures and a
// request without result; the caller can tell the last case only through `stopped`, which may be
// null.
bool GetOrderExecutedQuantity(const QString& orderId, const QString& pair, const QString& birza, bool* stopped)
{
    // Cleared before the request, so that a value left from an earlier call is not taken for a
    // stop.
    if (stopped)
        *stopped = false;
    const std::optional<QString> asked = fills::askOrderTrade(orderId, pair, birza, false);
    if (!asked) {
        if (stopped)
            *stopped = true;
        return false;
    }
    // Read once, so that the parsing and the branches below work with the same exchange name even
    // if the global changes meanwhile.
    const QString birzaName = ActiveBirzaName.get();
    const exchanges::OrderProgress progress = exchanges::orderProgressOf(birzaName, *asked, orderId);
    // An answer whose figures do not read is no part fill, but it is told once; an empty answer after failed requests
    // says nothing by design.
    if ((birzaName == u"EXMO" || birzaName == u"BINANCE") && !asked->isEmpty() && !progress.missing.isEmpty())
        fillanswers::logUnreadable(u"GetOrderExecutedQuantity", orderId, progress.missing);
    // EXMO's trades name no order quantity: the order's booked rows do.
    if (birzaName == u"EXMO" && progress.tradedSome()) {
        const std::optional<double> booked = bookedQuantity(orderId, pair, birza);
        // With booked rows of 0.3 and 0.2 the order counts as 0.5, and 0.3 traded is a part fill.
        // If the booked quantity is unknown the answer is false.
        return booked && progress.tradedLessThan(*booked);
    }
    return progress.partOnly();
}
