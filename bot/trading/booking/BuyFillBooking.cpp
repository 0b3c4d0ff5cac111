#include "trading/booking/BuyFillBooking.h"

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/orders/OrderStatus.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/FillAnswers.h"
#include "trading/booking/FillRequests.h"
#include "trading/booking/MaxProfit.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderMinimal.h"
#include "trading/prices/TickerStatistics.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace {

const QStringList MinimalInsertLines{
    QStringLiteral("insert into MINIMAL (ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,ORDERSELLS,SUMMASELL,"
                   "DATETIMELOCAL,SELL,BIRZA)"),
    QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:ORDERSELLS,:SUMMASELL,"
                   ":DATETIMELOCAL,:SELL,:BIRZA)"),
};

struct SellTarget
{
    QString percent; // PROCENTSELL; empty when the strategy gives none
    double price = 0;
};

SellTarget sellTarget(const QString& strategy, const QString& pair, const QString& birza, const QString& price)
{
    if (strategy == u"агрессивная" || strategy == u"умеренная") {
        const QString percent = GetProcentSell(pair, birza);
        const double buy = numbers::tryParse(price).value_or(0);
        return {percent, buy + buy * numbers::tryParse(percent).value_or(0) / 100};
    }
    if (strategy == u"макс.профит") {
        const QStringList fields = GetMaxProfit(pair, birza).split(u':');
        if (fields.size() < 2)
            return {}; // "0", or no answer after a failed read
        const double buy = numbers::tryParse(fields[0]).value_or(0);
        const double sell = numbers::tryParse(fields[1]).value_or(0);
        if (buy == 0)
            return {};
        return {numbers::format(sell * 100 / buy - 100, u"0.00"), sell};
    }
    return {};
}

enum class Booked { Written, SetAside, Failed, NoStrategy };

// The fill's texts as every line of the booking names them.
struct Fill
{
    QString birza;
    QString orderId;
    QString pair; // BASE/QUOTE
    QString price;
    QString quantity;
    QString amount;
    QString dateTime;
    QString position;
    QString base() const { return pair.section(u'/', 0, 0); }
    QString quote() const { return pair.section(u'/', 1); }
};

void announceFill(const Fill& fill, const QString& text)
{
    minimal::announceBuy(text, fill.pair, fill.birza, QStringLiteral("OrderBuyCreateBD"), true);
}

// One insert committed on QueryADD; the line, the notifications and the fee record follow the commit only, so a
// booking is never told and then rolled back, and no messenger waits under the pair's lock.
bool insertCommitted(const std::function<void(fb::Query&)>& exec, const QString& failure, const QStringList& figures)
{
    DbFailureSite site{.tag = functionTag(u"OrderBuyCreateBD")};
    site.ownMessage = failure;
    site.ownOutside = figures;
    return accessor::runRoutine(TDM::Q::QueryADD, site, [&](fb::Query& q, fb::Transaction& t) {
        exec(q);
        if (t.active())
            t.commit();
        q.close();
    });
}

