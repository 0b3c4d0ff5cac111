/*
 * Supplies a stop-loss dialog with its texts and computed prices, and saves the row it describes.
 * The pair's settings leave as display texts and come back in that form to the activation and the
 * save, so the forms "N%", price-blank-currency and "null" are a contract between these functions.
 * The save runs its checks in a fixed order, ends at the first refusal, may ask about a stop loss
 * above the current price, and then hands the row to an insert function. That function is
 * replaceable through a hook shared under a mutex.
 */
#include "trading/commands/ManualStopLossAdd.h"

#include <mutex>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "positions/ManualOrderEdits.h"
#include "positions/StopLoss.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/PriceBoard.h"
#include "services/views/UiBridge.h"

namespace manualstoploss {

namespace {

using Icon = UiBridge::Icon;

// A visible text, not an empty string: it marks an unset stop loss or trailing stop, and it is
// also the buy order id of a row saved without one.
const QString Null = QStringLiteral("null");

std::mutex g_hookMutex;
InsertHook g_insert;

// Gives no value for text that is no number, so each caller decides between giving up and counting
// it as 0.
std::optional<double> number(const QString& text)
{
    return numbers::tryParse(text.trimmed());
}

QString dotted(QString text)
{
    return text.replace(u',', u'.');
}

// The current buy price of the pair: the price board's cell without its arrows, or the stored price where the
// board has no row for the pair.
double currentBuyPrice(const QString& pair, const QString& birza)
{
    const QString cell = PriceBoard::rowName(pair) + QStringLiteral("buy");
    QString text = priceBoard().contains(cell) ? priceBoard().caption(cell) : GetCurrentBuyBirzaForm(pair, birza);
    text.remove(u'↓').remove(u'↑');
    // An unreadable price counts as 0, so any positive stop price lies above it and the save asks
    // its question.
    return number(dotted(text)).value_or(0);
}

void refuse(const QString& text)
{
    UiBridge& ui = uiBridge();
    ui.restoreCursor();
    ui.messageBox(text, QStringLiteral("Ошибка"), Icon::Error);
}

} // namespace

PairTexts readPairTexts(const QString& pair, const QString& birza, const QString& base)
{
    PairTexts texts;
    const QString percent = GetStopLossProcentManual(pair, birza);
    const QString fixed = GetStopLossFiksManual(pair, birza);
    if (fixed != u"0")
        texts.stopLoss = fixed + u' ' + base;
    else if (percent != u"0")
        texts.stopLoss = percent + u'%';
    else
        texts.stopLoss = Null;
    // The format drops trailing zeros, so an unset step comes out as exactly "0" and can be
    // compared as text; 1.50 is shown as "1.5%".
    const QString step = numbers::format(GetTrailingStopPorogForm(pair, birza), u"0.####");
    texts.trailingStop = step == u"0" ? Null : step + u'%';
    texts.profit = dotted(GetProcentSellForm(pair, birza));
    texts.shortEnabled = GetShortEnableForm(pair, birza);
    return texts;
}

QString ManualStopLossAddAmount(const QString& quantity, const QString& price)
{
    if (quantity.isEmpty() || price.isEmpty())
        return {};
    const std::optional<double> q = number(quantity);
    const std::optional<double> p = number(price);
    if (!q || !p)
        return {};
    return numbers::format(*q * *p, u"0.00000000");
}

Activation ManualStopLossAddActivationInfo(const ActivationInput& in)
{
    Activation result{Null, Null, std::nullopt};
    const std::optional<double> price = number(in.price);
    // The quantity only gates the result: it must be filled in, but no price is computed from it.
    if (!in.quantity.isEmpty() && price && in.stopLoss != Null && in.trailingStop != Null) {
        const double c = *price;
        // The stop loss is measured from the target sell price, not from the buy price. With price
        // 100, profit 5 and stop loss "2%", the target is 105 and the stop 105 - 2.1 = 102.9.
        const double sellPrice = c + c * number(in.profit).value_or(0) / 100;
        QString stop;
        if (in.stopLoss.contains(u'%')) {
            const double percent = number(in.stopLoss.section(u'%', 0, 0)).value_or(0);
            stop = numbers::format(sellPrice - sellPrice * percent / 100, u"0.00000000");
        } else {
            stop = in.stopLoss.section(u' ', 0, 0); // the fixed price, without the currency it is shown with
        }
        const double step = number(QString(in.trailingStop).remove(u'%')).value_or(0);
        // The fee counts twice and is added to the step: price 100, fee 0.2 and step "1%" give 100
        // + 0.4 + 1 = "101.40000000".
        const QString trailing = numbers::format(c + c * (2 * in.fee) / 100 + c * step / 100, u"0.00000000");
        result.trailingStop = trailing + u' ' + in.base;
        result.stopLoss = stop + u' ' + in.base;
    }
    if (!in.shortTicked)
        result.shortInfo = Null;
    else if (price) {
        // For example, price 200 and a fall of 5 percent give "190" followed by the currency.
        const double down = GetShortProcentDownKurs(in.pair, in.birza, true);
        result.shortInfo = numbers::format(*price - *price * down / 100, u"0.########") + u' ' + in.base;
    }
    return result;
}

FoundOrders ManualStopLossAddFindOrderBuy(const QString& pair, const QString& birza)
{
    FoundOrders found;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSManualStopLossFindOrderBuy,
        DbFailureSite{.tag = QStringLiteral("форма: FormManualStopLossAdd"), .report = DbReport::MessageBox},
        {QStringLiteral("select * from ORDERBUY WHERE BIRZA=:birza AND VALUTNAYAPARA=:valpair"),
         QStringLiteral(" AND ORDERID<>'null' AND TYPEORDER<>'market_sell' AND PRICE<>'0' order by DATETIME DESC")},
        [&](fb::Query& q) {
            q.setParam(u"birza", birza);
            q.setParam(u"valpair", pair);
        },
        [&](fb::Query& q) {
            // The column names are taken outside the row loop, so they do not depend on a row
            // being there.
            for (int i = 0; i < q.fieldCount(); ++i)
                found.columns.append(q.fieldName(i));
            for (; !q.eof(); q.next()) {
                QStringList row;
                // A NULL field becomes an empty text instead of being skipped, so cell i of a row
                // stays under column i.
                for (int i = 0; i < q.fieldCount(); ++i)
                    row.append(q.isNull(i) ? QString() : q.asString(i));
                found.rows.append(row);
            }
        });
    // The query may fail after some rows were appended; a partial list is dropped rather than
    // offered as complete.
    if (!ok)
        return {};
    return found;
}

