/*
 * Reads a pair's current prices, taking one that still waits in pendingprices ahead of the
 * PRICEALLVALUTNAYAPARA row, counts an exchange's rows and checks the balance before a sale. A
 * text that stands for a price not known yet is handled in two ways: withRefresh runs the
 * installed hook and reads again, while waitForPrice only rereads with pauses and depends on the
 * price being stored elsewhere. The window readers and GetCurrentBuyFromBalance return the text as
 * found. The flag `refreshing` links hook and buy price, because the hook may ask for that same
 * price while it runs.
 */
#include "database/accessors/PriceAccessors.h"

#include "database/Accessor.h"
#include "database/accessors/PendingPrices.h"
#include "database/fb/Error.h"
#include "database/upkeep/Schema.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"

#include <cmath>
#include <limits>

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WherePrice = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza";
constexpr QStringView SelectBuy = u"select BUY from PRICEALLVALUTNAYAPARA";
constexpr QStringView SelectSell = u"select SELL from PRICEALLVALUTNAYAPARA";

// The price refresh never stores a text holding "статис"; these words mark a price not known yet.
constexpr QStringView AskRefresh = u"статистику";
// This shorter stem is also contained in "статистику", so waitForPrice goes on waiting for any
// text that withRefresh would refresh.
constexpr QStringView NotKnownYet = u"статисти";

// A price a refresh took that waits for the mover's commit: newer than the row.
std::optional<QString> pendingPrice(bool buy, const QString& pair, const QString& birza)
{
    const std::optional<pendingprices::Price> pending = pendingprices::find(pendingprices::Row::Board, birza, pair);
    if (!pending)
        return std::nullopt;
    return buy ? pending->buy : pending->sell;
}

// Goes to the database only when nothing is pending, so a pending price is returned without using
// the query pair named in `def`. The "0" stands in for a Null column.
QString boardText(bool buy, const Definition& def, const QString& pair, const QString& birza,
                  const QString& threadName = {})
{
    if (std::optional<QString> pending = pendingPrice(buy, pair, birza))
        return *std::move(pending);
    return accessor::readText(def, {{u"valpair", pair}, {u"birza", birza}}, u"0", threadName);
}

constexpr Definition price(QStringView name, QStringView select, std::optional<Q> pair, DbReport report = DbReport::Log)
{
    return {.name = name, .select = select, .where = WherePrice, .pair = pair, .report = report};
}

constexpr Definition CurrentBuyBirza{.name = u"GetCurrentBuyBirza",
                                     .select = SelectBuy,
                                     .where = WherePrice,
                                     .pair = Q::QuerySelect2,
                                     .bandPairs = true,
                                     .bandReport = DbReport::PumpDetailOnly,
                                     .bandSeparator = u". "};
constexpr Definition CurrentSellBirza{.name = u"GetCurrentSellBirza",
                                      .select = SelectSell,
                                      .where = WherePrice,
                                      .pair = Q::QuerySelect3,
                                      .bandPairs = true};
constexpr Definition CurrentBuyBirzaForm =
    price(u"GetCurrentBuyBirzaForm", SelectBuy, Q::QueryFormSelect, DbReport::MessageBox);
constexpr Definition CurrentSellBirzaForm =
    price(u"GetCurrentSellBirzaForm", SelectSell, Q::QueryFormSelect, DbReport::MessageBox);
constexpr Definition CurrentBuyFreez{.name = u"GetCurrentBuyBirzaThreadFreezEnableDisable",
                                     .select = SelectBuy,
                                     .where = WherePrice,
                                     .pair = Q::QueryTheadFreezEnableDisable,
                                     .tag = u"функция: GetCurrentBuyBirza"};
constexpr Definition CurrentBuyFromBalance = price(u"GetCurrentBuyFromBalance", SelectBuy, Q::QueryFromBalance);
constexpr Definition CurrentBuy = price(u"GetCurrentBuy", SelectBuy, Q::QueryTheadDynamicPriceFunction);
constexpr Definition CurrentSell = price(u"GetCurrentSell", SelectSell, Q::QueryTheadDynamicPriceFunction);