Booked bookFill(const Fill& fill, const QString& callerPair, bool belowMinimum)
{
    const QString strategy = GetTypeStrategy(fill.pair, fill.birza);
    if (strategy == u"0") {
        AddLog(QStringLiteral("ОШИБКА! Не удалось отпределить тип стратегии по валютной паре %1"), {callerPair});
        return Booked::NoStrategy;
    }
    const SellTarget target = sellTarget(strategy, fill.pair, fill.birza, fill.price);
    const QString summaSell = ordercreate::localText(target.price);
    // The figures of the lines: %1 .. %6, and the order id in front (%1 .. %7) where a line names it.
    QStringList figures{fill.quantity, fill.base(), fill.price, fill.quote(), fill.amount, fill.position};

    QString line;
    if (!belowMinimum) {
        if (GetExistTrashOrder(fill.pair, fill.birza, fill.orderId))
            return Booked::SetAside;
        // Everything is read before the insert: no other pair is waited for while QueryADD is held.
        ordercreate::OrderBuyRow row;
        row.orderId = fill.orderId;
        row.dateTime = fill.dateTime;
        row.pair = fill.pair;
        row.quantity = fill.quantity;
        row.price = fill.price;
        row.typeOrder = QStringLiteral("buy");
        row.orderSells = fill.amount;
        row.procentSell = target.percent;
        row.summaSell = summaSell;
        row.sell = QStringLiteral("Нет");
        row.summ = QStringLiteral(" ");
        row.typeRecords = QStringLiteral("ботом");
        row.typePosition = fill.position;
        row.dateTimeLocal = ordercreate::localDate();
        row.birza = fill.birza;
        row.komissiya = ordercreate::feeText();
        row.stopLoss = GetStopLossPriceOrder(QStringLiteral("buy"), fill.price, fill.pair, fill.birza);
        row.trailingPrice = QStringLiteral("0");
        row.pump = QStringLiteral("Нет");
        row.startOrderBuyPrice = GetCurrentBuyBirza(fill.pair, fill.birza);
        figures.prepend(fill.orderId);
        if (!insertCommitted(
                [&row](fb::Query& q) { ordercreate::execOrderBuyInsert(q, row); },
                QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке (%1) %2 %3 по цене %4 %5 на сумму "
                               "%6 %5 по позиции %7"),
                figures))
            return Booked::Failed;
        line = QStringLiteral("В БД добавлен ордер на покупку %1 (%2 %3 по цене %4 %5 на сумму %6 %5 по позиции %7)");
    } else {
        const QString local = ordercreate::localDate();
        const auto exec = [&](fb::Query& q) {
            accessor::execLines(q, MinimalInsertLines, [&](fb::Query& p) {
                p.setParam(u"ORDERID", fill.orderId);
                p.setParam(u"DATETIME", fill.dateTime);
                p.setParam(u"VALUTNAYAPARA", fill.pair);
                p.setParam(u"QUANTITY", fill.quantity);
                p.setParam(u"PRICE", fill.price);
                p.setParam(u"ORDERSELLS", fill.amount);
                p.setParam(u"SUMMASELL", summaSell);
                p.setParam(u"DATETIMELOCAL", local);
                p.setParam(u"SELL", QStringLiteral("Нет"));
                p.setParam(u"BIRZA", fill.birza);
            });
        };
        if (!insertCommitted(exec,
                             QStringLiteral("ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке "
                                            "%1 %2 по цене %3 %4 на сумму %5 %4 по позиции %6"),
                             figures))
            return Booked::Failed;
        line = QStringLiteral("В БД (ордер меньше лимита) добавлен ордер на покупку %1 %2 по цене %3 %4 на сумму %5 %4 "
                              "по позиции %6");
    }
    AddLog(line, figures);
    const QStringList& f = figures;
    announceFill(fill, f.size() == 7 ? line.arg(f[0], f[1], f[2], f[3], f[4], f[5], f[6])
                                     : line.arg(f[0], f[1], f[2], f[3], f[4], f[5]));
    InsertKomissiyaBinanceBNB(fill.pair, fill.birza, QStringLiteral("buy"), fill.orderId);
    return Booked::Written;
}

Booked orderBuyCreate(const QString& birza, const QString& orderId, const QString& pair, const QString& price,
                      const QString& quantity, const QString& amount, const QString& dateTime, const QString& position,
                      bool belowMinimum)
{
    const Fill fill{birza, orderId, QString(pair).replace(u'_', u'/'), price, quantity, amount, dateTime, position};
    const Booked booked = bookFill(fill, pair, belowMinimum);
    if (booked == Booked::NoStrategy || booked == Booked::Failed)
        return booked;
    // A set-aside order wrote no row: its amount engages nothing of the deposit.
    if (booked == Booked::Written)
        DepoReleasedChange(fill.pair, birza, false, numbers::tryParse(amount).value_or(0), true, {});
    UpdateCurrentPriceText(fill.pair, birza);
    positions::detail::reloadOpenOrdersGrid(birza);
    return booked;
}

// Clears RequestError and waits for the Internet; false when the engine stopped or was parked meanwhile.
bool online()
{
    RequestError = false;
    return services::waitOnline({.stop = fills::stopRequested, .maxRechecks = -1}) == services::OnlineResult::Online;
}

struct ParsedFill
{
    QString quantity;
    QString price;
    QString pair;
    QString amount;
    QString time;
};

ParsedFill parseLine(const QString& line)
{
    const QStringList f = line.split(u';');
    return {f.value(0), f.value(1), f.value(2), f.value(3), f.value(4)};
}

// A scalar member of a fill as the answer writes it (a number bare or quoted alike); empty when absent.
QString recordValue(const exchanges::json::Node& record, QStringView key)
{
    const std::optional<QString> text = record.isObject() ? record.scalar(key) : std::nullopt;
    return text && record.find(key)->kind != exchanges::json::Node::Kind::Null ? *text : QString();
}

