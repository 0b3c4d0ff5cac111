#include "trading/openorders/OrderBuyParts.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/BuyOrderCancel.h"

#include <functional>
#include <set>

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/Yobit.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/LeadLines.h"
#include "services/log/Log.h"
#include "trading/booking/BuyFillBooking.h"
#include "trading/booking/ExmoPartFill.h"
#include "trading/booking/FillAnswers.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/FillRequests.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/booking/TradeHistoryRecords.h"
#include "trading/booking/TrashOrders.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/openorders/OrderLookups.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/ordercreate/OrderMinimal.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using accessor::Definition;

constexpr QStringView CountSelect = u"select count(ORDERID) from ORDERBUY";
constexpr Definition CloneSold{.name = u"GetTrashCloneOrderIDBuy",
                               .select = CountSelect,
                               .where = u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                        u"BIRZA=:birza AND SELLYES<>:sellyes"};
constexpr Definition CloneAll{.name = u"GetTrashCloneOrderIDBuy",
                              .select = CountSelect,
                              .where = u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                       u"BIRZA=:birza"};
constexpr Definition CloneUnsold{.name = u"GetTrashCloneOrderIDBuy",
                                 .select = CountSelect,
                                 .where =
                                     u"where ORDERID=:orderid AND QUANTITY=:quantity AND VALUTNAYAPARA=:valpair AND "
                                     u"BIRZA=:birza AND SELL=:sell AND SELLYES='' "};

// The account's open sells of the pair that no bought row of the exchange names as its sell.
constexpr Definition ForeignSells{
    .name = u"OrderBuyParts",
    .select = u"select ORDERID, QUANTITY from OPENORDERS",
    .where = u"where TYPEORDER=:typeorder AND VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID NOT IN "
             u"(select ORDERIDSELL from ORDERBUY where BIRZA=:birzabuy AND ORDERIDSELL IS NOT NULL)",
    .orderBy = u"order by ORDERID"};

// A sell of a buy's coins asks at most the bought quantity, and at least what a commission (never above this share)
// and the cut to the pair's step leave of it.
constexpr double CoverCommissionShare = 0.01;

// EXMO orders ("pair|id") off the book whose every fill is booked; the trading thread writes it.
Guarded<std::set<QString>> exmoFillsBooked;
constexpr std::size_t MaxRememberedOrders = 1000;

// Thrown to leave OrderBuyParts: the bot stopped or a manual sale began before a request, or a statement failed.
struct Leave
{
};

bool stopRequested()
{
    return tradingInterrupted();
}

QString core(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

QString price8(double value)
{
    return numbers::format(value, u"0.00000000");
}

QString dateText(qint64 seconds)
{
    return QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(seconds * 1000)));
}

// The resend rules of the routine: R (leave before a try, pause after a failure, CountErrorAPI), R+ (the pause
// before every try instead), RO (CountErrorAPIOrder, which a success leaves as it is and the end clears) and RC
// (R without the leave test).
enum class Rule { R, RPlus, RO, RC };

void underRule(Rule rule, const std::function<exchanges::PassOutcome()>& call)
{
    bool left = false;
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        if (rule == Rule::RPlus)
            http::pauseFor(http::Wait::SpeedDelay);
        return call();
    };
    if (rule != Rule::RPlus)
        loop.pause = http::Wait::SpeedDelay;
    if (rule != Rule::RC) {
        loop.stop = [&] { return left = stopRequested(); };
        loop.stopBeforeFirst = true;
    }
    loop.counter = rule == Rule::RO ? &CountErrorAPIOrder : &CountErrorAPI;
    loop.resetOnSuccess = rule != Rule::RO;
    exchanges::resendApi(loop);
    if (rule == Rule::RO)
        CountErrorAPIOrder = 0;
    if (left)
        throw Leave{};
}

class Run
{
public:
    Run(const QString& pair, const QString& birza)
        : m_pair(pair), m_birza(birza), m_base(pair.section(u'/', 0, 0)), m_quote(pair.section(u'/', 1))
    {
    }

    void go()
    {
        const LeadLineScope checkLine;
        startLine();
        historyPass();
        openRowPass();
        minimumPass();
    }

private:
    QString hold(const QString& orderId) const
    {
        return GetHoldOrderBuyExtended(m_pair, orderId, QStringLiteral("buy"), QStringLiteral("long"), m_birza, {});
    }

