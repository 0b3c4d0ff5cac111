#include "trading/prices/CurrentPriceRow.h"

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "positions/shorts/ShortActivation.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/PriceBoard.h"
#include "trading/openorders/OrderLookups.h"

#include <QtCore/qhash.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>

namespace {

Guarded<CheckDepoShortActivationHook> depoHook;

// What a pair's price captions were last written from, and whether the same prices would write them again as they
// are: most pairs' prices stand still between two refreshes, and their captions need no new parse, cut or write.
// A row the board lacks takes no caption: while no cell has come since, the same prices cut as they were cut.
struct ShownPrices
{
    QString exchange;
    QString buy, sell; // as received
    int digits = 0;
    QString buyCaption, sellCaption;
    bool steady = false;
    QString cutBuy, cutSell;              // buy and sell as cut for the history
    std::optional<std::uint64_t> noCells; // the board's cells revision under which neither caption cell was there
};
std::mutex shownMutex;
QHash<QString, ShownPrices> shownPrices; // by row name, under shownMutex

constexpr QStringView Up = u"↑";
constexpr QStringView Down = u"↓";

// A board caption as the number it shows: arrows dropped, "---", empty or unreadable as 0.
double shownValue(const QString& caption)
{
    QString text = caption;
    text.replace(u'.', u',').remove(Up.toString()).remove(Down.toString());
    if (text.isEmpty() || text == u"---")
        return 0;
    return numbers::tryParse(text).value_or(0);
}

void cutToDigits(QString& text, int digits)
{
    if (text.contains(u'.'))
        text = numbers::cutDecimals(text, digits);
}

// The highlight of an active short, or the activation price and closeness of a possible one.
void refreshShortColumns(const QString& pair, const QString& exchange, const QString& row, int digits, bool cut,
                         const QString& current)
{
    PriceBoard& board = priceBoard();
    if (GetExistOrderShort(pair, exchange, false)) {
        const qint64 colour =
            GetConfValue(conf::section::core, conf::key::LogColorOrderSellShort, u"622839").trimmed().toLongLong();
        if (SLValutnayaParaTrade.get().contains(pair))
            board.setColourOverZero(row, colour);
        return;
    }
    if (GetShortEnable(pair, exchange) != u"да" || GetCheckStartTrailigStopValPairActivation(pair, exchange))
        return;
    if (GetConfValue(conf::section::core, conf::key::CheckDepoShortActive, u"true") == u"true" &&
        GetCheckDepoShortActivation(pair, exchange).contains(u"ОШИБКА"))
        return;
    if (!GetExistOrderSellLong(pair, exchange))
        return;
    if (current == u"0")
        return;
    const std::optional<double> currentValue = numbers::tryParse(current);
    if (!currentValue || *currentValue == 0)
        return; // no price to measure against
    const double last = GetLongLastOrderPrice(pair, exchange);
    const double down = GetShortProcentDownKurs(pair, exchange, false);
    const double activation = last - last * down / 100;
    QString activationText = numbers::format(activation, u"0.########");
    if (cut)
        cutToDigits(activationText, digits);
    const double closeness = std::clamp(100 - (100 - activation * 100 / *currentValue) * 100, 0.0, 100.0);
    board.setCaption(row + QStringLiteral("short"), activationText + QLatin1Char('(') +
                                                        numbers::format(closeness, u"0.##").replace(u'.', u',') +
                                                        QStringLiteral("%)"));
    board.setCaption(row + QStringLiteral("shorttolong"), QStringLiteral("---"));
}

// The buy and sell captions of the row from the received prices, and `buy` and `sell` cut as the captions show them.
void refreshPriceCaptions(PriceBoard& board, const QString& row, const QString& exchange, QString& buy, QString& sell,
                          int digits, bool cut, std::uint64_t cells)
{
    const QString buyName = row + QStringLiteral("buy");
    const QString sellName = row + QStringLiteral("sell");
    const QString oldBuyCaption = board.caption(buyName);
    const QString oldSellCaption = board.caption(sellName);
    bool standing = false;
    {
        const std::lock_guard lock(shownMutex);
        const auto shown = shownPrices.constFind(row);
        standing = shown != shownPrices.cend() && shown->steady && shown->exchange == exchange && shown->buy == buy &&
                   shown->sell == sell && shown->digits == digits && shown->buyCaption == oldBuyCaption &&
                   shown->sellCaption == oldSellCaption;
    }
    if (standing) {
        // The captions read as these prices would write them.
        buy = oldBuyCaption.mid(Down.size());
        sell = oldSellCaption.mid(Down.size());
        return;
    }
    ShownPrices shown{.exchange = exchange,
                      .buy = buy,
                      .sell = sell,
                      .digits = digits,
                      .buyCaption = {},
                      .sellCaption = {},
                      .steady = false,
                      .cutBuy = {},
                      .cutSell = {},
                      .noCells = {}};
    const double newBuy = numbers::tryParse(buy).value_or(0);
    const double newSell = numbers::tryParse(sell).value_or(0);
    if (cut && buy.contains(u'.') && sell.contains(u'.')) {
        buy = numbers::cutDecimals(buy, digits);
        sell = numbers::cutDecimals(sell, digits);
    }
    shown.buyCaption = (newBuy > shownValue(oldBuyCaption) ? Up : Down).toString() + buy;
    shown.sellCaption = (newSell > shownValue(oldSellCaption) ? Up : Down).toString() + sell;
    board.setCaption(buyName, shown.buyCaption);
    board.setCaption(sellName, shown.sellCaption);
    // The same prices again would find these captions and write them as they are.
    shown.steady = shown.buyCaption.startsWith(Down) && shown.sellCaption.startsWith(Down) &&
                   !(newBuy > shownValue(shown.buyCaption)) && !(newSell > shownValue(shown.sellCaption));
    shown.cutBuy = buy;
    shown.cutSell = sell;
    if (oldBuyCaption.isEmpty() && oldSellCaption.isEmpty() && !board.contains(buyName) && !board.contains(sellName))
        shown.noCells = cells;
    const std::lock_guard lock(shownMutex);
    shownPrices.insert(row, std::move(shown));
}

} // namespace

