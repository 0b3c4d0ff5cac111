#include "trading/booking/Repurchase.h"

#include <core/DateTimeText.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <typeinfo>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "database/accessors/WaitingBuyRows.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "trading/booking/ExmoPartFill.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/MaxProfit.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/booking/TrashOrders.h"
#include "trading/commands/BalanceAdjust.h"
#include "trading/openorders/BuyOrderCancel.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/DepoLimitCancel.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OrderBuyParts.h"
#include "trading/openorders/OrderLookups.h"
#include "trading/ordercreate/BuyPrice.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/PriceHistory.h"

namespace {

using Q = TDM::Q;
using SG = OpenOrdersWorkTable;

Guarded<OrderBuyPartsHook> orderBuyPartsHook;

const QString Tag = procedureTag(u"RePurchaseAndCencellOrders");

QString exceptionClass(const std::exception& error)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : typeid(error).name());
}

// A reading loop of this follow-up: CountErrorAPI, the SpeedDelay pause and the running check between passes.
exchanges::ResendLoop readLoop(std::function<exchanges::PassOutcome()> pass)
{
    exchanges::ResendLoop loop;
    loop.pass = std::move(pass);
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = [] { return !repurchase::running(); };
    loop.counter = &CountErrorAPI;
    return loop;
}

// The guarded follow-up of the pair repeated until a pass leaves no request error of this thread's own.
void orderBuyPartsUntilClean(const QString& pair, const QString& birza)
{
    exchanges::resendApi(
        readLoop([&] { return exchanges::ownPass([&] { repurchase::guardedOrderBuyParts(pair, birza); }); }));
}

// OrderCreate repeated under CountErrorAPIOrder until it places its order; `stop` is asked before every pass.
// `place` hands the call its outcome.
void placeUntilDone(const std::function<void(exchanges::PassOutcome*)>& place, const http::StopTest& stop)
{
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        OrderCreateOK = false;
        exchanges::PassOutcome placed;
        place(&placed);
        return placed;
    };
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = stop;
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPIOrder;
    loop.resetOnSuccess = false;
    exchanges::resendApi(loop);
    CountErrorAPIOrder = 0;
}

void buy(const QString& birza, const QString& pair, const QString& quantity, const QString& price,
         const QString& maxProfitSell, const http::StopTest& stop)
{
    placeUntilDone(
        [&](exchanges::PassOutcome* placed) {
            OrderCreate(birza, pair, quantity, price, QStringLiteral("buy"), {}, maxProfitSell, {},
                        QStringLiteral("long"), false, false, false, {}, false, false, false, false, placed);
        },
        stop);
}

// "buy:sell:percent" of the max-profit strategy: its buy and sell price with ".".
std::pair<QString, QString> maxProfitPrices(const QString& maxProfit)
{
    QString buyPrice = maxProfit.section(u':', 0, 0);
    QString sellPrice = maxProfit.section(u':', 1, 1);
    return {buyPrice.replace(u',', u'.'), sellPrice.replace(u',', u'.')};
}

std::optional<qint64> secondsOf(const QString& dateTime)
{
    const std::optional<core::DateTime> value = core::parseDateTime(dateTime.toStdString());
    if (!value)
        return std::nullopt;
    return core::toNaiveMsecs(*value) / 1000;
}

double numberOr0(const QString& text)
{
    return numbers::tryParse(text).value_or(0);
}

void logCancelAnswer(const QString& orderId, const QString& answer)
{
    // The program's end cut the cancel: no failure of the exchange; the order stays and the next start reads it.
    if (answer.isEmpty() && ExitRequested.load())
        return;
    if (answer.isEmpty()) {
        AddLog(QStringLiteral("ОШИБКА! не удается отменить ордер %1"), {orderId});
        return;
    }
    // A refused cancel is held and answered again at every pass: told when it begins and when its answer changes.
    if (oncelines::changed(QStringLiteral("cancel-refused|") + orderId, answer))
        AddLog(QStringLiteral("%1"), {answer});
}

struct BoughtRow
{
    QString orderId;
    QString quantity;
    QString sellPrice;
};

