// The booking of market orders: the trade lookup, the fill, the market sale of a bought row and the market buy.

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderState.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/Announcement.h"
#include "positions/BnbFees.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/notifications/Messengers.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FillAnswers.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/pumpstate/ClearActivePump.h"

#include <exception>

namespace ordercreate {

// What the order filled at: the price and the amount in the quote currency as the exchange gave them (or as the
// booking computed them); `known` when both are numbers.
struct Call::MarketFill
{
    QString price;
    QString amount;
    bool known = false;
};

namespace {

using exchanges::Birza;

// The status answer of the order read by its members; none for an answer that is no whole JSON object.
std::optional<exchanges::json::Node> answerObject(const QString& answer)
{
    std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    if (!root || !root->isObject())
        return std::nullopt;
    return root;
}

QString pointText(double value)
{
    return numbers::format(value, u"0.00000000");
}

QString core(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

void logReplyWithError(const QString& reply)
{
    if (reply.contains(u"ОШИБКА"))
        AddLog(QStringLiteral("%1"), {reply});
}

} // namespace

exchanges::ResendLoop Call::lookupLoop() const
{
    // No stop test: the order is filled on the exchange, so a Stop or a manual action must not leave it unbooked.
    exchanges::ResendLoop loop;
    loop.counter = InPumpOrder ? &CountErrorAPIPump : &CountErrorAPI;
    loop.pump = InPumpOrder;
    if (InPumpOrder)
        loop.linePrefix = InTypePumpPotok + QStringLiteral(". ");
    return loop;
}

QString Call::tradeAnswer(bool sale)
{
    const bool pump = InPumpOrder;
    QString answer;
    exchanges::ResendLoop loop = lookupLoop();
    loop.pass = [&] {
        // A sale's trades are asked after PauseAPI twice over, a buy's after SpeedDelay.
        if (sale && !pump) {
            http::pauseFor(http::Wait::PauseApi);
            http::pauseFor(http::Wait::PauseApi);
        } else {
            http::pauseFor(http::Wait::SpeedDelay);
        }
        exchanges::PassOutcome outcome;
        answer = GetOrderTrade(OrderId, InValutnayaPara, InNameBirza, pump, &outcome, true);
        return outcome;
    };
    exchanges::resendApi(loop);
    return answer;
}

void Call::recheckBinanceTrade(QString& answer)
{
    WriteLogHTMLFileOnly(QStringLiteral("ServerOtvetDebug = %1"), logstyle::Error, {ServerOtvet});
    WriteLogHTMLFileOnly(QStringLiteral("OrderID(ServerOtvet)=%1 \\ HystoryOrder = %2"), logstyle::Error,
                         {OrderId, answer});
    // Binance's order object names its "orderId"; an error answer (its "code", or "ОШИБКА! " and the error text) not.
    const auto knowsOrder = [](const QString& text) {
        const std::optional<exchanges::json::Node> root = answerObject(text);
        return root && root->find(u"orderId") && !root->find(u"code");
    };
    // No answer after the lookup's last try is no refusal to wait out.
    if (answer.isEmpty() || knowsOrder(answer))
        return;
    // Binance may not know a market order for a few seconds after it filled.
    const bool pump = InPumpOrder;
    exchanges::ResendLoop loop = lookupLoop();
    loop.pass = [&] {
        http::pauseFor(http::Wait::FiveSeconds);
        exchanges::PassOutcome outcome;
        answer = GetOrderTrade(OrderId, InValutnayaPara, InNameBirza, pump, &outcome, true);
        if (outcome.ok && !knowsOrder(answer))
            outcome = {false, answer, outcome.errorUrl};
        return outcome;
    };
    exchanges::resendApi(loop);
}

Call::MarketFill Call::marketFill(bool sale)
{
    const QString& pair = InValutnayaPara;
    const double quantity = numbers::tryParse(InQuantity).value_or(0);
    MarketFill fill;
    if (emulated()) {
        // Nothing was sent: a pump order fills at its stream's price, any other at the stored bid (a sale) or ask.
        if (InPumpOrder)
            fill.price = GetPumpStreamPrice(pair, InNameBirza, InTypePumpPotok);
        if (fill.price.isEmpty() && (sale || !InPumpOrder))
            fill.price = sale ? GetCurrentBuyBirza(pair, InNameBirza, InTypePumpPotok)
                              : GetCurrentSellBirza(pair, InNameBirza, InTypePumpPotok);
        if (const auto price = numbers::tryParse(fill.price))
            fill.amount = pointText(quantity * *price);
        fill.known = !fill.amount.isEmpty();
        return fill;
    }

    const Birza birza = exchanges::birzaOf(InNameBirza);
    QString answer = tradeAnswer(sale);
    if (sale && birza == Birza::Binance)
        recheckBinanceTrade(answer);
    // The order is filled whatever the lookup met: its failures are logged, and the caller must not send it again.
    exchanges::requestErrorState(InPumpOrder).flag = false;

    const auto fromPrice = [&] {
        if (const auto price = numbers::tryParse(fill.price))
            fill.amount = numbers::format(quantity * *price, u"0.########");
    };
    const std::optional<exchanges::json::Node> root = answerObject(answer);
    switch (birza) {
    case Birza::Exmo: {
        // The order's trades: its price is their quantity-weighted average, its amount the sum of theirs (as written
        // where one trade filled it).
        const exchanges::json::Node* trades = root ? root->find(u"trades") : nullptr;
        if (const std::optional<fillanswers::TradeSum> sum = fillanswers::tradeSum(trades, u"quantity", u"price")) {
            std::optional<double> amounts = 0.0;
            for (const exchanges::json::Node& trade : trades->items) {
                const std::optional<double> amount = numbers::tryParse(trade.scalar(u"amount").value_or(QString()));
                amounts = amounts && amount ? std::optional<double>(*amounts + *amount) : std::nullopt;
            }
            const exchanges::json::Node& first = trades->items.front();
            if (sum->trades == 1) {
                fill.price = first.scalar(u"price").value_or(QString());
                fill.amount = amounts ? first.scalar(u"amount").value_or(QString()) : QString();
            } else {
                fill.price = numbers::format(sum->price(), u"0.########");
                if (amounts)
                    fill.amount = numbers::format(*amounts, u"0.########");
            }
            if (!amounts)
                fill.amount = numbers::format(sum->quote, u"0.########");
        }
        break;
    }
    case Birza::Binance: {
        // The quote sum over the executed quantity is the fills' average; the ordered quantity where none is named.
        const std::optional<QString> sum = root ? root->scalar(u"cummulativeQuoteQty") : std::nullopt;
        const exchanges::OrderProgress progress = exchanges::orderProgressOf(InNameBirza, answer, OrderId);
        const double divisor = progress.tradedSome() ? *progress.executed : quantity;
        fill.amount = sum.value_or(QString());
        if (const auto amount = numbers::tryParse(fill.amount); amount && divisor != 0)
            fill.price = pointText(*amount / divisor);
        break;
    }
    case Birza::Hitbtc:
        if (const std::optional<exchanges::hitbtc::Order> order = exchanges::hitbtc::firstOrder(answer))
            fill.price = order->priceAverage;
        fromPrice();
        break;
    case Birza::Kuna:
        // The order's trade object with its trades' average "price" and summed "volume" and "funds".
        fill.price = root ? root->scalar(u"price").value_or(QString()) : QString();
        if (const std::optional<double> funds = numbers::tryParse(root ? root->scalar(u"funds").value_or(QString())
                                                                        : QString()))
            fill.amount = numbers::format(*funds, u"0.########");
        else
            fromPrice();
        break;
    case Birza::Yobit:
    case Birza::Unknown:
        break;
    }
    // A price of 0 is an order the exchange has not filled yet (HitBTC's "price_average", Binance's quote sum).
    fill.known = numbers::tryParse(fill.price).value_or(0) > 0 && numbers::tryParse(fill.amount).has_value();
    if (!fill.known) {
        // The lookup gave up or the exchange gives no fill: a cut of an error answer is never booked as one.
        fill.price.clear();
        fill.amount.clear();
        const QString line = QStringLiteral("ОШИБКА! Не удалось узнать цену и сумму исполнения ордера %1 по рынку "
                                            "(%2, %3 %4): сумма в БД не записана");
        const QStringList outside{OrderId, pair, InQuantity, BaseCurrency};
        if (InPumpOrder)
            AddLogPump(QStringLiteral("%5. ") + line, outside + QStringList{InTypePumpPotok});
        else
            AddLog(line, outside);
    }
    return fill;
}

bool Call::recordPumpEmulation(const MarketFill& fill)
{
    if (!emulated())
        return true;
    // The pump booking writes its own rows elsewhere: the virtual order goes on record in a routine of its own.
    const EmulatedOrder order{OrderId, InValutnayaPara, InNameBirza, InType.mid(7), fill.price, InQuantity, true, true};
    DbFailureSite site = bookingSite(QStringLiteral("ОШИБКА! Не удалось добавить запись в БД об ордере %1 по рынку"),
                                     {OrderId}, fill.price, fill.amount);
    site.report = DbReport::PumpLog;
    site.threadName = InTypePumpPotok;
    site.separator = QStringLiteral(". ");
    return RecordEmulatedOrderAlone(order, site);
}

void Call::bookMarketSale()
{
    const MarketFill fill = marketFill(true);
    const QString& pair = InValutnayaPara;
    const QString summ = fill.amount.isEmpty() ? QString() : QString(fill.amount).replace(u'.', u',');

    if (InPumpOrder) {
        if (!recordPumpEmulation(fill)) {
            bookingFailed(fill.price, fill.amount);
            return;
        }
        OrderCreatePumpPotok({InTypePumpPotok, OrderId, pair, UpdateTrailingStopPricePotok, InOrderIDBuy, OrderId,
                              InNameBirza, summ, InType, fill.price, InQuantity});
        successEnd();
        return;
    }

    BookingStatement u1;
    u1.pair = TDM::Q::QueryUpdate;
    u1.update = true;
    u1.exec = [&](fb::Query& q) {
        accessor::execLines(q,
                            {QStringLiteral("update ORDERBUY"),
                             QStringLiteral("set TYPEORDER=:typeorder,SELL=:sell,SUMM=:summ,ORDERIDSELL=:idsell,"
                                            "SELLYES=:sellyes"),
                             QStringLiteral("where TYPERECORDS=:typerecors AND IDNUMBER=:idnumber AND BIRZA=:birza")},
                            [&](fb::Query& u) {
                                u.setParam(u"typeorder", InType);
                                u.setParam(u"sell", QStringLiteral("Да"));
                                u.setParam(u"summ", summ);
                                u.setParam(u"idsell", OrderId);
                                u.setParam(u"typerecors", QStringLiteral("ботом"));
                                u.setParam(u"idnumber", InOrderIDBuy);
                                u.setParam(u"birza", InNameBirza);
                                u.setParam(u"sellyes", QStringLiteral("Да"));
                            });
    };
    if (emulated())
        u1.emulated =
            EmulatedOrder{OrderId, pair, InNameBirza, QStringLiteral("sell"), fill.price, InQuantity, true, false};
    const DbFailureSite site =
        bookingSite(QStringLiteral("ОШИБКА! Не удалось добавить запись в БД %1 %2 по цене %3 %4 на сумму %5 %4"),
                    {InQuantity, BaseCurrency, fill.price, QuoteCurrency, fill.amount}, fill.price, fill.amount);
    // A failed update, or one that finds no row, leaves a sale the books do not hold.
    if (bookWithJournal(u1, site) != Booked::Done) {
        bookingFailed(fill.price, fill.amount);
        return;
    }
    saleReports(fill);
    InsertKomissiyaBinanceBNB(pair, InNameBirza, InType, OrderId);
    OpenOrdersDel(OrderId, pair, InNameBirza);
    successEnd();
}

void Call::saleReports(const MarketFill& fill)
{
    const QString& pair = InValutnayaPara;
    // Without a known amount the profit is missing: it counts as none, so the loss rule below still applies.
    const double profit =
        fill.known ? GetProfitOrderSell(OrderId, InOrderIDBuy, pair, InNameBirza, InTypePumpPotok) : 0.0;
    const QString p = pointText(profit);
    const QString r = fill.known ? GetProfitOrderSellProcent(OrderId, InOrderIDBuy, pair, InNameBirza, InTypePumpPotok)
                                 : QStringLiteral("0.00");
    const QString b = GetIDBuy(pair, OrderId, InNameBirza, InTypePumpPotok);
    const QString amount = fill.known ? pointText(numbers::parse(fill.amount)) : QString();

    const QStringList values{b, InQuantity, BaseCurrency, fill.price, QuoteCurrency, amount, p, r};
    const QString head = QStringLiteral("STOP LOSS! Продан ордер %1 (%2 %3 по цене %4 %5 на сумму %6 %5");
    AddLog(head + QStringLiteral(") Профит %7 %5 | %8 %"), values);

    PriceBoard& board = priceBoard();
    const QString row = PriceBoard::rowName(pair);
    board.setColour(row, 0);
    board.setCaption(row + QStringLiteral("trailingstop"), QStringLiteral("---"));
    board.setCaption(row + QStringLiteral("profit"), QStringLiteral("---"));
    board.setColour(row + QStringLiteral("profit"), core(conf::key::LogColorPrifitMinus, u"255").toLongLong());

    if (core(conf::key::StopLossFreezAll, u"false") == u"true") {
        AddLog(QStringLiteral("STOP LOSS! в настройке бота установлен параметр \"Всегда замораживать валютную пару "
                              "после срабатывания StopLoss\", замораживаем валютную пару %1"),
               {pair});
        FreezingValutnayaPara(pair, InNameBirza);
    } else if (profit <= 0 && core(conf::key::StopLossMinusProfit, u"true") == u"true") {
        AddLog(QStringLiteral("STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару %1"), {pair});
        FreezingValutnayaPara(pair, InNameBirza);
    }

    const QString message = logtext::withOutside(head + QStringLiteral(")\n\nПрофит %7 %5 | %8 %"), values, false);
    Announcement announcement;
    announcement.text = message;
    announcement.vk = GetVKStopLoss(pair, InNameBirza);
    announcement.telegram = GetTelegramStopLoss(pair, InNameBirza);
    announcement.logReply = logReplyWithError;
    announcement.routine = QStringLiteral("OrderCreate");
    if (!GetConfValue(conf::section::audio_notification, conf::key::NotificationStopLossOrder, u"").isEmpty())
        announcement.soundEvent = QStringLiteral("stoploss");
    announce(announcement);

    if (GetNotBuyAfterSell(pair, InNameBirza) == u"да") {
        AddLog(QStringLiteral("В настройке бота установлен параметр \"Заморозка валютной пары после продажи\", "
                              "замораживаем валютную пару %1"),
               {pair});
        FreezingValutnayaPara(pair, InNameBirza);
    }
}

void Call::bookMarketBuy()
{
    const QString& pair = InValutnayaPara;
    const MarketFill fill = marketFill(false);
    if (emulated() && InPumpOrder && fill.price.isEmpty()) {
        AddLogPump(QStringLiteral("%1. (ЭМУЛЯТОР) ОШИБКА! не удалось найти цену покупки для %2"),
                   {InTypePumpPotok, pair});
        ClearActivePump(InTypePumpPotok, pair, InNameBirza);
        OrderCreateOK = false;
        return;
    }

    if (InPumpOrder) {
        if (!recordPumpEmulation(fill)) {
            bookingFailed(fill.price, fill.amount);
            return;
        }
        OrderCreatePumpPotok({InTypePumpPotok,
                              OrderId,
                              pair,
                              UpdateTrailingStopPricePotok,
                              {},
                              {},
                              InNameBirza,
                              fill.amount,
                              InType,
                              fill.price,
                              InQuantity});
        if (!fill.known)
            // A sell priced from no fill would go out at 0.
            AddLogPump(QStringLiteral("%1. ОШИБКА! Цена покупки ордера %2 неизвестна, ордер на продажу не выставлен"),
                       {InTypePumpPotok, OrderId});
        else if (!pumpFollowUpSell(fill))
            return; // Stop or a manual action ended the sell's loop: the call ends there
        successEnd();
        return;
    }

    const double price = numbers::tryParse(fill.price).value_or(0);
    QString percent;
    double planned = 0;
    if (fill.known) {
        percent = GetProcentSell(pair, InNameBirza);
        planned = price * numbers::tryParse(percent).value_or(0) / 100 + price;
        percent.replace(u'.', u',');
    }
    // Everything is read before the insert: no other pair is waited for while the insert's pair is held.
    OrderBuyRow row = bookedRow();
    row.price = fill.price;
    row.typeOrder = InType;
    row.orderSells = fill.known ? pointText(numbers::parse(fill.amount)) : QString();
    row.procentSell = percent;
    row.summaSell = localText(planned);
    row.sell = QStringLiteral("Нет");
    row.summ = QStringLiteral(" ");
    row.stopLoss = GetStopLossPriceOrder(InType, fill.price, pair, InNameBirza, false, InTypePumpPotok);
    row.firstSell.reset();

    const TailValues tail = tailValues(fill.price, row.orderSells);
    BookingStatement i1;
    i1.pair = TDM::Q::QueryADD;
    i1.exec = [&row](fb::Query& q) { execOrderBuyInsert(q, row); };
    i1.line = withTail(QStringLiteral("Куплен ордер по рынку "), tail, true);
    if (emulated())
        i1.emulated =
            EmulatedOrder{OrderId, pair, InNameBirza, QStringLiteral("buy"), fill.price, InQuantity, true, false};
    const BookingLine failure =
        withTail(QStringLiteral("ОШИБКА! Не удалось добавить запись в БД о покупке по рынку "), tail, true);
    if (bookWithJournal(i1, bookingSite(failure.text, failure.outside, fill.price, row.orderSells)) != Booked::Done) {
        bookingFailed(fill.price, row.orderSells);
        return;
    }

    // The notices go out once the row is committed, so none tells of a buy the books lack.
    if (GetConfValue(conf::section::autobuyBNB, conf::key::Enable, u"false") == u"true") {
        const BookingLine notice = withTail(QStringLiteral("Автопокупка BNB. Куплен ордер по рынку "), tail, true);
        const QString text = logtext::withOutside(notice.text, notice.outside, false);
        const auto on = [](QStringView key) {
            return GetConfValue(conf::section::autobuyBNB, key, u"false") == u"true";
        };
        if (on(conf::key::NotificationSMS)) {
            try {
                logReplyWithError(SendMessageSMS(text, false));
            } catch (const std::exception& e) {
                AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
                WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: OrderCreate%1"), logstyle::Error,
                             {QString::fromUtf8(e.what())});
            }
        }
        Announcement announcement;
        announcement.text = text;
        announcement.vk = on(conf::key::NotificationVK);
        announcement.telegram = on(conf::key::NotificationTel);
        announcement.logReply = logReplyWithError;
        announcement.routine = QStringLiteral("OrderCreate");
        announce(announcement);
    }
    InsertKomissiyaBinanceBNB(pair, InNameBirza, InType, OrderId);
    successEnd();
}

bool Call::pumpFollowUpSell(const MarketFill& fill)
{
    const double price = numbers::parse(fill.price);
    const QString sellPrice = pointText(price + price * PumpSellMarkupPercent / 100);
    const QString row = GetIDNumberBuy(InValutnayaPara, OrderId, InQuantity, InNameBirza, true, InTypePumpPotok);
    const auto stopped = [] { return tradingInterrupted(); };
    Inputs sell;
    sell.InNameBirza = InNameBirza;
    sell.InValutnayaPara = InValutnayaPara;
    sell.InQuantity = InQuantity;
    sell.InPrice = sellPrice;
    sell.InType = QStringLiteral("sell");
    sell.InOrderIDBuy = OrderId;
    sell.InNumberIDBD = row;
    sell.InPosition = QStringLiteral("long");
    sell.InPumpOrder = true;
    sell.InTypePumpPotok = InTypePumpPotok;
    sell.UpdateTrailingStopPricePotok = UpdateTrailingStopPricePotok;
    // The coins the buy delivered: less the commission its fills took of them, where they name it.
    std::optional<double> feeTaken = fillcommission::ofPlacement(ServerOtvet, BaseCurrency);
    if (!feeTaken && !emulated())
        feeTaken = fillcommission::ofFilledBuy(InNameBirza, InValutnayaPara, OrderId, {});

    exchanges::ResendLoop loop;
    loop.pass = [&] {
        if (!http::pauseFor(http::Wait::SpeedDelay, stopped))
            return exchanges::PassOutcome{true, {}, {}};
        // Set for every try, and cleared once the loop ends: the sells of this thread that follow are not this one.
        SellFeeTaken = feeTaken;
        return Call(sell).runJudged();
    };
    loop.stop = stopped;
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPIOrder;
    loop.resetOnSuccess = false;
    loop.pump = true;
    loop.linePrefix = InTypePumpPotok + QStringLiteral(". ");
    exchanges::resendApi(loop);
    CountErrorAPIOrder = 0;
    SellFeeTaken.reset();
    return !stopped();
}

} // namespace ordercreate