void setCheckDepoShortActivationHook(CheckDepoShortActivationHook hook)
{
    depoHook.set(std::move(hook));
}

QString GetCheckDepoShortActivation(const QString& pair, const QString& exchange)
{
    if (const CheckDepoShortActivationHook hook = depoHook.get())
        return hook(pair, exchange);
    QString text;
    positions::GetCheckDepoShortActivation(pair, exchange, text);
    return text;
}

bool cutsToTickDigits(const QString& exchange)
{
    return exchange == u"EXMO" || exchange == u"BINANCE" || exchange == u"HITBTC" || exchange == u"KUNA";
}

void refreshCurrentPriceRow(const QString& pair, const QString& exchange, QString& buy, QString& sell,
                            const QString& currentBuy, const QString* notBuy)
{
    PriceBoard& board = priceBoard();
    const QString row = PriceBoard::rowName(pair);
    const bool cut = cutsToTickDigits(exchange);
    const int digits = cut ? GetLimitsTickSize(pair, exchange) : 0;
    // Read before the cells are looked at: a cell added after the look raises it.
    const std::uint64_t cells = board.cellsRevision();
    bool noRow = false;
    {
        const std::lock_guard lock(shownMutex);
        const auto shown = shownPrices.constFind(row);
        if (shown != shownPrices.cend() && shown->noCells == cells && shown->exchange == exchange &&
            shown->buy == buy && shown->sell == sell && shown->digits == digits) {
            buy = shown->cutBuy;
            sell = shown->cutSell;
            noRow = true;
        }
    }
    if (!noRow)
        refreshPriceCaptions(board, row, exchange, buy, sell, digits, cut, cells);

    if ((notBuy ? *notBuy : GetNotBuy(pair, exchange)) == u"нет")
        refreshShortColumns(pair, exchange, row, digits, cut, currentBuy);
}