    // Heads what the check finds: a check that finds nothing to do says nothing, pass after pass.
    static void startLine()
    {
        setLeadLine([] {
            const QString line = QStringLiteral("Проверка истории торгов на бирже");
            if (GetConfValue(conf::section::log, conf::key::LogCheckHistoryOrders, u"true") == u"true") {
                const std::optional<QStringList> view = LogViewLines.get();
                if (!view || (!view->isEmpty() && !view->first().contains(line)))
                    AddLog(line);
                return;
            }
            LogViewOn = false;
            WriteLogHTML(line, u"обычный");
            LogViewOn = true;
        });
    }

    // The placement of a sell of booked coins (or, with `minimal`, of the gathered below-minimum quantity).
    // `idNumber`: the row the sell closes, else the order's first row without one.
    void placeSell(const QString& quantity, const QString& price, const QString& orderIdBuy, bool minimal,
                   std::optional<double> feeTaken = std::nullopt, const QString& idNumber = {}) const
    {
        underRule(Rule::RO, [&] {
            // Set for every try: a refused call must not leave the next one booking a row of its own.
            SellBoughtOrder = !minimal;
            SellFeeTaken = feeTaken;
            exchanges::PassOutcome placed;
            OrderCreate(m_birza, m_pair, quantity, price, QStringLiteral("sell"), orderIdBuy, {}, idNumber,
                        QStringLiteral("long"), minimal, false, false, {}, false, false, false, false, &placed);
            return placed;
        });
    }

    void deleteRows(const QString& orderId, bool onlyEmptySellYes) const
    {
        DbFailureSite site;
        site.tag = procedureTag(u"OrderBuyParts");
        site.ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long");
        site.ownOutside = {orderId};
        QStringList lines{QStringLiteral("DELETE from ORDERBUY where ORDERID=:orderid AND BIRZA=:birza")};
        if (onlyEmptySellYes)
            lines.last() += QStringLiteral(" AND SELLYES=:sellyes");
        if (!accessor::runStatement(TDM::Q::QueryDEL, site, lines, [&](fb::Query& q) {
                q.setParam(u"orderid", orderId);
                q.setParam(u"birza", m_birza);
                if (onlyEmptySellYes)
                    q.setParam(u"sellyes", QString());
            }))
            throw Leave{};
    }

    // The pair's open orders and prices anew after rows were deleted.
    void refreshAfterDeletion() const
    {
        OpenOrdersClear(m_pair);
        if (stopRequested())
            throw Leave{};
        UpdateStatValParAndOpenOrders(m_pair, m_birza, false);
        UpdateCurrentPriceText(m_pair, m_birza);
    }

    void historyPass()
    {
        QString history;
        underRule(Rule::R, [&] {
            exchanges::PassOutcome outcome;
            history = GetUserTrade(m_pair, m_birza, &outcome);
            return outcome;
        });
        // Every exchange's trade times are UTC, and so is the exchange clock.
        const std::optional<core::DateTime> now = core::parseDateTime(TimeBirza.get().toStdString());
        if (!now)
            return;
        m_now = core::toNaiveMsecs(*now) / 1000;
        m_start = m_now + 10 - core(conf::key::BuyOrderParts, u"5").toLongLong() * 60;
        if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true")
            AddLog(QStringLiteral("OrderBuyParts - %1"), {history});

        tradehistory::Digits digits;
        if (m_birza == u"BINANCE" || m_birza == u"HITBTC" || m_birza == u"KUNA") {
            // Every listed pair's limits are read at once and kept on this thread until the table is written: the
            // next pairs' steps read none, where each read alone would walk the whole table.
            const accessor::PrefetchScope prefetch;
            digits = {GetLimitsStepSize(m_pair, m_birza), GetLimitsTickSize(m_pair, m_birza)};
        }
        tradehistory::Reader reader(std::move(history), m_birza, digits);
        int handled = 0;
        QString lastId;
        int same = 0;
        while (reader.hasMore()) {
            if (handled > 1000) {
                AddLog(QStringLiteral("ОШИБКА! (OrderBuyParts) Ушли в вечный цикл, выход из цикла..."));
                break;
            }
            const std::optional<tradehistory::Record> record = reader.next();
            ++handled;
            if (!record)
                continue;
            if (record->orderId == lastId) {
                ++same;
            } else {
                same = 0;
                lastId = record->orderId;
            }
            if (record->side == u"buy")
                handleRecord(*record, same);
        }
    }

