#include "exchanges/orders/OrderCancel.h"

#include "database/accessors/OrderLookupAccessors.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Endpoints.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/PrivateRequest.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/orders/OrderRequests.h"
#include "exchanges/orders/OrderStatus.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "exchanges/virtual/VirtualOrderBook.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

#include <QtCore/qurl.h>

#include <optional>

using exchanges::Birza;

namespace {

const QString Emulation = QStringLiteral("Emulyation");

exchanges::PrivateRequest cancelRequest(Birza birza, const QString& orderId, const QString& pair,
                                        const QString& clientId)
{
    using exchanges::Method;
    exchanges::PrivateRequest request;
    request.routine = QStringLiteral("GetOrderCencel");
    request.method = Method::Post;
    const exchanges::Credentials account = exchanges::activeCredentials();
    switch (birza) {
    case Birza::Exmo:
        request.build = [=](const QString& nonce) {
            const QString body = QStringLiteral("nonce=") + nonce + QStringLiteral("&order_id=") + orderId;
            return exchanges::exmoForm(EP_EXMO_order_cancel.get(), body, account);
        };
        request.reportUrl = [](const signing::SignedRequest& built, const QString&) {
            return EP_EXMO_order_cancel.get() + QStringLiteral("/?") + QString::fromUtf8(built.body);
        };
        break;
    case Birza::Binance:
        request.method = Method::Delete;
        request.build = [=](const QString& nonce) {
            const QString query = QStringLiteral("symbol=") + exchanges::exchangeSymbol(birza, pair) +
                                  QStringLiteral("&orderId=") + orderId + QStringLiteral("&recvWindow=") +
                                  account.recvWindow + QStringLiteral("&timestamp=") + nonce;
            return signing::binanceGet(EP_BINANCE_order.get(), query, account.key, account.secret);
        };
        break;
    case Birza::Yobit:
        request.build = [=](const QString& nonce) {
            return exchanges::yobitForm(
                QStringLiteral("method=CancelOrder&nonce=") + nonce + QStringLiteral("&order_id=") + orderId, account);
        };
        request.reportUrl = [](const signing::SignedRequest& built, const QString&) {
            return EP_YOBIT_tapi.get() + QStringLiteral("/?") + QString::fromUtf8(built.body);
        };
        break;
    case Birza::Hitbtc:
        request.method = Method::Delete;
        request.build = [=](const QString&) {
            return exchanges::hitbtcSigned(
                EP_HITBTC_order.get() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(clientId)), account);
        };
        break;
    case Birza::Kuna:
        // Kuna's tonce is a second nonce, taken after the one every request takes.
        request.build = [=](const QString&) {
            const QString query =
                signing::kunaQuery(account.key, QStringLiteral("&id=") + orderId, GetNonceBirza(TimeBirza.get()));
            return signing::kuna(u"POST", EP_KUNA_order_delete.get(), u"/order/delete", query, account.secret);
        };
        break;
    case Birza::Unknown:
        break;
    }
    return request;
}

// Whether the exchange took the cancel: its success member on EXMO and YoBit, the cancelled order on HitBTC; elsewhere
// an answer that is no error status (one reaches here with an error status only when the exchange refused).
bool taken(Birza birza, const QString& answer, bool refused)
{
    if (answer == Emulation)
        return true;
    switch (birza) {
    case Birza::Exmo:
        return exchanges::exmoResult(answer) == true;
    case Birza::Yobit:
        return exchanges::yobitSuccess(answer) == true;
    case Birza::Hitbtc: {
        // HitBTC answers a cancel with the order, read by field: its status says the cancel took.
        if (refused)
            return false;
        const std::optional<exchanges::hitbtc::Order> order = exchanges::hitbtc::firstOrder(answer);
        return order && order->status == u"canceled";
    }
    case Birza::Binance:
    case Birza::Kuna:
        return !refused;
    case Birza::Unknown:
        break;
    }
    return false;
}

// Which text follows the failure text: the answer on EXMO and YoBit, the error text elsewhere.
bool failureShowsAnswer(Birza birza)
{
    return birza == Birza::Exmo || birza == Birza::Yobit;
}

void addLog(bool pump, const QString& text, const QStringList& outside = {})
{
    (pump ? AddLogPump : AddLog)(text, outside);
}

void debugLine(bool pump, const QString& answer)
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") != u"true")
        return;
    (pump ? WriteLogPumpHTML : WriteLogHTML)(QStringLiteral("ServerOtvet - %1"), logstyle::Plain, {answer});
}

} // namespace

