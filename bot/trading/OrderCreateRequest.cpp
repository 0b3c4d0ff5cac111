// The request of OrderCreate: the order goes to the exchange once and the answer is judged. An answer that leaves
// the order's fate unknown is looked up on the exchange before anything is booked or resent.

#include "database/PumpAccessors.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/OrderRequests.h"
#include "exchanges/Transport.h"
#include "services/Globals.h"
#include "services/Log.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Request.h"
#include "services/http/Waits.h"
#include "trading/OrderCreate.h"
#include "trading/OrderCreateCall.h"
#include "trading/OrderCreateLookup.h"
#include "trading/OrderCreateSide.h"

#include <optional>

namespace ordercreate {

namespace {

using exchanges::Birza;

// EXMO, Binance and YoBit keep a pump order's failure in the pump copy of the request-error state.
bool keepsPumpState(Birza birza)
{
    return birza == Birza::Exmo || birza == Birza::Binance || birza == Birza::Yobit;
}

QString sideOf(const QString& type)
{
    return type.startsWith(u"market_") ? type.mid(7) : type;
}

} // namespace

bool Call::pumpState() const
{
    return InPumpOrder && keepsPumpState(exchanges::birzaOf(InNameBirza));
}

void Call::request()
{
    switch (send()) {
    case Sent::Accepted:
        book();
        return;
    case Sent::Refused:
        failurePath();
        return;
    case Sent::Ended:
        return;
    }
}

void Call::debugLine() const
{
    if (GetConfValue(conf::section::deb, conf::key::enabled, u"false") != u"true")
        return;
    const QString text = QStringLiteral("OrderCreate - %1");
    WriteLogHTML(text, logstyle::Plain, {ServerOtvet});
    if (keepsPumpState(exchanges::birzaOf(InNameBirza)) && GetPumpEnabled(InNameBirza))
        WriteLogPumpHTML(text, logstyle::Plain, {ServerOtvet});
}

void Call::accept(const QString& orderId)
{
    RequestAccepted = true;
    ++CountOrderBuyOpen;
    OrderId = orderId;
}

Call::Sent Call::send()
{
    const Birza birza = exchanges::birzaOf(InNameBirza);
    if (birza == Birza::Unknown)
        return Sent::Refused;
    const exchanges::RequestErrorState state = exchanges::requestErrorState(pumpState());

    // Emulated orders are virtual on every exchange: nothing goes out, the order counts as accepted.
    if (EmulationMode || PumpEmulationMode) {
        state.text.set(QString());
        state.url.set(QString());
        ServerOtvet = QStringLiteral("Emulyation");
        RequestError = false;
        if (keepsPumpState(birza))
            RequestErrorPump = false;
        debugLine();
        // The virtual order carries a generated id ("b…" for a buy, "s…" for a sell), never one cut from an answer.
        const QString id = GetGenerateOrderIDEmulyation(InPumpOrder ? InTypePumpPotok : QString(), sideOf(InType));
        if (id.isEmpty()) {
            // No id could be given (a database failure, logged there): nothing is booked under an empty id.
            OrderCreateOK = false;
            return Sent::Ended;
        }
        accept(id);
        return Sent::Accepted;
    }
    if (!settleEarlier())
        return Sent::Ended;

    exchanges::OrderFields fields{BirzaSymbol, InType, InQuantity, InPrice, OrderNonce};
    const exchanges::Credentials account = exchanges::activeCredentials();
    std::optional<exchanges::OrderRequest> built;
    exchanges::SignedCall call;
    call.routine = QStringLiteral("OrderCreate");
    call.routineLabel = QStringLiteral("процедура OrderCreate");
    call.method = exchanges::Method::Post;
    call.checkOnline = false; // the entry checks waited for the Internet
    call.pump = pumpState();
    call.statusText = birza == Birza::Yobit ? exchanges::StatusText::Message : exchanges::StatusText::MessageAndBody;
    call.prepare = [&] {
        built = exchanges::orderRequest(birza, fields, account);
        return built->request;
    };
    call.reportUrl = [&](const signing::SignedRequest&) { return built->errorUrl; };
    m_since = TimeBirza.get();
    const http::RequestOutcome outcome = exchanges::sendSigned(call);
    m_errorText = outcome.errorText;
    m_errorUrl = outcome.errorUrl;
    m_answer = outcome.body;

    if (outcome.ok()) {
        ServerOtvet = outcome.body;
        if (keepsPumpState(birza))
            RequestErrorPump = false;
        if (birza == Birza::Yobit)
            http::pauseFor(http::Wait::PauseApi);
        else if (birza == Birza::Kuna)
            http::pauseFor(http::Wait::SpeedDelay);
        debugLine();
        const exchanges::PlacedIds ids = exchanges::placedIds(birza, ServerOtvet);
        if (exchanges::placementAccepted(birza, ServerOtvet) && !ids.orderId.trimmed().isEmpty()) {
            ClientOrderId = ids.clientId.trimmed();
            accept(ids.orderId.trimmed());
            return Sent::Accepted;
        }
        if (exchanges::placementRefused(birza, ServerOtvet))
            return Sent::Refused;
        return lookUpPlaced();
    }
    if (outcome.failure == http::FailureKind::HttpStatus)
        return afterStatus(outcome);
    // Once connected, the request may have reached the exchange; before that it surely did not, and the caller
    // resends on the error state the transport left.
    return outcome.connected ? lookUpPlaced() : Sent::Ended;
}

Call::Sent Call::afterStatus(const http::RequestOutcome& outcome)
{
    const Birza birza = exchanges::birzaOf(InNameBirza);
    if (outcome.status >= 500)
        return lookUpPlaced();
    if (birza == Birza::Binance && outcome.errorText.contains(u"Rest API trading is not enabled")) {
        const QString line = QStringLiteral("ОШИБКА API! На API биржи ведутся технические работы");
        AddLog(line);
        AddLogPump(line);
        return Sent::Ended;
    }
    if (birza == Birza::Binance && !pumpState() && outcome.errorText.contains(u"PERCENT_PRICE")) {
        const bool sell = InType == u"sell";
        const QString judged =
            GetPriceHighLow(sell ? QStringLiteral("sell") : InType, InPrice, InValutnayaPara, InNameBirza);
        AddLog(sell ? QStringLiteral("ОШИБКА! Цена продажи ордера (%1 %2) по валютной паре %3 очень %4. Ограничение "
                                     "биржи")
                    : QStringLiteral("ОШИБКА! Цена покупки ордера (%1 %2) по валютной паре %3 очень %4. Ограничение "
                                     "биржи"),
               {InPrice, QuoteCurrency, InValutnayaPara, judged});
        return Sent::Ended;
    }
    const QString word = exchanges::insufficientFundsWord(birza);
    if (!word.isEmpty() && outcome.errorText.contains(word)) {
        exchanges::requestErrorState(pumpState()).flag = false;
        ServerOtvet = QStringLiteral("insufficient balance");
        debugLine();
        return Sent::Refused;
    }
    debugLine();
    return Sent::Ended;
}

SentOrder Call::sentOrder() const
{
    const bool market = InType.startsWith(u"market_");
    return {InNameBirza, InValutnayaPara, sideOf(InType), InQuantity, InPrice, !market, m_since};
}

Call::Sent Call::lookUpPlaced()
{
    const SentOrder sent = sentOrder();
    const LookUp found = lookUpOrder(sent);
    // The look-up's own requests wrote the main error state: this order's outcome is put back.
    const exchanges::RequestErrorState state = exchanges::requestErrorState(pumpState());
    switch (found.result) {
    case LookUp::Result::Found:
        state.flag = false;
        RequestError = false;
        state.text.set(QString());
        state.url.set(QString());
        accept(found.orderId);
        return Sent::Accepted;
    case LookUp::Result::NotFound:
        state.text.set(m_errorText.isEmpty() ? m_answer : m_errorText);
        state.url.set(m_errorUrl);
        state.flag = true;
        return Sent::Ended;
    case LookUp::Result::Unanswered:
        break;
    }
    state.flag = false;
    RequestError = false;
    rememberUnsettled(sent);
    unsettledLine(sent, InType);
    OrderCreateOK = false;
    return Sent::Ended;
}

bool Call::settleEarlier()
{
    const std::optional<SentOrder> earlier = unsettledOrder(InNameBirza, InValutnayaPara, sideOf(InType));
    if (!earlier)
        return true;
    const LookUp found = lookUpOrder(*earlier);
    switch (found.result) {
    case LookUp::Result::NotFound:
        forgetUnsettled(InNameBirza, InValutnayaPara, sideOf(InType));
        return true;
    case LookUp::Result::Found:
        // The earlier order stands on the exchange: this one would place the same again.
        forgetUnsettled(InNameBirza, InValutnayaPara, sideOf(InType));
        AddLog(QStringLiteral("Ордер %1 по валютной паре %2 (количество %3, цена %4), ответ на который не пришел, "
                              "найден на бирже: %5"),
               {InType, earlier->pair, earlier->quantity, earlier->price, found.orderId});
        break;
    case LookUp::Result::Unanswered:
        unsettledLine(*earlier, InType);
        break;
    }
    RequestError = false;
    OrderCreateOK = false;
    return false;
}

} // namespace ordercreate
