#include "positions/SoldOrders.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/booking/FillAnswers.h"
#include "trading/booking/FillRequests.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/pumpstate/ClearActivePump.h"
#include "trading/pumpstate/PumpBands.h"

namespace positions {

using namespace detail;

namespace {

using accessor::Definition;
using Q = TDM::Q;

// An unsold row of the band that still holds this sell order.
constexpr Definition BandSellOrderUnsold = accessor::bandOnly(
    u"PumpTradeFinished", u"select ORDERIDSELL from ORDERBUY",
    u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERIDSELL=:id AND SELLYES=:sellyes", {}, u" ");

constexpr QStringView WhereUnsold = u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND TYPERECORDS=:typerecors AND "
                                    u"TYPEPOSITION=:typeposition AND BIRZA=:birza AND SELLYES=:sellyes";
constexpr Definition UnsoldCount{
    .name = u"GetOrderIdSellAll", .select = u"select count(ORDERIDSELL) from ORDERBUY", .where = WhereUnsold};
constexpr Definition UnsoldIds{
    .name = u"GetOrderIdSellAll", .select = u"select ORDERIDSELL from ORDERBUY", .where = WhereUnsold};
constexpr Definition LadderQuantity{.name = u"GetOrderQuantityBuyOrSellInLongOrShort",
                                    .select = u"select QUANTITY from ORDERBUYSHORT",
                                    .where = u"where VALUTNAYAPARA=:valpair AND TYPEORDER=:typeorder AND "
                                             u"BIRZA=:birza AND ORDERID=:orderid"};

bool stopRequested()
{
    return tradingInterrupted();
}

// The status answer read by its members: Binance's order, Kuna's trade object of the order, EXMO's order_trades
// with its "trades". None for an answer that is no whole JSON object.
std::optional<exchanges::json::Node> answerObject(const QString& status)
{
    std::optional<exchanges::json::Node> root = exchanges::json::parse(status);
    if (!root || !root->isObject())
        return std::nullopt;
    return root;
}

// A number member of the status answer, written bare or quoted.
std::optional<double> memberNumber(const std::optional<exchanges::json::Node>& root, QStringView name)
{
    const std::optional<QString> text = root ? root->scalar(name) : std::nullopt;
    return text ? numbers::tryParse(*text) : std::nullopt;
}

// The status answer of the order, asked again while the request fails (at most CountRepeatAPI times); none when the
// bot stopped or a manual action began meanwhile.
exchanges::ResendLoop statusLoop(const QString& threadName)
{
    exchanges::ResendLoop loop;
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = stopRequested;
    loop.counter = &CountErrorAPI;
    loop.pump = !threadName.isEmpty();
    loop.linePrefix = threadName;
    return loop;
}

std::optional<QString> orderStatus(const QString& id, const QString& pair, const QString& birza,
                                   const QString& threadName)
{
    const bool pump = !threadName.isEmpty();
    QString status;
    exchanges::ResendLoop loop = statusLoop(threadName);
    loop.pass = [&] {
        exchanges::PassOutcome outcome;
        status = GetOrderTrade(id, pair, birza, pump, &outcome);
        return outcome;
    };
    exchanges::resendApi(loop);
    if (stopRequested())
        return std::nullopt;
    return status;
}

enum class Booking { Booked, AlreadySold, Failed };

// Marks the sold row; only a row still unsold is marked, so that two checks seeing the same order book it once.
Booking markSold(const QString& id, const QString& pair, const QString& birza)
{
    qint64 changed = 0;
    DbFailureSite site;
    site.tag = procedureTag(u"OrderSellsInSell");
    const bool ok = accessor::runQuery(
        Q::QueryUpdate, site,
        {QStringLiteral("update ORDERBUY set SELLYES=:sellyes"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND ORDERIDSELL=:id AND BIRZA=:birza AND SELLYES=:unsold")},
        [&](fb::Query& q) {
            q.setParam(u"sellyes", QStringLiteral("Да"));
            q.setParam(u"valpair", pair);
            q.setParam(u"id", id);
            q.setParam(u"birza", birza);
            q.setParam(u"unsold", QStringLiteral("Нет"));
        },
        [&](fb::Query& q) { changed = q.rowsAffected(); });
    if (!ok)
        return Booking::Failed;
    return changed > 0 ? Booking::Booked : Booking::AlreadySold;
}

void deleteOpenOrder(const QString& id, const QString& pair, const QString& birza)
{
    try {
        ordertable::OpenOrdersDel(id, pair, birza);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
    }
    reloadOpenOrdersGrid(birza);
}

Booking bookSale(const QString& id, const QString& pair, const QString& birza)
{
    const QString quote = quoteOf(pair);
    const QString figures =
        GetHoldOrderBuyExtended(pair, id, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
    const QString row = GetNumberIDBDOfOrderSell(pair, id, QStringLiteral("long"), birza);
    const QString profit = price8(GetProfitOrderSell(id, row, pair, birza, {}, false, {}));
    const QString percent = GetProfitOrderSellProcent(id, row, pair, birza, {}, false, {});
    const Booking booking = markSold(id, pair, birza);
    if (booking != Booking::Booked)
        return booking;

    const QStringList values{id, figures, profit, quote, percent};
    AddLog(QStringLiteral("Ордер на продажу %1%2 продан. Профит %3 %4 | %5 %"), values);
    Announcement announcement;
    announcement.text = QStringLiteral("Ордер на продажу %1%2 продан\n\nПрофит %3 %4 | %5 %")
                            .arg(values[0], values[1], values[2], values[3], values[4]);
    announcement.vk = GetVKOrderSell(pair, birza);
    announcement.telegram = GetTelegramOrderSell(pair, birza);
    announcement.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    announcement.onFailure = [](const QString&) {
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: OrderSellsInSell%1"), logstyle::Error,
                     {NotificationReply.get()});
    };
    announcement.soundEvent = QStringLiteral("продажа");
    announce(announcement);
    InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("sell"), id);
    deleteOpenOrder(id, pair, birza);
    if (GetShortEnable(pair, birza) == u"да") {
        const QString rowName = PriceBoard::rowName(pair);
        for (const QStringView column : {u"short", u"shorttolong", u"profit"})
            priceBoard().setCaption(rowName + column.toString(), QStringLiteral("---"));
        priceBoard().setColour(rowName + QStringLiteral("profit"),
                               GetConfValue(conf::section::core, conf::key::LogColorPrifitMinus, u"255").toLongLong());
    }
    return Booking::Booked;
}

// `filled` is set once a sell is found filled. With `listFresh` (the pass has just read the open orders) an EXMO sell
// that list holds is on the book: its trades are asked once the list drops it; and the stored copy is that list
// already. Without it the pair's stored open orders are dropped, to be read again.
void checkOrdinary(const QString& pair, const QString& birza, bool listFresh, bool& filled)
{
    const QStringList ids = GetOrderIdSellAll(pair, birza);
    bool sold = false;
    for (const QString& id : ids) {
        if (stopRequested())
            return;
        if (listFresh && fills::exmoListed(birza, id, pair))
            continue;
        const std::optional<QString> status = orderStatus(id, pair, birza, {});
        if (!status)
            return;
        const fillanswers::State state = fillanswers::stateOf(birza, *status, id);
        if (state == fillanswers::State::Filled) {
            if (GetShortOrderQuantityExecuted(pair, birza, id, QStringLiteral("long"), 0, *status)) {
                const Booking booking = bookSale(id, pair, birza);
                if (booking == Booking::Failed)
                    return;
                sold = sold || booking == Booking::Booked;
            }
            filled = true;
            if (!listFresh) {
                try {
                    OpenOrdersClear(pair);
                } catch (const std::exception& e) {
                    AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"),
                           {QString::fromUtf8(e.what())});
                }
                reloadOpenOrdersGrid(birza);
            }
            if (sold && GetNotBuyAfterSell(pair, birza) == u"да") {
                AddLog(QStringLiteral("В настройке бота установлен параметр \"Заморозка валютной пары после продажи\", "
                                      "замораживаем валютную пару %1"),
                       {pair});
                FreezingValutnayaPara(pair, birza);
            }
            continue;
        }
        // A sell the stored copy of the open orders still holds may stand (no fresh list this pass) or has just left
        // the list (the comparison of copy and list reads the orders again first): no report yet.
        if (birza == u"EXMO" && GetOpenOrdersExist(id, pair, birza))
            continue;
        // The word alone is no proof (EXMO names an open order without trades alike): the order's record decides.
        if (state == fillanswers::State::Cancelled &&
            readOrderFate(id, pair, birza, false, statusLoop({})) == exchanges::OrderFate::Cancelled) {
            const QString figures =
                GetHoldOrderBuyExtended(pair, id, QStringLiteral("sell"), QStringLiteral("long"), birza, {});
            AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 в БД имеется ордер %2%3 помеченный как ОТМЕНЕННЫЙ на "
                                  "бирже. Удалите из БД данный ордер. Если ордер будет оставлен возможны проблемы в "
                                  "дальнейшем в ходе работы бота или не возможности активации short"),
                   {pair, id, figures});
        }
    }
}

enum class PumpBooking { Booked, AlreadySold, Failed };

PumpBooking updatePumpOrderSells(const QString& orderIdSell, const QString& orderIdBuy, const QString& pair,
                                 const QString& idNumber, const QString& birza, const QString& type,
                                 const QString& price, const QString& amountText, const QString& threadName)
{
    const std::optional<Q> queryPair = accessor::bandPair(threadName);
    pump::BandState* band = pump::bandState(threadName);
    if (!queryPair || !band)
        return PumpBooking::Failed;
    DbFailureSite site;
    site.tag = procedureTag(u"UpdatePumpOrderSells");
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    qint64 changed = 0;
    // Both rows in one transaction: a failure leaves both, and the band's sell order id, for the next check.
    const bool ok = accessor::runRoutine(*queryPair, site, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(
            q,
            {QStringLiteral("update ORDERBUY"),
             QStringLiteral("set TYPEORDER=:typeorder,SELL=:sell,SUMM=:summ,ORDERIDSELL=:idsell,SELLYES=:sellyes"),
             QStringLiteral("where TYPERECORDS=:typerecors AND IDNUMBER=:idnumber AND BIRZA=:birza AND "
                            "(SELLYES IS NULL OR SELLYES<>:sold)")},
            [&](fb::Query& query) {
                query.setParam(u"typeorder", type);
                query.setParam(u"sell", QStringLiteral("Да"));
                query.setParam(u"summ", amountText);
                query.setParam(u"idsell", orderIdSell);
                query.setParam(u"sellyes", QStringLiteral("Да"));
                query.setParam(u"typerecors", QStringLiteral("ботом"));
                query.setParam(u"idnumber", idNumber);
                query.setParam(u"birza", birza);
                query.setParam(u"sold", QStringLiteral("Да"));
            });
        changed = q.rowsAffected();
        if (changed > 0) {
            accessor::execLines(
                q,
                {QStringLiteral("update ORDERBUYPUMP"),
                 QStringLiteral(
                     "set ORDERIDSELL=:orderidsell,PRICE=:price,ORDERSELLS=:ordersell,SELL=:sell,LASTDATE=:lastdate"),
                 QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                [&](fb::Query& query) {
                    query.setParam(u"orderidsell", orderIdSell);
                    query.setParam(u"price", price);
                    query.setParam(u"ordersell", amountText);
                    query.setParam(u"sell", QStringLiteral("Да"));
                    query.setParam(u"lastdate", QString::fromStdString(core::GetDate()));
                    query.setParam(u"orderid", orderIdBuy);
                    query.setParam(u"valpair", pair);
                    query.setParam(u"birza", birza);
                });
        }
        if (t.active())
            t.commit();
        q.close();
    });
    if (!ok)
        return PumpBooking::Failed;
    // The order is sold whoever booked it: no order of the band is open any more.
    band->PumpTradeOrderIDSell.set(QString());
    return changed > 0 ? PumpBooking::Booked : PumpBooking::AlreadySold;
}

void checkPump(const QString& pair, const QString& birza, const QString& threadName)
{
    const QStringList ids = GetActiveOrdersSellPump(pair, birza, threadName);
    for (const QString& id : ids) {
        if (stopRequested())
            return;
        const std::optional<QString> status = orderStatus(id, pair, birza, threadName);
        if (!status)
            return;
        if (fillanswers::stateOf(birza, *status, id) != fillanswers::State::Filled ||
            !GetShortOrderQuantityExecuted(pair, birza, id, QStringLiteral("long"), 0, *status))
            continue;
        const QString quantityText = GetFindLostQuantityPump(pair, id, birza, threadName);
        QString amountText;
        QString priceText;
        if (birza == u"BINANCE") {
            const std::optional<exchanges::json::Node> root = answerObject(*status);
            const std::optional<QString> sum = root ? root->scalar(u"cummulativeQuoteQty") : std::nullopt;
            const std::optional<double> sumValue = sum ? numbers::tryParse(*sum) : std::nullopt;
            const double quantity = amount(quantityText);
            // Without a quantity or a readable amount there is no price to book: both stay empty.
            if (sumValue && !isZero(quantity)) {
                amountText = *sum;
                priceText = price8(*sumValue / quantity);
            } else if (!sumValue) {
                fillanswers::logUnreadable(u"OrderSellsInSell", id, u"cummulativeQuoteQty", threadName);
            }
        }
        const QString figures =
            GetHoldOrderBuyExtended(pair, id, QStringLiteral("sell"), QStringLiteral("long"), birza, threadName);
        const QString row = GetNumberIDBDOfOrderSell(pair, id, QStringLiteral("long"), birza, threadName);
        const QString profit = price8(GetProfitOrderSell(id, row, pair, birza, threadName, false, {}));
        const QString percent = GetProfitOrderSellProcent(id, row, pair, birza, threadName, false, {});
        const QString orderIdBuy = GetIDBuy(pair, id, birza, threadName);
        const PumpBooking booking = updatePumpOrderSells(id, orderIdBuy, pair, row, birza, QStringLiteral("sell"),
                                                         priceText, amountText, threadName);
        if (booking == PumpBooking::Failed)
            return;
        if (booking != PumpBooking::Booked)
            continue;
        AddLogPump(threadName + QStringLiteral(". Ордер на продажу %1%2 продан. Профит %3 %4 | %5 %"),
                   {id, figures, profit, quoteOf(pair), percent});
        deleteOpenOrder(id, pair, birza);
    }
}

// A stored value that is no number must not end the calling worker thread; the next pass checks again.
template <typename Check> void guardedCheck(const QString& threadName, Check check)
{
    try {
        check();
    } catch (const std::exception& e) {
        stepLog(!threadName.isEmpty(), threadName, QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: OrderSellsInSell %1"),
                {QString::fromUtf8(e.what())});
    }
}

} // namespace

