// The request of OrderCreate: the order goes to the exchange once and the answer is judged. An answer that leaves
// the order's fate unknown is looked up on the exchange before anything is booked or resent. Each request is kept in
// the order journal from before it leaves until its order is settled.

#include "database/accessors/OrderJournal.h"
#include "database/accessors/PumpAccessors.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Transport.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Request.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/FillCommission.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderCreateLookup.h"
#include "trading/ordercreate/OrderCreateSide.h"

#include <QtCore/quuid.h>

#include <algorithm>
#include <optional>
#include <vector>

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

SentOrder sentOrderOf(const Inputs& in, const QString& since)
{
    const bool market = in.InType.startsWith(u"market_");
    return {in.InNameBirza, in.InValutnayaPara, sideOf(in.InType), in.InQuantity, in.InPrice, !market, since};
}

// The look-up's own requests wrote the error state: it is no caller's outcome.
void clearLookUpState(const Inputs& in)
{
    const exchanges::RequestErrorState state =
        exchanges::requestErrorState(in.InPumpOrder && keepsPumpState(exchanges::birzaOf(in.InNameBirza)));
    state.flag = false;
    RequestError = false;
    state.text.set(QString());
    state.url.set(QString());
}

// How the look-up of a journal row ended for the call that asked.
enum class Settled { NotPlaced, Booked, Unknown, Sending, Settling };

// One journal row looked up: a found order is booked (once: the row is taken first, and gone once booked), an order
// not found is forgotten, an unanswered one stays.
Settled settleRow(const OrderJournalRow& row)
{
    switch (takeJournalRow(row.id, false)) {
    case RowTake::Sending:
        return Settled::Sending;
    case RowTake::Settling:
        return Settled::Settling;
    case RowTake::Taken:
        break;
    }
    // Another call may have settled the row between the reading and the taking: whatever it found, the asking call
    // places nothing this time.
    const std::optional<std::vector<OrderJournalRow>> current = GetOrderJournal(row.birza, row.pair);
    if (!current ||
        std::none_of(current->begin(), current->end(), [&](const OrderJournalRow& r) { return r.id == row.id; })) {
        releaseJournalRow(row.id);
        return current ? Settled::Settling : Settled::Unknown;
    }
    const JournalRecord record = readJournalText(row.record);
    const SentOrder sent = sentOrderOf(record.inputs, row.sentAt);
    const LookUp found = lookUpOrder(sent);
    clearLookUpState(record.inputs);
    Settled result = Settled::Unknown;
    switch (found.result) {
    case LookUp::Result::Found:
        foundLaterLine(sent, row.type, found.orderId);
        Call(record).bookFound(found, row.id);
        DeleteOrderJournal(row.id); // where no booking statement took it along
        result = Settled::Booked;
        break;
    case LookUp::Result::NotFound:
        notFoundLaterLine(sent, row.type);
        DeleteOrderJournal(row.id);
        result = Settled::NotPlaced;
        break;
    case LookUp::Result::Unanswered:
        unsettledLine(sent, row.type);
        break;
    }
    releaseJournalRow(row.id);
    return result;
}

} // namespace

void settleOrderJournal(const QString& birza)
{
    // Emulation sends nothing and journals nothing: rows of a real run wait for the next real one.
    if (EmulationMode.load() || PumpEmulationMode.load())
        return;
    const std::optional<std::vector<OrderJournalRow>> rows = GetOrderJournal(birza);
    if (!rows)
        return;
    for (const OrderJournalRow& row : *rows)
        settleRow(row);
}

Call::Call(const JournalRecord& record) : Inputs(record.inputs), m_original(record.inputs)
{
    BirzaSymbol = exchanges::exchangeSymbol(exchanges::birzaOf(InNameBirza), InValutnayaPara);
    BaseCurrency = InValutnayaPara.section(u'/', 0, 0);
    QuoteCurrency = InValutnayaPara.section(u'/', 1);
    BuyAmount = record.buyAmount;
    MaxProfitPercent = record.maxProfitPercent;
    m_strategy = record.strategy;
    m_sellBoughtOrder = record.sellBoughtOrder;
    m_sellTypeMinimal = record.sellTypeMinimal;
}