// The objects of `node` and of everything inside it that hold the member `key`.
int objectsHolding(const exchanges::json::Node& node, QStringView key)
{
    int count = node.isObject() && node.find(key) ? 1 : 0;
    for (const exchanges::json::Member& member : node.members)
        count += objectsHolding(member.value, key);
    for (const exchanges::json::Node& item : node.items)
        count += objectsHolding(item, key);
    return count;
}

// An error answer: an "error" member beside a "code", or one holding it (Kuna's {"error":{"code":..}}).
bool errorWithCode(const exchanges::json::Node& root)
{
    const exchanges::json::Node* error = root.isObject() ? root.find(u"error") : nullptr;
    return error && (root.find(u"code") || (error->isObject() && error->find(u"code")));
}

// The order's bot long rows of the pair: quantity and price in units of 0.00000001, one entry per row. None after
// a failed read.
std::optional<std::vector<std::pair<qint64, qint64>>> bookedRows(const QString& orderId, const QString& pair,
                                                                 const QString& birza)
{
    std::vector<std::pair<qint64, qint64>> rows;
    const bool read = accessor::runQuery(
        TDM::Q::QuerySelect, {.tag = procedureTag(u"OrderBuyTradesCreateBD")},
        {QStringLiteral("select QUANTITY, PRICE from ORDERBUY"),
         QStringLiteral("where ORDERID=:orderid AND TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND "
                        "BIRZA=:birza AND VALUTNAYAPARA=:valpair")},
        [&](fb::Query& q) {
            q.setParam(u"orderid", orderId);
            q.setParam(u"typerecors", QStringLiteral("ботом"));
            q.setParam(u"typeposition", QStringLiteral("long"));
            q.setParam(u"birza", birza);
            q.setParam(u"valpair", pair);
        },
        [&](fb::Query& q) {
            for (; !q.eof(); q.next()) {
                const std::optional<qint64> quantity = numbers::tryToUnits(q.asString(0));
                const std::optional<qint64> price = numbers::tryToUnits(q.asString(1));
                if (quantity && price)
                    rows.emplace_back(*quantity, *price);
            }
        });
    if (!read)
        return std::nullopt;
    return rows;
}

// Places the sell of the booked row: each try waits SpeedDelay first; failures are counted in CountErrorAPIOrder.
void sellBookedRow(const QString& birza, const QString& orderId, const QString& pair, const QString& quantity,
                   const QString& price)
{
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        if (!http::pauseFor(http::Wait::SpeedDelay, fills::stopRequested))
            return exchanges::PassOutcome{true, {}, {}};
        SellBoughtOrder = true;
        exchanges::PassOutcome placed;
        OrderCreate(birza, pair, quantity, price, QStringLiteral("sell"), orderId, {}, {}, QStringLiteral("long"),
                    false, false, false, {}, false, false, false, false, &placed);
        return placed;
    };
    loop.stop = fills::stopRequested;
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPIOrder;
    loop.resetOnSuccess = false;
    exchanges::resendApi(loop);
    CountErrorAPIOrder = 0;
    // A sale that never went out must not leave the next sell of this thread without its own row.
    SellBoughtOrder = false;
}

} // namespace

void OrderBuyCreateBD(const QString& birza, const QString& orderId, const QString& pair, const QString& price,
                      const QString& quantity, const QString& amount, const QString& dateTime, const QString& position,
                      bool belowMinimum)
{
    orderBuyCreate(birza, orderId, pair, price, quantity, amount, dateTime, position, belowMinimum);
}

QString GetCountOrderTrades(const QString& orderId, const QString& pair, const QString& birza)
{
    if (!online())
        return {};
    const std::optional<QString> answer = fills::askOrderTrade(orderId, pair, birza, true);
    // An empty answer after this thread's own failed request tells nothing; another thread's failure does not count.
    if (!answer || (answer->isEmpty() && RequestError.ownLast()))
        return {};
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(*answer);
    if (root && errorWithCode(*root)) {
        RequestError = true;
        return {};
    }
    if (birza == u"HITBTC") {
        const auto orders = exchanges::hitbtc::ordersOf(*answer);
        return QString::number(orders ? orders->size() : 0);
    }
    // Each fill is one object naming the order (EXMO's trades, Binance's order, Kuna's trade of the order).
    QStringView key;
    if (birza == u"EXMO" || birza == u"YOBIT" || birza == u"KUNA")
        key = u"order_id";
    else if (birza == u"BINANCE")
        key = u"orderId";
    return QString::number(key.isEmpty() || !root ? 0 : objectsHolding(*root, key));
}