constexpr Definition ZashitaCeniCount0{.name = u"GetZashitaCeniCount",
                                       .select = u"select ZASHITACENICOUNT from VALUTNAYAPARA",
                                       .where = accessor::WherePair};
constexpr Definition ZashitaCeniCount1{.name = u"GetZashitaCeniCount",
                                       .select = u"select ZASHITACENICOUNT from PRICEALLVALUTNAYAPARA",
                                       .where = WherePrice};
constexpr Definition CountValutnayaPara{.name = u"GetCountValutnayaPara"};
constexpr Definition CountCriptoValuta{.name = u"GetCountCriptoValuta"};

Guarded<PriceRefreshHook> refreshHook;

// At most this many refresh-and-read rounds for one price.
constexpr int RefreshRounds = 3;
// Set while this thread runs a refresh: the refresh itself asks the price again (the price protection).
thread_local bool refreshing = false;

// Reads again after the refresh while the text asks for one; "0" when no price came.
QString withRefresh(QString text, const QString& pair, const QString& birza)
{
    if (!text.contains(AskRefresh))
        return text;
    // Ends the recursion: the hook asks for the buy price, finds the marker still stored and would
    // otherwise start the hook again without end.
    if (refreshing)
        return QStringLiteral("0");
    // Stops at the first text without the marker: when the second refresh brings the price, the
    // hook has run twice and nothing is logged.
    for (int round = 0; round < RefreshRounds; ++round) {
        refreshing = true;
        try {
            ParsingStatValPar(pair, birza, 0);
        } catch (...) {
            // Cleared before the exception goes on; a flag left set would make later marked prices
            // on this thread read "0" without any refresh.
            refreshing = false;
            throw;
        }
        refreshing = false;
        // Rereads with the plain buy definition even when the first text came through the freeze
        // thread's pair. boardText is called instead of GetCurrentBuyBirza, so the rounds are
        // counted in this loop alone.
        text = boardText(true, CurrentBuyBirza, pair, birza);
        if (!text.contains(AskRefresh))
            return text;
    }
    AddLog(QStringLiteral("ОШИБКА! Не удалось получить цену покупки по валютной паре %1, обновление цен не дало "
                          "результата"),
           {pair});
    return QStringLiteral("0");
}

// Reads until the price is known, while the bot runs and no manual sale holds the trading thread.
QString waitForPrice(const Definition& def, bool buy, const QString& pair, const QString& birza)
{
    // 120 reads have at most 119 pauses between them, as the last read returns before pausing.
    constexpr int MaxReads = 120;
    for (int read = 1;; ++read) {
        // Asked again on each round, so a price that another thread puts meanwhile ends the wait
        // without a database read.
        std::optional<QString> value = pendingPrice(buy, pair, birza);
        // A frame that reports failure ends the wait with the empty text; it is not retried. A
        // Null leaves `value` unset, which becomes "0" below, so callers can tell the two apart.
        if (!value && !accessor::runFrame(def, {{u"valpair", pair}, {u"birza", birza}}, {}, [&](const fb::Query& q) {
                if (!q.isNull(0))
                    value = q.asString(0);
            }))
            return {};
        if (!value)
            return QStringLiteral("0");
        // Tested before the text is looked at: once trading is interrupted even a good price is
        // dropped for the empty text, and callers must not take that for a price.
        if (tradingInterrupted())
            return {};
        if (!value->contains(NotKnownYet))
            return *value;
        if (read == MaxReads) {
            AddLog(QStringLiteral("ОШИБКА! Цена по валютной паре %1 не получена, ожидание прекращено"), {pair});
            return {};
        }
        // The pause comes after runFrame has returned, not inside its callback, so the query is
        // not kept in use while waiting.
        http::pauseFor(accessor::rereadPause());
    }
}