bool PumpTradeFinished(const QString& pair, const QString& birza, const QString& threadName)
{
    OrderSellsInSell(pair, birza, threadName);
    pump::BandState* band = pump::bandState(threadName);
    if (!band)
        return false;
    const QString id = band->PumpTradeOrderIDSell.get();
    if (!id.isEmpty()) {
        // The trading thread's check may have booked the sale first: then no unsold row holds the order any more.
        // A failed read decides nothing.
        const std::optional<std::vector<accessor::Row>> rows = accessor::readRows(
            BandSellOrderUnsold, {{u"valpair", pair}, {u"birza", birza}, {u"id", id}, {u"sellyes", u"Нет"}}, 1,
            threadName);
        if (!rows || !rows->empty())
            return false;
    }
    ClearActivePump(threadName, pair, birza);
    for (const QString& p : band->PumpValPairList.get())
        ClearActivePump(threadName, p, birza);
    return true;
}

QStringList GetOrderIdSellAll(const QString& pair, const QString& birza)
{
    return accessor::readList(UnsoldCount, UnsoldIds,
                              {{u"valpair", pair},
                               {u"sell", u"Да"},
                               {u"typerecors", u"ботом"},
                               {u"typeposition", u"long"},
                               {u"birza", birza},
                               {u"sellyes", u"Нет"}});
}

