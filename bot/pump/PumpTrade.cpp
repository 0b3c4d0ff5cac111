#include "pump/PumpTrade.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "exchanges/ApiResend.h"
#include "positions/SoldOrders.h"
#include "positions/StopLoss.h"
#include "pump/PumpHeld.h"
#include "pump/PumpScripts.h"
#include "pump/PumpStreams.h"
#include "pump/PumpThreads.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/booking/StopLossBookkeeping.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/BuyPrice.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/pumpstate/ClearActivePump.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace pump {

namespace {

const QString Long = QStringLiteral("long");
// The now stream file is cut when it reaches this size.
constexpr qint64 NowFileLimit = 1024 * 1024;
// The longest wait for a started now recorder's first line, in seconds.
constexpr int NowFileWait = 300;
// A stream file its recorder has not written for this long holds no live price: the recorder's stream stalled. The
// candle stream is written every few seconds while it is connected, a busy pair's trades as often.
constexpr qint64 StreamStaleSeconds = 60;

// Per band: the wait for a stalled stream has been logged; a live price clears it, so the next stall says so again.
std::array<std::atomic<bool>, BandCount> g_staleSaid{};

// The file exists and was last written longer ago than the bound, by the program's clock.
bool streamStale(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return core::clock::utcMsecs() - info.lastModified().toMSecsSinceEpoch() > StreamStaleSeconds * 1000;
}

bool stopped()
{
    return tradingInterrupted();
}

// A price the exchange price table gives for a pair it holds no price of ("0") is no price at all.
std::optional<double> usablePrice(const QString& text)
{
    const std::optional<double> value = numbers::tryParse(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// Clears the market-order flag on every way out of the sale, the stop check's included.
struct MarketOrderScope
{
    MarketOrderScope() { MarketOrderActive = true; }
    ~MarketOrderScope() { MarketOrderActive = false; }
    MarketOrderScope(const MarketOrderScope&) = delete;
    MarketOrderScope& operator=(const MarketOrderScope&) = delete;
};

enum class Reason { StopLoss, Hanging };

class Trade
{
public:
    Trade(const Band& band, const QString& exchange)
        : m_band(band), m_state(bandState(band)), m_thread(band.threadName.toString()), m_exchange(exchange)
    {
    }

    void run();

private:
    // One resend loop of the step: the line in the pump log after the thread name and `separator`, the stop check
    // before each try, a pause and a count on the band's own counter after each failure. The loop gives up after its
    // own tries: a give-up before it must not cost a stop-loss sale its resends.
    exchanges::ResendLoop loop(QStringView separator, std::function<exchanges::PassOutcome()> pass) const
    {
        exchanges::ResendLoop l;
        l.pass = std::move(pass);
        l.counter = &m_state.CountErrorAPIPump;
        l.pump = true;
        l.linePrefix = m_thread + separator.toString();
        l.stop = stopped;
        l.stopBeforeFirst = true;
        std::atomic<int>* counter = &m_state.CountErrorAPIPump;
        auto tries = std::make_shared<int>(0);
        l.onFailure = [counter, tries](const exchanges::PassOutcome&) {
            if (!http::pauseFor(http::Wait::SpeedDelay, stopped))
                return false;
            ++*counter;
            if (++*tries >= CountRepeatAPI)
                return false;
            return !stopped();
        };
        return l;
    }

    bool entry();
    bool buy(const QString& pair, double deposit);
    bool guardHeld();
    bool placeHeldSell(const HeldCoins& coins);
    void sellHeldAtMarket(const HeldCoins& coins);
    // The band waits for a stalled stream: one line per stall; a live price ends the wait.
    void waitForStream(const QString& pair);
    void streamLive() { g_staleSaid[static_cast<std::size_t>(m_band.index)] = false; }
    void endPair(const QString& pair, const QString& reason, const QStringList& outside);
    std::optional<QString> price();
    void showLabels(bool pairTextForStopLoss, const QString& priceText);
    bool exit(const QString& priceText, double current);
    bool sale(Reason reason);
    void cleanUp();

    const Band& m_band;
    BandState& m_state;
    const QString m_thread;
    const QString m_exchange;
    QString m_pair;           // the band's pair text at the watch
    QString m_sellId;         // the band's sell order id at the watch
    bool m_fromTable = false; // this call takes its price from the exchange price table
    bool m_stale = false;     // the price of this call is older than the bound: no exit is decided
    bool m_bought = false;    // this call placed the band's buy
};

// Binance's refusal of a buy that the deposit cannot make, by its "code" and "msg": -1013 "Filter failure:
// MIN_NOTIONAL" or "Filter failure: NOTIONAL" (the deposit under the symbol's least order), -2010 "Account has
// insufficient balance for requested action.". The same words quoted in another refusal say nothing.
bool depositRefused(const exchanges::Refusal& refusal)
{
    if (refusal.code == -1013)
        return refusal.words == u"Filter failure: MIN_NOTIONAL" || refusal.words == u"Filter failure: NOTIONAL";
    return refusal.code == -2010 && refusal.words.startsWith(u"Account has insufficient balance");
}

void Trade::waitForStream(const QString& pair)
{
    if (g_staleSaid[static_cast<std::size_t>(m_band.index)].exchange(true))
        return;
    AddLogPump(m_thread +
                   QStringLiteral(" ОШИБКА! Цена %1 не обновлялась более %2 с, поток данных остановлен: покупка и "
                                  "StopLoss ожидают новых данных"),
               {pair, QString::number(StreamStaleSeconds)});
}

void Trade::endPair(const QString& pair, const QString& reason, const QStringList& outside)
{
    AddLogPump(m_thread + reason, outside);
    ClearActivePump(m_thread, pair, m_exchange);
}

bool Trade::entry()
{
    const QStringList active = GetPumpValPairActive(m_thread, m_exchange);
    QStringList detected;
    for (const QString& p : m_state.PumpValPairList.get())
        if (active.contains(p) && !detected.contains(p))
            detected << p;
    if (detected.isEmpty())
        return true;

    QString entryPair;
    std::optional<double> deposit;
    QStringList ended;
    for (const QString& p : detected) {
        const QString group = GetPumpGroupRazradnostValPair(m_thread, m_exchange, p);
        const int multi = GetPumpRazdelenieDepo(m_thread, m_exchange, group);
        if (multi != 1) {
            // Several pumps at once of one group are not traded: the pair would hold the band without an order.
            endPair(p,
                    QStringLiteral(" ОШИБКА! Памп на валютной паре %1 отключен: одновременный памп для %2 пар не "
                                   "поддерживается"),
                    {p, QString::number(multi)});
            ended << p;
            continue;
        }
        entryPair = p;
        const QString quote = p.section(u'/', 1);
        for (const QString& entry : GetDepoPumpPotok(m_thread, m_exchange, group)) {
            const QString e = entry.trimmed();
            const qsizetype blank = e.indexOf(u' ');
            if (blank > 0 && e.mid(blank + 1).trimmed() == quote) {
                deposit = numbers::tryParse(e.left(blank));
                break;
            }
        }
        if (!deposit)
            endPair(p, QStringLiteral(" ОШИБКА! Памп на валютной паре %1 отключен: нет депо для %2"), {p, quote});
        break;
    }
    // The other pairs end before the buy: ending a pair frees the whole band, which must not let go of an order
    // it has just bought. The entry pair's pump goes on, so the band stays armed for it.
    const bool armed = m_state.PumpActive;
    for (const QString& p : detected)
        if (p != entryPair && !ended.contains(p))
            ClearActivePump(m_thread, p, m_exchange);
    if (entryPair.isEmpty() || !deposit)
        return true;
    m_state.PumpActive = armed;
    return buy(entryPair, *deposit);
}

// False when the stop check ended the step.
bool Trade::buy(const QString& pair, double deposit)
{
    // The rise was found on the band's candle stream: when it stalled, the pump is not bought on its old prices.
    if (streamStale(recorderStreamPath(m_band, RecorderKind::Candle))) {
        waitForStream(pair);
        return true;
    }
    streamLive();
    const QString priceText = GetCurrentBuyBirza(pair, ActiveBirzaName.get(), m_thread);
    // Without a price the quantity would be "0": no buy in this call.
    if (!usablePrice(priceText))
        return true;
    const QString quantity = GetQuantityBySumma(priceText, deposit);
    exchanges::PassOutcome last{true, {}, {}};
    exchanges::ResendLoop buying = loop(u" ", [&] {
        exchanges::PassOutcome outcome;
        OrderCreate(m_exchange, pair, quantity, QStringLiteral("0"), QStringLiteral("market_buy"), {}, {}, {}, Long,
                    false, false, true, m_thread, false, false, false, false, &outcome);
        last = outcome;
        return outcome;
    });
    // A call that raised still leaves its line and its pause before the exception leaves the step.
    buying.outcomeOnThrow = [] {
        return exchanges::PassOutcome{false, RequestErrorTextPump.get(), RequestErrorURLPump.get()};
    };
    if (exchanges::resendApi(buying)) {
        m_bought = true;
        return true;
    }
    if (stopped())
        return false;
    if (depositRefused(exchanges::refusalOf(last.errorText)))
        endPair(pair, QStringLiteral(" ОШИБКА! Недостаточно депо"), {});
    return true;
}

// Bought coins that no sell order holds (their sell was refused): the sell is placed again for what the account holds
// free of them; until it stands, their stop loss still sells them at market and the trailing step raises it. False
// when the call ends here.
bool Trade::guardHeld()
{
    const std::optional<std::vector<HeldCoins>> held = readHeldCoins(m_exchange, m_thread);
    if (!held || held->empty())
        return false;
    const HeldCoins& coins = held->front();
    m_pair = coins.pair;
    if (placeHeldSell(coins)) {
        m_sellId = m_state.PumpTradeOrderIDSell.get();
        m_pair = m_state.PumpTradeValPair.get();
        return true;
    }
    if (stopped())
        return false;
    const std::optional<QString> found = price();
    if (!found)
        return false;
    if (m_stale) {
        waitForStream(m_pair);
        return false;
    }
    streamLive();
    const std::optional<double> current = usablePrice(*found);
    if (!current)
        return false;
    setStatusCaption(m_thread, StatusCell::ValPair, m_pair);
    setStatusCaption(m_thread, StatusCell::CurrentPrice, *found);
    // As for a standing sell order: no stop loss, no trailing step.
    const double stopLoss = numbers::tryParse(coins.stopLoss).value_or(0);
    if (!(stopLoss > 0))
        return false;
    if (*current <= stopLoss)
        sellHeldAtMarket(coins);
    else
        positions::TrailingStopCheckOrder({}, m_pair, m_exchange, true, m_thread, *found,
                                          {coins.idNumber, coins.orderId});
    return false;
}

// True once the band's sell order stands (booked by the pump booking).
bool Trade::placeHeldSell(const HeldCoins& coins)
{
    const double bought = numbers::tryParse(coins.quantity).value_or(0);
    const double buyPrice = numbers::tryParse(coins.price).value_or(0);
    if (!(bought > 0) || !(buyPrice > 0))
        return false;
    // Nothing free of the coin yet: no sell to place. The sell rules bound it by what the buy delivered and the free
    // balance.
    if (!PumpEmulationMode) {
        const std::optional<double> free = openorders::freeBaseBalance(m_exchange, m_pair);
        if (!free || !(*free > 0))
            return false;
    }
    const QString sellPrice = numbers::format(buyPrice + buyPrice * PumpSellMarkupPercent / 100, u"0.00000000");
    OrderCreate(m_exchange, m_pair, coins.quantity, sellPrice, QStringLiteral("sell"), coins.orderId, {},
                coins.idNumber, Long, false, false, true, m_thread, false, false, false, false);
    return OrderCreateOK && !m_state.PumpTradeOrderIDSell.get().isEmpty();
}

void Trade::sellHeldAtMarket(const HeldCoins& coins)
{
    const double bought = numbers::tryParse(coins.quantity).value_or(0);
    QString quantity = coins.quantity;
    if (!PumpEmulationMode) {
        const std::optional<double> free = openorders::freeBaseBalance(m_exchange, m_pair);
        if (!free || !(*free > 0))
            return;
        quantity = numbers::cutDecimals(numbers::format(std::min(*free, bought), u"0.########"),
                                        GetLimitsStepSize(m_pair, m_exchange, m_thread));
    }
    const QString mode = PumpEmulationMode ? QStringLiteral(" (ЭМУЛЯЦИЯ). ") : QStringLiteral(". ");
    AddLogPump(m_thread + mode +
                   QStringLiteral("STOP LOSS! Продажа по рынку купленного ордера %1 без ордера на продажу "
                                  "(%2 %3)"),
               {coins.orderId, quantity, m_pair.section(u'/', 0, 0)});
    const MarketOrderScope marketOrder;
    exchanges::resendApi(loop(u". ", [&] {
        exchanges::PassOutcome outcome;
        OrderCreate(m_exchange, m_pair, quantity, QStringLiteral("0"), QStringLiteral("market_sell"), coins.idNumber,
                    {}, {}, Long, false, false, true, m_thread, false, false, false, false, &outcome);
        return outcome;
    }));
}

void Trade::showLabels(bool pairTextForStopLoss, const QString& priceText)
{
    auto empty = [this](StatusCell cell) {
        const QString caption = statusLabel(m_thread, cell).caption;
        return caption.isEmpty() || caption == u"---";
    };
    const QString pairText = m_state.PumpTradeValPair.get();
    if (!pairText.isEmpty() && statusLabel(m_thread, StatusCell::ValPair).caption != pairText)
        setStatusCaption(m_thread, StatusCell::ValPair, pairText);
    if ((!pairTextForStopLoss || !pairText.isEmpty()) &&
        (empty(StatusCell::StopLoss) || empty(StatusCell::TrailingStop)))
        positions::ViewProfitStopLossTrailingStop(pairText, m_state.PumpTradeQuantity.get(), m_sellId, m_exchange,
                                                  m_thread);
    if (!priceText.isEmpty())
        setStatusCaption(m_thread, StatusCell::CurrentPrice, priceText);
}

// The price text of this pass (empty when none was found), or none when the strategy stopped during the wait for
// the now stream.
std::optional<QString> Trade::price()
{
    const QString script = recorderScriptPath(m_band, RecorderKind::Now);
    if (!QFileInfo::exists(script)) {
        PythonScriptPumpCreate(m_exchange, QStringLiteral("@aggTrade"), m_pair, m_thread);
        if (!QFileInfo::exists(script)) {
            AddLogPump(m_thread + QStringLiteral(" ОШИБКА! Не удается создать файл %1. Текущая цена будет браться по "
                                                 "API биржи, скорость работы пампа снижена"),
                       {QFileInfo(script).fileName()});
            m_fromTable = true;
        }
    }
    const QString stream = recorderStreamPath(m_band, RecorderKind::Now);
    if (!m_fromTable && !recorderRunning(m_band, RecorderKind::Now)) {
        startBandRecorder(m_band, RecorderKind::Now);
        for (int waited = 0;; ++waited) {
            if (QFileInfo::exists(stream))
                break;
            if (waited >= NowFileWait) {
                AddLogPump(m_thread + QStringLiteral(" ОШИБКА! Нет данных @aggTrade. Текущая цена будет браться по "
                                                     "API биржи, скорость работы пампа снижена"));
                m_fromTable = true;
                break;
            }
            // The exit ends the wait too: its bounded join must not sit out the five minutes.
            const auto strategyStopped = [] { return !PumpStrategyRunning.load() || ExitRequested.load(); };
            http::pauseFor(http::Wait::OneSecond, strategyStopped);
            if (strategyStopped())
                return std::nullopt;
            showLabels(false, {});
            setStatusCaption(m_thread, StatusCell::LastUpdate, QString::fromStdString(core::GetDate()));
        }
    }

    QString text;
    if (m_fromTable) {
        text = GetCurrentBuyBirza(m_pair, m_exchange, m_thread);
    } else {
        // A stalled stream's price is not taken; a live one of the other stream is.
        const bool nowStale = streamStale(stream);
        if (!nowStale)
            text = GetPumpNowStreamPrice(m_pair, m_exchange, m_thread);
        if (text.isEmpty()) {
            const bool candleStale = streamStale(recorderStreamPath(m_band, RecorderKind::Candle));
            const QStringList candle =
                candleStale ? QStringList() : GetPumpClineStream(m_pair, m_exchange, m_thread, true, 1, false);
            if (!candle.isEmpty())
                text = candle.first();
            else if (nowStale || candleStale)
                m_stale = true;
            else
                text = GetCurrentBuyBirza(m_pair, m_exchange, m_thread);
        }
    }
    return text;
}

// False when the stop check ended the step.
bool Trade::exit(const QString& priceText, double current)
{
    if (GetConfValue(conf::section::core, conf::key::SellOrderPumpNow, u"false") == u"true") {
        bool readable = false;
        const qint64 minutes =
            GetConfValue(conf::section::core, conf::key::SellOrderPumpNowValue, u"60").trimmed().toLongLong(&readable);
        const QString bought = GetLastDateBuyPump(m_pair, m_exchange, m_thread, QStringLiteral("buy"));
        const std::optional<core::DateTime> since =
            bought == u"null" ? std::nullopt : core::parseDateTime(bought.toStdString());
        if (readable && since) {
            const qint64 held = (core::toNaiveMsecs(core::clock::localNow()) - core::toNaiveMsecs(*since)) / 1000;
            if (held > minutes * 60)
                return sale(Reason::Hanging);
        }
    }
    const double stopLoss = GetStopLossCurrentBuy(m_sellId, m_pair, m_exchange, m_thread);
    if (stopLoss == 0)
        return true;
    if (current <= stopLoss)
        return sale(Reason::StopLoss);
    positions::TrailingStopCheckOrder(m_sellId, m_pair, m_exchange, true, m_thread, priceText);
    return true;
}

// False when the stop check ended the step.
bool Trade::sale(Reason reason)
{
    // The sell order may have filled meanwhile: then it is booked as sold and the pump ends, nothing is cancelled.
    if (positions::PumpTradeFinished(m_pair, m_exchange, m_thread))
        return true;

    CancelConfirmStep cancel;
    cancel.orderId = m_sellId;
    cancel.pair = m_pair;
    cancel.birza = m_exchange;
    cancel.pump = true;
    cancel.deleteOpenOrder = true;
    cancel.cancelLoop = loop(u" ", {});
    cancel.statusLoop = loop(u" ", {});
    cancel.stopBeforeStatus = stopped;
    const CancelConfirmResult result = cancelAndConfirmOrder(cancel);
    if (result.stopped || (!result.confirmed && stopped()))
        return false;
    if (result.filled) {
        // Filled before the cancel reached it: booked like any fill.
        positions::PumpTradeFinished(m_pair, m_exchange, m_thread);
        return true;
    }
    if (!result.confirmed) {
        AddLogPump(m_thread + QStringLiteral(" ОШИБКА! не удалось отменить ордер %1\r\n%2"), {m_pair, result.answer});
        return true;
    }

    m_state.PumpTradeQuantity.set(GetFindLostQuantityPump(m_pair, m_sellId, m_exchange, m_thread));
    const QString figures =
        GetHoldOrderBuyExtended(m_pair, m_sellId, QStringLiteral("sell"), Long, m_exchange, m_thread);
    const QString row = GetNumberIDBDOfOrderSell(m_pair, m_sellId, Long, m_exchange, m_thread, false);
    StopLossUpdateHystoryOrder(m_sellId, m_exchange, true, m_thread);
    const QString mode = PumpEmulationMode ? QStringLiteral(" (ЭМУЛЯЦИЯ). ") : QStringLiteral(". ");
    const QString text = reason == Reason::Hanging
                             ? QStringLiteral("STOP LOSS! (продажа зависшего ордера). Отмена ордера ")
                             : QStringLiteral("STOP LOSS! Отмена ордера ");
    AddLogPump(m_thread + mode + text + QStringLiteral("%1%2"), {m_sellId, figures});

    const QString pairText = m_state.PumpTradeValPair.get();
    const QString quantity = m_state.PumpTradeQuantity.get();
    const MarketOrderScope marketOrder;
    OrderCreateOK = false;
    exchanges::resendApi(loop(u". ", [&] {
        exchanges::PassOutcome outcome;
        OrderCreate(m_exchange, pairText, quantity, QStringLiteral("0"), QStringLiteral("market_sell"), row, {}, {},
                    Long, false, false, true, m_thread, false, false, false, false, &outcome);
        return outcome;
    }));
    // A refused sale leaves the coins held with no sell: the band's next turn sells them again under the stop.
    if (!OrderCreateOK)
        m_state.PumpTradeOrderIDSell.set({});
    return !stopped();
}

void Trade::cleanUp()
{
    const QString stream = recorderStreamPath(m_band, RecorderKind::Now);
    if (!QFileInfo::exists(stream))
        return;
    std::int64_t size = 0;
    try {
        size = core::GetFileSize(stream.toStdString());
    } catch (const std::exception&) {
        return; // gone meanwhile or not measurable: nothing to cut in this pass
    }
    if (size >= NowFileLimit && !QFile::remove(stream))
        AddLogPump(m_thread +
                   QStringLiteral(" ВНУТРЕННЯЯ ОШИБКА! Не удается очистить память от устаревших данных pump"));
}

void Trade::run()
{
    if (stopped())
        return;
    if (!entry())
        return;
    m_sellId = m_state.PumpTradeOrderIDSell.get();
    m_pair = m_state.PumpTradeValPair.get();
    // Coins without a sell order are tried again from the next call on: this one has just been refused.
    if (m_sellId.isEmpty() && !m_bought && !guardHeld())
        return;
    if (m_sellId.isEmpty() || m_pair.isEmpty())
        return;
    const std::optional<QString> found = price();
    if (!found)
        return; // the strategy stopped during the wait
    if (m_stale) {
        // An old price neither sells nor moves the stop loss: the band waits for its stream.
        waitForStream(m_pair);
        cleanUp();
        return;
    }
    streamLive();
    // Without a price the labels stay as they are and no exit is decided.
    if (const std::optional<double> current = usablePrice(*found)) {
        showLabels(true, *found);
        if (!exit(*found, *current))
            return;
    }
    cleanUp();
}

} // namespace

void PumpPotokTrade(const QString& threadName, const QString& exchange)
{
    const Band* band = bandOf(threadName);
    if (!band)
        return;
    Trade(*band, exchange).run();
}

} // namespace pump
