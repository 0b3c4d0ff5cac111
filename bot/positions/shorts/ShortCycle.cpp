/*
 * Runs one checking pass over an active short and carries out the cancels that its repricing,
 * switch or end calls for. ShortOrderBuyOrSell looks first at the take-profit sell, then at the
 * switch into a long and last at the open ladder buys, and answers with a code for what it found.
 * ShortOrderSellReexamination cancels the open sell, and DisableOrderBuyShort cancels the ladder
 * buys still open. They share the ORDERBUYSHORT table, where SELL turns from "Нет" to "Да" once an
 * order has filled; a row is marked before its fill is announced, so a pass cut short can be
 * repeated from the table.
 */
#include "positions/shorts/ShortCycle.h"

#include <algorithm>
#include <optional>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderState.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "positions/SoldOrders.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortRecords.h"
#include "positions/shorts/ShortSteps.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FillRequests.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderDescription.h"

namespace positions {

namespace {

using accessor::Definition;
using Q = TDM::Q;
using detail::amount;

// The two values of the SELL column. On buy rows as on sell rows they tell filled from open, and
// the queries here compare against these exact texts.
constexpr QStringView Yes = u"Да";
constexpr QStringView No = u"Нет";
// The widest spread in percent at which a short may still turn into a long.
constexpr double ShortToLongSpreadMax = 1.5;

constexpr QStringView WhereOpenLadder =
    u"where VALUTNAYAPARA=:valpair AND SELL=:sell AND IDSHORT=:idshort AND TYPEORDER=:typeorder AND BIRZA=:birza";
// The open ladder buys in walk order, all in one read: the walk covers as many rows as carry an id.
constexpr Definition OpenLadder{.name = u"ShortOrderBuyOrSell",
                                .select = u"select ORDERID from ORDERBUYSHORT",
                                .where = WhereOpenLadder,
                                .orderBy = u"order by DATETIME"};
// The take-profit sell rows, open or booked filled, in one read: field 0 is 1 for a row booked filled.
constexpr Definition SellRows{
    .name = u"ShortOrderBuyOrSell",
    .select = u"select case when SELL=:filled then 1 else 0 end, ORDERID from ORDERBUYSHORT",
    .where = u"where VALUTNAYAPARA=:valpair AND (SELL=:filled OR SELL=:sell) AND IDSHORT=:idshort AND "
             u"TYPEORDER=:typeorder AND BIRZA=:birza"};

// A ladder row's price by its order id.
constexpr Definition LadderPrice{.name = u"DisableOrderBuyShort",
                                 .select = u"select PRICE from ORDERBUYSHORT",
                                 .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID=:orderid AND "
                                          u"TYPEORDER='buy'"};

// Both fields can be set at once, when one sell row is booked filled and another is still open.
// The cycle tests `booked` first, so the filled row wins.
struct SellState
{
    bool booked = false; // a sell row is booked filled
    QString openId;      // the first open sell's id; "0" when there is none or its id is NULL
};

// A database failure gives nullopt rather than an empty state, so that the caller cannot take it
// for a short that has no sell.
std::optional<SellState> readSellState(const QString& pair, const QString& idShort, const QString& birza)
{
    SellState state;
    bool openSeen = false;
    if (!accessor::runFrame(SellRows,
                            {{u"valpair", pair},
                             {u"filled", Yes},
                             {u"sell", No},
                             {u"idshort", idShort},
                             {u"typeorder", u"sell"},
                             {u"birza", birza}},
                            {}, [&](fb::Query& q) {
                                for (; !q.eof(); q.next()) {
                                    if (q.asInteger(0) == 1) {
                                        state.booked = true;
                                    } else if (!openSeen) {
                                        // Set before the NULL test, so the first open row decides
                                        // alone: when its id is NULL, a later row's id is not
                                        // taken in its place.
                                        openSeen = true;
                                        if (!q.isNull(1))
                                            state.openId = q.asString(1);
                                    }
                                }
                            }))
        return std::nullopt;
    // A QString that was never assigned is null, which is how both a missing open row and a NULL
    // id end up as "0".
    if (state.openId.isNull())
        state.openId = QStringLiteral("0");
    return state;
}

// The ids of the open ladder buys in DATETIME order ("" for a NULL id); none after a failure.
std::optional<QStringList> readOpenLadder(const QString& pair, const QString& idShort, const QString& birza)
{
    QStringList ids;
    qsizetype withId = 0;
    if (!accessor::runFrame(
            OpenLadder,
            {{u"valpair", pair}, {u"sell", No}, {u"idshort", idShort}, {u"typeorder", u"buy"}, {u"birza", birza}}, {},
            [&](fb::Query& q) {
                for (; !q.eof(); q.next()) {
                    if (!q.isNull(0))
                        ++withId;
                    ids.append(q.asString(0));
                }
            }))
        return std::nullopt;
    ids.resize(withId);
    return ids;
}

QString progressLine(const QString& percent)
{
    return QStringLiteral("Проверка открытых ордеров по позиции short | ") + percent + u'%';
}

// A level that traded only a part of its order before the order ended: its quantity and amount.
struct TradedPart
{
    // In coins, already formatted as text with up to eight decimals.
    QString quantity;
    // The quantity times the row's price, as text with eight fixed decimals.
    QString amount;
};

// SELL "Да" on the short's rows of that type (and of that order when an id is given), the row cut to `part` when
// given; false after a failure.
bool markFilled(const QString& pair, const QString& idShort, const QString& birza, QStringView type,
                const QString& orderId, const std::optional<TradedPart>& part = std::nullopt)
{
    DbFailureSite site;
    site.tag = functionTag(u"ShortOrderBuyOrSell");
    // The set clause is the first line and the where clause the last, so each optional piece is
    // appended to the line it belongs to. A placeholder added this way needs its setParam below
    // under the same condition.
    QStringList lines = {QStringLiteral("update ORDERBUYSHORT set SELL=:sell"),
                         QStringLiteral("where VALUTNAYAPARA=:valpair AND IDSHORT=:idshort AND TYPEORDER=:typeorder "
                                        "AND BIRZA=:birza")};
    if (part)
        lines.first() += QStringLiteral(", QUANTITY=:quantity, ORDERSELLS=:ordersells");
    // An empty id leaves this condition out, and then each row of the type in this short is
    // marked. The sell side is booked that way, the ladder buys one by one.
    if (!orderId.isEmpty())
        lines.last() += QStringLiteral(" AND ORDERID=:orderid");
    return accessor::runStatement(Q::QueryUpdate, site, lines, [&](fb::Query& q) {
        q.setParam(u"sell", Yes.toString());
        q.setParam(u"valpair", pair);
        q.setParam(u"idshort", idShort);
        q.setParam(u"typeorder", type.toString());
        q.setParam(u"birza", birza);
        if (part) {
            q.setParam(u"quantity", part->quantity);
            q.setParam(u"ordersells", part->amount);
        }
        if (!orderId.isEmpty())
            q.setParam(u"orderid", orderId);
    });
}

// The line, the messages, the sound and the fee record of one ladder buy found filled.
void announceFilledLevel(const QString& pair, const QString& idShort, const QString& birza, const QString& orderId,
                         const QString& figures)
{
    // Both callers mark the row filled before they come here, so the count is taken after this
    // level has left the open ones.
    const QString remaining = QString::number(GetShortOrdersBuyCountNoFilling(pair, idShort, birza));
    QString fall;
    GetShortProcentDownNow(idShort, orderId, pair, birza, fall);
    AddLog(QStringLiteral("Куплен ордер %1%2. Осталось уровней(ордеров): %3. С момента активации short цена снизилась "
                          "на %4%"),
           {orderId, figures, remaining, fall});

    Announcement message;
    message.text = QStringLiteral("Куплен ордер ") + orderId + figures +
                   QStringLiteral("\nОсталось уровней(ордеров): ") + remaining +
                   QStringLiteral("\nС момента активации short цена снизилась на ") + fall + u'%';
    message.storeReply = false; // this routine keeps its replies to itself
    message.onFailure = [](const QString& failure) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: функция: ShortOrderBuyOrSell %1"), logstyle::Error, {failure});
    };
    // Only the Telegram reply is logged, so the two messengers go out as two steps; the sound comes last.
    Announcement byVk = message;
    // Each copy carries one messenger only; filling both fields in one message would bring the VK
    // reply and the Telegram reply back together.
    byVk.vk = GetVKOrderBuy(pair, birza);
    announce(byVk);
    Announcement byTelegram = message;
    byTelegram.telegram = GetTelegramOrderBuy(pair, birza);
    byTelegram.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    // The sound is set on the second copy alone, so one filled level plays it once, and only when
    // the setting holds some text.
    if (!GetConfValue(conf::section::audio_notification, conf::key::NotificationBuyOrder, u"").isEmpty())
        byTelegram.soundEvent = QStringLiteral("покупка");
    announce(byTelegram);