void OrderSellsInSell(const QString& pair, const QString& birza, const QString& threadName)
{
    guardedCheck(threadName, [&] {
        if (threadName.isEmpty()) {
            bool filled = false;
            checkOrdinary(pair, birza, false, filled);
        } else {
            checkPump(pair, birza, threadName);
        }
    });
}

bool OrderSellsInSellAfterRead(const QString& pair, const QString& birza, bool listFresh)
{
    bool filled = false;
    guardedCheck({}, [&] { checkOrdinary(pair, birza, listFresh, filled); });
    return filled;
}

bool GetShortOrderQuantityExecuted(const QString& pair, const QString& birza, const QString& orderId,
                                   const QString& position, int side, const QString& status)
{
    if (tradingInterrupted())
        return false;
    // YoBit's answer, Kuna's buy and an exchange outside the four carry no amounts to compare: the state the caller
    // read decides.
    const bool amounts =
        birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || (birza == u"KUNA" && side == 0);
    if (!amounts)
        return true;
    const exchanges::OrderProgress progress = exchanges::orderProgressOf(birza, status, orderId);
    if (!progress.readable()) {
        fillanswers::logUnreadable(u"GetShortOrderQuantityExecuted", orderId, progress.missing);
        return false;
    }
    // Nothing traded (EXMO's "no trades", Kuna without a trade of the order) is no fill, whatever the tolerance.
    if (!progress.tradedSome())
        return false;
    std::optional<double> ordered = progress.ordered;
    // The member named in the one line written when the order's own quantity does not read; none for our rows.
    QStringView orderedName = birza == u"BINANCE" ? u"origQty" : u"quantity";
    if (birza == u"EXMO") {
        // EXMO's trades name no order quantity: a ladder order's row does, else the answer's totals of the order.
        orderedName = side == 0 ? u"out_amount" : u"in_amount";
        const double booked = GetOrderQuantityBuyOrSellInLongOrShort(
            orderId, pair, birza, side == 0 ? QStringLiteral("sell") : QStringLiteral("buy"), position);
        ordered = booked > 0 ? std::optional<double>(booked) : memberNumber(answerObject(status), orderedName);
    } else if (birza == u"KUNA") {
        // Kuna's trades name none either: the sell's booked row does, and it is the books' own to answer for.
        orderedName = {};
        try {
            ordered = GetQuantitySell(pair, orderId, birza);
        } catch (const std::exception&) {
            ordered.reset();
        }
    }
    if (!ordered) {
        if (!orderedName.isEmpty())
            fillanswers::logUnreadable(u"GetShortOrderQuantityExecuted", orderId, orderedName);
        return false;
    }
    const double executed = *progress.executed;
    const std::optional<qint64> o = numbers::tryToUnits(price8(*ordered));
    const std::optional<qint64> e = numbers::tryToUnits(price8(executed));
    if (!o || !e)
        return *ordered == executed;
    if (*o == *e)
        return true;
    // The tolerance is one unit of the ordered amount's last decimal.
    const QString shortest = numbers::shortest(*ordered);
    const qsizetype point = shortest.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(shortest.size() - point - 1);
    qint64 tolerance = 0;
    if (decimals <= 8) {
        tolerance = numbers::UnitsPerWhole;
        for (int i = 0; i < decimals; ++i)
            tolerance /= 10;
    }
    return *o - *e <= tolerance;
}

double GetOrderQuantityBuyOrSellInLongOrShort(const QString& orderId, const QString& pair, const QString& birza,
                                              const QString& type, const QString& position)
{
    if (position != u"short")
        return 0;
    try {
        return accessor::readNumber(
            LadderQuantity, {{u"valpair", pair}, {u"typeorder", type}, {u"birza", birza}, {u"orderid", orderId}});
    } catch (const std::exception&) {
        return 0;
    }
}

void UpdatePumpOrderSells(const QString& orderIdSell, const QString& orderIdBuy, const QString& pair,
                          const QString& idNumber, const QString& birza, const QString& type, const QString& price,
                          const QString& amountText, const QString& threadName)
{
    updatePumpOrderSells(orderIdSell, orderIdBuy, pair, idNumber, birza, type, price, amountText, threadName);
}

} // namespace positions