class Pass
{
public:
    Pass(const QString& pair, const QString& birza, bool newBuys) : m_pair(pair), m_birza(birza), m_newBuys(newBuys) {}
    void run();

private:
    bool refreshAndFollowUp();
    void scanGrid();
    // False: the call ends.
    bool priceListOrder(const QString& orderId);
    bool rebuy(const QString& rowPair);
    bool partialFillCheck(const QString& rowPair);
    bool partialFillRow(const QString& rowPair, const BoughtRow& row, bool& stopWalk);
    // What became of an EXMO order's traded part after its cancel.
    enum class ExmoPart {
        NoTrades,    // its trades list nothing: nothing of it was bought
        Unread,      // its trades did not read: what it bought is unknown, the row waits for the next pass
        NothingLeft, // the rows with a sell already hold every traded coin
        Booked,      // the part is booked on its row (and put up for sale), or the booking waits for the next pass
    };
    ExmoPart exmoPartSold(const QString& rowPair, const QString& orderId, bool& stopWalk);
    // The sell of a bought row (`idNumber`, else the order's first row without a sell) under the placement's
    // resends; `state` names the commission taken of the coins.
    void sellBoughtRow(const QString& rowPair, const QString& orderId, const QString& idNumber, const QString& quantity,
                       const QString& sellPrice, const QString& state, bool& stopWalk);
    bool holdTimeOrder(const QString& orderId);

    const QString m_pair;
    const QString m_birza;
    const bool m_newBuys;
    QStringList m_priceList;
    QStringList m_holdList;
};

void Pass::run()
{
    if (!refreshAndFollowUp())
        return;
    scanGrid();
    // Both lists cancel a buy to place a new one in its place.
    if (!m_newBuys)
        return;
    for (const QString& id : m_priceList)
        if (!priceListOrder(id))
            return;
    for (const QString& id : m_holdList)
        if (!holdTimeOrder(id))
            return;
}

bool Pass::refreshAndFollowUp()
{
    bool ended = false;
    exchanges::resendApi(readLoop([&] {
        const exchanges::PassOutcome outcome = exchanges::ownPass([&] {
            openorders::readBalancesUnlessStepHolds(m_birza);
            if (!repurchase::running()) {
                ended = true;
                return;
            }
            http::pauseFor(http::Wait::SpeedDelay, [] { return !repurchase::running(); });
            repurchase::guardedOrderBuyParts(m_pair, m_birza);
        });
        return ended ? exchanges::PassOutcome{true, {}, {}} : outcome;
    }));
    return !ended && repurchase::running();
}

void Pass::scanGrid()
{
    const QString key = QString(m_pair).replace(u'/', u'_');
    const int holdMinutes = ValPairHoldOrderBuy.load();
    const QVector<SG::Row> rows = HomeForm.SG.rows();
    CountOrderBuyOpen = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const SG::Row& row = rows[i];
        bool empty = false;
        for (int c = SG::OrderId; c <= SG::Amount; ++c)
            empty = empty || row[c].isEmpty();
        if (empty || row[SG::Pair] != key || row[SG::Operation] != u"buy")
            continue;
        ++CountOrderBuyOpen;
        const QString& id = row[SG::OrderId];
        if (holdMinutes != 0) {
            const std::optional<qint64> now = secondsOf(TimeBirza.get());
            const std::optional<qint64> placed = secondsOf(row[SG::DateTime]);
            if (now && placed && *now - *placed > qint64(holdMinutes) * 60)
                m_holdList.append(id);
            continue;
        }
        const qint64 current = repurchase::units(numberOr0(GetCurrentBuyBirza(m_pair, m_birza)));
        const double start = GetStartBuyPriceOrder(m_pair, id, m_birza);
        if (GetStakanChangeMin(m_pair, m_birza)) {
            const double band = start * GetStakanChangeMinProcent(m_pair, m_birza) / 100;
            if (current >= repurchase::units(start + band) || current <= repurchase::units(start - band))
                m_priceList.append(id);
        } else if (current != repurchase::units(start)) {
            m_priceList.append(id);
        }
    }
}