    InsertKomissiyaBinanceBNB(pair, birza, QStringLiteral("buy"), orderId);
}

// What the cancelled ladder buy traded before it ended: the cancel's own answer where it is the order (Binance,
// HitBTC), else the order's state, asked before its row changes. None when neither says (or a stop came).
std::optional<double> tradedBeforeCancel(const QString& pair, const QString& birza, const QString& orderId,
                                         const QString& cancelAnswer)
{
    // When the cancel's answer names no executed quantity, the code falls through to the status
    // request, so these two exchanges cost a second request only in that case.
    if (birza == u"BINANCE" || birza == u"HITBTC")
        if (const std::optional<double> named = exchanges::orderProgressOf(birza, cancelAnswer, orderId).executed)
            return named;
    const std::optional<QString> status = shortsteps::orderStatus(orderId, pair, birza);
    if (!status)
        return std::nullopt;
    return exchanges::orderProgressOf(birza, *status, orderId).executed;
}

// A ladder buy whose cancel was confirmed: the part it bought stays a filled level of that part, whose coins join the
// short's; one that bought nothing leaves with its row.
void bookCancelledLevel(const QString& pair, const QString& idShort, const QString& birza, const QString& orderId,
                        const QString& figures, const QString& cancelAnswer, LadderBuysLeft& left)
{
    const std::optional<double> traded = tradedBeforeCancel(pair, birza, orderId, cancelAnswer);
    // Unknown is not the same as zero. The row is left as it is and the id is reported in
    // `unread`, because deleting the row could drop coins the order did buy.
    if (!traded) {
        left.unread << orderId;
        return;
    }
    if (*traded > 0) {
        double price = 0;
        try {
            // The price comes from the level's own row, so the amount of the part is worked out at
            // the price the ladder recorded for it. A failed read is reported like an unknown
            // quantity, with the row unchanged.
            price = accessor::readNumber(LadderPrice, {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderId}});
        } catch (const std::exception&) {
            left.unread << orderId;
            return;
        }
        // A level priced 0.02 that traded 0.5 before its cancel is stored with quantity 0.5 and
        // amount 0.01000000, replacing the figures of the full order.
        const TradedPart part{numbers::format(*traded, u"0.########"),
                              numbers::format(*traded * price, u"0.00000000")};
        if (!markFilled(pair, idShort, birza, u"buy", orderId, part)) {
            left.unread << orderId;
            return;
        }
        AddLog(QStringLiteral("Ордер %1%2 отменен, купленная часть %3 %4 учтена как исполненный уровень"),
               {orderId, figures, part.quantity, pair.section(u'/', 0, 0)});
        return;
    }
    // No positive traded quantity gets this far, so no bought coins leave the table together with
    // the row.
    DbFailureSite site;
    site.tag = procedureTag(u"DisableOrderBuyShort");
    site.ownMessage = QStringLiteral("ОШИБКА! Ордер %1%2 не отменен");
    site.ownOutside = {orderId, figures};
    if (accessor::runStatement(Q::QueryDEL, site,
                               {QStringLiteral("delete from ORDERBUYSHORT"),
                                QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"orderid", orderId);
                                   q.setParam(u"birza", birza);
                               }))
        AddLog(QStringLiteral("Ордер %1%2 отменен"), {orderId, figures});
}

} // namespace