namespace booking {

QStringList fillLines(const QString& answer)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root)
        return {};
    // EXMO's order_trades lists the fills in "trades"; a bare list or a lone fill object is read alike.
    const exchanges::json::Node* trades = root->isObject() ? root->find(u"trades") : nullptr;
    std::vector<const exchanges::json::Node*> records;
    if (trades && trades->isArray())
        for (const exchanges::json::Node& trade : trades->items)
            records.push_back(&trade);
    else if (root->isArray())
        for (const exchanges::json::Node& trade : root->items)
            records.push_back(&trade);
    else
        records.push_back(&*root);
    QStringList lines;
    for (const exchanges::json::Node* record : records) {
        const QString quantity = recordValue(*record, u"quantity");
        if (quantity.isEmpty())
            continue;
        lines << QStringList{quantity, recordValue(*record, u"price"), recordValue(*record, u"pair"),
                             recordValue(*record, u"amount"), recordValue(*record, u"date")}
                     .join(u';');
    }
    return lines;
}

} // namespace booking

void OrderBuyTradesCreateBD(const QString& orderId, const QString& pair, const QString& birza)
{
    if (!online())
        return;
    const std::optional<QString> answer = fills::askOrderTrade(orderId, pair, birza, false);
    // EXMO's "Order was not found" of an order without trades is an answer: nothing to book, nothing failed.
    if (!answer || exmoNoTradesYet(*answer))
        return;
    // An error answer names its "error" (an empty one is no error).
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(*answer);
    const exchanges::json::Node* error = root && root->isObject() ? root->find(u"error") : nullptr;
    const bool named = error && (error->isObject() || (error->kind == exchanges::json::Node::Kind::String &&
                                                        !error->text.isEmpty()));
    if (named) {
        RequestError = true;
        return;
    }
    // The fill lines sorted, each run of identical lines counted.
    std::map<QString, int> runs;
    for (const QString& line : booking::fillLines(*answer))
        ++runs[line];

    bool unreadLogged = false;
    for (const auto& [line, k] : runs) {
        if (k < 2)
            continue;
        const ParsedFill fill = parseLine(line);
        const QString fillPair = QString(fill.pair).replace(u'_', u'/');
        const std::optional<qint64> quantity = numbers::tryToUnits(fill.quantity);
        const std::optional<qint64> price = numbers::tryToUnits(fill.price);
        bool ok = false;
        const qint64 seconds = fill.time.toLongLong(&ok);
        if (!quantity || !price || !ok || fillPair.isEmpty()) {
            if (!std::exchange(unreadLogged, true))
                fillanswers::logUnreadable(u"OrderBuyTradesCreateBD", orderId,
                                           !quantity ? u"quantity" : !price ? u"price" : !ok ? u"date" : u"pair");
            continue;
        }
        // The caller books one fill of a run by its own matching; what ORDERBUY already holds is not booked again.
        const std::optional<std::vector<std::pair<qint64, qint64>>> rows = bookedRows(orderId, fillPair, birza);
        if (!rows)
            return;
        const auto held = std::count(rows->begin(), rows->end(), std::pair{*quantity, *price});
        const qsizetype missing = std::min<qsizetype>(k - 1, k - held);
        const QString dateTime = QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(seconds * 1000)));
        for (qsizetype i = 0; i < missing; ++i) {
            if (fills::stopRequested())
                return;
            if (orderBuyCreate(birza, orderId, fill.pair, fill.price, fill.quantity, fill.amount, dateTime,
                               QStringLiteral("long"), false) != Booked::Written)
                break; // no strategy, set aside or a failed insert: the run's other fills fare the same
            const QString idNumber = GetIDNumberBuyDouble(fillPair, orderId, fill.quantity, fill.price, birza);
            // No row found: nothing was bought here that a sell could close.
            if (idNumber.isEmpty() || idNumber == u"0")
                continue;
            const QString sellPrice = GetOrderMinSellPrice(idNumber, fillPair, QStringLiteral("long"), birza);
            sellBookedRow(birza, orderId, fillPair, fill.quantity, sellPrice);
        }
    }
}
