/*
 * Withdraws open long buys from an exchange and removes their waiting rows from ORDERBUY.
 * AutoCancelOrderBuyLong drives it: it stops trading first when no pair is given, collects the
 * ids, asks again for each id whether it belongs to the short ladder, cancels through
 * cancelAndConfirm and only then deletes. The stop works through shared state: BotRunning is
 * cleared here, and the order-count text in MainStatus tells when the run has ended. The database
 * reads fall back to values that cancel nothing or count nothing when they fail.
 */
#include "trading/openorders/AutoCancelBuy.h"

#include "trading/openorders/CancelConfirm.h"

#include "database/Accessor.h"
#include "database/accessors/ShortAccessors.h"
#include "database/accessors/WaitingBuyRows.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/ordercreate/OrderDescription.h"

#include <atomic>
#include <thread>

namespace {

using accessor::Definition;
using Q = TDM::Q;

// Each count and its select share one condition, so the count speaks of the same rows that the
// select lists. The variants with a pair add VALUTNAYAPARA and need :valpair bound.
constexpr QStringView OpenBuyWhere = u"where TYPEORDER=:typeorder AND BIRZA=:birza";
constexpr QStringView OpenBuyPairWhere = u"where TYPEORDER=:typeorder AND BIRZA=:birza AND VALUTNAYAPARA=:valpair";
constexpr QStringView OpenBuyName = u"GetOpenOrdersAutoCancelOrderBuyLong";
constexpr Definition OpenBuyCount{.name = OpenBuyName,
                                  .select = u"select count(VALUTNAYAPARA) from OPENORDERS",
                                  .where = OpenBuyWhere,
                                  .pair = Q::QueryFormSelect};
constexpr Definition OpenBuySelect{.name = OpenBuyName,
                                   .select = u"select ORDERID from OPENORDERS",
                                   .where = OpenBuyWhere,
                                   .pair = Q::QueryFormSelect};
constexpr Definition OpenBuyPairCount{.name = OpenBuyName,
                                      .select = u"select count(VALUTNAYAPARA) from OPENORDERS",
                                      .where = OpenBuyPairWhere,
                                      .pair = Q::QueryFormSelect};
constexpr Definition OpenBuyPairSelect{.name = OpenBuyName,
                                       .select = u"select ORDERID from OPENORDERS",
                                       .where = OpenBuyPairWhere,
                                       .pair = Q::QueryFormSelect};

// The same count and select arrangement for the ladder table; here :sell is bound too, so that
// only unsold rows are listed.
constexpr QStringView LadderWhere = u"where SELL=:sell AND TYPEORDER=:type AND BIRZA=:birza";
constexpr QStringView LadderPairWhere =
    u"where SELL=:sell AND TYPEORDER=:type AND BIRZA=:birza AND VALUTNAYAPARA=:valpair";
constexpr QStringView LadderName = u"GetActiveOrdersBuyShort";
constexpr Definition LadderCount{.name = LadderName,
                                 .select = u"select count(ORDERID) from ORDERBUYSHORT",
                                 .where = LadderWhere,
                                 .pair = Q::QueryFormSelect};
constexpr Definition LadderSelect{.name = LadderName,
                                  .select = u"select ORDERID from ORDERBUYSHORT",
                                  .where = LadderWhere,
                                  .pair = Q::QueryFormSelect};
constexpr Definition LadderPairCount{.name = LadderName,
                                     .select = u"select count(ORDERID) from ORDERBUYSHORT",
                                     .where = LadderPairWhere,
                                     .pair = Q::QueryFormSelect};
constexpr Definition LadderPairSelect{.name = LadderName,
                                      .select = u"select ORDERID from ORDERBUYSHORT",
                                      .where = LadderPairWhere,
                                      .pair = Q::QueryFormSelect};

// A count returns a row even when nothing matches, which lets the caller tell "no such ladder
// order" (0) from a failed read.
constexpr Definition LadderOrder{.name = u"GetAutoCancelOrderBuy",
                                 .select = u"select count(ORDERID) from ORDERBUYSHORT",
                                 .where = u"where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND BIRZA=:birza"};
// Without an order id this can return several rows, which the caller adds up; the next definition
// names one order.
constexpr Definition BuySumma{.name = u"GetOpenOrdersBuySummaDepo",
                              .select = u"select AMOUNT from OPENORDERS",
                              .where = u"where TYPEORDER=:typeorder AND BIRZA=:birza AND VALUTNAYAPARA=:valpair"};
constexpr Definition BuyDepo{.name = u"GetOpenOrdersBuyDepo",
                             .select = u"select AMOUNT from OPENORDERS",
                             .where = u"where BIRZA=:birza AND VALUTNAYAPARA=:valpair AND ORDERID=:orderid"};

// Compared with the status line as a whole, so it must match the written text character for
// character. Any difference would make every stop run into its deadline.
const QString Stopped = QStringLiteral("Кол-во ордеров buy (0) | sell (0)");

// In milliseconds, and atomic so that it can be set and read from different threads.
std::atomic<long long> stopWaitMs{60000};

// Clears the run flag and waits, events processed, until the main window's order-count line shows the stopped look
// that the trading thread writes when its run ends.
bool stopTradingThread()
{
    // The flag stays cleared even when the wait below runs out: trading has been told to stop, but
    // the caller cancels nothing.
    BotRunning = false;
    // The deadline is fixed once, on the steady clock, so changes of the system time neither
    // shorten nor stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + autoCancelStopWait();
    // The waits' own look: on the window thread it lets the windows paint, user input held back.
    const http::StopTest stopped = http::processingEvents(
        [] { return MainStatus.read([](const MainStatusTexts& s) { return s.RECurrentOrdersCount; }) == Stopped; });
    // The text is tested before the deadline, so a run that has already ended returns at once,
    // even with a wait of zero.
    while (!stopped()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

std::chrono::milliseconds autoCancelStopWait()
{
    return std::chrono::milliseconds(stopWaitMs.load());
}

// A wait already under way keeps its deadline; the new value counts from the next stop.
void setAutoCancelStopWait(std::chrono::milliseconds wait)
{
    stopWaitMs = wait.count();
}

QStringList GetActiveOrdersBuyShort(const QString& pair, const QString& birza)
{
    // An empty pair selects the condition without VALUTNAYAPARA instead of comparing that column
    // with an empty text.
    if (pair.isEmpty())
        return accessor::readList(LadderCount, LadderSelect, {{u"sell", u"Нет"}, {u"type", u"buy"}, {u"birza", birza}});
    return accessor::readList(LadderPairCount, LadderPairSelect,
                              {{u"sell", u"Нет"}, {u"type", u"buy"}, {u"birza", birza}, {u"valpair", pair}});
}

QStringList GetOpenOrdersAutoCancelOrderBuyLong(const QString& pair, const QString& birza)
{
    const QStringList open =
        pair.isEmpty() ? accessor::readList(OpenBuyCount, OpenBuySelect, {{u"typeorder", u"buy"}, {u"birza", birza}})
                       : accessor::readList(OpenBuyPairCount, OpenBuyPairSelect,
                                            {{u"typeorder", u"buy"}, {u"birza", birza}, {u"valpair", pair}});
    // With nothing open there is nothing to filter, so the ladder read is spared.
    if (open.isEmpty())
        return open;
    const QStringList ladder = GetActiveOrdersBuyShort(pair, birza);
    QStringList ids;
    // Open orders A, B and C with B in the ladder leave A and C, in the order they were read.
    for (const QString& id : open)
        if (!ladder.contains(id))
            ids.append(id);
    return ids;
}

bool GetAutoCancelOrderBuy(const QString& orderId, const QString& pair, const QString& birza)
{
    // Stays -1 unless a count is read, so only a real 0 permits the cancel. When in doubt the
    // order is left alone.
    int ladderRows = -1;
    if (!accessor::runFrame(LadderOrder, {{u"orderid", orderId}, {u"valpair", pair}, {u"birza", birza}}, {},
                            [&](fb::Query& q) { ladderRows = q.asInteger(0); }))
        return false;
    return ladderRows == 0;
}

double GetOpenOrdersBuySummaDepo(const QString& pair, const QString& birza)
{
    double sum = 0;
    const bool ok = accessor::runFrame(BuySumma, {{u"typeorder", u"buy"}, {u"birza", birza}, {u"valpair", pair}}, {},
                                       [&](fb::Query& q) {
                                           for (; !q.eof(); q.next())
                                               if (!q.isNull(0))
                                                   sum += numbers::parse(q.asString(0));
                                       });
    // A read that breaks halfway gives 0, not the part summed so far.
    return ok ? sum : 0;
}

double GetOpenOrdersBuyDepo(const QString& orderId, const QString& pair, const QString& birza)
{
    return accessor::readNumber(BuyDepo, {{u"birza", birza}, {u"valpair", pair}, {u"orderid", orderId}});
}

std::optional<QString> cancelAndConfirm(const QString& orderId, const QString& pair, const QString& birza)
{
    CancelConfirmStep step;
    step.orderId = orderId;
    step.pair = pair;
    step.birza = birza;
    // Both loops pause alike and count their failures in the one shared CountErrorAPI.
    for (exchanges::ResendLoop* loop : {&step.cancelLoop, &step.statusLoop}) {
        loop->pause = http::Wait::SpeedDelay;
        loop->counter = &CountErrorAPI;
    }
    step.stopBeforeStatus = [] { return tradingInterrupted(); };
    // A cancel that kept failing leaves the order as it is, unchecked.
    step.statusAfterGiveUp = false;
    const CancelConfirmResult result = cancelAndConfirmOrder(step);
    // A cancel that kept failing, or one that found no pair for the order, leaves the order as it is.
    if (result.gaveUp || result.answer.isEmpty())
        return QStringLiteral("ОШИБКА! не удается отменить ордер ") + orderId;
    // Tested after the two failures above, so a cancel that gave up reports its error text even if
    // a stop came as well, and the caller moves on to the next order. None, by contrast, ends the
    // caller's walk.
    if (result.stopped)
        return std::nullopt;
    return result.answer;
}

void AutoCancelOrderBuyLong(const QString& pair, const QString& birza)
{
    // Only the withdrawal of all pairs stops trading. With a pair given, the bot keeps running and
    // the cancels go ahead beside it.
    if (pair.isEmpty() && BotRunning.load()) {
        AddLog(QStringLiteral("ОШИБКА! Автоматическая отмена ордера \"buy\" не удалась, бот не до конца остановлен"));
        if (!stopTradingThread())
            return;
    }

    QStringList ids = GetOpenOrdersAutoCancelOrderBuyLong(pair, birza);
    // The list is also empty when all the open buys were ladder orders, and these fallback ids
    // have not been compared with the ladder here. The check inside the loop is therefore needed
    // for them.
    if (ids.isEmpty())
        ids = GetCurrentBirzaOrderBuy(pair, birza);

    for (const QString& id : ids) {
        // Looked up for each order because the pair argument may be empty; the calls below need
        // the order's own pair.
        const QString idPair = GetValutnayaparaInOrderID(id, birza, QStringLiteral("long"));
        // Also false after a failed read, so an order whose ladder state is unknown is skipped and
        // the walk goes on.
        if (!GetAutoCancelOrderBuy(id, idPair, birza))
            continue;
        const std::optional<QString> answer = cancelAndConfirm(id, idPair, birza);
        if (!answer)
            return;
        // This word is the only sign of a failed cancel. An error text without it would pass for
        // success, and the rows of an order still open would be deleted.
        if (answer->contains(u"ОШИБКА"))
            continue;

        // Fetched for the log line while the order's rows have not yet been deleted.
        const QString description =
            GetHoldOrderBuyExtended(idPair, id, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
        DbFailureSite site;
        site.tag = procedureTag(u"AutoCancelOrderBuyLong");
        site.ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long");
        site.ownOutside = {id};
        // The third condition narrows the delete to rows still waiting for coins; other rows of
        // the same order stay. Its parameters come from bindWaitingForCoins, so condition and
        // binding have to be kept together.
        const bool deleted = accessor::runStatement(Q::QueryDEL, site,
                                                    {QStringLiteral("DELETE from ORDERBUY"),
                                                     QStringLiteral("where ORDERID=:orderid AND BIRZA=:birza"),
                                                     buyrows::WaitingForCoins},
                                                    [&](fb::Query& q) {
                                                        q.setParam(u"orderid", id);
                                                        q.setParam(u"birza", birza);
                                                        buyrows::bindWaitingForCoins(q);
                                                    });
        // The order is already cancelled on the exchange at this point. A failed delete ends the
        // whole walk, so the remaining orders stay open.
        if (!deleted)
            return;
        AddLog(QStringLiteral("Автоматическая отмена ордера \"buy\" %1%2"), {id, description});
    }
}
