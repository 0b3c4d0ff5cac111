/*
 * Decides whether a pair goes into a short and what an active short does next: buy ladder levels,
 * place its sell, or end. ShortActivation runs the entry tests and goes on into ShortLadderStep,
 * which picks one branch by the answer of ShortOrderBuyOrSell. The PairEnd result tells the caller
 * how to go on with the pair and the run. Both steps share ShortJustActivated: while set, it
 * stands in for the price fall, and it is cleared after the buys, at the level limit or when the
 * short is ended.
 */
#include "trading/booking/ShortLadderStep.h"

#include "database/accessors/PriceAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "positions/StopLossCommon.h"
#include "positions/shorts/ShortActivation.h"
#include "positions/shorts/ShortClose.h"
#include "positions/shorts/ShortCycle.h"
#include "positions/shorts/ShortLadder.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/ShortLadderChecks.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/openorders/OrderLookups.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/threads/TradingRun.h"

#include <mutex>
#include <optional>

namespace trading {

namespace {

std::mutex senderMutex;
ShortOrderSender sender;

const QString Short = QStringLiteral("short");
const QString Yes = QStringLiteral("да");

void sendOrder(const QString& type, const QString& pair, const QString& birza, const QString& quantity,
               const QString& price)
{
    ordercreate::Inputs in;
    in.InNameBirza = birza;
    in.InValutnayaPara = pair;
    in.InQuantity = quantity;
    in.InPrice = price;
    in.InType = type;
    in.InPosition = Short;
    ShortOrderSender send;
    {
        // The sender is copied under the lock and called after its release, so a slow order holds
        // up no setShortOrderSender call and a sender may itself install another without a
        // deadlock.
        std::lock_guard lock(senderMutex);
        send = sender;
    }
    if (send)
        send(in);
    else
        OrderResend(in, false);
}

// The pair's current buy price as a number; a "0", an empty text or any text that is no positive number (no price
// could be read) gives the error line and no value, so that the pair is left alone for this pass.
struct BuyPrice
{
    // Kept beside the number because GetAddOrderLongInShort takes the price as the text that was
    // read, with no second formatting.
    QString text;
    double value = 0;
};
std::optional<BuyPrice> currentBuy(const QString& pair, const QString& birza)
{
    const QString text = GetCurrentBuyBirza(pair, birza);
    const std::optional<double> b = numbers::tryParse(text);
    if (b && *b > 0)
        return BuyPrice{text, *b};
    AddLog(QStringLiteral("ОШИБКА short! не удается проверить текущую цену покупки по валютной паре %1"), {pair});
    return std::nullopt;
}

// A price measured from `from` has fallen by the pair's short percent.
bool fallen(double price, double from)
{
    // With 100 and 5 percent the limit is 95: a price of 95 counts as fallen, 95.01 does not. From
    // 0 the limit is 0, which no positive price reaches.
    return price <= from - from * ValPairShortProcentDownKurs.load() / 100;
}

// The local copy of the pair's open orders goes and the window's grid is reloaded (its failure is logged there).
void viewRefresh(const QString& pair, const QString& birza)
{
    OpenOrdersClear(pair);
    positions::detail::reloadOpenOrdersGrid(birza);
}

void skipLine(const QString& pair)
{
    AddLog(QStringLiteral("Был обнаружен ранее отмененный ордер, пропуск валютной пары %1"), {pair});
}

// The number of ladder levels of the pair; a text that holds no whole number counts as none.
int levelCount()
{
    // A count of 0 makes ladderBuy take the level limit as reached, so an unreadable setting sends
    // no buy.
    bool ok = false;
    const int n = ValPairShortOrdersCount.get().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// One level of the ladder: its quantity and its price.
struct Level
{
    QString quantity;
    QString price;
};

Level levelOf(int level, const QString& pair, const QString& idShort, const QString& birza, const QString& depoLong,
              const QString& priceLong)
{
    // The settings are read once for both calls below, so a change made meanwhile cannot give the
    // quantity and the price of a level different settings.
    const int count = levelCount();
    const QString k = ValPairShortKoefficient.get();
    const QString depo = ValPairShortDepo.get();
    const QString profit = ValPairShortProfit.get();
    const QString down = numbers::format(ValPairShortProcentDownKurs.load(), u"0.000");
    Level out;
    GetShortSetkaOrderValue(level, count, k, depo, depoLong, priceLong, down, profit, pair, {},
                            QStringLiteral("кол-во крипты"), birza, false, out.quantity);
    GetShortSetkaOrderValue(level, count, k, depo, depoLong, priceLong, down, profit, pair, idShort,
                            QStringLiteral("цена покупки"), birza, false, out.price);
    return out;
}

PairEnd ladderBuy(const RunState& run, const QString& pair, const QString& idShort, const QString& birza,
                  const QString& depoLong, const QString& priceLong)
{
    const std::optional<BuyPrice> b = currentBuy(pair, birza);
    if (!b)
        return PairEnd::EndOfPair;
    const QString allLevels = ValPairShortOrdersSetka.get();
    const double last = GetShortLastOrderPrice(pair, idShort, allLevels, birza);
    // A last price of 0 ends the pass before the fall test, because ShortJustActivated would
    // otherwise let the buy through without a price to measure from.
    if (last == 0)
        return PairEnd::EndOfPair;
    if (!fallen(b->value, last) && !ShortJustActivated.load())
        return PairEnd::EndOfPair;
    const int count = levelCount();
    if (GetShortOrdersBuyCount(pair, idShort, allLevels, birza) >= count) {
        AddLog(QStringLiteral("По валютной паре %1 достигнут лимит уровней (ордеров) по позиции short. Добавьте депо "
                              "<i>(Настройка валютных пар\\Short\\Добавить депо)</i>"),
               {pair});
        // With the flag left set, later passes would skip the fall test and write the limit line
        // again.
        ShortJustActivated = false;
        return PairEnd::EndOfPair;
    }

    if (allLevels == Yes) {
        // Each level, the first included, waits out the pause before it is sent. A stop returns
        // from inside the loop: levels already sent are not taken back here, and the refresh and
        // the clearing of the flag further down are not reached.
        for (int j = 0; j < count; ++j) {
            const Level level = levelOf(j, pair, idShort, birza, GetDepoLongfromShort(idShort, birza),
                                        GetPriceLongfromShort(idShort, birza));
            SetMonitoringLastCheck();
            // Stop ends the ladder, also in its pause: no level goes out after it.
            if (!BotRunning.load() || !http::pauseFor(http::Wait::LadderLevel, runStopTest(run)))
                return PairEnd::LeaveRun;
            if (GetExistLastPriceOrderBuyShort(level.price, pair, idShort, birza)) {
                AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Рассчитаная цена покупки ордера short(ShortID=%1) равна "
                                      "предыдущей цене ранее выставленного ордера, будет сделан пересчет рассчитаной "
                                      "цены ордера short"),
                       {idShort});
                continue;
            }
            sendOrder(QStringLiteral("buy"), pair, birza, level.quantity, level.price);
        }
    } else {
        // The number of buys already made serves as the index of the next level: after two buys it
        // is 2, the third level. Only this single buy has its price capped at the current one; the
        // levels of the whole ladder go out as computed.
        const Level level =
            levelOf(GetCountOrdersShortBuy(pair, idShort, birza), pair, idShort, birza, depoLong, priceLong);
        sendOrder(QStringLiteral("buy"), pair, birza, level.quantity,
                  GetShortPriceBuyCorrection(pair, level.price, birza));
    }