bool Pass::priceListOrder(const QString& orderId)
{
    QString readId = QStringLiteral("0");
    QString readQuantity = QStringLiteral("0");
    QString rowPair = QStringLiteral("0");
    DbFailureSite site;
    site.tag = Tag;
    const bool read = accessor::runQuery(
        Q::QueryViewOrderSell, site,
        {QStringLiteral("select ORDERID,QUANTITY,VALUTNAYAPARA,ORDERSELLS from ORDERBUY"),
         QStringLiteral("where ORDERID=:orderid AND TYPERECORDS=:typerecors AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"orderid", orderId);
            q.setParam(u"typerecors", QStringLiteral("ботом"));
            q.setParam(u"birza", m_birza);
        },
        [&](fb::Query& q) {
            if (q.eof())
                return;
            const auto text = [&](int field) { return q.isNull(field) ? QStringLiteral("0") : q.asString(field); };
            readId = text(0);
            readQuantity = text(1);
            rowPair = text(2);
        });
    if (!read || readId == u"0" || readQuantity == u"0" || rowPair == u"0")
        return false;

    const QString state = GetOrderTrade(orderId, m_pair, m_birza, false);
    // Only an order that waits untouched is cancelled here: one with a part bought is the fill checks'.
    if (exchanges::orderStateOf(m_birza, state, orderId) != exchanges::OrderState::Open) {
        orderBuyPartsUntilClean(m_pair, m_birza);
        return false;
    }

    const CancelConfirmResult cancel = cancelAndConfirmOrder(repurchase::cancelStep(orderId, m_pair, m_birza));
    if (!repurchase::running())
        return false;
    if (cancel.confirmed) {
        --CountOrderBuyOpen;
        const QString description =
            GetHoldOrderBuyExtended(rowPair, orderId, QStringLiteral("buy"), QStringLiteral("long"), m_birza, {});
        const double amount = GetDepoAmount(orderId, rowPair, m_birza);
        DbFailureSite del;
        del.tag = Tag;
        if (!accessor::runStatement(Q::QueryDEL, del,
                                    {QStringLiteral("delete from ORDERBUY"),
                                     QStringLiteral("where ORDERID=:orderid AND VALUTNAYAPARA=:valpair AND "
                                                    "BIRZA=:birza"),
                                     buyrows::WaitingForCoins},
                                    [&](fb::Query& q) {
                                        q.setParam(u"orderid", orderId);
                                        q.setParam(u"valpair", rowPair);
                                        q.setParam(u"birza", m_birza);
                                        buyrows::bindWaitingForCoins(q);
                                    }))
            return false;
        AddLog(QStringLiteral("Ордер на покупку %1%2 был отменен из-за изменения цены в стакане"),
               {orderId, description});
        UpdateBalanceAfterOrder(rowPair, false, amount);
        // A new buy only once the old one is surely gone: the next pass tries the refused one again.
        if (!rebuy(rowPair))
            return false;
    } else {
        logCancelAnswer(orderId, cancel.answer);
    }
    if (!repurchase::running())
        return false;
    return partialFillCheck(rowPair);
}

bool Pass::rebuy(const QString& rowPair)
{
    if (!repurchase::running())
        return false;
    http::pauseFor(http::Wait::SpeedDelay, [] { return !repurchase::running(); });
    exchanges::resendApi(readLoop([&] { return exchanges::ownPass([&] { ParsingStatValPar(rowPair, m_birza, 0); }); }));
    double realised = GetDepoReleased(rowPair, m_birza);
    ValPairDepoReleased = realised;

    const QString depo = ValPairDepo.get();
    const QString procent = ValPairDepoProcent.get();
    const QString fiks = ValPairDepoProcentFiks.get();
    const bool fixedLimit =
        procent == u"0" ||
        (fiks != u"0" && GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks") == u"Fiks");
    if (fixedLimit) {
        // A bought row whose sell does not stand still holds its deposit.
        realised = GetDepoEngaged(rowPair, m_birza, realised);
        ValPairDepoReleased = realised;
        const double limit = numberOr0(fiks != u"0" ? fiks : depo);
        DepoValPair = limit;
        if (repurchase::units(realised) >= repurchase::units(limit)) {
            const QString text = limitFiksDepoText(rowPair, realised, procent == u"0" ? depo : fiks);
            if (GetConfValue(conf::section::log, conf::key::LogLimitFiksDepo, u"true") == u"true")
                AddLog(QStringLiteral("%1"), {text});
            else
                WriteLogHTMLFileOnly(QStringLiteral("%1"), logstyle::Plain, {text});
            return false;
        }
        DepoValPair = limit - realised;
        if (CountOrderBuyOpen.load() == 0)
            repurchase::guardedOrderBuyParts(rowPair, m_birza);
    }

    if (CountOrderBuyOpen.load() < ValPairMaxOrderBuy.load()) {
        const QString strategy = ValPairTypeStrategy.get();
        const http::StopTest stop = [] { return !repurchase::running(); };
        if (strategy == u"агрессивная" || strategy == u"умеренная") {
            const QString period = GetTimePeriod(m_pair, m_birza);
            const QString buyPrice = GetTimePrice(QStringLiteral("buy"), period, m_pair, m_birza);
            const QString sellPrice = GetTimePrice(QStringLiteral("sell"), period, m_pair, m_birza);
            try {
                const QString quantity =
                    GetQuantityBySumma(GetPriceProcentDown(buyPrice, sellPrice, m_pair, m_birza), DepoValPair.load());
                placeUntilDone(
                    [&](exchanges::PassOutcome* placed) {
                        const QString price = GetPriceProcentDown(buyPrice, sellPrice, m_pair, m_birza);
                        OrderCreate(m_birza, rowPair, quantity, price, QStringLiteral("buy"), {}, {}, {},
                                    QStringLiteral("long"), false, false, false, {}, false, false, false, false,
                                    placed);
                    },
                    stop);
            } catch (const numbers::NumberFormatError&) {
                // The price history gave no usable price: nothing is bought in this pass.
            }
        } else if (strategy == u"макс.профит") {
            const QString maxProfit = GetMaxProfit(rowPair, m_birza);
            if (maxProfit != u"0" && !maxProfit.isEmpty()) {
                const auto [buyPrice, sellPrice] = maxProfitPrices(maxProfit);
                buy(m_birza, rowPair, GetQuantityBySumma(buyPrice, DepoValPair.load()), buyPrice, sellPrice, stop);
            }
        }
    }
    return repurchase::running();
}

bool Pass::partialFillCheck(const QString& rowPair)
{
    if (ValPairHoldOrderSell.load() != 0)
        return true;
    const auto bind = [&](fb::Query& q) {
        q.setParam(u"valpar", rowPair);
        q.setParam(u"sell", QStringLiteral("Нет"));
        q.setParam(u"typeorder", QStringLiteral("buy"));
        q.setParam(u"typerecors", QStringLiteral("ботом"));
        q.setParam(u"typeposition", QStringLiteral("long"));
        q.setParam(u"birza", m_birza);
    };
    const QString where = QStringLiteral("where VALUTNAYAPARA=:valpar AND SELL=:sell AND TYPEORDER=:typeorder AND "
                                         "TYPERECORDS=:typerecors AND TYPEPOSITION=:typeposition AND BIRZA=:birza");
    int count = 0;
    DbFailureSite site;
    site.tag = Tag;
    if (!accessor::runQuery(Q::QuerySelect, site, {QStringLiteral("select count(ORDERID) from ORDERBUY"), where}, bind,
                            [&](fb::Query& q) { count = q.eof() ? 0 : q.asInteger(0); }))
        return false;
    if (count == 0)
        return true;
    // The rows are read whole and the query closed before the walk: the walk places and books orders, which takes
    // other pairs' locks.
    QList<BoughtRow> rows;
    if (!accessor::runQuery(Q::QuerySelect3, site,
                            {QStringLiteral("select ORDERID,QUANTITY,SUMMASELL from ORDERBUY"), where}, bind,
                            [&](fb::Query& q) {
                                for (; !q.eof() && rows.size() < count; q.next())
                                    rows.append({q.asString(0), q.asString(1), q.asString(2)});
                            }))
        return false;
    for (const BoughtRow& row : rows) {
        bool stopWalk = false;
        if (!partialFillRow(rowPair, row, stopWalk))
            return false;
        if (stopWalk)
            break;
    }
    return true;
}

bool Pass::partialFillRow(const QString& rowPair, const BoughtRow& row, bool& stopWalk)
{
    try {
        if (GetTimeADDOrderbuyBack(row.orderId, rowPair, m_birza) < 1)
            return true;
    } catch (const BuyRowTimeError&) {
        return true; // a row without its booking time cannot be judged
    }
    const QString state = GetOrderTrade(row.orderId, m_pair, m_birza, false);
    // An empty answer is a failed request, not a filled order.
    if (state.isEmpty() || state.contains(u"ОШИБКА") || !repurchase::passesFilledTest(state, m_birza, row.orderId))
        return true;
    bool stopped = false;
    bool partly = GetOrderExecutedQuantity(row.orderId, m_pair, m_birza, &stopped);
    if (stopped)
        return false;
    // EXMO's trades name no order quantity: their quantities against the row's tell a part.
    const exchanges::OrderProgress progress = exchanges::orderProgressOf(m_birza, state, row.orderId);
    if (m_birza == u"EXMO" && progress.tradedSome() &&
        progress.tradedLessThan(numbers::tryParse(row.quantity).value_or(0)))
        partly = true;
    if (!partly) {
        sellBoughtRow(rowPair, row.orderId, {}, row.quantity, row.sellPrice, state, stopWalk);
        return true;
    }

    const CancelConfirmResult cancel = cancelAndConfirmOrder(repurchase::cancelStep(row.orderId, m_pair, m_birza));
    if (!repurchase::running())
        return false;
    // EXMO: the rest cancelled now, or already off the book with only its part traded: the row keeps that part.
    if (m_birza == u"EXMO" && (cancel.confirmed || cancel.filled) &&
        exmoPartSold(rowPair, row.orderId, stopWalk) != ExmoPart::NothingLeft)
        return true;
    if (!cancel.confirmed) {
        logCancelAnswer(row.orderId, cancel.answer);
        return true;
    }
    const QString description =
        GetHoldOrderBuyExtended(rowPair, row.orderId, QStringLiteral("buy"), QStringLiteral("long"), m_birza, {});
    const QString idNumber = GetIDNumberBuy(rowPair, row.orderId, row.quantity, m_birza, false);
    DbFailureSite del;
    del.tag = Tag;
    del.report = DbReport::DetailOnly;
    if (!accessor::runStatement(Q::QueryDEL, del,
                                {QStringLiteral("delete from ORDERBUY"),
                                 QStringLiteral("where IDNUMBER=:id AND TYPERECORDS=:typerecors AND BIRZA=:birza"),
                                 buyrows::WaitingForCoins},
                                [&](fb::Query& q) {
                                    q.setParam(u"id", idNumber);
                                    q.setParam(u"typerecors", QStringLiteral("ботом"));
                                    q.setParam(u"birza", m_birza);
                                    buyrows::bindWaitingForCoins(q);
                                })) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось отменить ордер на покупку(частичная продажа ордера) %1"),
               {row.orderId});
        return false;
    }
    AddLog(QStringLiteral("Ордер на покупку %1%2 был отменен из-за частичной покупки ордера"),
           {row.orderId, description});
    if (!repurchase::running())
        return false;
    // The executed part is booked by the follow-up.
    exchanges::resendApi(readLoop([&] {
        return exchanges::ownPass([&] {
            http::pauseFor(http::Wait::SpeedDelay, [] { return !repurchase::running(); });
            repurchase::guardedOrderBuyParts(rowPair, m_birza);
        });
    }));
    return true;
}

