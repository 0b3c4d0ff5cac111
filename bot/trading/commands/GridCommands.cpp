/*
 * Turns a clicked row of the open-orders grid into menu captions and dialog fields, and carries
 * out the menu's market sale, short-to-long switch and refresh. For a click, readRowFacts first
 * gathers what lies outside the row, then prepareRow decides from its two arguments alone. The
 * SaleFields it fills are what runMarketSale takes later: that asks the user, parks the trading
 * thread, sells through a replaceable hook and withdraws the park request. The refresh empties and
 * refills the orders and goes on to prices and balances only while the bot is stopped.
 */
#include "trading/commands/GridCommands.h"

#include <cmath>
#include <exception>
#include <mutex>

#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "positions/ManualOrderEdits.h"
#include "positions/SoldOrders.h"
#include "positions/shorts/ShortRecords.h"
#include "positions/shorts/ShortToLong.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/RedactUrl.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"
#include "trading/booking/FreezePair.h"
#include "trading/commands/ManualPark.h"
#include "trading/commands/ManualSell.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderDescription.h"

namespace gridcommands {

namespace {

namespace og = openordersgrid;
using Icon = UiBridge::Icon;

constexpr QStringView Dashes = u"---";
const QString LineBreak = QStringLiteral("\r\n");

// Guards g_marketSell, which one thread may replace while another is about to sell.
std::mutex g_hookMutex;
MarketSellHook g_marketSell;

QString unavailable(QStringView reason)
{
    return QStringLiteral("Недоступно (") + reason.toString() + u')';
}

// Decides two things at once: whether the market sale is offered for a row, and whether
// maxQuantity adds one quantity step. An exchange added here gets both.
bool sellsAtMarket(const QString& exchange)
{
    return exchange == u"EXMO" || exchange == u"BINANCE" || exchange == u"HITBTC" || exchange == u"KUNA";
}

// A setting that is no number gives colour 0, because toLongLong returns 0 on failure; 255 applies
// only as the setting's fallback.
qint64 profitMinusColour()
{
    return GetConfValue(conf::section::core, conf::key::LogColorPrifitMinus, u"255").trimmed().toLongLong();
}

// The sale's request of the trading thread is withdrawn on every way out, exceptions included.
struct ParkRelease
{
    ~ParkRelease() { HomeForm.MarketSellEnabled = false; }
};

// Reports failure as text: a ManualSellError becomes a message with the same "ОШИБКА" marker that
// the hook's own failures carry, so the caller needs one check. Other exceptions pass through, and
// the caller's ParkRelease still clears the request.
QString sellAtMarket(const SaleFields& sale, const QString& birza)
{
    MarketSellHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied under the lock and called after it, so a long sale does not hold up
        // setMarketSellHook, and a hook replaced meanwhile takes effect from the next sale.
        hook = g_marketSell;
    }
    // An empty hook means the real sale, so setMarketSellHook({}) restores the default.
    if (!hook)
        hook = &manualedits::GetOrderEditSellMarketManual;
    try {
        return hook(sale.pair, birza, sale.orderId, sale.quantity);
    } catch (const ManualSellError& error) {
        return QStringLiteral("ОШИБКА! ManualSellError ") + error.message();
    }
}

} // namespace

RowFacts readRowFacts(const og::Row& row, const QString& exchange)
{
    RowFacts facts;
    facts.exchange = exchange;
    const QString& pair = row[og::Pair];
    facts.fee = KomissiyaBirza.load();
    // A row without an order type has no order to look up. The exchange and fee are set by now,
    // the rest keeps its defaults, and prepareRow leaves on the same condition without reading
    // them.
    if (row[og::TypeOrder].isEmpty())
        return facts;
    facts.shortOrder = GetExistOrderShortDelManual(row[og::OrderId], pair, exchange);
    facts.stepDigits = GetLimitsStepSize(pair, exchange);
    facts.pairTraded = SLValutnayaParaTrade.get().contains(pair);
    const QString cell = PriceBoard::rowName(pair) + QStringLiteral("shorttolong");
    // An absent cell leaves the optional empty, which prepareRow tells apart from a cell that
    // shows dashes; both make the switch unavailable.
    if (priceBoard().contains(cell))
        facts.shortToLongCell = priceBoard().caption(cell);
    return facts;
}

