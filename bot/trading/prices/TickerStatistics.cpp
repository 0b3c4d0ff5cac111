#include "trading/prices/TickerStatistics.h"

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PendingPrices.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Counters.h"
#include "database/fb/Query.h"
#include "database/upkeep/Schema.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Limits.h"
#include "exchanges/StartupProgress.h"
#include "exchanges/TickerIndex.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/prices/CurrentPriceRow.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/PriceHistory.h"

#include <QtCore/qhash.h>
#include <QtCore/qset.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr QStringView Routine = u"ParsingStatValPar";

Guarded<TickerWindowHooks> windowHooks;

TickerWindowHooks hooks()
{
    return windowHooks.get();
}

// ------------------------------------------------------------------ the request

// One request with the resend rule: the pause before each new try is SpeedDelay `pauses` times. Each try's answer
// goes to `keep`; the answer of the last try stays whatever the counter decided.
void requestWithResend(const std::function<QString()>& request, int pauses, const std::function<void(QString)>& keep)
{
    exchanges::ResendLoop loop = exchanges::readingLoop([&] { return exchanges::ownPass([&] { keep(request()); }); });
    const http::StopTest stop = loop.stop;
    if (pauses == 1) {
        loop.pause = http::Wait::SpeedDelay;
    } else {
        // Resend pause of ten SpeedDelays: taken in front of every try but the first.
        loop.pass = [&, first = true]() mutable {
            if (!first) {
                for (int k = 0; k < pauses; ++k) {
                    if (!http::pauseFor(http::Wait::SpeedDelay, stop))
                        break;
                }
            }
            first = false;
            return exchanges::ownPass([&] { keep(request()); });
        };
    }
    exchanges::resendApi(loop);
}

using startup::heartbeatAt;
using startup::percentOf;

void startupStep(const QString& exchange, QStringView what, int percent)
{
    startup::showStep(exchange, what, percent);
}

// The answers of the exchange's ticker for the list, one per request (YoBit batches keep every try). None when the
// Binance answer stayed without "]" after its repeats.
std::optional<QStringList> fetchAnswers(const QString& pair, const QStringList& pairs, ticker::Dialect dialect)
{
    QStringList answers;
    QString answer;
    const auto keepLast = [&](QString text) { answer = std::move(text); };
    switch (dialect) {
    case ticker::Dialect::Exmo:
        requestWithResend([] { return GetStatValParEXMO(); }, 1, keepLast);
        return QStringList{answer};
    case ticker::Dialect::Binance: {
        const bool startup = uiBridge().startupWindowVisible();
        // An answer that is no list (an error object, whose message may hold any character) is asked again, at
        // most CountRepeatAPI times, and never after the bot stopped outside start-up.
        for (int attempt = 0; attempt <= CountRepeatAPI; ++attempt) {
            requestWithResend([] { return GetResponceToServerBINANCE(EP_BINANCE_bookTicker.get()); }, 10, keepLast);
            if (QStringView(answer).trimmed().startsWith(u'['))
                return QStringList{answer};
            // A request the program's end cut brought no answer: nothing to ask again, nothing to report.
            if (ExitRequested.load())
                return std::nullopt;
            if (!startup && !BotRunning)
                break;
        }
        AddLog(QStringLiteral("ОШИБКА API! Не удалось получить текущие цены, повторная попытка..."));
        return std::nullopt;
    }
    case ticker::Dialect::Yobit: {
        const QString address = EP_YOBIT_ticker.get();
        if (!pair.isEmpty()) {
            requestWithResend([&] { return GetStatValPairYOBIT(address, pair, pairs, 0, 0); }, 1, keepLast);
            return QStringList{answer};
        }
        const auto keepEvery = [&](QString text) { answers.append(std::move(text)); };
        const qsizetype n = pairs.size();
        const qsizetype batches = n / YobitTickerBatch;
        for (qsizetype i = 0; i < batches; ++i) {
            const int percent = percentOf(i, batches);
            startupStep(ActiveBirzaName.get(), u"поиск текущих цен", percent);
            heartbeatAt(percent);
            requestWithResend([&] { return GetStatValPairYOBIT(address, {}, pairs, int(i * YobitTickerBatch), 0); }, 1,
                              keepEvery);
        }
        const qsizetype rest = n - batches * YobitTickerBatch;
        if (rest > 0)
            requestWithResend([&] { return GetStatValPairYOBIT(address, {}, pairs, 0, int(rest)); }, 1, keepEvery);
        return answers;
    }
    case ticker::Dialect::Hitbtc:
        requestWithResend([] { return GetResponceToServerHITBTC(EP_HITBTC_ticker.get()); }, 10, keepLast);
        return QStringList{answer};
    case ticker::Dialect::Kuna:
        requestWithResend([] { return GetResponceToServerKUNA(EP_KUNA_tickers.get()); }, 10, keepLast);
        return QStringList{answer};
    }
    return answers;
}