// Answers 3 when the sell has filled, 4 when the short should turn into a long, and 2 when ladder
// buys were booked or when nothing filled and no sell is open. It answers 1 for a short just
// activated, or when no ladder buy is left while the sell is open. 0 stands for a stop, a failed
// read or write, or an open sell with no new fill, so a caller cannot tell a failure from a quiet
// pass by it.
int ShortOrderBuyOrSell(const QString& pair, const QString& idShort, const QString& birza)
{
    if (ShortJustActivated.load())
        return 1;
    const bool progress = GetConfValue(conf::section::log, conf::key::LogCurrentOpenOrders, u"true") == u"true";
    if (shortsteps::stopRequested())
        return 0;

    // A sell booked filled by a close that did not finish: finish the close rather than sell those coins again.
    const std::optional<SellState> sell = readSellState(pair, idShort, birza);
    if (!sell)
        return 0;
    if (sell->booked)
        return 3;

    const QString& sellId = sell->openId;
    const bool sellOpen = sellId != u"0";
    // A listed EXMO order is on the book: its trades are asked once the pass's list drops it.
    if (sellOpen && !fills::exmoListed(birza, sellId, pair)) {
        // The one status answer serves both tests below, the order's state and its executed
        // quantity, so the two cannot disagree because the order moved between two requests.
        const std::optional<QString> status = shortsteps::orderStatus(sellId, pair, birza);
        if (!status)
            return 0;
        // Traded whole or in part: the executed quantity decides.
        if (exchanges::traded(exchanges::orderStateOf(birza, *status, sellId)) &&
            GetShortOrderQuantityExecuted(pair, birza, sellId, QStringLiteral("short"), 0, *status)) {
            // If this write fails the row is still open, so the next pass asks for the order again
            // and comes back to the same point.
            if (!markFilled(pair, idShort, birza, u"sell", {}))
                return 0;
            return 3;
        }
    }

    // Tested only once the sell is known not to have filled, and before the ladder walk, so a pass
    // that ends in a switch books no ladder fills.
    if (GetShortToLongSwitch(pair, birza, idShort))
        return 4;

    const std::optional<QStringList> open = readOpenLadder(pair, idShort, birza);
    if (!open)
        return 0;
    const int n = int(open->size());
    // No ladder buy is open any more. With the sell on the book there is nothing to do but wait
    // for it (1); without one the answer is 2.
    if (n == 0) {
        AddLog(progressLine(QStringLiteral("100")));
        return sellOpen ? 1 : 2;
    }

    QStringList filled;
    bool unfilledSeen = false;
    for (int p = 0; p < n; ++p) {
        // The first unfilled level ends the walk as long as nothing filled was found, which
        // usually keeps a quiet pass down to one request. With levels A, B and C, an unfilled A
        // means B and C are not asked; a filled A followed by an unfilled B still has C asked,
        // since `filled` is no longer empty.
        if (unfilledSeen && filled.isEmpty())
            break;
        if (progress) {
            // With five levels the steps are 0, 25, 50, 75 and 100, and only 0, 50 and 100 pass
            // the test for multiples of ten. A single level would divide by zero, so it gets 11,
            // which fails that test and leads to the plain 100 line below.
            const qint64 percent = n == 1 ? 11 : numbers::roundHalfEven(double(p) * 100.0 / double(n - 1));
            if (percent % 10 == 0) {
                SetMonitoringLastCheck();
                AddLog(progressLine(QString::number(percent)));
                UpdateStatValParAndOpenOrders(pair, birza, false);
            } else if (p == n - 1) {
                AddLog(progressLine(QStringLiteral("100")));
            }
        }
        // A row without an id becomes "0" and is skipped by both branches, so it counts neither as
        // filled nor as unfilled and does not end the walk.
        const QString orderId = open->at(p).isEmpty() ? QStringLiteral("0") : open->at(p);
        // An EXMO order still in the list counts as unfilled without a request of its own.
        if (orderId != u"0" && fills::exmoListed(birza, orderId, pair)) {
            unfilledSeen = true;
        } else if (orderId != u"0") {
            const std::optional<QString> status = shortsteps::orderStatus(orderId, pair, birza);
            // Leaving here drops the ids gathered in `filled`, but none of them has been booked
            // yet, so their rows are still open and the next pass finds them again.
            if (!status)
                return 0;
            if (!exchanges::traded(exchanges::orderStateOf(birza, *status, orderId))) {
                unfilledSeen = true;
            } else if (GetShortOrderQuantityExecuted(pair, birza, orderId, QStringLiteral("short"), 1, *status)) {
                filled.append(orderId);
                unfilledSeen = false;
            }
        }
        http::pauseFor(http::Wait::OneMs);
    }
    // Closes the progress output after the early break, which skips the walk's own last line. A
    // single level has no such break, hence n > 1.
    if (unfilledSeen && filled.isEmpty() && n > 1)
        AddLog(progressLine(QStringLiteral("100")));
    if (filled.isEmpty())
        return sellOpen ? 0 : 2;

    for (const QString& orderId : filled) {
        const QString figures =
            GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("short"), birza, {});
        // Marking comes before announcing, so a failed write sends no message. Levels booked
        // earlier in this loop stay booked, and the rest are still open for the next pass.
        if (!markFilled(pair, idShort, birza, u"buy", orderId))
            return 0;
        announceFilledLevel(pair, idShort, birza, orderId, figures);
    }
    return 2;
}