Pass::ExmoPart Pass::exmoPartSold(const QString& rowPair, const QString& orderId, bool& stopWalk)
{
    // The trades are read again: the rest may have traded until the cancel took it off the book.
    QString state;
    exchanges::resendApi(readLoop([&] {
        exchanges::PassOutcome outcome;
        state = GetOrderTrade(orderId, m_pair, m_birza, false, &outcome);
        return outcome;
    }));
    const exchanges::OrderProgress progress = exchanges::orderProgressOf(m_birza, state, orderId);
    if (!progress.readable())
        return ExmoPart::Unread;
    const std::optional<exmopart::Executed> traded = exmopart::executedOf(progress);
    if (!traded)
        return progress.tradedSome() ? ExmoPart::Unread : ExmoPart::NoTrades;
    const exmopart::Result cut = exmopart::bookExecutedPart(orderId, rowPair, m_birza, *traded);
    if (cut.outcome == exmopart::Outcome::NothingLeft)
        return ExmoPart::NothingLeft;
    if (cut.outcome == exmopart::Outcome::Failed || !repurchase::running())
        return ExmoPart::Booked;
    sellBoughtRow(rowPair, orderId, cut.row.idNumber, cut.row.quantity,
                  GetOrderMinSellPrice(cut.row.idNumber, rowPair, QStringLiteral("long"), m_birza), state, stopWalk);
    return ExmoPart::Booked;
}