// ------------------------------------------------------------------ the rows

struct PairRows
{
    QString pair;
    bool named = false;       // VALUTNAYAPARA update (left out when that row already holds these prices)
    bool insertPrice = false; // PRICEALLVALUTNAYAPARA insert
    bool updatePrice = false; // PRICEALLVALUTNAYAPARA update with the received prices
    bool overwrite = false;   // the start-up overwrite, once more
    bool stored = false;      // the price rows already hold these very prices: the updates would change nothing
    QString buy, sell;        // as received
    QString historyBuy, historySell, average;
    QString dateTime;
};

// The pair's prices with parameters buy, sell, valpair and birza: the two update statements share them.
void runPriceStatement(fb::Query& q, const QStringList& lines, const QString& pair, const QString& buy,
                       const QString& sell, const QString& exchange)
{
    accessor::execLines(q, lines, [&](fb::Query& p) {
        p.setParam(u"buy", buy);
        p.setParam(u"sell", sell);
        p.setParam(u"valpair", pair);
        p.setParam(u"birza", exchange);
    });
}

void runPriceStatement(fb::Query& q, const QStringList& lines, const PairRows& row, const QString& exchange)
{
    runPriceStatement(q, lines, row.pair, row.buy, row.sell, exchange);
}

// A newest row of the history, as a refresh hands it to the worker.
struct NewestRow
{
    QString pair;
    QString dateTime;
    QString buy, sell, average;
    QString exchange;
};

NewestRow newestRowOf(const PairRows& row, const QString& exchange)
{
    return {row.pair, row.dateTime, row.historyBuy, row.historySell, row.average, exchange};
}

void insertNewest(fb::Query& q, const NewestRow& row)
{
    accessor::execLines(q,
                        {QStringLiteral("insert into ") + schema::PriceHistoryRecentTable.toString() +
                             QStringLiteral(" (VALUTNAYAPARA,DATETIME,BUY,SELL,AVERAGE,BIRZA)"),
                         QStringLiteral("values (:VALUTNAYAPARA,:DATETIME,:BUY,:SELL,:AVERAGE,:BIRZA)")},
                        [&](fb::Query& p) {
                            p.setParam(u"VALUTNAYAPARA", row.pair);
                            // Before the exchange clock is first read there is no time: the row keeps its place without
                            // one.
                            if (row.dateTime.isEmpty())
                                p.setParamNull(u"DATETIME");
                            else
                                p.setParam(u"DATETIME", row.dateTime);
                            p.setParam(u"BUY", row.buy);
                            p.setParam(u"SELL", row.sell);
                            p.setParam(u"AVERAGE", row.average);
                            p.setParam(u"BIRZA", row.exchange);
                        });
}

