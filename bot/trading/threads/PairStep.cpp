#include "trading/threads/PairStepCalls.h"

#include <core/Clock.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/Activation.h"
#include "exchanges/ApiResend.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/FundsWait.h"
#include "exchanges/Transport.h"
#include "positions/BnbPurchase.h"
#include "positions/SoldOrders.h"
#include "positions/shorts/ShortRecords.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/http/Waits.h"
#include "services/log/LeadLines.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/booking/FillRequests.h"
#include "trading/booking/MaxProfit.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/DepoLimitCancel.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/BuyPrice.h"
#include "trading/ordercreate/FirstSell.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/prices/TickerStatistics.h"
#include "trading/threads/WorkerUtilities.h"

namespace trading {
namespace {

using namespace Qt::StringLiterals;

// [core] keys of the step that no other part reads.
constexpr QStringView EXMOZeroFeeUSDT = u"EXMOZeroFeeUSDT";
constexpr QStringView OrdersDelay = u"OrdersDelay";

const QString Yes = u"да"_s;
const QString No = u"нет"_s;

Guarded<PairStepCalls> g_calls;

void orderResend(const ordercreate::Inputs& inputs)
{
    const PairStepCalls calls = g_calls.get();
    if (calls.orderResend)
        calls.orderResend(inputs, true);
    else
        OrderResend(inputs, true);
}

void refreshResend(const std::function<void()>& step, const QString& message)
{
    const PairStepCalls calls = g_calls.get();
    if (calls.refreshResend)
        calls.refreshResend(step, message);
    else
        RefreshResend(step, message);
}

void priceRefresh(const RunState& run, const QString& pair)
{
    const PairStepCalls calls = g_calls.get();
    if (calls.priceRefresh)
        calls.priceRefresh(run, pair);
    else
        PriceRefresh(run, pair);
}

PairEnd shortActivation(RunState& run, const QString& pair)
{
    const PairStepCalls calls = g_calls.get();
    return calls.shortActivation ? calls.shortActivation(run, pair) : ShortActivation(run, pair);
}

PairEnd shortLadderStep(RunState& run, const QString& pair)
{
    const PairStepCalls calls = g_calls.get();
    return calls.shortLadderStep ? calls.shortLadderStep(run, pair) : ShortLadderStep(run, pair);
}

// When the step last read the exchange's clock, by the program's clock, and which exchange it read.
struct ClockRead
{
    QString exchange;
    std::int64_t atMsecs = 0;
};
Guarded<ClockRead> lastClockRead;

// Binance's clock is read once a minute: between reads the clock thread moves TimeBirza on every second, and a read
// in every pair step spent request weight on a time the program already holds. A step of another exchange, a clock
// still unknown or a read that failed reads it again.
void syncExchangeClock(const QString& birza)
{
    constexpr std::int64_t ReadEveryMsecs = 60'000;
    const std::int64_t now = core::clock::utcMsecs();
    const bool fresh = lastClockRead.with([&](const ClockRead& last) {
        return birza == u"BINANCE" && last.exchange == birza && now >= last.atMsecs &&
               now - last.atMsecs < ReadEveryMsecs;
    });
    if (fresh && !TimeBirza.get().isEmpty())
        return;
    lastClockRead.set({});
    UpdateTimeBirza(birza);
    if (!TimeBirza.get().isEmpty())
        lastClockRead.set({birza, now});
}

// The placements and cancels this thread had sent to Binance when the step last read its open orders.
thread_local std::uint64_t changesAtLastRead = 0;

void refreshOpenOrders(const QString& pair, const QString& birza)
{
    changesAtLastRead = exchanges::binanceOrderChangesSent();
    const PairStepCalls calls = g_calls.get();
    if (calls.refreshOpenOrders)
        calls.refreshOpenOrders(pair, birza);
    else
        RefreshOpenOrders(pair, birza);
}

// Whether this step reads every pair's open orders instead of its own pair's: on Binance, the run's first step that
// gets this far, unless they were read within EveryPairReadGapMs.
bool everyPairReadNow(RunState& run)
{
    if (run.birza != u"BINANCE" || std::exchange(run.everyPairReadPassed, true))
        return false;
    const std::int64_t now = core::clock::utcMsecs();
    if (run.everyPairReadAt && now >= *run.everyPairReadAt && now - *run.everyPairReadAt < EveryPairReadGapMs)
        return false;
    run.everyPairReadAt = now;
    return true;
}

// A whole-number column of the pair as its value; a text that is none throws, as the conversion of any other
// failed number does.
int wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw numbers::NumberFormatError("not a whole number: " + text.toStdString());
    return value;
}

// Each pass names its pair above what its step has to say; a pair named again without another between would fill
// the log tab every second, and a step with nothing to say (a held pair, a buy below the exchange's minimum) leaves
// no header, pass after pass.
void selectedLine(RunState& run, const QString& pair)
{
    setLeadLine([&run, pair] {
        if (run.shownPair == pair) {
            AddLogFileOnly(u"*** Выбранная валютная пара - %1 ***"_s, {pair});
            return;
        }
        run.shownPair = pair;
        AddLog(u"*** Выбранная валютная пара - %1 ***"_s, {pair});
    });
}

// A frozen pair is told once when it freezes, not at every pass while it stays frozen; the key is forgotten once
// the pair trades again.
QString frozenKey(const QString& birza, const QString& pair)
{
    return u"frozen|"_s + birza + u'|' + pair;
}

void frozenLine(const QString& birza, const QString& pair)
{
    if (oncelines::firstTime(frozenKey(birza, pair)))
        AddLog(u"Валютная пара %1 в заморозке. Пропуск пары"_s, {pair});
}

// The pair's freeze mark and first-sell switch, each read with the exchange's other pairs in one statement and kept
// on this thread until its column is written: a step asks the mark up to three times.
QString notBuy(const QString& pair, const QString& birza)
{
    const accessor::PrefetchScope prefetch;
    return GetNotBuy(pair, birza);
}

bool firstSell(const QString& pair, const QString& birza)
{
    const accessor::PrefetchScope prefetch;
    return GetFirstSell(pair, birza);
}

bool frozenPairsHidden()
{
    return priceBoard().caption(PriceBoard::ToggleName.toString()) != PriceBoard::ToggleHide;
}

// EXMO's zero-fee offer on USDT pairs: their fee is 0.1 %, the other pairs' the exchange's configured fee.
void exmoFee(const QString& pair, const QString& birza)
{
    if (birza != u"EXMO" || GetConfValue(conf::section::core, EXMOZeroFeeUSDT, u"false") != u"true")
        return;
    if (pair.contains(u"/USDT") || pair == u"USDC/BTC" || pair == u"USDC/ETH") {
        KomissiyaBirza = 0.1;
        return;
    }
    KomissiyaBirza = activation::feeValue(birza, activation::feeSetting(birza));
}

void reloadOpenOrdersGrid(const QString& birza)
{
    try {
        uiBridge().loadOpenOrdersGridWhenEmpty(birza);
    } catch (const std::exception& error) {
        AddLog(u"ОШИБКА! Не удается обновить открытые ордера. %1"_s, {QString::fromUtf8(error.what())});
    }
}

// The buy price of a new order; empty while the pair has no usable current price (none, "0", or no number), which
// would price the order at nothing.
QString buyPrice(const QString& pair, const QString& birza)
{
    const QString buy = GetCurrentBuyBirza(pair, birza);
    const std::optional<double> value = numbers::tryParse(buy);
    if (!value || *value <= 0)
        return {};
    try {
        const QString price = GetPriceProcentDown(buy, GetCurrentSellBirza(pair, birza), pair, birza);
        const std::optional<double> priced = numbers::tryParse(price);
        return priced && *priced > 0 ? price : QString();
    } catch (const numbers::NumberFormatError&) {
        return {};
    }
}

enum class PriceWait { Price, GaveUp, Stopped };

// Computes the buy price until it is usable, refreshing the prices between tries; gives up after CountRepeatAPI
// refreshes (one line) or when the bot stops.
PriceWait waitForBuyPrice(const RunState& run, const QString& pair, const QString& birza, QString& price)
{
    price = buyPrice(pair, birza);
    for (int refreshes = 0; price.isEmpty(); ++refreshes) {
        // Refreshes the program's end cuts bring no price: no giving-up line for them.
        if (!BotRunning || ExitRequested.load())
            return PriceWait::Stopped;
        if (refreshes == CountRepeatAPI) {
            AddLog(u"ОШИБКА! Нет текущей цены покупки по валютной паре %1 после %2 обновлений цен, пропуск покупки"_s,
                   {pair, QString::number(CountRepeatAPI)});
            return PriceWait::GaveUp;
        }
        priceRefresh(run, pair);
        price = buyPrice(pair, birza);
    }
    return PriceWait::Price;
}

ordercreate::Inputs longBuy(const QString& pair, const QString& birza, const QString& price,
                            const QString& maxProfitSell)
{
    return {.InNameBirza = birza,
            .InValutnayaPara = pair,
            .InQuantity = ValPairTrade.get(),
            .InPrice = price,
            .InType = u"buy"_s,
            .InMaxProfitPriceSell = maxProfitSell,
            .InPosition = u"long"_s};
}

bool aggressiveOrModerate(const QString& strategy)
{
    return strategy == u"агрессивная" || strategy == u"умеренная";
}

// The "макс.профит" buy of one pass: none when the history gives no prices ("0", or "" after a failed read).
void maxProfitBuy(const QString& pair, const QString& birza)
{
    const QString answer = GetMaxProfit(pair, birza);
    if (answer == u"0" || answer.isEmpty())
        return;
    const QString buy = answer.section(u':', 0, 0).replace(u',', u'.');
    const QString sell = answer.section(u':', 1, 1).replace(u',', u'.');
    ValPairTrade.set(GetQuantityBySumma(buy, DepoValPair));
    orderResend(longBuy(pair, birza, buy, sell));
}

// One buy pass of the strategy, then the balance refresh: "агрессивная" and "умеренная" buy at the price computed
// anew (the quantity first taken at the last price in fixed mode), "макс.профит" at its history prices, "памп" and
// any other value not at all. False, with nothing sent, when the price is no longer usable.
// The last refusal for good of this step's own buy placements: only a refused buy holds the pair.
thread_local std::optional<exchanges::Refusal> t_buyRefusal;

// The free balance of the currency a buy of the pair pays with, as the step's read of the balances left it; none
// when it does not read.
std::optional<double> quoteFree(const QString& pair)
{
    try {
        return numbers::tryParse(GetBalanceValue(3, pair));
    } catch (const numbers::NumberFormatError&) {
        return std::nullopt;
    }
}

// Runs a buy placement of the step and keeps a refusal for good that it met. A refusal for want of funds makes the
// pair's buys wait for them, told once: a pair that waits already tries again without a line, and its wait ends with
// a buy that is not refused so.
void placeBuy(const QString& birza, const QString& pair, const std::function<void()>& placement)
{
    const std::uint64_t before = exchanges::lastRefusalForGood().serial;
    const std::uint64_t fundsBefore = FundsRefusedBuys;
    const std::optional<double> free = quoteFree(pair);
    const bool retry = exchanges::fundsRefused(birza, pair);
    {
        struct Quiet
        {
            explicit Quiet(bool on) { FundsRefusalQuiet = on; }
            ~Quiet() { FundsRefusalQuiet = false; }
        } quiet(retry);
        placement();
    }
    if (const exchanges::RefusalSeen seen = exchanges::lastRefusalForGood(); seen.serial != before)
        t_buyRefusal = seen.refusal;
    if (FundsRefusedBuys == fundsBefore) {
        if (retry)
            exchanges::endFundsWait(birza, pair);
        return;
    }
    if (exchanges::waitForFunds(birza, pair, free))
        AddLog(u"Не хватает средств для покупки по валютной паре %1: следующая попытка через минуту или после "
               u"пополнения баланса %2"_s,
               {pair, pair.section(u'/', 1, 1)});
}

bool strategyBuy(const QString& strategy, const QString& pair, const QString& birza, QString& price,
                 bool quantityAtLastPrice)
{
    // An order of the pair that the books could not take ends the buys of the pass (and of the program's run).
    if (bookingFailedBefore(birza, pair))
        return false;
    if (exchanges::waitingForFunds(birza, pair, quoteFree(pair)))
        return false;
    if (aggressiveOrModerate(strategy)) {
        if (quantityAtLastPrice)
            ValPairTrade.set(GetQuantityBySumma(price, DepoValPair));
        price = buyPrice(pair, birza);
        if (price.isEmpty())
            return false;
        placeBuy(birza, pair, [&] { orderResend(longBuy(pair, birza, price, {})); });
    } else if (strategy == u"макс.профит") {
        placeBuy(birza, pair, [&] { maxProfitBuy(pair, birza); });
    }
    UpdateUserBalanceRepeat(birza);
    return true;
}

const QString RePurchaseStep29 = u"ОШИБКА API! Отправка повторного запроса... (RePurchaseAndCencellOrders)"_s;
const QString RePurchasePercent = u"ОШИБКА API! Отправка повторного запроса...(RePurchaseAndCencellOrders)"_s;

void rePurchase(const QString& pair, const QString& birza, const QString& message, bool newBuys = true)
{
    refreshResend([&] { RePurchaseAndCencellOrders(pair, birza, newBuys); }, message);
}

// What the buy leaves to do: go on with step 33, or end the pair at once.
enum class BuyEnd { AfterBuy, NextPair, EndOfPair, LeaveRun };

BuyEnd priceWaitEnd(PriceWait wait)
{
    return wait == PriceWait::Stopped ? BuyEnd::LeaveRun : BuyEnd::EndOfPair;
}

void fixedLimitLine(const QString& pair)
{
    const QString limit = ValPairDepoProcent.get() == u"0" ? ValPairDepo.get() : ValPairDepoProcentFiks.get();
    const QString text = limitFiksDepoText(pair, ValPairDepoReleased, limit);
    if (GetConfValue(conf::section::log, conf::key::LogLimitFiksDepo, u"true") == u"true")
        AddLog(text);
    else
        WriteLogHTML(text, logstyle::Plain);
}

BuyEnd fixedModeBuy(const RunState& run, const QString& pair, const QString& birza)
{
    // A bought row whose sell does not stand (refused for want of coins, say) still holds its deposit.
    if (ValPairDepoReleased < DepoValPair)
        ValPairDepoReleased = GetDepoEngaged(pair, birza, ValPairDepoReleased);
    if (ValPairDepoReleased >= DepoValPair) {
        fixedLimitLine(pair);
        return BuyEnd::AfterBuy;
    }
    DepoValPair = DepoValPair - ValPairDepoReleased;
    if (CountOrderBuyOpen == 0) {
        if (TrashOrderRecancel)
            return BuyEnd::NextPair;
        repurchase::guardedOrderBuyParts(pair, birza);
    }
    if (CountOrderBuyOpen >= ValPairMaxOrderBuy)
        return BuyEnd::AfterBuy;
    QString price;
    if (const PriceWait wait = waitForBuyPrice(run, pair, birza, price); wait != PriceWait::Price)
        return priceWaitEnd(wait);
    const QString strategy = ValPairTypeStrategy.get();
    for (int pass = 0; pass < ValPairMaxOrderBuy; ++pass) {
        if (!strategyBuy(strategy, pair, birza, price, true))
            break;
        if (BuyPriceLimitHit || notBuy(pair, birza) == Yes)
            break;
    }
    return BuyEnd::AfterBuy;
}

BuyEnd percentModeBuy(const RunState& run, const QString& pair, const QString& birza)
{
    if (CountOrderBuyOpen >= ValPairMaxOrderBuy)
        return BuyEnd::AfterBuy;
    QString price;
    if (const PriceWait wait = waitForBuyPrice(run, pair, birza, price); wait != PriceWait::Price)
        return priceWaitEnd(wait);
    ValPairTrade.set(GetQuantityBySumma(price, DepoValPair));
    const QString strategy = ValPairTypeStrategy.get();
    for (int pass = 0; pass < ValPairMaxOrderBuy; ++pass) {
        if (!strategyBuy(strategy, pair, birza, price, false))
            break;
        if (BuyPriceLimitHit)
            break;
        rePurchase(pair, birza, RePurchasePercent);
    }
    return BuyEnd::AfterBuy;
}

bool fixedMode()
{
    if (ValPairDepoProcent.get() == u"0")
        return true;
    return ValPairDepoProcentFiks.get() != u"0" &&
           GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks") == u"Fiks";
}

} // namespace