void Pass::sellBoughtRow(const QString& rowPair, const QString& orderId, const QString& idNumber,
                         const QString& quantity, const QString& sellPrice, const QString& state, bool& stopWalk)
{
    // The coins the exchange delivered: the bought quantity less the commission its answer names.
    const std::optional<double> feeTaken = fillcommission::ofFilledBuy(m_birza, rowPair, orderId, state);
    placeUntilDone(
        [&](exchanges::PassOutcome* placed) {
            // Set for every try: OrderCreate clears them, and a resent sell must still close this row.
            SellBoughtOrder = true;
            SellFeeTaken = feeTaken;
            OrderCreate(m_birza, rowPair, quantity, sellPrice, QStringLiteral("sell"), orderId, {}, idNumber,
                        QStringLiteral("long"), false, false, false, {}, false, false, false, false, placed);
        },
        [] { return !repurchase::running(); });
    SellBoughtOrder = false;
    SellFeeTaken.reset();
    stopWalk = !OrderCreateOK;
}

bool Pass::holdTimeOrder(const QString& orderId)
{
    QString pair = GetValutnayaparaInOrderID(orderId, m_birza, QStringLiteral("long"));
    if (pair == u"0")
        return false;
    if (GetOrderIsParts(orderId, pair, m_birza))
        return true;

    CancelConfirmStep step = repurchase::cancelStep(orderId, pair, m_birza);
    bool pairGone = false;
    // The pair is read again before every further try; the step's passes read `step.pair` at each call.
    step.cancelLoop.stop = [&] {
        if (!repurchase::running())
            return true;
        step.pair = GetValutnayaparaInOrderID(orderId, m_birza, QStringLiteral("long"));
        pairGone = step.pair == u"0";
        return pairGone;
    };
    const CancelConfirmResult cancel = cancelAndConfirmOrder(step);
    if (pairGone || !repurchase::running())
        return false;
    pair = step.pair;
    if (!cancel.confirmed) {
        logCancelAnswer(orderId, cancel.answer);
        return true;
    }

    const QString description =
        GetHoldOrderBuyExtended(pair, orderId, QStringLiteral("buy"), QStringLiteral("long"), m_birza, {});
    // EXMO: a part traded before the cancel keeps its row and gets its sell before anything is bought again, so the
    // new buy takes the rest of the deposit, never the whole deposit beside an unbooked part.
    bool partKept = false;
    if (m_birza == u"EXMO") {
        bool sellRefused = false;
        const ExmoPart part = exmoPartSold(pair, orderId, sellRefused);
        if (!repurchase::running())
            return false;
        // Not read: the row stays and nothing is bought beside a part that may have been bought; the follow-up of
        // the next pass reads the trades again and sells the part.
        if (part == ExmoPart::Unread)
            return true;
        if (part == ExmoPart::Booked) {
            // A booking that waits for the next pass, or a sell that did not go out: nothing is bought beside it.
            if (sellRefused || !GetOrderIsParts(orderId, pair, m_birza))
                return true;
            partKept = true;
        }
    }

    UpdateUserBalanceRepeat(m_birza);
    DbFailureSite del;
    del.tag = Tag;
    // Only the rows still waiting for their coins go: a bought part stays, with its sell or without, whatever became
    // of the rest.
    if (!partKept &&
        !accessor::runStatement(Q::QueryDEL, del,
                                {QStringLiteral("delete from ORDERBUY"),
                                 QStringLiteral("where ORDERID=:orderid AND TYPERECORDS=:typerecors AND BIRZA=:birza "
                                                "AND VALUTNAYAPARA=:valpair"),
                                 buyrows::WaitingForCoins},
                                [&](fb::Query& q) {
                                    q.setParam(u"orderid", orderId);
                                    q.setParam(u"typerecors", QStringLiteral("ботом"));
                                    q.setParam(u"birza", m_birza);
                                    q.setParam(u"valpair", pair);
                                    buyrows::bindWaitingForCoins(q);
                                }))
        return false;
    AddLog(QStringLiteral("Ордер на покупку %1%2 отменен, прошло более %3 мин"),
           {orderId, description, QString::number(ValPairHoldOrderBuy.load())});

    const QString strategy = GetTypeStrategy(pair, m_birza);
    QString price;
    QString sellPrice;
    if (strategy == u"агрессивная" || strategy == u"умеренная") {
        try {
            price = GetPriceProcentDown(GetCurrentBuyBirza(pair, m_birza), GetCurrentSellBirza(pair, m_birza), pair,
                                        m_birza);
        } catch (const numbers::NumberFormatError&) {
            return true;
        }
    } else if (strategy == u"макс.профит") {
        const QString maxProfit = GetMaxProfit(pair, m_birza);
        if (maxProfit == u"0" || maxProfit.isEmpty())
            return true;
        std::tie(price, sellPrice) = maxProfitPrices(maxProfit);
    } else {
        return true;
    }
    QString quantity;
    try {
        quantity = GetDepoValPairRePurchase(pair, m_birza, price);
    } catch (const numbers::NumberFormatError&) {
        return true;
    }
    // A used-up deposit gives 0 or less: there is nothing to buy with.
    if (!numbers::tryToUnits(quantity).has_value() || *numbers::tryToUnits(quantity) <= 0)
        return true;
    buy(m_birza, pair, quantity, price, sellPrice, [] { return !BotRunning.load(); });
    return true;
}

} // namespace