    void handleRecord(const tradehistory::Record& r, int same)
    {
        if (r.date > m_now || r.date < m_start)
            return;
        const QString trade = dateText(r.date);
        const auto booked = [&](const QString& price) {
            return GetOrderBuyExistParts(r.orderId, r.quantity, price, TimeBirza.get(), dateText(m_start), trade,
                                         m_pair, m_birza);
        };
        // A row booked at the order's limit, before its fills' price was known, is the same fill.
        if (!booked(r.price) && (r.limitPrice.isEmpty() || r.limitPrice == r.price || !booked(r.limitPrice)) &&
            !GetExistTrashOrderNotAdd(m_pair, m_birza, r.orderId)) {
            bookFill(r, trade);
            return;
        }
        // Only EXMO books an order's fills one by one: elsewhere the count would be asked and never used.
        if (same == 0 && m_birza == u"EXMO" && !exmoCountWaits(r.orderId))
            bookMissingFills(r.orderId);
    }

    // An open sell of the account that no row of ours names and whose quantity is this buy's less at most a
    // commission and the step: the buy was sold already (by another program folder on the account, or before the
    // books were rebuilt). None when no sell covers it; an empty id after a failed read.
    std::optional<QString> coveringSell(const tradehistory::Record& r)
    {
        const std::optional<std::vector<accessor::Row>> rows = accessor::readRows(
            ForeignSells,
            {{u"typeorder", u"sell"}, {u"valpair", m_pair}, {u"birza", m_birza}, {u"birzabuy", m_birza}});
        if (!rows)
            return QString();
        const double bought = numbers::parse(r.quantity);
        double step = 1;
        for (int digits = GetLimitsStepSize(m_pair, m_birza); digits > 0; --digits)
            step /= 10;
        for (const accessor::Row& row : *rows) {
            if (row.size() < 2 || !row[0] || !row[1] || m_coveringSells.contains(*row[0]))
                continue;
            const std::optional<double> sold = numbers::tryParse(*row[1]);
            if (!sold || *sold > bought + 1e-12 || bought - *sold > bought * CoverCommissionShare + step + 1e-12)
                continue;
            m_coveringSells << *row[0];
            return *row[0];
        }
        return std::nullopt;
    }

    void bookFill(const tradehistory::Record& r, const QString& trade)
    {
        if (const std::optional<QString> sell = coveringSell(r)) {
            // A failed read says nothing: the next pass looks again rather than sell the coins a second time.
            if (sell->isEmpty())
                return;
            // Set aside never to be booked: the next passes pass it over without a word.
            repurchase::AddTrashOrder(m_pair, m_birza, r.orderId);
            UpdateTrashOrderIDNotAdd(m_pair, m_birza, r.orderId);
            AddLog(QStringLiteral("Ордер на покупку %1 (%2 %3 по цене %4 %5) не добавлен в БД: его монеты уже "
                                  "выставлены на продажу ордером %6"),
                   {r.orderId, r.quantity, m_base, r.price, m_quote, *sell});
            return;
        }
        const double quantity = numbers::parse(r.quantity);
        const double price = numbers::parse(r.price);
        // The coins delivered: less the commission the trade (or the exchange's trades of the order) names, else less
        // the fee setting's share; whole where the exchange takes its commission in the quote currency.
        std::optional<double> feeTaken =
            exchanges::buyFeeInQuote(exchanges::birzaOf(m_birza)) ? std::optional<double>(0) : r.commissionOf(m_base);
        if (!feeTaken && m_birza == u"YOBIT")
            feeTaken = yobitFeeOf(quantity);
        if (!feeTaken)
            feeTaken = fillcommission::ofFilledBuy(m_birza, m_pair, r.orderId, {});
        double net = quantity;
        if (feeTaken && *feeTaken < quantity)
            net -= *feeTaken;
        else if (KomissiyaBirza.load() != 0)
            net -= net * KomissiyaBirza.load() / 100;
        const bool belowMinimum = net < GetLimitsMinQuantity(m_pair, m_birza) ||
                                  numbers::parse(r.amount) < GetLimitsMinAmount(m_pair, m_birza);
        if (core(conf::key::ProcentDepoType, u"Fiks") == u"Fiks" &&
            GetDepoReleased(m_pair, m_birza) + quantity * price > GetDepoValPair(m_pair, m_birza) && !makeRoom(r))
            return;
        OrderBuyCreateBD(m_birza, r.orderId, m_pair, r.price, r.quantity, r.amount, trade, QStringLiteral("long"),
                         belowMinimum);
        if (belowMinimum)
            return;
        const QString idNumber = GetIDNumberBuy(m_pair, r.orderId, r.quantity, m_birza, false);
        // The sell is booked on the fill's own row: the order's first unsold row may be the resting rest of it.
        placeSell(r.quantity, GetOrderMinSellPrice(idNumber, m_pair, QStringLiteral("long"), m_birza), r.orderId, false,
                  feeTaken, idNumber == u"0" ? QString() : idNumber);
    }