int countExchangeTable(const Definition& def, QStringView selectStart, const QString& birza, QStringView suffix)
{
    const std::optional<QString> select = accessor::exchangeSelect(def, {}, selectStart, birza, suffix);
    if (!select)
        return 0;
    // The table depends on the exchange, so the constant definition is copied and given its select
    // here. The copy only views the text, which is why `select` must live until readCount returns.
    Definition withTable = def;
    withTable.select = *select;
    return accessor::readCount(withTable, {});
}

} // namespace

void setParsingStatValParHook(PriceRefreshHook hook)
{
    refreshHook.set(std::move(hook));
}

void ParsingStatValPar(const QString& pair, const QString& exchange, int list)
{
    // Calls its own copy, so a hook replaced during the run still finishes and the new one serves
    // the next call.
    PriceRefreshHook hook = refreshHook.get();
    if (hook)
        hook(pair, exchange, list);
}

QString GetCurrentBuyBirza(const QString& pair, const QString& birza, const QString& threadName)
{
    const QString text = boardText(true, CurrentBuyBirza, pair, birza, threadName);
    return threadName.isEmpty() ? withRefresh(text, pair, birza) : text;
}

QString GetCurrentSellBirza(const QString& pair, const QString& birza, const QString& threadName)
{
    const QString text = boardText(false, CurrentSellBirza, pair, birza, threadName);
    // With an empty thread name no refresh is asked for the sell price: a text holding
    // "статистику" goes back unchanged, and the caller has to expect it.
    if (!threadName.isEmpty() && text.contains(AskRefresh))
        return QStringLiteral("0");
    return text;
}

QString GetCurrentBuyBirzaForm(const QString& pair, const QString& birza)
{
    return boardText(true, CurrentBuyBirzaForm, pair, birza);
}

QString GetCurrentSellBirzaForm(const QString& pair, const QString& birza)
{
    return boardText(false, CurrentSellBirzaForm, pair, birza);
}

QString GetCurrentBuyBirzaThreadFreezEnableDisable(const QString& pair, const QString& birza)
{
    // The freeze thread's pair is released before the refresh, which reads through GetCurrentBuyBirza's pair.
    return withRefresh(boardText(true, CurrentBuyFreez, pair, birza), pair, birza);
}

QString GetCurrentBuyFromBalance(const QString& pair, const QString& birza)
{
    return boardText(true, CurrentBuyFromBalance, pair, birza);
}

QString GetCurrentBuy(const QString& pair, const QString& birza)
{
    return waitForPrice(CurrentBuy, true, pair, birza);
}

QString GetCurrentSell(const QString& pair, const QString& birza)
{
    return waitForPrice(CurrentSell, false, pair, birza);
}

int GetCountValutnayaPara(const QString& birza)
{
    return countExchangeTable(CountValutnayaPara, u"select count(VALUTNAYAPARA) from ", birza, u"_TYPEVALUTNAYAPARA");
}

int GetCountCriptoValuta(const QString& birza)
{
    return countExchangeTable(CountCriptoValuta, u"select count(CRIPTOVALUTA) from ", birza, u"_TYPECRIPTOVALUTA");
}