// On YOBIT a quantity of 100 with a fee of 0.2 percent gives 100.2. On the market-sale exchanges
// 1.5 with 3 step digits gives 1.5 + 0.001 = 1.501, whatever the size of the fee. A zero fee or
// step digits outside 0 to 8 leave the quantity as it is.
double maxQuantity(double quantity, const QString& exchange, double fee, int stepDigits)
{
    if (exchange == u"YOBIT")
        return quantity + quantity * fee / 100;
    if (sellsAtMarket(exchange) && fee != 0 && stepDigits >= 0 && stepDigits <= 8)
        return quantity + std::pow(10.0, -stepDigits);
    return quantity;
}

// Each item is settled together with its optional: an enabled item has its fields filled, a
// disabled one leaves them empty. Keep the two in step when changing a condition, since the filled
// optional is what tells the caller which dialog fields to replace.
Prepared prepareRow(const og::Row& row, const RowFacts& facts)
{
    Prepared p;
    const QString& type = row[og::TypeOrder];
    if (type.isEmpty()) {
        // Filled by position, so the captions must stay in the order of the Item enum; enabled
        // stays false for all six.
        p.items = {{{unavailable(u"StopLoss или Short")},
                    {unavailable(u"Отмена ордера buy")},
                    {unavailable(u"Поднятие цены")},
                    {unavailable(u"Продажа по рынку")},
                    {unavailable(u"Переключение short в long")},
                    {unavailable(u"Редактирование StopLoss_TrailingStop")}}};
        return p;
    }
    const QString& id = row[og::OrderId];
    const QString& pair = row[og::Pair];
    const QString base = pair.section(u'/', 0, 0);
    const QString quote = pair.section(u'/', 1);
    const bool sell = type == u"sell";
    // For a sell this splits two items between them: without a stop-loss one can be added
    // (StopLossid1), with one it can be edited (B1). They are never enabled together.
    const bool noStopLoss = row[og::StopLoss] == Dashes;

    if (sell && noStopLoss) {
        p.items[StopLossid1] = {QStringLiteral("Установить StopLoss или Short для ") + id, true};
        // An unreadable quantity counts as 0, so the limit shown is then 0 or a single quantity
        // step.
        const double q =
            maxQuantity(numbers::tryParse(row[og::Quantity]).value_or(0), facts.exchange, facts.fee, facts.stepDigits);
        const QString shown = numbers::shortest(q) + u' ' + base;
        p.stopLossAdd = StopLossAddFields{.pair = pair,
                                          .base = base,
                                          .quote = quote,
                                          .maxQuantity = q,
                                          .maxQuantityText = numbers::format(q, u"0.00000000"),
                                          .maxCaption = QStringLiteral("макс. кол-во: ") + shown,
                                          .maxHint = QStringLiteral("установить макс. значение ") + shown +
                                                     QStringLiteral(" в поле \"Количество\""),
                                          .amountSells = QString(row[og::Amount]).replace(u'.', u','),
                                          .orderIdSell = id};
    } else {
        p.items[StopLossid1] = {unavailable(u"StopLoss")};
    }

    // A buy that belongs to a short's ladder is not offered for cancelling here.
    if (type == u"buy" && !facts.shortOrder) {
        p.items[ID1] = {QStringLiteral("Отменить ордер ") + id, true};
        p.cancel = CancelFields{id, row[og::Quantity], row[og::Amount], base, quote};
    } else {
        p.items[ID1] = {unavailable(u"Отмена ордера buy")};
    }

    if (sell) {
        p.items[ID2] = {QStringLiteral("Поднятие цены для ") + id, true};
        // A short's sell order can still have its price edited; the flag travels with the fields
        // so that the dialog can tell the two kinds apart.
        p.editSell = EditSellFields{id,
                                    row[og::DateTime],
                                    pair,
                                    row[og::Quantity],
                                    row[og::Price],
                                    row[og::Amount],
                                    row[og::IdNumber],
                                    facts.shortOrder};
        // The short is tested before the exchange, so a short's sell is refused everywhere,
        // including where market sales are supported. YOBIT comes next only to get a caption that
        // gives the reason.
        if (facts.shortOrder) {
            p.items[N9] = {unavailable(u"Продажа по рынку")};
        } else if (facts.exchange == u"YOBIT") {
            p.items[N9] = {unavailable(u"Продажа по рынку - биржа не поддерживается")};
        } else if (sellsAtMarket(facts.exchange)) {
            p.items[N9] = {QStringLiteral("Продажа по рынку для ") + id, true};
            p.sale = SaleFields{id, pair, row[og::Quantity]};
        } else {
            p.items[N9] = {unavailable(u"Продажа по рынку")};
        }
    } else {
        p.items[ID2] = {unavailable(u"Поднятие цены")};
        p.items[N9] = {unavailable(u"Продажа по рынку")};
    }

    // The test that the cell exists must stay before the dereference, since reading an empty
    // optional is undefined behaviour.
    if (sell && facts.pairTraded && facts.shortToLongCell && *facts.shortToLongCell != Dashes) {
        p.items[G1] = {FormCaptions[G1].toString(), true};
        p.shortToLongPair = pair;
    } else {
        p.items[G1] = {unavailable(u"Переключение short в long")};
    }

    if (sell && !noStopLoss) {
        p.items[B1] = {QStringLiteral("Редактирование StopLoss_TrailingStop для ") + id, true};
        // A trailing stop that is not set is handed on as the text "null" instead of dashes. The
        // stop-loss needs no such step, because this branch is reached only when it is not dashes.
        const QString trailing = row[og::TrailingStop] == Dashes ? QStringLiteral("null") : row[og::TrailingStop];
        p.editStopLoss = EditStopLossFields{pair,
                                            quote,
                                            id,
                                            row[og::DateTime],
                                            row[og::Quantity],
                                            row[og::Price],
                                            row[og::Amount],
                                            row[og::IdNumber],
                                            row[og::StopLoss],
                                            trailing};
    } else {
        p.items[B1] = {unavailable(u"Редактирование StopLoss_TrailingStop")};
    }
    return p;
}