    // Over the fixed deposit: the pair's other open long buys are cancelled so that the fill may be booked. True
    // when it may.
    bool makeRoom(const tradehistory::Record& r) const
    {
        if (core(conf::key::IgnorFIksDepoAddBuyLongOrder, u"true") != u"true")
            return false;
        QStringList ids = GetOpenOrdersAutoCancelOrderBuyLong(m_pair, m_birza);
        // The fill's own order, still open with its rest, is never cancelled to make room for itself: the cancel
        // would set the order aside and the fill with it. Its part fill is left to the open-row pass.
        ids.removeAll(r.orderId);
        // No open buy at all: nothing to make room with, the fill is booked. Open buys that are all short-ladder
        // orders may not be cancelled for it: the fill waits.
        if (ids.isEmpty())
            return GetOpenOrdersBuyList(m_pair, m_birza).isEmpty();
        bool passed = false;
        for (const QString& id : ids) {
            if (!GetAutoCancelOrderBuy(id, m_pair, m_birza))
                continue;
            passed = true;
            CancelConfirmStep cancel;
            cancel.orderId = id;
            cancel.pair = m_pair;
            cancel.birza = m_birza;
            cancel.deleteOpenOrder = true;
            for (exchanges::ResendLoop* loop : {&cancel.cancelLoop, &cancel.statusLoop}) {
                loop->pause = http::Wait::SpeedDelay;
                loop->counter = &CountErrorAPI;
            }
            cancel.statusLoop.stop = stopRequested;
            cancel.statusLoop.stopBeforeFirst = true;
            cancel.stopBeforeStatus = stopRequested;
            const CancelConfirmResult result = cancelAndConfirmOrder(cancel);
            if (result.stopped || (!result.confirmed && stopRequested()))
                throw Leave{};
            if (!result.confirmed)
                continue;
            const QString figures = hold(id);
            deleteRows(id, false);
            const double q = numbers::parse(r.quantity);
            const double p = numbers::parse(r.price);
            AddLog(QStringLiteral(
                       "Отмена ордера %1%2, т.к. куплен ордер %3 (%4 %5 по цене %6 %7 на сумму %8 %7 по позиции "
                       "long) и его необходимо добавить в БД"),
                   {id, figures, r.orderId, r.quantity, m_base, r.price, m_quote, price8(q * p)});
        }
        return passed;
    }

    // A fill already booked: EXMO books the order's further fills that are still missing.
    void bookMissingFills(const QString& orderId) const
    {
        int booked = 0;
        DbFailureSite site;
        site.tag = functionTag(u"OrderBuyParts");
        if (!accessor::runQuery(
                TDM::Q::QueryViewOrderSell, site,
                {QStringLiteral("select count(ORDERID) from ORDERBUY"),
                 QStringLiteral("where VALUTNAYAPARA=:valpar AND ORDERID=:orderid AND TYPERECORDS=:typerecors AND "
                                "TYPEPOSITION=:typeposition AND BIRZA=:birza")},
                [&](fb::Query& q) {
                    q.setParam(u"valpar", m_pair);
                    q.setParam(u"orderid", orderId);
                    q.setParam(u"typerecors", QStringLiteral("ботом"));
                    q.setParam(u"typeposition", QStringLiteral("long"));
                    q.setParam(u"birza", m_birza);
                },
                [&](fb::Query& q) { booked = q.eof() ? 0 : q.asInteger(0); }))
            throw Leave{};
        const QString fills = GetCountOrderTrades(orderId, m_pair, m_birza);
        if (fills.isEmpty() && stopRequested())
            throw Leave{};
        if (m_birza == u"EXMO" && booked < fills.toInt())
            OrderBuyTradesCreateBD(orderId, m_pair, m_birza);
        else if (m_birza == u"EXMO" && !fills.isEmpty())
            exmoFillsBooked.with([&](std::set<QString>& done) {
                // Bounded: an order's fills fall out of the history window within minutes anyway.
                if (done.size() >= MaxRememberedOrders)
                    done.clear();
                done.insert(m_pair + u'|' + orderId);
            });
    }

