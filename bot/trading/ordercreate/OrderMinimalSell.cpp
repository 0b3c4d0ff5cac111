// The bookkeeping of a placed "minimal" sell order, and the MINIMAL row and buy announcement it shares with the fee
// remainder of OrderCreate.

#include "trading/ordercreate/OrderMinimal.h"

#include "core/Core.h"
#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/prices/TickerStatistics.h"

#include <optional>

namespace minimal {

namespace {

const QStringList InsertLines{
    QStringLiteral("insert into MINIMAL (ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,ORDERSELLS,SUMMASELL,"
                   "DATETIMELOCAL,SELL,BIRZA)"),
    QStringLiteral("values (:ORDERID,:DATETIME,:VALUTNAYAPARA,:QUANTITY,:PRICE,:ORDERSELLS,:SUMMASELL,"
                   ":DATETIMELOCAL,:SELL,:BIRZA)"),
};

QString pointText(double value)
{
    return numbers::format(value, u"0.00000000");
}

} // namespace

double belowStep(double net, int digits)
{
    const double rest = net - numbers::parse(numbers::cutDecimals(pointText(net), digits));
    // The row is written with eight decimals: a rest below them would be stored and announced as 0.00000000.
    return numbers::parse(pointText(rest)) > 0 ? rest : 0;
}

UnsoldRow unsoldRow(const QString& orderId, const QString& pair, const QString& birza, double quantity, double price)
{
    const QString amount = pointText(price * quantity);
    return {.orderId = orderId,
            .pair = pair,
            .birza = birza,
            .quantity = pointText(quantity),
            .price = pointText(price),
            .amount = amount,
            .amountLocal = QString(amount).replace(u'.', u',')};
}

void execUnsoldInsert(fb::Query& query, const UnsoldRow& row)
{
    accessor::execLines(query, InsertLines, [&](fb::Query& q) {
        q.setParam(u"ORDERID", row.orderId);
        q.setParam(u"DATETIME", TimeBirza.get());
        q.setParam(u"VALUTNAYAPARA", row.pair);
        q.setParam(u"QUANTITY", row.quantity);
        q.setParam(u"PRICE", row.price);
        q.setParam(u"ORDERSELLS", row.amount);
        q.setParam(u"SUMMASELL", row.amountLocal);
        q.setParam(u"DATETIMELOCAL", QString::fromStdString(core::GetDate()));
        q.setParam(u"SELL", QStringLiteral("Нет"));
        q.setParam(u"BIRZA", row.birza);
    });
}

void announceBuy(const QString& text, const QString& pair, const QString& birza, const QString& routine,
                 bool asFunction)
{
    Announcement announcement;
    announcement.text = text;
    announcement.vk = GetVKOrderBuy(pair, birza);
    announcement.telegram = GetTelegramOrderBuy(pair, birza);
    announcement.logReply = [](const QString& reply) {
        if (reply.contains(u"ОШИБКА"))
            AddLog(QStringLiteral("%1"), {reply});
    };
    announcement.routine = routine;
    if (asFunction) {
        announcement.onFailure = [routine](const QString&) {
            LogErrorWriting = true;
            AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
            WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: функция: ") + routine + QStringLiteral("%1"),
                         logstyle::Error, {NotificationReply.get()});
            LogErrorWriting = false;
        };
    }
    // Without a file of its own the event stays silent rather than cutting off another sound.
    if (!GetConfValue(conf::section::audio_notification, conf::key::NotificationBuyOrder, u"").isEmpty())
        announcement.soundEvent = QStringLiteral("покупка");
    announce(announcement);
}

} // namespace minimal

namespace {

// Only the rows of the running kind are sold: a real sale never marks an emulated run's rows, nor the other way.
QStringList markLines()
{
    return {QStringLiteral("update MINIMAL"), QStringLiteral("set SELL=:sell"),
            QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ") +
                virtualorders::runKindCondition(u"MINIMAL", EmulationMode.load())};
}

// What the sale did not carry and the price it is kept at: the rows' total and buy price are read before
// anything is marked; none after a failed read (already reported).
struct Remainder
{
    double quantity = 0;
    double price = 0;
};
std::optional<Remainder> remainderOf(const QString& pair, const QString& birza)
{
    const QString total = GetOrderMinimalQuantity(pair, birza);
    const QString price = GetOrderMinimalPriceSell(pair, birza);
    if (total.isEmpty() || price.isEmpty())
        return std::nullopt;
    const double quantity = numbers::parse(total);
    const double net = exchanges::buyFeeInQuote(exchanges::birzaOf(birza))
                           ? quantity
                           : quantity - quantity * KomissiyaBirza.load() / 100;
    return Remainder{minimal::belowStep(net, GetLimitsStepSize(pair, birza)), numbers::parse(price)};
}

} // namespace

void OrderMinimalSell(const QString& pair, const QString& orderId, const QString& birza)
{
    const QString base = pair.section(u'/', 0, 0);
    const QString quote = pair.section(u'/', 1);
    // YOBIT takes quantities as they are: nothing is cut, so nothing remains.
    Remainder remainder;
    if (birza != u"YOBIT") {
        const std::optional<Remainder> read = remainderOf(pair, birza);
        if (!read)
            return;
        remainder = *read;
    }
    const bool storeRow = remainder.quantity > 0 && remainder.price * remainder.quantity != 0;
    const minimal::UnsoldRow row = minimal::unsoldRow(orderId, pair, birza, remainder.quantity, remainder.price);
    const QStringList figures{row.quantity, base, row.price, quote, row.amount};

    DbFailureSite markSite{.tag = procedureTag(u"OrderMinimalSell")};
    DbFailureSite insertSite = markSite;
    insertSite.ownMessage = QStringLiteral("ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке "
                                           "%1 %2 по цене %3 %4 на сумму %5 %4 по позиции long");
    insertSite.ownOutside = figures;
    bool inserted = false;
    const bool marked = accessor::runRoutine(TDM::Q::QueryUpdate, markSite, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q, markLines(), [&](fb::Query& p) {
            p.setParam(u"sell", QStringLiteral("Да"));
            p.setParam(u"valpair", pair);
            p.setParam(u"birza", birza);
        });
        if (!storeRow) {
            if (t.active())
                t.commit();
            q.close();
            return;
        }
        // The remainder's insert commits the mark with it; its failure rolls both back, so the rows stay unsold
        // rather than losing what the sale did not carry.
        inserted = accessor::runRoutine(TDM::Q::QueryUpdate, insertSite, [&](fb::Query& iq, fb::Transaction& it) {
            minimal::execUnsoldInsert(iq, row);
            if (it.active())
                it.commit();
            iq.close();
        });
    });
    if (!marked || (storeRow && !inserted))
        return;

    if (storeRow) {
        const QString text = QStringLiteral("В БД (ордер меньше лимита) добавлен ордер на покупку %1 %2 по цене %3 "
                                            "%4 на сумму %5 %4 по позиции long");
        AddLog(text, figures);
        minimal::announceBuy(text.arg(row.quantity, base, row.price, quote, row.amount), pair, birza,
                             QStringLiteral("OrderMinimalSell"));
    }

    // One request without resends: after a failure the parse is skipped and the open orders stay as they were.
    const QString answer = openorders::openOrdersAnswer(birza, pair);
    try {
        if (!answer.isEmpty())
            ParsingUserOpenOrders(answer, birza, false, openorders::answerPair(birza, pair));
    } catch (const numbers::NumberFormatError& e) {
        // The sale is placed and booked: an open order that does not read must not undo the rest of the call.
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
    }
    UpdateCurrentPriceText(pair, birza);
}