// True means that the sell is cancelled and, unless the short is switching to a long, that its row
// is gone as well. False does not prove that the order still stands, because a failed delete after
// a confirmed cancel also gives false.
bool ShortOrderSellReexamination(const QString& orderIdSell, const QString& pair, const QString& birza,
                                 bool switchToLong)
{
    services::OnlineWait online;
    online.stop = shortsteps::stopRequested;
    online.maxRechecks = -1;
    // Nothing has been sent to the exchange yet, so giving up at this point leaves both the order
    // and its row as they were.
    if (services::waitOnline(online) != services::OnlineResult::Online)
        return false;

    const CancelConfirmResult cancel = cancelAndConfirmOrder(shortsteps::cancelStep(orderIdSell, pair, birza, true));
    // A cancel the exchange confirmed is booked even when a stop came meanwhile: the row of a cancelled order must
    // not stay as the short's open sell.
    if (!cancel.confirmed) {
        // A stop is an ordinary end and leaves quietly; only a cancel that really failed is logged
        // as an error with the exchange's answer.
        if (cancel.stopped || shortsteps::stopRequested())
            return false;
        AddLog(QStringLiteral("ОШИБКА! не удалось отменить ордер %1\r\n%2"), {orderIdSell, cancel.answer});
        return false;
    }

    // Taken before the delete below, because the log lines describe the order after its row may be
    // gone.
    const QString figures =
        GetHoldOrderBuyExtended(pair, orderIdSell, QStringLiteral("sell"), QStringLiteral("short"), birza, {});
    // On this path the sell row is not deleted here; the caller still finds it in ORDERBUYSHORT
    // and has to deal with it.
    if (switchToLong) {
        AddLog(QStringLiteral("Ордер на продажу %1%2 отменен, переключение ордера short в ордер long"),
               {orderIdSell, figures});
        return true;
    }
    DbFailureSite site;
    site.tag = functionTag(u"ShortOrderSellReexamination");
    const bool deleted =
        accessor::runStatement(Q::QueryDEL, site,
                               {QStringLiteral("delete from ORDERBUYSHORT"),
                                QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza")},
                               [&](fb::Query& q) {
                                   q.setParam(u"orderid", orderIdSell);
                                   q.setParam(u"valpair", pair);
                                   q.setParam(u"birza", birza);
                               });
    if (!deleted)
        return false;
    AddLog(QStringLiteral("Ордер на продажу %1%2 отменен, будет выполнен пересчет цены продажи с учетом нового "
                          "уровня (ордера)"),
           {orderIdSell, figures});
    return true;
}

// Tries each open ladder buy in turn and goes on past one that fails. The result lists what could
// not be settled: `standing` for orders not confirmed as cancelled or not booked as filled,
// `unread` for cancelled ones whose bought part could not be read or stored. An empty result with
// `stopped` false also covers a short that had no ladder buys.
LadderBuysLeft DisableOrderBuyShort(const QString& pair, const QString& idShort, const QString& birza)
{
    LadderBuysLeft left;
    const QStringList ids = GetOrdersShortBuy(pair, idShort, birza);
    if (ids.isEmpty()) {
        AddLog(QStringLiteral("По валютной паре %1 в БД отсутствуют ордера \"buy\" по позиции short(InShortID - %2) "
                              "для последующей отмены"),
               {pair, idShort});
        return left;
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& orderId = ids[i];
        const CancelConfirmResult cancel = cancelAndConfirmOrder(shortsteps::cancelStep(orderId, pair, birza, false));
        // A cancel already confirmed is still booked when a stop is requested, unless the cancel
        // itself reports being stopped. On a stop the current id and those after it go to
        // `standing`: with five ids and a stop at index 2, the last three are listed.
        if (cancel.stopped || (!cancel.confirmed && shortsteps::stopRequested())) {
            left.stopped = true;
            left.standing += ids.mid(i);
            return left;
        }
        const QString figures =
            GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("short"), birza, {});
        // Tested before `confirmed`, because a wholly filled order must become a filled level and
        // must not reach the branch that may delete its row.
        if (cancel.filled) {
            // Traded whole before the cancel reached it: a filled level, as the ladder walk would have booked it.
            if (markFilled(pair, idShort, birza, u"buy", orderId)) {
                announceFilledLevel(pair, idShort, birza, orderId, figures);
            } else {
                // The order has filled, but its row could not be marked, so it is reported with
                // the unsettled ones instead of being announced.
                left.standing << orderId;
            }
        } else if (cancel.confirmed) {
            bookCancelledLevel(pair, idShort, birza, orderId, figures, cancel.answer, left);
        } else {
            left.standing << orderId;
        }
        http::pauseFor(http::Wait::PauseApi);
    }
    return left;
}