    viewRefresh(pair, birza);
    UpdateStatValParAndOpenOrders(pair, birza, false);
    // The buy was made: the next pass waits for the price fall again, also when this one skips the pair.
    ShortJustActivated = false;
    // ShortLadderStep found this flag off on entry, so if it is on here it was set since then. The
    // test stands after the refreshes so that they also cover the buys of a pair that is skipped.
    if (TrashOrderRecancel.load()) {
        skipLine(pair);
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    return PairEnd::EndOfPair;
}

PairEnd shortSell(const QString& pair, const QString& idShort, const QString& birza)
{
    QString sid; // stays null when the read failed
    // Null places nothing and "0" places a sell without further question. For any other id
    // ShortOrderSellReexamination decides, and it is asked only then.
    GetShortOrderIDSell(pair, idShort, birza, sid);
    // Without a known sell no second one is placed: only the refresh.
    const bool place =
        !sid.isNull() && (sid == u"0" || positions::ShortOrderSellReexamination(sid, pair, birza, false));
    if (place) {
        // The "-1" stays if the routine fills in nothing, so it and an empty text both count as
        // failure. The quantity must be known first, since it goes into the sell price below.
        QString q = QStringLiteral("-1");
        GetShortQuantitySell(pair, idShort, birza, q, false);
        if (q == u"-1" || q.isEmpty()) {
            AddLog(QStringLiteral("ОШИБКА short! Не удается получить данные о кол-ве валюты по ордеру long для "
                                  "выставления ордера продажи по позиции short"));
            return PairEnd::NextPair;
        }
        QString p = QStringLiteral("-1");
        GetShortPriceSell(pair, idShort, ValPairShortProfit.get(), q, birza, {}, p);
        if (p == u"-1" || p.isEmpty()) {
            AddLog(QStringLiteral("ОШИБКА short! Не удается получить данные об объеме продажи по ордеру long для "
                                  "выставления ордера продажи по позиции short"));
            return PairEnd::NextPair;
        }
        sendOrder(QStringLiteral("sell"), pair, birza, q, p);
    }
    viewRefresh(pair, birza);
    return PairEnd::EndOfPair;
}

} // namespace

void setShortOrderSender(ShortOrderSender value)
{
    std::lock_guard lock(senderMutex);
    sender = std::move(value);
}

PairEnd ShortActivation(RunState& run, const QString& pair)
{
    const QString birza = run.birza;
    if (ValPairShortEnable.get() != Yes || GetCheckStartTrailigStopValPairActivation(pair, birza))
        return PairEnd::EndOfPair;
    if (GetConfValue(conf::section::core, conf::key::CheckDepoShortActive, u"true") == u"true") {
        QString t;
        positions::GetCheckDepoShortActivation(pair, birza, t);
        // The depot check reports by text alone: the word ОШИБКА is what stops the pair here, so a
        // rewording without it would let the pair through.
        if (t.contains(u"ОШИБКА")) {
            AddLog(t);
            return PairEnd::EndOfPair;
        }
    }
    if (!GetExistOrderSellLong(pair, birza))
        return PairEnd::EndOfPair;
    const double longPrice = GetLongLastOrderPrice(pair, birza);
    const std::optional<BuyPrice> b = currentBuy(pair, birza);
    if (!b)
        return PairEnd::EndOfPair;
    if (!fallen(b->value, longPrice) && !ShortJustActivated.load())
        return PairEnd::EndOfPair;
    if (!positions::GetAddOrderLongInShort(pair, birza, b->text))
        return PairEnd::EndOfPair;
    RefreshOpenOrders(pair, birza);
    return ShortLadderStep(run, pair);
}

PairEnd ShortLadderStep(RunState& run, const QString& pair)
{
    const QString birza = run.birza;
    if (!BotRunning.load())
        return PairEnd::LeaveRun;
    if (TrashOrderRecancel.load()) {
        skipLine(pair);
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    const QString idShort = GetIdShort(pair, birza);
    // No readable short: nothing is bought, sold or ended for an id that names none.
    if (!isShortId(idShort))
        return PairEnd::EndOfPair;
    // The row is left as it is, so the pair is skipped on each pass that gets here until the row
    // is deleted or has an id.
    if (GetExistOrderShortNotOrderID(pair, idShort, birza)) {
        AddLog(QStringLiteral("ОШИБКА! По валютной паре %1 в активном short (ShortID=%2) имеется строка без OrderID, "
                              "удалите данную строку. Пропуск пары"),
               {pair, idShort});
        StatusLine(run, pair);
        return PairEnd::NextPair;
    }
    // Both values serve only the single buy; the whole ladder reads them again for each level.
    const QString depoLong = GetDepoLongfromShort(idShort, birza);
    const QString priceLong = GetPriceLongfromShort(idShort, birza);
    // 1 buys, 2 sells, 3 and 4 end the short by different routines and go on to the common end
    // below; any other answer does nothing more in this pass.
    switch (positions::ShortOrderBuyOrSell(pair, idShort, birza)) {
    case 1:
        return ladderBuy(run, pair, idShort, birza, depoLong, priceLong);
    case 2:
        return shortSell(pair, idShort, birza);
    case 3:
        positions::ShortDisable(pair, idShort, birza);
        break;
    case 4:
        positions::ShortDisableActiveLongWithTrailing(pair, idShort, birza);
        break;
    default:
        return PairEnd::EndOfPair;
    }
    // Reached only after the short was ended. The flag must not outlive it, or a later entry would
    // pass without a price fall.
    ShortJustActivated = false;
    viewRefresh(pair, birza);
    return PairEnd::EndOfPair;
}

} // namespace trading