const QStringList SettingsPriceUpdate = {QStringLiteral("update VALUTNAYAPARA"),
                                         QStringLiteral("set CURRENTBUYCOST=:buy,CURRENTSELLCOST=:sell"),
                                         QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")};
const QStringList BoardPriceUpdate = {QStringLiteral("update PRICEALLVALUTNAYAPARA"),
                                      QStringLiteral("set BUY=:buy,SELL=:sell"),
                                      QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza")};

// The pair's price rows; its newest history row too unless `newest` is false (handed to the worker), and the updates
// of its prices unless `prices` is false (handed as well: handPrices()).
void writeRows(fb::Query& q, const PairRows& row, const QString& exchange, bool newest, bool prices)
{
    if (row.named && prices)
        runPriceStatement(q, SettingsPriceUpdate, row, exchange);
    if (row.insertPrice) {
        accessor::execLines(q,
                            {QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA,BUY,SELL,BIRZA)"),
                             QStringLiteral("values (:VALUTNAYAPARA,:BUY,:SELL,:BIRZA)")},
                            [&](fb::Query& p) {
                                p.setParam(u"VALUTNAYAPARA", row.pair);
                                p.setParam(u"BUY", row.buy);
                                p.setParam(u"SELL", row.sell);
                                p.setParam(u"BIRZA", exchange);
                            });
    }
    if (prices && row.updatePrice && !row.stored)
        runPriceStatement(q, BoardPriceUpdate, row, exchange);
    if (prices && row.overwrite && !row.stored)
        runPriceStatement(q, BoardPriceUpdate, row, exchange);
    if (newest)
        insertNewest(q, newestRowOf(row, exchange));
}

// The price updates of a refresh that the worker's next commit writes; the readers find them at once.
void handPrices(const PairRows& row, const QString& exchange)
{
    if ((row.updatePrice || row.overwrite) && !row.stored)
        pendingprices::put(pendingprices::Row::Board, exchange, row.pair, {row.buy, row.sell});
    if (row.named)
        pendingprices::put(pendingprices::Row::Settings, exchange, row.pair, {row.buy, row.sell});
}

// The prices waiting for a commit, older than any a refresh writes after them in the same transaction.
void writePending(fb::Query& q, const std::vector<pendingprices::Entry>& entries)
{
    for (const pendingprices::Entry& entry : entries)
        runPriceStatement(q, entry.row == pendingprices::Row::Board ? BoardPriceUpdate : SettingsPriceUpdate,
                          entry.pair, entry.price.buy, entry.price.sell, entry.exchange);
}

// The history writes of the refreshes, one at a time, and the worker's choice of what its pass writes: no refresh
// commits newest rows between a move's copy and its delete, which would drop them unmoved (a refresh's move runs under
// the lock; beside a pass of the worker the refreshes hand their rows). The count starts full, so a start moves what
// the last run left.
std::mutex historyWrites;

struct MoveState
{
    int refreshesSinceMove = ticker::RefreshesPerMove - 1;
    const void* mover = nullptr;
    std::function<void()> wakeMover;
    bool handed = false; // a move waits for the worker
    // A pass of the worker (its move among them) writes outside the lock, to its commit: the refreshes go on
    // meanwhile, but hand their rows and leave the move to it, as rows a refresh committed between the pass's copy and
    // delete would be lost.
    bool workerWriting = false;
    // The newest rows of the refreshes since the worker's last pass, which writes them in one commit: a sample of the
    // exchange's prices, so they are not worth a synchronous write on the trading thread each refresh. One batch a
    // refresh: thousands of rows wait between two passes, and one growing list moved them all at each growth.
    std::vector<std::vector<NewestRow>> handedRows;
    int refreshesHanded = 0; // the refreshes whose rows wait in handedRows
    // Set by each pass of the worker: the next refresh writes the prices waiting, with its own, in its commit. The
    // refreshes' threads stay the only writers of these rows, as other routines on them update the same rows (a
    // second writer would meet their uncommitted updates); they commit the prices once a pass instead of each time.
    bool pricesDue = false;
};
MoveState moves; // under historyWrites
#ifdef KORVEX_TEST_HOOKS
std::function<void()> passHook; // under historyWrites
#endif

void moveNewestHistoryRows(fb::Query& q)
{
    const QString columns = QStringLiteral("VALUTNAYAPARA,DATETIME,BUY,SELL,AVERAGE,BIRZA,NOT_DELETE");
    const QString recent = schema::PriceHistoryRecentTable.toString();
    accessor::execLines(q, {QStringLiteral("insert into ") + schema::PriceHistoryTable.toString() +
                                QStringLiteral(" (") + columns + u')',
                            QStringLiteral("select ") + columns + QStringLiteral(" from ") + recent});
    accessor::execLines(q, {QStringLiteral("delete from ") + recent});
}

// The prices a pair's price rows hold, read for every pair of the exchange at once inside the refresh's scope.
constexpr accessor::SetWise StoredPriceRows{.select = u"select VALUTNAYAPARA, BUY, SELL from PRICEALLVALUTNAYAPARA",
                                            .where = u"where BIRZA=:birza",
                                            .keys = {u"valpair"}};
constexpr accessor::Definition StoredPrices{.name = u"ParsingStatValPar",
                                            .select = u"select BUY, SELL from PRICEALLVALUTNAYAPARA",
                                            .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza",
                                            .pair = TDM::Q::QuerySelect2,
                                            .report = DbReport::DetailOnly,
                                            .setWise = &StoredPriceRows};

// The prices the named pair's settings rows hold: one pair a refresh, read on its own.
constexpr accessor::Definition NamedPairPrices{.name = u"ParsingStatValPar",
                                               .select = u"select CURRENTBUYCOST, CURRENTSELLCOST from VALUTNAYAPARA",
                                               .where = u"where VALPAIR=:valpair AND BIRZA=:birza",
                                               .pair = TDM::Q::QuerySelect2,
                                               .report = DbReport::DetailOnly};

// What the named pairs' settings rows held when last read, by exchange and pair, with the write generation read before
// the read: each pair step names its own pair, and while nothing has written those rows' prices (or the columns that
// find them) since, they hold the same, so a refresh of prices that stand still reads nothing.
struct NamedRead
{
    std::uint64_t generation = 0;
    std::vector<accessor::Row> rows;
};
const QStringList NamedPriceColumns{QStringLiteral("CURRENTBUYCOST"), QStringLiteral("CURRENTSELLCOST"),
                                    QStringLiteral("VALPAIR"), QStringLiteral("BIRZA")};
std::mutex namedMutex;
QHash<QString, NamedRead> namedReads; // by exchange + '\x1f' + pair, under namedMutex

// The named pair's settings rows as NamedPairPrices reads them; none when the read failed.
std::optional<std::vector<accessor::Row>> namedPairRows(const QString& pair, const QString& exchange)
{
    const QString key = exchange + u'\x1f' + pair;
    {
        const std::lock_guard lock(namedMutex);
        const auto kept = namedReads.constFind(key);
        if (kept != namedReads.cend() && fb::lastWriteTo(u"VALUTNAYAPARA", NamedPriceColumns) <= kept->generation)
            return kept->rows;
    }
    const std::uint64_t generation = fb::writeGeneration();
    std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(NamedPairPrices, {{u"valpair", pair}, {u"birza", exchange}});
    if (rows) {
        const std::lock_guard lock(namedMutex);
        namedReads.insert(key, {generation, *rows});
    }
    return rows;
}

// What the price rows of one exchange hold, pair by pair, as the refreshes of this process last read or wrote them.
// It holds while nothing else has written the price columns since `generation`: a refresh after a price change would
// otherwise read every row of the exchange again, as its own write makes the kept rows stale.
struct KnownPrices
{
    QString exchange;
    std::uint64_t generation = 0;
    QHash<QString, std::pair<QString, QString>> prices; // pair → the buy and sell every row of the pair holds
};

const QStringList PriceColumns{QStringLiteral("BUY"), QStringLiteral("SELL")};
constexpr QStringView PriceTable = u"PRICEALLVALUTNAYAPARA";

std::mutex knownMutex;
KnownPrices knownPrices; // under knownMutex

std::uint64_t lastPriceWrite()
{
    return fb::lastWriteTo(PriceTable, PriceColumns);
}

// Taken, not copied: the refresh adds to them and puts them back at its commit; a failed write puts nothing back. A
// refresh on another thread meanwhile finds none and reads the rows.
KnownPrices takeKnownPrices(const QString& exchange)
{
    const std::lock_guard lock(knownMutex);
    KnownPrices taken = std::exchange(knownPrices, {});
    if (taken.exchange != exchange || lastPriceWrite() > taken.generation)
        return {};
    return taken;
}

// A refresh that wrote nothing leaves them as they were, unless another refresh has put its own back meanwhile.
void putBackKnownPrices(KnownPrices taken)
{
    const std::lock_guard lock(knownMutex);
    if (knownPrices.exchange.isEmpty())
        knownPrices = std::move(taken);
}

// Whether every price row of the kind holds exactly these texts for the pair: most pairs' prices stand still between
// two refreshes, and writing them again would change nothing but cost a page written at the commit. A failed read
// says no: the update runs.
bool pricesStored(pendingprices::Row kind, const QString& pair, const QString& exchange, const QString& buy,
                  const QString& sell)
{
    // A price waiting for the worker's commit is what the row will hold.
    if (const std::optional<pendingprices::Price> pending = pendingprices::find(kind, exchange, pair))
        return pending->buy == buy && pending->sell == sell;
    const std::optional<std::vector<accessor::Row>> rows =
        kind == pendingprices::Row::Settings
            ? namedPairRows(pair, exchange)
            : accessor::readRows(StoredPrices, {{u"valpair", pair}, {u"birza", exchange}});
    if (!rows || rows->empty())
        return false;
    return std::all_of(rows->begin(), rows->end(),
                       [&](const accessor::Row& row) { return row.size() == 2 && row[0] == buy && row[1] == sell; });
}

// After a refresh's commit, under historyWrites, so that no other refresh writes between the commit and `generation`
// read after it: the pairs it compared or wrote hold the received prices now. `known` is empty when another write to
// the price columns came after the refresh's reads.
void rememberPrices(const QString& exchange, const std::vector<PairRows>& rows,
                    QHash<QString, std::pair<QString, QString>> known, std::uint64_t generation)
{
    for (const PairRows& row : rows) {
        if (row.insertPrice || row.updatePrice || row.overwrite)
            known.insert(row.pair, {row.buy, row.sell});
    }
    const std::lock_guard lock(knownMutex);
    knownPrices = {exchange, generation, std::move(known)};
}

// Whether a received price of a pair with a current-price row may replace it. `notBuy` is the pair's GetNotBuy, read
// here when the windows leave it unread.
bool priceAccepted(const QString& pair, const QString& exchange, const QString& buy, bool windows,
                   std::optional<QString>& notBuy)
{
    if (windows)
        return true;
    notBuy = GetNotBuy(pair, exchange);
    if (*notBuy == u"да")
        return true;
    const double percent = GetZashitaCeniProcent(pair, exchange);
    if (percent <= 0)
        return true;
    try {
        return !CheckZashitaCeni(buy, pair, exchange, percent);
    } catch (const std::exception&) {
        // The stored text is no price (a refresh request) or the counter is full: nothing to hold back against.
        return true;
    }
}

} // namespace

