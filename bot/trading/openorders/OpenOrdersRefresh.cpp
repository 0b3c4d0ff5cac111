#include "trading/openorders/OpenOrdersRefresh.h"

#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/TickerIndex.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/BalanceParsers.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/BalanceView.h"
#include "trading/openorders/OpenOrdersParsing.h"

#include <QtCore/qset.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace {

std::mutex relayoutMutex;
std::function<void()> relayoutHook;

// The resend line's text after a pass raised: the latest error state, since the pass gave no outcome of its own.
exchanges::PassOutcome stateOutcome()
{
    return {!RequestError.load(), RequestErrorText.get(), RequestErrorURL.get()};
}

// The running check of these loops: a Stop or a manual action ends them, also when they began while the bot was
// stopped (one pass then). Their pauses may run on the window thread.
http::StopTest refreshStop()
{
    return http::processingEvents([] { return tradingInterrupted(); });
}

exchanges::ResendLoop refreshLoop(std::function<exchanges::PassOutcome()> pass)
{
    exchanges::ResendLoop loop;
    loop.pass = std::move(pass);
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = refreshStop();
    loop.counter = &CountErrorAPI;
    loop.outcomeOnThrow = stateOutcome;
    return loop;
}

// Binance is asked one pair's open orders by symbol where a pair is named ("0" names none).
bool bySymbol(const QString& pair)
{
    return !pair.isEmpty() && pair != u"0";
}

QString openOrdersAnswer(ticker::Dialect dialect, const QString& pair)
{
    switch (dialect) {
    case ticker::Dialect::Exmo:
        return GetUserOpenOrdersEXMO();
    case ticker::Dialect::Binance:
        return bySymbol(pair) ? GetPairOpenOrdersBINANCE(pair) : GetUserOpenOrdersBINANCE();
    case ticker::Dialect::Yobit:
        return GetUserOpenOrdersYOBIT(pair);
    case ticker::Dialect::Hitbtc:
        return GetUserOpenOrdersHITBTC();
    case ticker::Dialect::Kuna:
        return GetUserOpenOrdersKUNA(pair);
    }
    return {};
}

void refreshBalances(ticker::Dialect dialect)
{
    switch (dialect) {
    case ticker::Dialect::Exmo:
        ParsingBalanceEXMO(GetUserInfoEXMO());
        return;
    case ticker::Dialect::Binance:
        ParsingBalanceBINANCE(GetUserInfoBINANCE());
        return;
    case ticker::Dialect::Yobit:
        ParsingBalanceYOBIT(GetUserInfoYOBIT());
        return;
    case ticker::Dialect::Hitbtc:
        ParsingBalanceHITBTC(GetUserInfoHITBTC());
        return;
    case ticker::Dialect::Kuna:
        ParsingBalanceKUNA(GetUserInfoKUNA());
        return;
    }
}

// Binance's open-order reads that found an order of the grid gone from the list: it filled (or was cancelled), and a
// fill changes the free balance as a placement or cancel does.
std::atomic<std::uint64_t> binanceOrdersGone{0};

// The grid's order ids of the pair (every pair's for an empty one).
QSet<QString> gridOrderIds(const QString& pair)
{
    const QString key = QString(pair).replace(u'/', u'_');
    QSet<QString> ids;
    const QVector<OpenOrdersWorkTable::Row> rows = HomeForm.SG.rows();
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (!rows[i][OpenOrdersWorkTable::OrderId].isEmpty() &&
            (pair.isEmpty() || rows[i][OpenOrdersWorkTable::Pair] == key))
            ids.insert(rows[i][OpenOrdersWorkTable::OrderId]);
    return ids;
}

} // namespace