void Call::bookFound(const LookUp& found, const QString& journalId)
{
    m_journalId = journalId;
    // The booking reads the sell flags of the thread: the earlier request's, not those of whoever settles it.
    const bool sellBought = SellBoughtOrder;
    const bool sellMinimal = SellTypeMinimal;
    SellBoughtOrder = m_sellBoughtOrder;
    SellTypeMinimal = m_sellTypeMinimal;
    ClientOrderId = found.clientId;
    accept(found.orderId);
    book();
    SellBoughtOrder = sellBought;
    SellTypeMinimal = sellMinimal;
}

bool Call::pumpState() const
{
    return InPumpOrder && keepsPumpState(exchanges::birzaOf(InNameBirza));
}

void Call::request()
{
    const Sent sent = send();
    // The answer settled a refused order and one never sent before the failure path, whose smaller resend is a call
    // of its own; an accepted order keeps its row until it is booked, so that a restart in between books it.
    if (sent != Sent::Accepted)
        closeJournal();
    switch (sent) {
    case Sent::Accepted:
        book();
        closeJournal();
        return;
    case Sent::Refused:
        failurePath();
        return;
    case Sent::Ended:
        return;
    }
}

bool Call::writeJournal()
{
    const JournalRecord record{*this, BuyAmount, MaxProfitPercent, m_strategy, SellBoughtOrder, SellTypeMinimal};
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    takeJournalRow(id, true);
    if (AddOrderJournal({id, InNameBirza, InValutnayaPara, InType, m_since, journalText(record)},
                        QStringLiteral("ОШИБКА! Ордер %1 по валютной паре %2 (количество %3, цена %4) не отправлен на "
                                       "биржу: не удалось записать его в БД"),
                        {InType, InValutnayaPara, InQuantity, InPrice})) {
        m_journalId = id;
        return true;
    }
    releaseJournalRow(id);
    exchanges::requestErrorState(pumpState()).flag = false;
    RequestError = false;
    OrderCreateOK = false;
    return false;
}

void Call::closeJournal()
{
    if (m_journalId.isEmpty())
        return;
    if (!m_unsettled && !m_journalBooked)
        DeleteOrderJournal(m_journalId);
    releaseJournalRow(m_journalId);
    m_journalId.clear();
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
        exchanges::noteVirtualOrderChange(InNameBirza);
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
    if (!writeJournal())
        return Sent::Ended;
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
            // A buy filled at once names its commission here: its sell asks for what was delivered.
            if (InType == u"buy")
                fillcommission::rememberPlacement(InNameBirza, InValutnayaPara, OrderId, ServerOtvet);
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
    // The refusal's own words, read by member ("msg", "error.message"): never a word found elsewhere in the answer.
    const QString words = exchanges::refusalOf(outcome.errorText).words;
    if (birza == Birza::Binance && words.startsWith(u"Rest API trading is not enabled")) {
        const QString line = QStringLiteral("ОШИБКА API! На API биржи ведутся технические работы");
        AddLog(line);
        AddLogPump(line);
        return Sent::Ended;
    }
    // Binance's "Filter failure: PERCENT_PRICE" (and its PERCENT_PRICE_BY_SIDE).
    if (birza == Birza::Binance && !pumpState() && words.startsWith(u"Filter failure: PERCENT_PRICE")) {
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
    if (exchanges::refusedForFunds(birza, outcome.errorText)) {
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
    return sentOrderOf(*this, m_since);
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
        foundLaterLine(sent, InType, found.orderId);
        ClientOrderId = found.clientId;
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
    m_unsettled = true;
    unsettledLine(sent, InType);
    OrderCreateOK = false;
    return Sent::Ended;
}

bool Call::settleEarlier()
{
    // A journal that does not read may hold an unsettled order of this pair: nothing goes out then.
    const std::optional<std::vector<OrderJournalRow>> rows = GetOrderJournal(InNameBirza, InValutnayaPara);
    bool clear = rows.has_value();
    for (std::size_t i = 0; clear && i < rows->size(); ++i) {
        const OrderJournalRow& row = rows->at(i);
        if (sideOf(row.type) != sideOf(InType))
            continue;
        switch (settleRow(row)) {
        case Settled::NotPlaced:
        case Settled::Sending: // another call's request in flight, not yet unsettled
            break;
        case Settled::Booked: // the earlier order stands on the exchange: this one would place the same again
        case Settled::Unknown:
        case Settled::Settling:
            clear = false;
            break;
        }
    }
    if (clear)
        return true;
    RequestError = false;
    OrderCreateOK = false;
    return false;
}

} // namespace ordercreate