void setInsertHook(InsertHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_insert = std::move(hook);
}

// The result starts as Refused, so the early returns after a refusal box need not set it. The
// price and the buy order id are filled in only when their steps are reached.
SaveResult save(const SaveInput& in, const std::function<void()>& refresh)
{
    SaveResult result;
    UiBridge& ui = uiBridge();
    // A ticked short box lifts the demand for stop settings, since the row can then be saved for
    // the short alone.
    if ((in.stopLossShown == Null || in.trailingStopShown == Null) && !in.shortTicked) {
        refuse(QStringLiteral("В настройке валютной пары не установлены параметры StopLoss или TrailingStop"));
        return result;
    }
    if (in.quantity.isEmpty() || in.price.isEmpty()) {
        refuse(QStringLiteral("Не заполнено поле \"Количество\" или \"Цена\""));
        return result;
    }
    if (GetExistOrderShortManual(in.pair, in.birza)) {
        refuse(QStringLiteral("На валютной паре ") + in.pair +
               QStringLiteral(" активирован short, редактирование не возможно"));
        return result;
    }
    if (GetOrderSellExistManual(in.orderIdSell, in.pair, in.birza)) {
        refuse(QStringLiteral("В БД уже существует ордер ") + in.orderIdSell);
        return result;
    }
    if (!in.noOrderId && in.orderIdBuy.isEmpty()) {
        refuse(QStringLiteral("Не заполнено поле \"Ордер ID покупки\""));
        return result;
    }
    // Compared in whole units of the eighth decimal, so that the rounded maximum itself passes.
    const QString maxText = numbers::format(in.maxQuantity, u"0.00000000");
    // For example, a maximum of 0.123456789 is rounded to "0.12345679", or 12345679 units; a
    // quantity of "0.12345679" passes and "0.12345680" is refused. A quantity that cannot be read
    // gets the same refusal.
    const std::optional<qint64> quantityUnits = numbers::tryToUnits(dotted(in.quantity));
    if (!quantityUnits || *quantityUnits > numbers::tryToUnits(maxText).value_or(0)) {
        refuse(QStringLiteral("Количество не может быть больше чем ") + numbers::shortest(numbers::parse(maxText)) +
               u' ' + in.base);
        return result;
    }
    result.price = dotted(in.price);
    if (GetStopLossManual(in.pair, in.birza) == u"да" && GetTrailingStopManual(in.pair, in.birza) == u"да") {
        // An unreadable stop price counts as 0 and raises no question. With a stop of 102.9 and a
        // current price of 101 the user must confirm.
        const double stopPrice = number(positions::GetStopLossPriceManual(result.price, in.pair, in.birza)).value_or(0);
        if (stopPrice > currentBuyPrice(in.pair, in.birza)) {
            ui.restoreCursor();
            if (!ui.askYesNo(QStringLiteral("Текущая цена по бирже меньше чем цена рассчитанного StopLoss, ордер будет "
                                            "немедленно продан с минусом.\r\rВсе равно установить StopLoss?"),
                             QStringLiteral("Уточнение"), Icon::Question)) {
                result.end = SaveEnd::Declined;
                return result;
            }
            AddLog(
                QStringLiteral("Ручное обновление. Текущая цена по бирже меньше чем цена рассчитанного StopLoss ордер "
                               "будет продан с минусом"));
        }
    }
    result.orderIdBuy = in.noOrderId ? Null : in.orderIdBuy;
    // A short without a buy order id goes in under the sell order's id, so the insert does not
    // receive "null" for it.
    if (in.shortTicked && result.orderIdBuy == Null)
        result.orderIdBuy = in.orderIdSell;

    // The hook is copied under the lock and called after its release, so a slow insert does not
    // hold up setInsertHook. An empty hook selects the built-in insert.
    InsertHook insert;
    {
        std::lock_guard lock(g_hookMutex);
        insert = g_insert;
    }
    if (!insert)
        insert = &manualedits::OrderStopLossTrailingStopEditManual;
    const QString answer = insert(result.orderIdBuy, in.orderIdSell, dotted(in.quantity), result.price, in.summaAmount,
                                  in.amountSells, in.pair, in.birza);
    ui.restoreCursor();
    // Failure is recognised by the word inside the answer; any other text counts as saved.
    if (answer.contains(u"ОШИБКА")) {
        ui.messageBox(answer, QStringLiteral("Ошибка"), Icon::Error);
        result.end = SaveEnd::Failed;
        return result;
    }
    if (!BotRunning.load() && refresh)
        refresh();
    ui.messageBox(QStringLiteral("Ордер ") + in.orderIdSell + QStringLiteral(" отредактирован"),
                  QStringLiteral("Успех"), Icon::Information);
    result.end = SaveEnd::Saved;
    return result;
}

} // namespace manualstoploss