void UpdateStatValParAndOpenOrders(const QString& valPair, const QString& birza, bool skipTicker)
{
    if (!skipTicker && !valPair.isEmpty()) {
        exchanges::ResendLoop ticker =
            refreshLoop([&] { return exchanges::ownPass([&] { ParsingStatValPar(valPair, birza, 0); }); });
        ticker.line = QStringLiteral("ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)");
        exchanges::resendApi(ticker);
    }

    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(birza);
    if (!dialect)
        return;
    // An order value that is no number is resent like a failed request; when the loop gives up on it, it goes on
    // to the caller.
    std::exception_ptr conversionError;
    exchanges::ResendLoop orders = refreshLoop([&] {
        conversionError = nullptr;
        QString conversionText;
        const exchanges::PassOutcome outcome = exchanges::ownPass([&] {
            QString answer;
            {
                // The settings the request reads come from one look at the file.
                const ConfReadScope settingsOnce;
                answer = openOrdersAnswer(*dialect, valPair);
            }
            try {
                ParsingUserOpenOrders(answer, birza, false, openorders::answerPair(birza, valPair));
            } catch (const numbers::NumberFormatError& e) {
                conversionError = std::current_exception();
                conversionText = QString::fromUtf8(e.what());
            }
        });
        if (conversionError)
            return exchanges::PassOutcome{false, conversionText, RequestErrorURL.get()};
        return outcome;
    });
    const QSet<QString> listed = birza == u"BINANCE" ? gridOrderIds(valPair) : QSet<QString>();
    const bool read = exchanges::resendApi(orders);
    if (!listed.isEmpty() && !gridOrderIds(valPair).contains(listed))
        binanceOrdersGone.fetch_add(1, std::memory_order_relaxed);
    if (!read && conversionError)
        std::rethrow_exception(conversionError);
}

namespace {

// The pair step's own read of the balances on Binance: a later read in the same step is left out while no placement
// or cancel went to Binance since and no open-order read found an order gone, as it would only repeat the answer at
// weight 20 of the minute's 6,000.
struct StepBalanceRead
{
    bool held = false;
    std::uint64_t changes = 0; // exchanges::binanceOrderChangesSentByAny() before the read
    std::uint64_t gone = 0;    // binanceOrdersGone before the read
};

// What has changed the balances at Binance so far: the placements and cancels sent, and the orders seen gone.
std::pair<std::uint64_t, std::uint64_t> binanceBalanceChanges()
{
    return {exchanges::binanceOrderChangesSentByAny(), binanceOrdersGone.load(std::memory_order_relaxed)};
}
thread_local StepBalanceRead stepBalanceRead;

// True when the balances were read.
bool readBalancesRepeat(const QString& birza)
{
    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(birza);
    const bool read =
        dialect &&
        exchanges::resendApi(refreshLoop([&] { return exchanges::ownPass([&] { refreshBalances(*dialect); }); }));
    if (!FormViewBalanceVisible)
        return read;
    std::function<void()> relayout;
    {
        std::lock_guard lock(relayoutMutex);
        relayout = relayoutHook;
    }
    if (relayout)
        relayout();
    else
        NoVisibleNullBalance();
    return read;
}

} // namespace

void UpdateUserBalanceRepeat(const QString& birza)
{
    readBalancesRepeat(birza);
}

namespace openorders {

void readStepBalances(const QString& birza)
{
    stepBalanceRead = {};
    const auto [changes, gone] = binanceBalanceChanges();
    if (readBalancesRepeat(birza) && birza == u"BINANCE")
        stepBalanceRead = {true, changes, gone};
}

void endStepBalances()
{
    stepBalanceRead = {};
}

void readBalancesUnlessStepHolds(const QString& birza)
{
    if (birza == u"BINANCE" && stepBalanceRead.held &&
        binanceBalanceChanges() == std::pair{stepBalanceRead.changes, stepBalanceRead.gone}) {
        // The step keeps its pace: the pause that follows an account read stays, so the requests after it go out as
        // they did; what goes is the read's weight.
        http::pauseFor(http::Wait::PauseApi);
        return;
    }
    UpdateUserBalanceRepeat(birza);
}

} // namespace openorders