void setOrderBuyPartsHook(OrderBuyPartsHook hook)
{
    orderBuyPartsHook.set(std::move(hook));
}

void OrderBuyParts(const QString& pair, const QString& birza)
{
    if (const OrderBuyPartsHook hook = orderBuyPartsHook.get())
        hook(pair, birza);
    else
        runOrderBuyParts(pair, birza);
}

void RePurchaseAndCencellOrders(const QString& pair, const QString& birza, bool newBuys)
{
    Pass(pair, birza, newBuys).run();
}

namespace repurchase {

bool running()
{
    return BotRunning.load() && !HomeForm.MarketSellEnabled.load();
}

void guardedOrderBuyParts(const QString& pair, const QString& birza)
{
    try {
        OrderBuyParts(pair, birza);
    } catch (const std::exception& error) {
        LogErrorWriting = true;
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! %1 %2.Процедура OrderBuyParts"),
               {exceptionClass(error), QString::fromUtf8(error.what())});
        LogErrorWriting = false;
    }
}

qint64 units(double value)
{
    if (const std::optional<qint64> u = numbers::tryToUnits(numbers::format(value, u"0.00000000")))
        return *u;
    return value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

bool passesFilledTest(const QString& answer, const QString& birza, const QString& orderId)
{
    using exchanges::OrderState;
    // Kuna's answer is the order's trades alone: whether the order still stands it cannot say.
    if (birza == u"KUNA")
        return false;
    const exchanges::OrderProgress progress = exchanges::orderProgressOf(birza, answer, orderId);
    if (exchanges::traded(progress.state))
        return true;
    // Off the book with a part bought: that part is what the order bought, and no more will come.
    return (progress.state == OrderState::Cancelled || progress.state == OrderState::Expired) && progress.tradedSome();
}

CancelConfirmStep cancelStep(const QString& orderId, const QString& pair, const QString& birza)
{
    CancelConfirmStep step;
    step.orderId = orderId;
    step.pair = pair;
    step.birza = birza;
    const http::StopTest stop = [] { return !running(); };
    for (exchanges::ResendLoop* loop : {&step.cancelLoop, &step.statusLoop}) {
        loop->pause = http::Wait::SpeedDelay;
        loop->counter = &CountErrorAPI;
        loop->stop = stop;
        loop->stopBeforeFirst = true;
    }
    step.stopBeforeStatus = stop;
    return step;
}

} // namespace repurchase

void installRepurchase()
{
    setAddTrashOrderHook(&repurchase::AddTrashOrder);
}