// ------------------------------------------------------------------ market sale

void setMarketSellHook(MarketSellHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_marketSell = std::move(hook);
}

// The steps run in a fixed order: question, park, sale, board reset, optional freeze, box,
// refresh. Nothing is sold before the user has agreed and the trading thread has answered the park
// request, and the board and the freeze are touched only after a successful sale.
SaleEnd runMarketSale(const SaleFields& sale, const QString& birza, const SaleConfirm& confirm,
                      const std::function<void()>& refresh)
{
    const QString& pair = sale.pair;
    const QString& id = sale.orderId;
    const QString quote = pair.section(u'/', 1);
    // The held order's words come through the last pump band's pair, leaving the window's pair to the profit.
    const QString description = GetHoldOrderBuyExtended(pair, id, QStringLiteral("sell"), QStringLiteral("long"), birza,
                                                        QStringLiteral("Pump400_500"));
    SaleQuestion question{QStringLiteral("Точно хотите продать ордер (") + id +
                              QStringLiteral(") по рынку (моментально)?"),
                          !description.isEmpty()};
    // The profit is worked out only for an order whose description was found: its history number
    // is looked up first and then passed to the profit calculation. Without a description the
    // question stands alone.
    if (question.withDescription) {
        const QString number = GetNumberIDBDOfOrderSell(pair, id, QStringLiteral("long"), birza, {}, true);
        const positions::SaleProfit profit =
            positions::GetProfitOrderSellWithProcent(id, number, pair, birza, {}, true, {});
        question.text += LineBreak + LineBreak + description + LineBreak + LineBreak +
                         QStringLiteral("Профит (примерный) ") + numbers::format(profit.profit, u"0.00000000") + u' ' +
                         quote + QStringLiteral(" | ") + profit.percent + QStringLiteral(" %");
    }
    const SaleAnswer answer = confirm(question);
    // A refusal leaves before the trading thread is asked to park, so there is no request to
    // withdraw.
    if (!answer.yes)
        return SaleEnd::Declined;

    UiBridge& ui = uiBridge();
    // Must exist before the park call, so that the request is withdrawn even when parking itself
    // throws.
    const ParkRelease release;
    const trading::ParkResult parked = trading::parkTradingThread(trading::marketSaleParkWait());
    // Only these two results stop the sale; any other result of the park goes on to it.
    if (parked == trading::ParkResult::TimedOut || parked == trading::ParkResult::BotStopped) {
        // Cleared by hand before the box, because the destructor runs only when the function
        // returns, which is after the box has been closed.
        HomeForm.MarketSellEnabled = false;
        AddLog(
            QStringLiteral("Ручное обновление. Ордер %1 не продан: торговля не приостановилась для продажи по рынку"),
            {id});
        ui.restoreCursor();
        ui.messageBox(QStringLiteral("Ордер ") + id +
                          QStringLiteral(" не продан: торговля не приостановилась для продажи по рынку"),
                      QStringLiteral("Ошибка"), Icon::Error);
        return SaleEnd::NotParked;
    }

    AddLog(QStringLiteral("Ручное обновление. По ордеру %1%2 попытка продажи по рынку"), {id, description});
    const QString result = sellAtMarket(sale, birza);
    ui.restoreCursor();
    // The marker word is the only sign of failure: any other text, an empty one included, counts
    // as sold. A hook must therefore put it into every failure text.
    if (result.contains(u"ОШИБКА")) {
        AddLog(QStringLiteral("Ручное обновление. Ордер %1%2 не удалось продать. %3"), {id, description, result});
        HomeForm.MarketSellEnabled = false;
        ui.messageBox(result, QStringLiteral("Ошибка"), Icon::Error);
        return SaleEnd::Failed;
    }

    PriceBoard& board = priceBoard();
    const QString row = PriceBoard::rowName(pair);
    // The sold order's trailing stop and profit would otherwise stay on the board. Dashes take
    // their place, and the profit cell gets the colour from profitMinusColour.
    if (board.contains(row)) {
        board.setCaption(row + QStringLiteral("trailingstop"), Dashes.toString());
        board.setCaption(row + QStringLiteral("profit"), Dashes.toString());
        board.setColour(row + QStringLiteral("profit"), profitMinusColour());
    }
    AddLog(QStringLiteral("Ручное обновление. Ордер %1 успешно продан"), {id});
    if (answer.freeze)
        pairfreeze::FreezingValutnayaPara(pair, birza);
    // Withdrawn before the success box, so that trading does not wait for the user to close it,
    // yet after the freeze, so the pair is frozen before the request ends.
    HomeForm.MarketSellEnabled = false;
    ui.messageBox(QStringLiteral("Ордер ") + id + QStringLiteral(" продан"), QStringLiteral("Успех"),
                  Icon::Information);
    // The empty check matters because calling an empty std::function throws
    // std::bad_function_call.
    if (!BotRunning.load() && refresh)
        refresh();
    return SaleEnd::Sold;
}