// Decides whether the price has come close enough to the short's sell order to turn the short into
// a long, and shows the switch price in the pair's caption. It cancels and books nothing itself;
// the caller acts on the answer. A manual request replaces only the price test, so the other
// conditions must hold for it too.
bool GetShortToLongSwitch(const QString& pair, const QString& birza, const QString& idShort)
{
    const QString label = PriceBoard::rowName(pair) + QStringLiteral("shorttolong");
    if (!GetTrailingStopActiveShort(pair, birza)) {
        priceBoard().setCaption(label, QStringLiteral("---"));
        return false;
    }
    // Starts as "0" so that the lookup in the open orders has a defined id even if no sell is
    // found.
    QString sellId = QStringLiteral("0");
    GetShortOrderIDSell(pair, idShort, birza, sellId);
    if (!GetOrderExistFromOpenOrders(sellId, pair, birza))
        return false;
    const double current = amount(GetCurrentSellBirza(pair, birza));
    // A non-zero global value takes precedence over the pair's own first trailing stop value.
    const double first = ProcentFirstTrailingStopValue.load();
    const double p1 = first != 0 ? first : GetFirstTrailingStopValue(pair, birza);
    const double placed = GetPriceOrderSellShort(idShort, pair, birza);
    // Without a price for the sell there is no switch price; going on would give w = 0, which any
    // current price reaches.
    if (placed == 0)
        return false;
    // The switch price lies p1 percent below the sell order: a sell at 200 with p1 = 2 gives 196,
    // and a current price of 196 or more switches.
    const double w = placed - placed * p1 / 100;

    // Checked before the manual request is read, so a wide spread holds back a manual switch as
    // well.
    if (detail::greater(GetShortToLongProcentNow(pair, birza), ShortToLongSpreadMax)) {
        priceBoard().setCaption(label, QStringLiteral("more 1.5%"));
        return false;
    }
    // Cut or filled to the pair's decimals for the caption only; the comparison below uses the
    // unrounded w.
    const QString wText =
        numbers::cutOrFillDecimals(numbers::format(w, u"0.########"), GetLimitsTickSizePump(pair, birza, {}));
    // How far the price has come towards the switch: at w = 196 a current price of 147 shows 75%.
    // A price above w is held at 100.
    const double reach = w == 0 ? 0 : std::clamp(current * 100 / w, 0.0, 100.0);
    priceBoard().setCaption(label, wText + u'(' + numbers::format(reach, u"0.#") + QStringLiteral("%)"));

    const bool manual = GetManualShortToLong(pair, idShort, birza);
    if (detail::less(current, w) && !manual)
        return false;
    if (manual)
        AddLog(QStringLiteral("Ручное обновление. Переключение из short в long по валютной паре %1"), {pair});
    // Kept off the on-screen log, whose own state is given back afterwards.
    const bool viewOn = LogViewOn.exchange(false);
    const QString quote = detail::quoteOf(pair);
    AddLog(QStringLiteral("Сработало переключение из short в long по валютной паре %1. Цена продажи по бирже %2 %3, "
                          "цена переключения %4 %3"),
           {pair, detail::price8(current), quote, detail::price8(w)});
    LogViewOn = viewOn;
    return true;
}

} // namespace positions