void setTickerWindowHooks(TickerWindowHooks hooks)
{
    windowHooks.set(std::move(hooks));
}

void UpdateCurrentPriceText(const QString& pair, const QString& exchange)
{
    if (const auto hook = hooks().updateCurrentPriceText)
        hook(pair, exchange);
    else
        updateCurrentPriceTextBody(pair, exchange);
}

void CurrentPriceValPairProfit(const QString& exchange)
{
    if (const auto hook = hooks().currentPriceValPairProfit)
        hook(exchange);
    else
        currentPriceProfitCells(exchange);
}

namespace ticker {

bool storeAnswers(const QString& pair, const QString& exchange, const QStringList& pairs, const QStringList& answers,
                  bool pauses, std::chrono::nanoseconds* writeTime)
{
    const std::optional<Dialect> dialect = dialectOf(exchange);
    if (!dialect)
        return true;
    for (const QString& answer : answers) {
        if (answer.contains(u"ОШИБКА"))
            return true;
    }
    // Read before anything of this refresh: a write to the price columns after it leaves what the refresh learns
    // unconfirmed.
    const std::uint64_t basis = fb::writeGeneration();
    KnownPrices known = takeKnownPrices(exchange);
    const auto storedNow = [&](const QString& listed, const QString& buy, const QString& sell) {
        const auto found = known.prices.constFind(listed);
        if (found != known.prices.cend())
            return found->first == buy && found->second == sell;
        return pricesStored(pendingprices::Row::Board, listed, exchange, buy, sell);
    };
    Index index(*dialect, answers, pairs);
    UiBridge& ui = uiBridge();
    const bool cut = cutsToTickDigits(exchange);
    std::vector<PairRows> rows;
    rows.reserve(std::size_t(pairs.size()));
    QSet<QString> insertedNow; // a pair listed twice finds the row its first entry inserts
    // Each listed pair asks the same few rows of its own: they are read for all pairs at once.
    std::optional<accessor::PrefetchScope> prefetch(std::in_place);
    // The price board shows the rows' captions once a percent, not once per caption: each show is a turn of the
    // window's thread.
    std::optional<PriceBoard::Batch> boardBatch(std::in_place, priceBoard());
    // The pauses between pairs give way to an action waiting for the trading thread (the exit, a manual sale): over
    // hundreds of pairs they would keep it waiting seconds for the next pair's boundary.
    const http::StopTest actionWaits = [] { return HomeForm.MarketSellEnabled.load(); };
    const qsizetype n = pairs.size();
    int lastPercent = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (pauses && !actionWaits())
            http::pauseFor(http::Wait::TenMs, actionWaits);
        const bool startup = ui.startupWindowVisible();
        const int percent = i == n - 1 ? 100 : percentOf(i, n);
        if (startup)
            startupStep(exchange, u"обновление цен валютных пар", percent);
        // A long list stays on one percent for several pairs: the heartbeat, a settings write, once is enough. Outside
        // start-up the trading run beats every ten seconds: a refresh of every pair need not write it thrice more.
        if (percent != std::exchange(lastPercent, percent)) {
            boardBatch->flush();
            if (startup)
                heartbeatAt(percent);
            else if (percent == 25 || percent == 50 || percent == 75)
                SetMonitoringLastCheckAtMostEvery(MonitoringHeartbeatEveryMs);
        }

        const QString& listed = pairs[i];
        const std::optional<Quote> quote = index.take(listed);
        if (!quote)
            continue;
        PairRows row{.pair = listed,
                     .buy = quote->buy,
                     .sell = quote->sell,
                     .historyBuy = quote->buy,
                     .historySell = quote->sell,
                     .average = quote->average,
                     .dateTime = {}};
        if (listed == pair) {
            UpdateCurrentPriceText(listed, exchange);
            row.named = true;
        }
        const bool windows = startup || FormSeveralPairVisible;
        if (!insertedNow.contains(listed) && !GetExistAllPriceValPair(listed, exchange)) {
            row.insertPrice = true;
            insertedNow.insert(listed);
        } else {
            std::optional<QString> notBuy;
            if (priceAccepted(listed, exchange, row.buy, windows, notBuy) &&
                GetCheckPriceInCount(listed, exchange, row.sell)) {
                row.updatePrice = true;
                QString shownBuy = row.buy;
                QString shownSell = row.sell;
                refreshCurrentPriceRow(listed, exchange, shownBuy, shownSell, row.buy, notBuy ? &*notBuy : nullptr);
                if (cut) {
                    row.historyBuy = shownBuy;
                    row.historySell = shownSell;
                }
            }
            row.overwrite = listed != pair && !BotRunning && startup;
            row.stored = (row.updatePrice || row.overwrite) && storedNow(listed, row.buy, row.sell);
        }
        if (row.named)
            row.named = !pricesStored(pendingprices::Row::Settings, listed, exchange, row.buy, row.sell);
        row.dateTime = TimeBirza.get();
        rows.push_back(std::move(row));
        if (pauses && !actionWaits())
            http::pauseFor(http::Wait::OneMs, actionWaits);
    }
    prefetch.reset();
    boardBatch.reset();
    if (rows.empty()) {
        putBackKnownPrices(std::move(known));
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool written = accessor::runRoutine(
        TDM::Q::QueryUpdate, {.tag = procedureTag(Routine)}, [&](fb::Query& q, fb::Transaction& t) {
            // Held to the commit only: a failure is reported (its box
            // shown) after the lock is gone.
            const std::lock_guard lock(historyWrites);
            const int since = moves.refreshesSinceMove + 1;
            const bool due = since >= RefreshesPerMove;
            // Never beside the worker's move: its delete is not committed yet.
            const bool moveHere =
                due && !moves.workerWriting && (!moves.wakeMover || since >= PeriodsBehind * RefreshesPerMove);
            // With a worker that keeps up, the newest rows wait for its next pass; without one, or once it has let
            // the periods pass, the refresh writes them and those still waiting, unless a pass is writing right now.
            const bool handRows =
                moves.workerWriting ||
                (moves.wakeMover && !moveHere && moves.refreshesHanded < PeriodsBehind * RefreshesPerMove);
            // The price updates wait as the newest rows do, until the worker's pass makes them due, and while a pass
            // writes (on disk a commit beside it waits for the pass's pages); a refresh that writes them writes those
            // waiting first.
            const bool pricesHanded = handRows && (!moves.pricesDue || moves.workerWriting);
            const std::vector<pendingprices::Entry> waiting =
                pricesHanded ? std::vector<pendingprices::Entry>{} : pendingprices::taken();
            const bool confirmed = lastPriceWrite() <= basis;
            writePending(q, waiting);
            for (const PairRows& row : rows)
                writeRows(q, row, exchange, !handRows, !pricesHanded);
            if (!handRows) {
                for (const std::vector<NewestRow>& batch : moves.handedRows)
                    for (const NewestRow& waiting : batch)
                        insertNewest(q, waiting);
            }
            if (moveHere)
                moveNewestHistoryRows(q);
            if (t.active())
                t.commit();
            if (pricesHanded) {
                for (const PairRows& row : rows)
                    handPrices(row, exchange);
            } else {
                pendingprices::settle(waiting);
                moves.pricesDue = false;
            }
            if (handRows) {
                std::vector<NewestRow>& batch = moves.handedRows.emplace_back();
                batch.reserve(rows.size());
                for (const PairRows& row : rows)
                    batch.push_back(newestRowOf(row, exchange));
                ++moves.refreshesHanded;
            } else {
                moves.handedRows.clear();
                moves.refreshesHanded = 0;
            }
            rememberPrices(exchange, rows, confirmed ? std::move(known.prices) : decltype(known.prices){},
                           lastPriceWrite());
            moves.refreshesSinceMove = moveHere ? 0 : since;
            moves.handed = !moveHere && (moves.handed || due);
            if (moves.handed && moves.wakeMover)
                moves.wakeMover();
            q.close();
        });
    if (writeTime)
        *writeTime = std::chrono::steady_clock::now() - start;
    if (written) {
        // Virtual orders fill against the prices the board now holds; a price held back by the jump guard is none.
        std::vector<virtualorders::BoardPrice> board;
        board.reserve(rows.size());
        for (const PairRows& row : rows) {
            if (row.insertPrice || row.updatePrice || row.overwrite)
                board.push_back({row.pair, row.buy, row.sell});
        }
        virtualorders::checkFills(exchange, board);
    }
    return written;
}

void registerMover(const void* owner, std::function<void()> wake)
{
    const std::lock_guard lock(historyWrites);
    moves.mover = owner;
    moves.wakeMover = std::move(wake);
}

#ifdef KORVEX_TEST_HOOKS
void setWorkerPassHook(std::function<void()> hook)
{
    const std::lock_guard lock(historyWrites);
    passHook = std::move(hook);
}
#endif

void unregisterMover(const void* owner)
{
    const std::lock_guard lock(historyWrites);
    if (moves.mover != owner)
        return;
    moves.mover = nullptr;
    moves.wakeMover = nullptr;
}

bool runHandedMove(std::chrono::nanoseconds* moveTime, bool rowsOnly)
{
    // Ends the worker's move, however its transaction ended: refreshes may move again, and those counted since the
    // copy keep their count (their rows stayed). Rows taken but not committed wait again for the next writer.
    struct MoveEnd
    {
        bool started = false;
        bool committed = false;
        int countedAtCopy = 0;
        std::vector<std::vector<NewestRow>> rows;
        int rowRefreshes = 0;
        std::vector<pendingprices::Entry> prices; // left waiting unless the commit holds them
        bool writing = false;                     // this pass set workerWriting
        ~MoveEnd()
        {
            if (!writing)
                return;
            const std::lock_guard lock(historyWrites);
            moves.workerWriting = false;
            if (!committed && !rows.empty()) {
                moves.handedRows.insert(moves.handedRows.begin(), std::make_move_iterator(rows.begin()),
                                        std::make_move_iterator(rows.end()));
                moves.refreshesHanded += rowRefreshes;
            }
            if (started && committed) {
                moves.refreshesSinceMove = std::max(0, moves.refreshesSinceMove - countedAtCopy);
                moves.handed = moves.handed && moves.refreshesSinceMove >= RefreshesPerMove;
            }
        }
    } end;
    const auto start = std::chrono::steady_clock::now();
    const bool ran = accessor::runRoutine(TDM::Q::QueryHistoryMove, {.tag = procedureTag(Routine)},
                                          [&](fb::Query& q, fb::Transaction& t) {
                                              std::unique_lock lock(historyWrites);
                                              // One writing pass at a time: a second one finds the rows taken.
                                              if (moves.workerWriting)
                                                  return;
                                              const bool move = !rowsOnly && moves.handed;
                                              // Prices still waiting a whole pass after they fell due had no
                                              // refresh to write them (the bot stopped, the network is gone); the
                                              // worker's last pass at its end writes them too, or the end would lose
                                              // them.
                                              end.prices = rowsOnly || moves.pricesDue ? pendingprices::taken()
                                                                                       : std::vector<pendingprices::Entry>{};
                                              moves.pricesDue = true;
                                              if (!move && moves.handedRows.empty() && end.prices.empty())
                                                  return;
                                              end.rows = std::exchange(moves.handedRows, {});
                                              end.rowRefreshes = std::exchange(moves.refreshesHanded, 0);
#ifdef KORVEX_TEST_HOOKS
                                              const std::function<void()> hook = passHook;
#endif
                                              moves.workerWriting = true;
                                              end.writing = true;
                                              if (move) {
                                                  moves.handed = false;
                                                  end.started = true;
                                                  end.countedAtCopy = moves.refreshesSinceMove;
                                              }
                                              // The refreshes go on while this pass writes: until its end they hand
                                              // their rows and no refresh commits any to the newest table, so the
                                              // move's copy and delete see the same rows. Price rows written here
                                              // stay locked to the commit: the refreshes write the same rows.
                                              if (end.prices.empty())
                                                  lock.unlock();
                                              writePending(q, end.prices);
                                              for (const std::vector<NewestRow>& batch : end.rows)
                                                  for (const NewestRow& row : batch)
                                                      insertNewest(q, row);
                                              if (move)
                                                  moveNewestHistoryRows(q);
#ifdef KORVEX_TEST_HOOKS
                                              if (hook)
                                                  hook();
#endif
                                              if (t.active())
                                                  t.commit();
                                              end.committed = true;
                                              pendingprices::settle(end.prices);
                                              q.close();
                                          });
    if (end.committed && end.started && moveTime)
        *moveTime = std::chrono::steady_clock::now() - start;
    return ran && (end.committed || (!end.started && end.rows.empty() && end.prices.empty()));
}

} // namespace ticker