// ------------------------------------------------------------------ short to long

void runShortToLong(const QString& pair, const QString& birza)
{
    UiBridge& ui = uiBridge();
    QString profit = priceBoard().caption(PriceBoard::rowName(pair) + QStringLiteral("profit"));
    // Has to come before the test for a minus below: "---" contains one, and a pair without a
    // profit figure would get the question about a negative profit.
    if (profit == Dashes)
        profit = QStringLiteral("null");
    const QString caption = QStringLiteral("Уточнение");
    if (!ui.askYesNo(QStringLiteral("Точно переключить short в long?") + LineBreak + LineBreak +
                         QStringLiteral("Текущий профит составляет") + LineBreak + profit,
                     caption, Icon::Question))
        return;
    // Any minus in the caption counts as negative, so the test depends on how the board writes the
    // profit, not on a parsed number.
    if (profit.contains(u'-') && !ui.askYesNo(QStringLiteral("Текущий профит ОТРИЦАТЕЛЬНЫЙ") + LineBreak +
                                                  QStringLiteral("Точно необходимо переключить short в long?"),
                                              caption, Icon::Question))
        return;
    // A true result means only that the switch is marked for the next pass of the cycle, which is
    // what the box says; the order itself has not changed yet.
    if (GetManualShortToLongCurrentValPair(pair, birza))
        ui.messageBox(QStringLiteral("Ордер будет переключен из short в long при следующем проходе цикла"),
                      QStringLiteral("Успех"), Icon::Information);
    else
        ui.messageBox(QStringLiteral("Не удалось переключить short в long. Подробности смотрите в логе"),
                      QStringLiteral("Ошибка"), Icon::Error);
}