namespace {

exchanges::AnswerAndOutcome cancelOrder(const QString& orderId, const QString& pair, const QString& birzaName,
                                        bool pump, bool deleteOpenOrder, exchanges::OrderFate& fate)
{
    if (pair == u"0") {
        addLog(pump,
               QStringLiteral("ОШИБКА! Не удается определить валютную пару для отмены ордера %1, ордер создан не "
                              "ботом или это short ордер"),
               {orderId});
        return {};
    }
    const Birza birza = exchanges::birzaOf(birzaName);
    const exchanges::RequestErrorState state = exchanges::requestErrorState(pump);
    const QString failureText = QStringLiteral("ОШИБКА! не удается отменить ордер ") + orderId + QStringLiteral("\r\n");

    // No request exists for an exchange outside the five: not cancelled, nothing to resend.
    if (birza == Birza::Unknown) {
        state.flag = false;
        return {failureText};
    }

    exchanges::PassOutcome pass{true, {}, {}};
    QString answer;
    QString errorText;
    bool refused = false;
    if (EmulationMode || PumpEmulationMode || virtualorders::isBooked(orderId)) {
        // An emulated order is virtual: nothing is sent; the book marks it cancelled (a filled one stays filled).
        if (virtualorders::isVirtualId(orderId)) {
            virtualorders::markCancelled(orderId);
            exchanges::noteVirtualOrderChange(birzaName);
        }
        state.flag = false;
        state.text.set({});
        state.url.set({});
        answer = Emulation;
        debugLine(pump, answer);
    } else {
        QString clientId;
        if (birza == Birza::Hitbtc) {
            clientId = GetOrderIDSTRING(pair, orderId, birzaName);
            // An empty id would address HitBTC's cancel of every open order.
            if (clientId == u"null" || clientId.isEmpty()) {
                state.flag = false;
                return {QStringLiteral("ОШИБКА! не удается найти OrderIDStr из ордера ") + orderId};
            }
        }
        // Refused this run while the exchange still listed the order: the same cancel would be refused again.
        if (const std::optional<QString> held = exchanges::heldCancelRefusal(birzaName, pair, orderId)) {
            state.flag = false;
            fate = exchanges::OrderFate::Open;
            return {failureText + *held, pass};
        }
        exchanges::PrivateRequest request = cancelRequest(birza, orderId, pair, clientId);
        request.pump = pump;
        const exchanges::PrivateAnswer sent = exchanges::sendPrivate(request);
        const http::RequestOutcome& reply = sent.outcome;
        errorText = reply.errorText;
        pass = {reply.ok(), errorText, sent.reportUrl};
        if (reply.ok()) {
            answer = reply.body;
            if (birza == Birza::Yobit)
                http::pauseFor(http::Wait::PauseApi);
            else if (birza == Birza::Kuna)
                http::pauseFor(http::Wait::SpeedDelay);
        } else if (reply.failure == http::FailureKind::HttpStatus) {
            // The exchange's own refusal, of any code or words (the order unknown to it among them), is judged by
            // the order's record below; a refused key goes to the resend loop, which stops on it.
            refused = orderUnknownToExchange(birza, errorText) ||
                      (exchanges::refusalOf(birza, errorText).kind != exchanges::RefusalKind::Key &&
                       exchanges::refusedByExchange(birza, errorText));
            if (refused) {
                state.flag = false;
                pass.ok = true;
            }
        }
        debugLine(pump, answer);
        if (!pass.ok)
            return {QString(), pass};
    }
    QString result = answer;
    if (taken(birza, answer, refused)) {
        if (answer != Emulation)
            fate = exchanges::OrderFate::Cancelled;
    } else {
        // A refusal or an order the exchange no longer knows: the order's own record decides whether it is off the
        // book. Only a cancelled one is set aside and its row dropped; an open or filled one stays as it is.
        exchanges::PassOutcome read;
        fate = GetOrderFate(orderId, pair, birzaName, pump, &read);
        if (!read.ok)
            return {QString(), read};
        if (fate != exchanges::OrderFate::Cancelled) {
            const QString refusal = failureShowsAnswer(birza) ? answer : errorText;
            // The exchange's word that it knows no such order is never a standing order, whatever a list a moment
            // behind still shows: nothing is held, the next pass asks again.
            if (orderUnknownToExchange(birza, refusal)) {
                if (fate == exchanges::OrderFate::Open)
                    fate = exchanges::OrderFate::Unknown;
            } else if (fate == exchanges::OrderFate::Open) {
                exchanges::holdRefusedCancel(birzaName, pair, orderId, refusal);
            }
            return {failureText + refusal, pass};
        }
        result = QStringLiteral("ОК");
    }
    AddTrashOrder(pair, birzaName, orderId);
    if (deleteOpenOrder)
        OpenOrdersDel(orderId, pair, birzaName);
    return {result, pass};
}

} // namespace

bool orderUnknownToExchange(Birza birza, const QString& errorText)
{
    return exchanges::refusalOf(birza, errorText).kind == exchanges::RefusalKind::NoSuchOrder;
}

QString GetOrderCencel(const QString& orderId, const QString& pair, const QString& birzaName, bool pump,
                       bool deleteOpenOrder, exchanges::PassOutcome* outcome, exchanges::OrderFate* fate)
{
    exchanges::OrderFate learnt = exchanges::OrderFate::Unknown;
    const QString answer = cancelOrder(orderId, pair, birzaName, pump, deleteOpenOrder, learnt).deliver(outcome);
    if (fate)
        *fate = learnt;
    return answer;
}