    // EXMO's fills of an order are counted only once it left the pass's list (a listed one may still trade), and
    // never again once every fill of the order off the book is booked: the book trades it no more.
    bool exmoCountWaits(const QString& orderId) const
    {
        if (m_birza != u"EXMO")
            return false;
        return fills::exmoListed(m_birza, orderId, m_pair) ||
               exmoFillsBooked.with([&](std::set<QString>& done) { return done.contains(m_pair + u'|' + orderId); });
    }

    bool listedInGrid(const QString& orderId) const
    {
        const QString pair = QString(m_pair).replace(u'/', u'_');
        const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
        for (int i = 1; i < rows.size(); ++i)
            if (rows[i][OpenOrdersWorkTable::Operation] == u"buy" && rows[i][OpenOrdersWorkTable::Pair] == pair &&
                rows[i][OpenOrdersWorkTable::OrderId] == orderId)
                return true;
        return false;
    }

    void openRowPass() const
    {
        for (const QString& id : GetOrderBuyCountBD(m_pair, m_birza)) {
            if (!followedUpBuyRow(id, m_pair, m_birza))
                continue;
            // A listed EXMO order is on the book: nothing of it is sold or removed before the list drops it.
            if (fills::exmoListed(m_birza, id, m_pair))
                continue;
            QString status;
            underRule(Rule::R, [&] {
                exchanges::PassOutcome outcome;
                status = GetOrderTrade(id, m_pair, m_birza, false, &outcome);
                return outcome;
            });
            // No answer after the last try says nothing about the order: the row waits for the next pass.
            if (status.isEmpty())
                continue;
            const exchanges::OrderProgress progress = exchanges::orderProgressOf(m_birza, status, id);
            const exchanges::OrderState state = progress.state;
            bool whole = state == exchanges::OrderState::Filled;
            bool parts = false;
            if (m_birza == u"EXMO") {
                // EXMO answers an order's status with its trades: trades that come to less than the booked quantity
                // leave the order partly executed, however its totals compare.
                bool stopped = false;
                if (GetOrderExecutedQuantity(id, m_pair, m_birza, &stopped) ||
                    (progress.tradedSome() && progress.tradedLessThan(GetQuantityBuy(m_pair, id, m_birza, false))))
                    parts = true;
                if (stopped)
                    throw Leave{};
            } else if (m_birza == u"BINANCE" && (state == exchanges::OrderState::PartlyFilled ||
                                                 (exchanges::endedUnfilled(state) && progress.tradedSome()))) {
                // A part bought, the rest still open or ended (expired, cancelled: no more will fill): the row is
                // cut to the part bought once the order ended, and that part is sold; it is never dropped as an
                // orphan.
                if (!GetManualOrderBuyLongCancelAndParts(id, m_pair, m_birza))
                    continue;
                whole = true;
            } else if (m_birza == u"KUNA" && whole &&
                       progress.tradedLessThan(GetQuantityBuy(m_pair, id, m_birza, false))) {
                // Kuna answers with the order's last trade, its volume summed over all: less than the booked quantity
                // is taken like EXMO's partly executed order, never sold whole, its bought part kept.
                parts = true;
            }
            if (whole && !parts)
                sellFilled(id, fillcommission::ofFilledBuy(m_birza, m_pair, id, status));
            else if (m_birza == u"EXMO" && parts && !listedInGrid(id))
                sellExecutedPart(id, status, progress);
            else if (!listedInGrid(id) && !GetOrderIsParts(id, m_pair, m_birza))
                removeOrphan(id, parts);
        }
    }

    // `feeTaken`: what the commission took of the bought coins as the order's status answer names it.
    void sellFilled(const QString& id, std::optional<double> feeTaken) const
    {
        const double quantity = GetQuantityBuy(m_pair, id, m_birza, false);
        if (!feeTaken && m_birza == u"YOBIT")
            feeTaken = yobitFeeOf(quantity);
        const QString qty = m_birza == u"YOBIT" ? price8(quantity) : numbers::shortest(quantity);
        if (GetTrashCloneOrderIDBuy(id, qty, m_pair, m_birza)) {
            const QString figures = hold(id);
            deleteRows(id, true);
            AddLog(
                QStringLiteral("Обнаружена мусорная запись (дубликат записи покупки ордера). Ордер %1%2 удален из БД"),
                {id, figures});
            refreshAfterDeletion();
            return;
        }
        const QString idNumber = GetIDNumberBuy(m_pair, id, qty, m_birza, false);
        if (idNumber == u"0") {
            AddLog(QStringLiteral("ОШИБКА! Ордер %1%2 куплен, но не удается найти его ID по БД"), {id, hold(id)});
            return;
        }
        placeSell(qty, GetOrderMinSellPrice(idNumber, m_pair, QStringLiteral("long"), m_birza), id, false, feeTaken);
    }