// ------------------------------------------------------------------ refresh

void refreshOpenOrders(const QString& birza, const RefreshSteps& steps)
{
    OpenOrdersClear(QString());
    // Reloaded straight after the clearing, so the grid does not go on showing the old orders
    // while the exchange is asked.
    steps.reloadGrid();

    exchanges::ResendLoop loop;
    // One pass covers the label, the request and the parsing, so a resend repeats all three.
    loop.pass = [&] {
        return exchanges::ownPass([&] {
            steps.label(QStringLiteral("Обновление открытых ордеров ..."));
            ParsingUserOpenOrders(openorders::openOrdersAnswer(birza, QString()), birza, true);
        });
    };
    exchanges::CounterShare share(CountErrorAPI);
    int ownFailures = 0;
    bool stopped = false;
    // Each failed round asks whether to resend; the rounds end after CountRepeatAPI failures either way.
    loop.onFailure = [&](const exchanges::PassOutcome& failed) {
        const bool again = uiBridge().askYesNo(QStringLiteral("ОШИБКА API! Ответ сервера: ") + failed.errorText +
                                                   QStringLiteral(" Запрос: ") + http::redactUrl(failed.errorUrl) +
                                                   LineBreak + QStringLiteral("Отправить повторный запрос?"),
                                               QStringLiteral("Уточнение"), Icon::Question);
        // The pause comes before the answer is examined, so it is also spent after a No; it
        // processes events meanwhile to keep the window responsive.
        http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({}));
        if (!again) {
            stopped = true;
            return false;
        }
        // Both counts must stay under the limit: the shared one and this refresh's own. With
        // CountRepeatAPI at 3, the third own failure makes 3 < 3 false and ends the rounds. Unlike
        // a No, this false does not set stopped.
        return share.add() < CountRepeatAPI && ++ownFailures < CountRepeatAPI;
    };
    try {
        if (exchanges::resendApi(loop))
            share.succeed(true);
    } catch (const std::exception& error) {
        // An exception is logged and ends the refresh like a No: the grid is not reloaded again,
        // and prices and balances are left alone.
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(error.what())});
        stopped = true;
    }
    if (stopped)
        return;
    steps.reloadGrid();

    if (BotRunning.load())
        return;
    steps.label(QStringLiteral("Обновление текущих цен ..."));
    // Set just for the price pass. Both ways out reset it, the exception path before rethrowing,
    // or later price passes would still find it set.
    HomeForm.ForseUpdateStatValPair = true;
    try {
        ParsingStatValPar(QString(), birza, 0);
    } catch (...) {
        HomeForm.ForseUpdateStatValPair = false;
        throw;
    }
    HomeForm.ForseUpdateStatValPair = false;
    steps.label(QStringLiteral("Обновление баланса ..."));
    // The balances are fetched before they are valued. The display currency is a setting of its
    // own for each exchange, its key made by appending the exchange's name, with BTC as the
    // fallback.
    UpdateUserBalanceRepeat(birza);
    GetMyBalanceAll(GetConfValue(conf::section::core, conf::key::MyBalanceView_.toString() + birza, u"BTC"), birza);
}

} // namespace gridcommands