namespace {

QString tickerAnswer(ticker::Dialect dialect, const QString& pair)
{
    switch (dialect) {
    case ticker::Dialect::Exmo:
        return GetStatValParPrice();
    case ticker::Dialect::Binance:
        return GetResponceToServerBINANCE(EP_BINANCE_bookTicker.get());
    case ticker::Dialect::Yobit:
        return GetStatValPairYOBIT(EP_YOBIT_ticker.get(), pair, {}, 0, 0);
    case ticker::Dialect::Hitbtc:
        return GetResponceToServerHITBTC(EP_HITBTC_ticker.get());
    case ticker::Dialect::Kuna:
        return GetResponceToServerKUNA(EP_KUNA_tickers.get());
    }
    return {};
}

// The bid of the pair in the exchange's ticker answer, read by the ticker index: the pair's entry found by its
// exact key, so that TUSDT never reads DOTUSDT's; empty when the pair or its prices are not there.
QString bidOf(ticker::Dialect dialect, const QString& pair, const QString& text)
{
    const std::optional<ticker::Quote> quote = ticker::Index(dialect, {text}, {pair}).take(pair);
    return quote ? quote->buy : QString();
}

} // namespace

QString GetCurrentBuyBirzaTicker(const QString& valPair, const QString& birza)
{
    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(birza);
    if (!dialect)
        return QStringLiteral("0");
    // The user decides on every resend, so the shared count is left alone.
    exchanges::ResendLoop asked;
    for (;;) {
        QString answer;
        const exchanges::PassOutcome failed = exchanges::ownPass([&] { answer = tickerAnswer(*dialect, valPair); });
        if (failed.ok) {
            const QString bid = bidOf(*dialect, valPair, answer);
            return bid.isEmpty() ? QStringLiteral("0") : bid;
        }
        exchanges::logResendLine(asked, failed);
        http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({}));
        if (!uiBridge().askYesNo(QStringLiteral("ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ") +
                                     failed.errorText,
                                 QStringLiteral("Ошибка данных"), UiBridge::Icon::Error))
            return {};
    }
}

namespace openorders {

QString openOrdersAnswer(const QString& birza, const QString& pair)
{
    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(birza);
    return dialect ? ::openOrdersAnswer(*dialect, pair) : QString();
}

QString answerPair(const QString& birza, const QString& pair)
{
    return birza == u"BINANCE" && bySymbol(pair) ? pair : QString();
}

void setBalanceRelayout(std::function<void()> relayout)
{
    std::lock_guard lock(relayoutMutex);
    relayoutHook = std::move(relayout);
}

bool readBalancesOnce(const QString& birza)
{
    const std::optional<ticker::Dialect> dialect = ticker::dialectOf(birza);
    if (!dialect)
        return false;
    refreshBalances(*dialect);
    return true;
}

std::optional<double> freeBaseBalance(const QString& birza, const QString& pair)
{
    if (!exchanges::ownPass([&] { readBalancesOnce(birza); }).ok)
        return std::nullopt;
    try {
        return numbers::tryParse(GetBalanceValue(5, pair));
    } catch (const numbers::NumberFormatError&) {
        return std::nullopt;
    }
}

AskedReloadEnd reloadOpenOrdersAsking(const QString& birza, const AskedReload& reload)
{
    exchanges::ResendLoop loop;
    loop.errorStyleLine = reload.errorStyleLine;
    loop.pass = [&] {
        if (reload.beforePass)
            reload.beforePass();
        return exchanges::ownPass(
            [&] {
                ParsingUserOpenOrders(openOrdersAnswer(birza, reload.pair), birza, reload.skipStopLoss,
                                      answerPair(birza, reload.pair));
            });
    };
    exchanges::CounterShare share(CountErrorAPI);
    int ownFailures = 0;
    loop.onFailure = [&](const exchanges::PassOutcome& failed) {
        if (!reload.ask || !reload.ask(failed.errorText, failed.errorUrl)) {
            RequestError = false;
            return false;
        }
        if (share.add() >= CountRepeatAPI || ++ownFailures >= CountRepeatAPI)
            return false;
        // A resend at once would hammer the exchange from the window's thread; the windows keep painting.
        http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({}));
        return true;
    };
    try {
        if (!exchanges::resendApi(loop))
            return AskedReloadEnd::GaveUp;
        share.succeed(true);
        return AskedReloadEnd::Done;
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
        return AskedReloadEnd::Raised;
    }
}

} // namespace openorders