    // EXMO: a buy gone from the open orders with only a part traded. Once the exchange shows it off the book, its
    // row is cut to the part bought and that part is sold; the cancelled rest holds nothing any more.
    void sellExecutedPart(const QString& id, const QString& status, const exchanges::OrderProgress& progress) const
    {
        const std::optional<exmopart::Executed> traded = exmopart::executedOf(progress);
        if (!traded)
            return;
        exchanges::OrderFate fate = exchanges::OrderFate::Unknown;
        underRule(Rule::R, [&] {
            exchanges::PassOutcome outcome;
            fate = GetOrderFate(id, m_pair, m_birza, false, &outcome);
            return outcome;
        });
        // Still on the book, or its state unknown: the row waits for the next pass.
        if (fate != exchanges::OrderFate::Filled)
            return;
        const exmopart::Result cut = exmopart::bookExecutedPart(id, m_pair, m_birza, *traded);
        if (cut.outcome == exmopart::Outcome::Cut) {
            placeSell(cut.row.quantity, GetOrderMinSellPrice(cut.row.idNumber, m_pair, QStringLiteral("long"), m_birza),
                      id, false, tradehistory::baseCommission(status, id, m_base), cut.row.idNumber);
        } else if (cut.outcome == exmopart::Outcome::NothingLeft && !GetOrderIsParts(id, m_pair, m_birza)) {
            removeOrphan(id, true);
        }
    }

    void removeOrphan(const QString& id, bool parts) const
    {
        const QString figures = hold(id);
        deleteRows(id, parts);
        AddLog(QStringLiteral(
                   "Обнаружена мусорная запись (по БД запись есть, а на бирже ее нет). Ордер %1%2 удален из БД"),
               {id, figures});
        AddTrashOrder(m_pair, m_birza, id);
        refreshAfterDeletion();
    }

    void minimumPass() const
    {
        if (core(conf::key::AutoSellOrderMinimal, u"false") != u"true" || !GetOrderMinimal(m_pair, m_birza))
            return;
        const double price = numbers::tryParse(GetOrderMinimalPriceSell(m_pair, m_birza)).value_or(0);
        const double percent = numbers::tryParse(GetProcentSell(m_pair, m_birza)).value_or(0);
        placeSell(GetOrderMinimalQuantity(m_pair, m_birza), price8(price + price * percent / 100), {}, true);
    }

    // YoBit names no commission in its order and trade answers; it keeps the fee its public info states for the
    // pair of the bought coins. None when that does not read: the fee setting stands then. Asked once a run.
    std::optional<double> yobitFeeOf(double quantity) const
    {
        if (!m_yobitFee)
            m_yobitFee = GetPairFeeYOBIT(m_pair);
        if (!*m_yobitFee)
            return std::nullopt;
        return quantity * **m_yobitFee / 100;
    }

    QString m_pair;
    QString m_birza;
    QString m_base;
    QString m_quote;
    qint64 m_now = 0;
    qint64 m_start = 0;
    mutable std::optional<std::optional<double>> m_yobitFee;
    // The open sells this pass found covering a buy: each covers one.
    QStringList m_coveringSells;
};

} // namespace

void runOrderBuyParts(const QString& pair, const QString& birza)
{
    try {
        Run(pair, birza).go();
    } catch (const Leave&) {
        // A sell that never got its try must not let a later sell book as a bought row's.
        SellBoughtOrder = false;
    }
}

bool GetTrashCloneOrderIDBuy(const QString& orderId, const QString& quantity, const QString& pair, const QString& birza)
{
    // A failed count reads 0, which answers false at the first or second test.
    if (accessor::readCount(CloneSold, {{u"orderid", orderId},
                                        {u"quantity", quantity},
                                        {u"valpair", pair},
                                        {u"birza", birza},
                                        {u"sellyes", u""}}) > 1)
        return true;
    if (accessor::readCount(
            CloneAll, {{u"orderid", orderId}, {u"quantity", quantity}, {u"valpair", pair}, {u"birza", birza}}) <= 1)
        return false;
    return accessor::readCount(CloneUnsold, {{u"orderid", orderId},
                                             {u"quantity", quantity},
                                             {u"valpair", pair},
                                             {u"birza", birza},
                                             {u"sell", u"Нет"}}) != 0;
}