void ParsingStatValParTicker(const QString& pair, const QString& exchange, bool virtualList)
{
    if (services::waitOnline({.stop = http::stopWhenBotStops(true), .maxRechecks = -1}) ==
        services::OnlineResult::Stopped)
        return;

    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true") {
        const QString line = QStringLiteral("Обновление текущих цен по валютным парам");
        if (GetConfValue(conf::section::log, conf::key::LogCurrentPriceUpdate, u"true") == u"true") {
            AddLog(line);
        } else {
            WriteLogHTMLFileOnly(line, logstyle::Plain);
        }
    }

    UiBridge& ui = uiBridge();
    if (!HomeForm.ForseUpdateStatValPair && !FormSeveralPairVisible && !ui.startupWindowVisible() && !BotRunning)
        return;

    QStringList pairs;
    if (virtualList) {
        pairs = SLVirtualValPair.get();
    } else {
        pairs = SLValutnayaParaTrade.get();
        if (pairs.isEmpty())
            pairs = SLVirtualValPair.get();
    }

    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(exchange);
    if (!dialect)
        return;
    const std::optional<QStringList> answers = fetchAnswers(pair, pairs, *dialect);
    if (ExitRequested.load())
        return; // what the end cut short is no answer to read
    // The settings the answer's reading asks, once per pair of hundreds, come from one look at the file; the request
    // and its resends above read them as they stand, a proxy changed meanwhile among them.
    const ConfReadScope settingsOnce;
    if (answers && !ticker::storeAnswers(pair, exchange, pairs, *answers))
        return; // a failed statement ends the call
    if (!ui.startupWindowVisible())
        CurrentPriceValPairProfit(exchange);
}

void installTickerStatistics()
{
    setParsingStatValParHook([](const QString& pair, const QString& exchange, int list) {
        ParsingStatValParTicker(pair, exchange, list != 0);
    });
}