bool parkWhileManualAction(const RunState& run)
{
    const http::StopTest stopped = runStopTest(run);
    while (HomeForm.MarketSellEnabled) {
        HomeForm.MarketSellEnabledNow = true;
        if (!http::pauseFor(http::Wait::TenMs, stopped))
            return false;
    }
    return true;
}

void setPairStepCalls(PairStepCalls calls)
{
    g_calls.set(std::move(calls));
}

void LoadPairRunValues(const QString& pair, const QString& birza)
{
    // Each setting is read with the exchange's other pairs and kept on this thread until its column is written.
    const accessor::PrefetchScope prefetch;
    ValPairProcentSell.set(GetProcentSell(pair, birza));
    ValPairTrade.set(GetTrade(pair, birza));
    ValPairHoldOrderBuy = wholeNumber(GetHoldOrderBuy(pair, birza));
    ValPairHoldOrderSell = wholeNumber(GetHoldOrderSell(pair, birza));
    ValPairNotBuy.set(GetNotBuy(pair, birza));
    ValPairFreezOFF.set(GetFreezOFF(pair, birza));
    ValPairProcentBuy.set(GetProcentBuy(pair, birza));
    ValPairDepoProcent.set(GetDepoProcent(pair, birza));
    ValPairDepoProcentFiks.set(GetDepoProcentFiks(pair, birza));
    ValPairDepoProcentFiksBalance = GetDepoProcentFiksBalance(pair, birza);
    ValPairDepo.set(GetDepo(pair, birza));
    ValPairMaxOrderBuy = wholeNumber(GetMaxOrderBuy(pair, birza));
    ValPairOrderSellBefore.set(GetOrderSellBefore(pair, birza));
    ValPairDepoReleased = GetDepoReleased(pair, birza);
    ValPairTypeStrategy.set(GetTypeStrategy(pair, birza));
    ValPairShortEnable.set(GetShortEnable(pair, birza));
    ValPairShortDepo.set(GetShortDepo(pair, birza));
    ValPairShortKoefficient.set(GetShortKoefficient(pair, birza));
    ValPairShortProcentDownKurs = GetShortProcentDownKurs(pair, birza, false);
    ValPairShortProfit.set(GetShortProfit(pair, birza));
    ValPairShortOrdersCount.set(GetShortOrdersCount(pair, birza));
    ValPairShortOrdersSetka.set(GetShortOrdersSetka(pair, birza));
}