// Counts the exchange's rows, then walks each limit column with a select of its own, up to seven
// selects on one query object. The first gap ends the walk and turns the result into 0, so a
// positive result means that the counted rows were found filled in all six columns.
int GetCountAllPriceValPair(const QString& birza)
{
    static constexpr QStringView LimitColumns[] = {u"MIN_QUANTITY", u"MAX_QUANTITY", u"MIN_PRICE",
                                                   u"MAX_PRICE",    u"MIN_AMOUNT",   u"MAX_AMOUNT"};
    int count = 0;
    bool complete = true;
    const bool ran = accessor::runRoutine(
        Q::QuerySelect, {.tag = functionTag(u"GetCountAllPriceValPair"), .report = DbReport::DetailOnly},
        [&](fb::Query& q, fb::Transaction& t) {
            auto select = [&](const QString& line) {
                q.close();
                q.clearSql();
                q.addSql(line);
                q.addSql(QStringLiteral("where BIRZA=:birza"));
                q.setParam(u"birza", birza);
                // The count is committed by finish() before the columns are read. The first column
                // then starts a new transaction, and the later columns find it active and share
                // it.
                if (!t.active())
                    t.startTransaction();
                q.execQuery();
            };
            auto finish = [&] {
                if (t.active())
                    t.commit();
                q.close();
            };
            select(QStringLiteral("select count(VALUTNAYAPARA) from PRICEALLVALUTNAYAPARA"));
            count = q.asInteger(0);
            finish();
            for (QStringView column : LimitColumns) {
                // With no rows there is nothing to check, and 0 is returned without a column
                // select.
                if (count <= 0)
                    break;
                select(QStringLiteral("select %1 from PRICEALLVALUTNAYAPARA").arg(column));
                // A Null, or fewer rows than counted, ends the whole check.
                for (int row = 0; row < count && complete; ++row) {
                    // eof() is tested first because there is no field to read past the last row.
                    // With 3 rows counted and 2 delivered, the third step finds the end and the
                    // result is 0; rows beyond the count are not looked at.
                    complete = !q.eof() && !q.isNull(0);
                    if (complete)
                        q.next();
                }
                if (!complete)
                    break;
            }
            // Reached after a gap as well as after a full walk, so the columns' transaction is
            // committed and the query closed either way.
            finish();
        });
    // `count` may already be set when the routine fails later, so its value counts only together
    // with `ran`.
    return ran && complete ? count : 0;
}

quint16 GetZashitaCeniCount(const QString& pair, const QString& birza, int mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    return accessor::read<quint16>(mode == 0 ? ZashitaCeniCount0 : ZashitaCeniCount1,
                                   {{u"valpair", pair}, {u"birza", birza}}, {}, 0, [](const fb::Query& q) {
                                       if (q.isNull(0))
                                           return quint16{0};
                                       const int value = q.asInteger(0);
                                       // Checked before the cast, which would wrap silently: 65535
                                       // passes, while 65536 would become 0 and -1 would become
                                       // 65535.
                                       if (value < 0 || value > std::numeric_limits<quint16>::max())
                                           throw fb::ConversionError(QStringLiteral("ZASHITACENICOUNT is no count"));
                                       return static_cast<quint16>(value);
                                   });
}

QString GetCheckBalanceOrderSell(const QString& quantity, const QString& pair, const QString& birza)
{
    Q_UNUSED(birza);
    // "AAA/BBB" gives "AAA"; a pair without a slash is taken whole as the coin.
    const QString coin = pair.section(u'/', 0, 0);
    auto shortfallMessage = [&](const QString& amount) {
        return QStringLiteral("ОШИБКА! По валютной паре ") + pair +
               QStringLiteral(" недостаточно средств для выставления ордера на продажу. Не хватает ") + amount + u' ' +
               coin;
    };
    // A coin without a balance label holds nothing.
    const std::optional<BalanceStore::Entry> entry = ViewBalanceStore.find(coin);
    QString balanceText = entry ? entry->balance : QStringLiteral("0");
    const double balance = numbers::parse(balanceText.replace(u'.', u','));
    // Names the full quantity as the shortfall and returns before `quantity` is parsed, so a
    // quantity that is no number does not throw here. With an empty balance even quantity 0 gets
    // the message.
    if (balance <= 0)
        return shortfallMessage(quantity);
    QString quantityText = quantity;
    const double wanted = numbers::parse(quantityText.replace(u'.', u','));
    // An exact match is enough: balance 2 covers a sale of 2.
    if (balance >= wanted)
        return QStringLiteral("OK");
    // Only the missing part is named: wanted 2 with balance 1.5 reports 0.5, with the separator
    // turned back to "." for the message.
    return shortfallMessage(numbers::format(std::fabs(wanted - balance), u"0.########").replace(u',', u'.'));
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("ParsingStatValPar", [] { return static_cast<bool>(refreshHook.get()); });

} // namespace