namespace {

// The pair's settings as this step read them: a hold of the pair ends once they change.
QString pairSettingsPrint()
{
    return QStringList{ValPairProcentSell.get(),
                       ValPairTrade.get(),
                       QString::number(ValPairHoldOrderBuy.load()),
                       QString::number(ValPairHoldOrderSell.load()),
                       ValPairProcentBuy.get(),
                       ValPairDepoProcent.get(),
                       ValPairDepoProcentFiks.get(),
                       ValPairDepo.get(),
                       QString::number(ValPairMaxOrderBuy.load()),
                       ValPairOrderSellBefore.get(),
                       ValPairTypeStrategy.get()}
        .join(u'|');
}

// The pair's settings as this thread's step read them before its buy; empty when the step ended before.
thread_local QString t_stepSettings;

// A buy of this step refused in a way no later pass changes holds the pair's buys, with one line; a refused sell or
// cancel holds nothing.
void holdAfterRefusal(const QString& birza, const QString& pair)
{
    if (!t_buyRefusal || !exchanges::holdsPair(*t_buyRefusal) || !BotRunning || t_stepSettings.isEmpty())
        return;
    exchanges::holdPair(birza, pair, t_stepSettings);
    AddLog(u"ОШИБКА API! Биржа отклонила ордер по валютной паре %1, новые ордера по паре не выставляются до "
           u"следующего запуска бота или изменения настроек пары. Ответ биржи: %2"_s,
           {pair, t_buyRefusal->words});
}

PairEnd pairWork(RunState& run, const QString& pair)
{
    const QString birza = run.birza;
    // A refused key stopped trading: nothing more goes out until the Stop it asked for has come.
    if (exchanges::tradingStoppedForKey())
        return PairEnd::LeaveRun;
    // The run's start is taken at index 0 even when that pair is skipped on the way to the start pair: the status
    // line of the last pair measures the run from it.
    if (run.index == 0) {
        run.runStart = localClockNow();
        run.everyPairReadPassed = false;
    }
    if (StartPairSkip(run, pair))
        return PairEnd::NextPair;
    if (!parkWhileManualAction(run))
        return PairEnd::LeaveRun;
    const QDateTime now = localClockNow();
    const QDateTime started = BotStartTime.get();
    CheckTenMinutesTrigger(now, started.isValid() ? started : now);
    if (!BotRunning)
        return PairEnd::LeaveRun;
    CurrentValPair.set(pair);
    if (StartPairStore(run, pair))
        return PairEnd::NextPair;

    HomeForm.CheckQuantityOrderSell = false;
    exmoFee(pair, birza);
    // A frozen pair is skipped before the exchange's clock is asked: with every pair frozen, a run asks nothing.
    if (notBuy(pair, birza) == Yes) {
        run.pairStart = localClockNow();
        if (!oncelines::firstTime(frozenKey(birza, pair))) {
            // Told when it froze: the pass says nothing more of it.
        } else if (frozenPairsHidden()) {
            AddLogFileOnly(u"*** Выбранная валютная пара - %1 ***"_s, {pair});
            AddLogFileOnly(u"Валютная пара %1 в заморозке. Пропуск пары"_s, {pair});
        } else {
            selectedLine(run, pair);
            AddLog(u"Валютная пара %1 в заморозке. Пропуск пары"_s, {pair});
        }
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    syncExchangeClock(birza);
    openorders::readStepBalances(birza);
    priceRefresh(run, pair);

    if (!MainStatus.read([](const MainStatusTexts& texts) { return texts.btnStopVisible; }))
        MainStatus.write([](MainStatusTexts& texts) { texts.btnStopVisible = true; });
    selectedLine(run, pair);
    TrashOrderRecancel = false;
    BuyPriceLimitHit = false;
    run.pairStart = localClockNow();
    if (!BotRunning)
        return PairEnd::LeaveRun;
    {
        // Its deposit reads are the pair's settings columns, read for the exchange at once and kept on this thread.
        const accessor::PrefetchScope prefetch;
        UpdateCurrentPriceText(pair, birza);
    }
    // Each run ends with a heartbeat too; within a long run one every ten seconds tells the monitor enough.
    SetMonitoringLastCheckAtMostEvery(MonitoringHeartbeatEveryMs);
    if (birza == u"BINANCE")
        AutoBuyBNB();
    bool listed = false;
    {
        // The exchange's pairs are read at once and kept on this thread until its pair table is written.
        const accessor::PrefetchScope prefetch;
        listed = GetExistValPairBD(pair, birza);
    }
    // Once a working period, and again once it has traded between: a pair may stay off the exchange for days.
    const QString unlistedLine = u"unlisted|"_s + birza + u'|' + pair;
    if (!listed) {
        if (oncelines::firstTime(unlistedLine))
            AddLog(u"Валютная пара %1 отключена на бирже. Пропуск пары"_s, {pair});
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    oncelines::forget(unlistedLine);
    // EXMO's sells are checked against the open-order list this pass reads, below.
    const bool sellsAfterRead = birza == u"EXMO";
    if (!sellsAfterRead)
        positions::OrderSellsInSell(pair, birza, {});
    LoadPairRunValues(pair, birza);
    bool everyPair = everyPairReadNow(run);
    std::optional<OpenOrdersRecopy> recopy;
    if (OpenOrdersResync) {
        recopy.emplace();
        AddLog(u"Синхронизация текущих открытых ордеров"_s);
        OpenOrdersClearForReRead(pair, birza);
        OpenOrdersResync = false;
        // The copy just dropped is taken whole again, also where the step reads only its own pair.
        everyPair = everyPair || birza == u"BINANCE";
    }
    const fills::ListRead listRead;
    refreshOpenOrders(everyPair ? QString() : pair, birza);
    recopy.reset();
    // EXMO answers the trades of a sell standing without any with an error, pass after pass: a sell the list just read
    // holds is not asked about, and one it dropped is booked before the comparison below could call it a
    // discrepancy. A sale may have frozen the pair or freed its deposit; after a failed read it dropped the pair's
    // open orders, read again here (EXMO lists the account's at once).
    if (sellsAfterRead) {
        const bool listFresh = listRead.fresh();
        if (positions::OrderSellsInSellAfterRead(pair, birza, listFresh)) {
            if (!listFresh)
                refreshOpenOrders(QString(), birza);
            LoadPairRunValues(pair, birza);
        }
    }
    CheckOpenOrdersDBAndGrid(pair, birza);
    reloadOpenOrdersGrid(birza);
    TrashOrderQuantityZero(pair, birza);
    {
        const accessor::PrefetchScope prefetch;
        DepoValPair = GetDepoValPair(pair, birza);
    }

    if (DepoValPair == 0 && ValPairNotBuy.get() == No) {
        AddLog(u"ОШИБКА! Текущее депо для валютной пары %1 с параметром настройки \"зафиксированного % от депо\" "
               u"равно 0. Пополните депо и отредактируйте валютную пару"_s,
               {pair});
        return PairEnd::NextPair;
    }
    if (ValPairNotBuy.get() == Yes) {
        frozenLine(birza, pair);
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    if (firstSell(pair, birza)) {
        run.traded = true;
        CheckStartWithSellBalance(pair, birza);
        return PairEnd::NextPair;
    }
    if (ValPairNotBuy.get() != No) {
        frozenLine(birza, pair);
        return PairEnd::EndOfPair;
    }
    oncelines::forget(frozenKey(birza, pair));
    t_stepSettings = pairSettingsPrint();
    // A held pair places no new buy; its short, the follow-up of its buys and their sells go on.
    const bool held = exchanges::pairHeld(birza, pair, t_stepSettings);
    if (!held && bookingFailedBefore(birza, pair)) {
        AddLog(u"ОШИБКА! Ордер по валютной паре %1 не записан в БД: новые ордера по паре не выставляются до "
               u"перезапуска бота"_s,
               {pair});
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    if (GetExistOrderShort(pair, birza, false)) {
        run.traded = true;
        return shortLadderStep(run, pair);
    }
    // A held pair, or one whose buys wait for funds, only follows up its orders: a run of such pairs waits as an idle
    // run does, not between trades.
    if (!held && !exchanges::waitingForFunds(birza, pair, quoteFree(pair)))
        run.traded = true;

    if (BotRunning)
        rePurchase(pair, birza, RePurchaseStep29, !held);
    if (held) {
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    if (BotRunning) {
        priceRefresh(run, pair);
        refreshOpenOrders(pair, birza);
    }
    if (TrashOrderRecancel) {
        AddLog(u"Был обнаружен ранее отмененный ордер, пропуск валютной пары %1"_s, {pair});
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    {
        const accessor::PrefetchScope prefetch;
        ValPairDepoReleased = GetDepoReleased(pair, birza);
    }
    switch (fixedMode() ? fixedModeBuy(run, pair, birza) : percentModeBuy(run, pair, birza)) {
    case BuyEnd::AfterBuy:
        break;
    case BuyEnd::NextPair:
        return PairEnd::NextPair;
    case BuyEnd::EndOfPair:
        return PairEnd::EndOfPair;
    case BuyEnd::LeaveRun:
        return PairEnd::LeaveRun;
    }

    if (BuyPriceLimitHit) {
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    if (notBuy(pair, birza) == Yes) {
        frozenLine(birza, pair);
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    return shortActivation(run, pair);
}

} // namespace

PairEnd PairStep(RunState& run, const QString& pair)
{
    changesAtLastRead = exchanges::binanceOrderChangesSent();
    t_buyRefusal.reset();
    t_stepSettings.clear();
    // The step's read of the balances serves this step only.
    struct StepBalances
    {
        StepBalances() { openorders::endStepBalances(); }
        ~StepBalances() { openorders::endStepBalances(); }
    } stepBalances;
    // The pair's header is dropped with the step when nothing followed it.
    const LeadLineScope header;
    const PairEnd end = pairWork(run, pair);
    holdAfterRefusal(run.birza, pair);
    // On Binance the step reads only its own pair: what it placed or cancelled after its last read is read now, so
    // that the open orders and the grid hold it before the pair's next step.
    if (run.birza == u"BINANCE" && end != PairEnd::LeaveRun && BotRunning &&
        exchanges::binanceOrderChangesSent() != changesAtLastRead)
        refreshOpenOrders(pair, run.birza);
    return end;
}

void EndOfPair(RunState& run, const QString& pair)
{
    StatusLine(run, pair);
    const QString delay = GetConfValue(conf::section::core, OrdersDelay, u"0");
    if (delay == u"0")
        return;
    bool ok = false;
    const int seconds = delay.trimmed().toInt(&ok);
    if (!ok || seconds < 0) {
        AddLog(u"ОШИБКА! Значение [core] OrdersDelay = %1 не является целым числом секунд, задержка между валютными "
               u"парами не выполняется"_s,
               {delay});
        return;
    }
    AddLog(u"Включен параметр задержки между просматриваемыми валютными парами, ждем %1 сек"_s, {delay});
    http::pauseFor(http::Wait::OneSecond, seconds, runStopTest(run));
}

void StatusLine(const RunState& run, const QString& pair)
{
    UpdateStatusTimeProcessing(pair, run.index, run.pairStart, run.runStart);
}

void RefreshOpenOrders(const QString& pair, const QString& birza)
{
    // Binance's step asks its pair by symbol (weight 6; every pair's weighs 80), without the ticker the step reads
    // itself; the run reads every pair's once.
    if (birza == u"BINANCE") {
        UpdateStatValParAndOpenOrders(pair, birza, true);
        return;
    }
    const bool perPair = birza == u"YOBIT" || birza == u"KUNA";
    UpdateStatValParAndOpenOrders(perPair ? pair : QString(), birza, false);
}



} // namespace trading
